#pragma once

#include <array>
#include <string>
#include <string_view>

// The merged title ranges of both sheets, as they stand when the column titles are in row 2
// and the table starts in column 1. They cover the columns that each group takes when every
// counter is shown, whatever the selection: the sheets keep one shape.
struct TitleRange {
    int sheet; // 1 "TGRP", 2 "DLU"
    int startRow;
    int startColumn;
    int endRow;
    int endColumn;
    // Explains the group above which the range stands; never written to the workbook.
    const char* note;
};

constexpr int kTitleRangeCount = 26;

extern const std::array<TitleRange, kTitleRangeCount> kTitleRanges;

// The range as the server addresses it, e.g. "C1:F1".
std::string TitleRangeText(const TitleRange& range);

// The note that explains a counter group of the settings dialog (an index into
// kCounterGroups): the one that names the group's "TGRP" or "DLU" title. Empty when none
// does.
std::string_view GroupNote(int group);
