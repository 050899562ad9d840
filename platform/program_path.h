#pragma once

#include <string>

namespace platform {

// The running program's own full file name, as the system reports it.
std::string ProgramFileName();

// Tests and the batch front end may place the program's files elsewhere.
void OverrideProgramFileName(std::string path);

} // namespace platform
