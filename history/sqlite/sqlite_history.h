#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "history/store/history_store.h"

namespace history {

struct SqliteOptions {
    // How long an add waits for another program that is writing the same file.
    std::chrono::milliseconds busyTimeout{15000};
};

// The history in a SQLite file, written ahead (WAL) so that readers and one writer go on
// side by side. A missing file is made, with its folder; an empty one becomes a history;
// anything else that is not a history of ours is refused and left as it is. An older
// version of the history is brought up to date. Throws HistoryError.
std::unique_ptr<HistoryStore> OpenSqliteHistory(const std::string& path,
                                                const SqliteOptions& options = {});

} // namespace history
