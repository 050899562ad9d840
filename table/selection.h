#pragma once

#include <array>

#include "records/records.h"

// The counter selection that the table writer follows for one whole call: the flags of the
// settings dialog and the two column counts that size the frames of the counter blocks.
struct TableSelection {
    std::array<bool, kCounterCount> shown{};
    int fullColumnCount = 0;  // ticked boxes among the 43
    int shortColumnCount = 0; // those of them that have a column on "DLU"

    // Every counter shown, with its counts.
    static TableSelection All();

    // Whether counter n has a column on a sheet: selected, and on "DLU" not one of the
    // rows that sheet has no columns for.
    bool ShownOn(bool dluSheet, int n) const;
};

// The counter selection as the settings dialog's OK button leaves it: the flags and the
// two column counts computed from them.
TableSelection SelectionOf(const std::array<bool, kCounterCount>& shown);
