#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "history/store/history_store.h"

namespace history {

struct PostgresOptions {
    // How long an add waits for a lock another program holds (a report of the same content
    // being added, a schema being made) before it gives up as busy.
    std::chrono::milliseconds lockTimeout{15000};
    int connectTimeoutSeconds = 10;
    // The longest the server may stay silent while a call waits for its answer; longer
    // than lockTimeout, which the server itself may spend waiting before it answers.
    std::chrono::milliseconds replyTimeout{30000};
    // Stands in for a password written in the connection string; never shown.
    std::string password = {};
};

// The history in a PostgreSQL database the team shares, through libpq. Every statement works
// on the schema the connection starts in (the first of its search_path that exists). An
// empty schema becomes a history; one that holds anything else
// is refused and left as it is; an older version is brought up to date. Several programs
// may add at once: the same report added by two is kept once. Throws HistoryError; its
// messages name the server with the password hidden.
std::unique_ptr<HistoryStore> OpenPostgresHistory(const std::string& connection,
                                                  const PostgresOptions& options = {});

} // namespace history
