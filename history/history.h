#pragma once

#include <memory>
#include <string>

#include "history/store/history_store.h"

namespace history {

// The history's file when nothing else is chosen: in the user's data folder.
std::string DefaultHistoryFile(const std::string& dataFolder);

// The history at location. Today every location is a SQLite file. Throws HistoryError.
std::unique_ptr<HistoryStore> OpenHistory(const std::string& location);

// Whether the program keeps its history, and where. The desktop program keeps this with
// the rest of the user's choice; the batch program takes it from its command line.
struct HistorySettings {
    bool keep = true;
    std::string location; // empty: the default file
};

} // namespace history
