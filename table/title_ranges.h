#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "table/selection.h"

// The merged ranges above the counter table's column titles.
struct TitleRange {
    int sheet; // 1 "TGRP", 2 "DLU"
    int startRow;
    int startColumn;
    int endRow;
    int endColumn;
    // Explains the group above which the range stands; never written to the workbook.
    std::string_view note;
};

// The ranges of both sheets, first those of "TGRP", then those of "DLU", for the column
// titles in row and the table's first column in column. On each sheet "Направление" and
// "LTG" are joined with the cells above them, in that order, then every group whose shown
// counters take two or more columns gets the title row over exactly those columns: the
// titles stay over their own counters, and nothing reaches past the sheet's last column.
std::vector<TitleRange> TitleRanges(const TableSelection& selection, int row, int column);

// The range as the server addresses it, e.g. "C1:F1".
std::string TitleRangeText(const TitleRange& range);
