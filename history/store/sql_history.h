#pragma once

#include <memory>

#include "history/store/history_store.h"
#include "history/store/sql_connection.h"

namespace history {

// The history over any connection that speaks its SQL: an empty place becomes a history,
// anything else that is not one of ours is refused and left as it is, an older version is
// brought up to date. Throws HistoryError.
std::unique_ptr<HistoryStore> OpenSqlHistory(std::unique_ptr<SqlConnection> connection);

} // namespace history
