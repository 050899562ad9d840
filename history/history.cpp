/*
 * Decides where the history is and opens it: a location that looks like a connection string goes
 * to PostgreSQL, anything else to a SQLite file. Locations come from the caller, the variable or
 * the default file, and a password in a connection string can be masked for display or split out
 * before keeping. The server's reply timeout can be set from a variable.
 */
#include "history/history.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "history/postgres/connection_string.h"
#include "history/postgres/postgres_history.h"
#include "history/sqlite/sqlite_history.h"

namespace history {

std::string DefaultHistoryFile(const std::string& dataFolder) {
    return (std::filesystem::path(dataFolder) / "history.sqlite").string();
}

std::string DefaultLocation(const std::string& dataFolder) {
    const char* chosen = std::getenv(kLocationVariable);
    // A variable set to an empty text counts as unset.
    if (chosen && *chosen)
        return chosen;
    // With no data folder there is no default file, so the location is empty.
    return dataFolder.empty() ? std::string() : DefaultHistoryFile(dataFolder);
}

bool IsServerLocation(const std::string& location) {
    return postgres::IsConnectionString(location);
}

std::string ShownLocation(const std::string& location) {
    return IsServerLocation(location) ? postgres::MaskPassword(location) : location;
}

LocationParts TakePassword(const std::string& location) {
    // A file location has no password and comes back unchanged.
    if (!IsServerLocation(location))
        return {location, {}};
    postgres::SplitConnection split = postgres::TakePassword(location);
    return {std::move(split.connection), std::move(split.password)};
}

namespace {

std::chrono::milliseconds ServerTimeout(std::chrono::milliseconds otherwise) {
    const char* chosen = std::getenv(kServerTimeoutVariable);
    const std::string_view text = chosen ? chosen : "";
    int seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The whole text must be a positive integer: "45" gives 45 seconds, while "45s", "0", "-3", an
    // empty text or one too large for int all keep the default.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || seconds <= 0)
        return otherwise;
    return std::chrono::seconds(seconds);
}

} // namespace

std::unique_ptr<HistoryStore> OpenHistory(const std::string& location,
                                          const std::string& password) {
    if (IsServerLocation(location)) {
        PostgresOptions options;
        options.password = password;
        // The fallback is PostgresOptions' own default timeout.
        options.replyTimeout = ServerTimeout(options.replyTimeout);
        return OpenPostgresHistory(location, options);
    }
    return OpenSqliteHistory(location);
}

} // namespace history
