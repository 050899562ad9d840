#pragma once

#include <string>
#include <vector>

#include "history/trend.h"
#include "history/worse.h"

namespace history {

// The ranked list as an .xlsx workbook of one sheet, values as numbers, written whole or
// not at all. Throws std::runtime_error naming the file.
void SaveRankedList(const std::vector<RankedLine>& lines, const std::string& counterName,
                    int lastReports, const std::string& path);
// «Что ухудшилось с прошлого отчета» alike: the two reports on its first row, the rows of
// WorseRows under it, before, after and growth as numbers.
void SaveWorseList(const WorseList& list, const std::string& path);

} // namespace history
