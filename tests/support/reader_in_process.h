#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace testreader {

// Runs the reader's work on the calling thread and returns the bytes it wrote; a status
// other than 0 is a platform::ChildFailure, as from a child process.
std::string RunInThisProcess(const std::function<int(int out)>& work,
                             std::chrono::milliseconds limit = {});

} // namespace testreader
