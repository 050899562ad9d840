#pragma once

#include <string>
#include <vector>

#include "compare/comparison.h"
#include "table/selection.h"
#include "table/table_writer.h"

// The comparison workbook, written through the counter table's own steps.
namespace compare {

inline constexpr int kSummarySheet = 3;
inline constexpr const char* kSummarySheetName = "Итог";
inline constexpr const char* kNewMark = " (новая)";
inline constexpr const char* kGoneMark = " (нет в новом отчёте)";
inline constexpr const char* kNothingGrew = "Ни у одной линии счетчики не выросли";
// The summary looks at every counter a line's sheet has, whatever the table shows: the
// line that grew most must not drop out of it for a column left out.
inline constexpr const char* kAllCountersNote =
    "Рост считается по всем счетчикам, в том числе не выбранным для таблицы.";

// "TGRP" and "DLU" laid out as the counter table, with the differences in the counter
// cells, then "Итог" with the lines that grew most, which is left selected; the server is
// shown. "Итог" is headed by what was compared, reports as ComparedReportsText gives them.
// The result workbook's third sheet must be named "Итог"; it ends with a note of the lines
// printed more than once, if any were.
void WriteComparison(const table::Target& target, const std::vector<ComparedLine>& lines,
                     const TableSelection& selection, const Repeats& repeats,
                     const std::string& reports);

// The steps of WriteComparison, in its order after the titles.
table::RowsWritten WriteComparedRows(const table::Target& target,
                                     const std::vector<ComparedLine>& lines,
                                     const TableSelection& selection);
// Returns the summary's first free row.
int WriteGrowthSummary(const table::Target& target, const std::vector<ComparedLine>& lines,
                       const GrowthSummary& summary, const std::string& reports);

// A counter as its sheet's titles name it: "SYN 50-100 MS", "DAIS >2000 MS".
std::string CounterName(int counter, bool dluSheet);

} // namespace compare
