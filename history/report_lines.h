#pragma once

#include <vector>

#include "history/store/history_store.h"
#include "records/records.h"
#include "records/steck.h"

// A report that was read, as the lines the history keeps.
namespace history {

// The records as lines: a block whose LTG line could not be read names no line and is left
// out; a line printed twice in one report is kept with its last printing, the latest values.
std::vector<StoredLine> LinesOf(const sTeck<tApoint>& records);

} // namespace history
