#pragma once

#include <string>

namespace history {

// The history at location is an input of every run that uses it: its file and the files
// SQLite keeps beside it (-wal, -shm, -journal) are noted as places no output may take,
// whether they are there yet or not. A server's location has no file.
void NoteHistoryFiles(const std::string& location);

} // namespace history
