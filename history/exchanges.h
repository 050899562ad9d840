#pragma once

#include <string>
#include <vector>

#include "history/store/history_store.h"

// Which exchange a report is kept for, and which one a reading is about: a line is a line
// of one exchange.
namespace history {

// Names the exchange for both programs when their own choice does not.
inline constexpr const char* kExchangeVariable = "PELVAR_EXCHANGE";

// A name as typed, without the blanks around it.
std::string ExchangeName(const std::string& typed);

// The exchange of a report read with the journal at journalPath: the one chosen, else
// PELVAR_EXCHANGE, else the journal's file name without its extension (each exchange keeps
// its own journal), else the exchange of reports that named none. Blanks around a name are
// not part of it.
std::string ExchangeOf(const std::string& chosen, const std::string& journalPath);

// The exchanges the history holds, by name.
std::vector<std::string> Exchanges(HistoryStore& store);

// The exchange a reading is about: the one named, which must be kept; with none named, the
// only one there is. Throws std::runtime_error saying which there are.
std::string ExchangeToRead(HistoryStore& store, const std::string& named);

// The reports of one exchange, oldest first; an empty name: every report.
std::vector<KeptReport> ReportsOf(HistoryStore& store, const std::string& exchange);

} // namespace history
