#include "history/postgres/postgres_history.h"

#include "history/postgres/postgres_connection.h"
#include "history/store/sql_history.h"

namespace history {

std::unique_ptr<HistoryStore> OpenPostgresHistory(const std::string& connection,
                                                  const PostgresOptions& options) {
    auto db = std::make_unique<postgres::Connection>(
        connection, options.password,
        postgres::Patience{options.connectTimeoutSeconds, options.replyTimeout});
    db->PinSchema();
    db->SetLockTimeout(options.lockTimeout);
    return OpenSqlHistory(std::move(db));
}

} // namespace history
