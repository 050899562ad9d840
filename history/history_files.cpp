/*
 * Marks a SQLite history file and its three side files as input places, skipping empty and server
 * locations.
 */
#include "history/history_files.h"

#include "history/history.h"
#include "platform/input_files.h"

namespace history {

void NoteHistoryFiles(const std::string& location) {
    if (location.empty() || IsServerLocation(location))
        return;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        platform::NoteInputPlace(location + suffix);
}

} // namespace history
