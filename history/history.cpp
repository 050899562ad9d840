#include "history/history.h"

#include <filesystem>

#include "history/sqlite/sqlite_history.h"

namespace history {

std::string DefaultHistoryFile(const std::string& dataFolder) {
    return (std::filesystem::path(dataFolder) / "history.sqlite").string();
}

std::unique_ptr<HistoryStore> OpenHistory(const std::string& location) {
    return OpenSqliteHistory(location);
}

} // namespace history
