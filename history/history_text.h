#pragma once

#include <string>
#include <vector>

#include "history/trend.h"
#include "history/worse.h"

// The ranked list, each line with its attention, and a line's trend as text for a terminal,
// or as CSV (comma-separated, quoted where needed, an empty field for a value that was not
// read). Directions and file names may hold any text: in CSV a field that a spreadsheet
// would run as a formula (one that starts with "=", "+", "-", "@", a tab or a CR, and is no
// number) has an apostrophe ahead of it inside its quotes; on a terminal a line break shows
// as "↵" and another control character as its picture ("␉" for a tab), so that a row stays
// one line.
namespace history {

std::string RankedListText(const std::vector<RankedLine>& lines, bool csv);
std::string TrendText(const std::vector<TrendPoint>& trend, const std::vector<int>& counters,
                      bool csv);
// As text, the two reports named first, and a line that says so when nothing grew; as CSV,
// the rows alone.
std::string WorseListText(const WorseList& list, bool csv);
// "Не показаны известные линии, ...: N" and a line break; empty when there are none.
std::string KnownLeftOutText(const WorseList& list);
// The kept reports: each one's id, exchange, time, where the time came from, file and lines.
std::string ReportsText(const std::vector<KeptReport>& reports, bool csv);

} // namespace history
