#pragma once

#include <memory>
#include <string>

#include "history/store/history_store.h"

namespace history {

// Names the history for both programs when nothing else does: a connection string or a
// file.
inline constexpr const char* kLocationVariable = "PELVAR_HISTORY";
// How many seconds the server may stay silent while the program waits for its answer
// (30 when unset or not a whole number above 0).
inline constexpr const char* kServerTimeoutVariable = "PELVAR_SERVER_TIMEOUT";

// The history's file when nothing else is chosen: in the user's data folder.
std::string DefaultHistoryFile(const std::string& dataFolder);
// Where the history is when the user chose none: PELVAR_HISTORY when it is set, else the
// default file; empty when there is neither.
std::string DefaultLocation(const std::string& dataFolder);

// Whether location names a PostgreSQL server (postgresql://... or libpq's key=value form, in
// any case and after any blanks) rather than a SQLite file. A location that looks like a
// connection string is never taken for a file, even where libpq cannot read it.
bool IsServerLocation(const std::string& location);
// location as messages, windows and fields show it: a password written in it hidden.
std::string ShownLocation(const std::string& location);

struct LocationParts {
    std::string location; // without a password
    std::string password; // the one written in it; empty when none was
};
// A password written in a connection string, taken out of it, so that what is kept on disk
// holds none.
LocationParts TakePassword(const std::string& location);

// The history at location: the server's for a connection string, a SQLite file for
// anything else. password, when not empty, stands in for one written in a connection
// string. Throws HistoryError.
std::unique_ptr<HistoryStore> OpenHistory(const std::string& location,
                                          const std::string& password = {});

// Whether the program keeps its history, and where. The desktop program keeps this with
// the rest of the user's choice; the batch program takes it from its command line.
struct HistorySettings {
    bool keep = true;
    std::string location; // empty: DefaultLocation
    // For the server's connection in this run only: never written anywhere.
    std::string password = {};
    // The exchange its reports are kept for; empty: as ExchangeOf finds it.
    std::string exchange = {};
};

} // namespace history
