#pragma once

#include <string>
#include <vector>

#include "history/trend.h"

// The ranked list and a line's trend as text for a terminal, or as CSV (comma-separated,
// quoted where needed, an empty field for a value that was not read).
namespace history {

std::string RankedListText(const std::vector<RankedLine>& lines, bool csv);
std::string TrendText(const std::vector<TrendPoint>& trend, const std::vector<int>& counters,
                      bool csv);

} // namespace history
