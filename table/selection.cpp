/*
 * Builds counter selections: SelectionOf copies the flags and counts the shown counters, and
 * separately those of them with a "DLU" column; ShownOn applies the same rule to one counter on
 * one sheet.
 */
#include "table/selection.h"

#include "records/counter_table.h"

TableSelection TableSelection::All() {
    std::array<bool, kCounterCount> shown;
    shown.fill(true);
    return SelectionOf(shown);
}

bool TableSelection::ShownOn(bool dluSheet, int n) const {
    // On "TGRP" a shown counter always has a column; on "DLU" it also needs HasDluColumn.
    return shown[n] && (!dluSheet || HasDluColumn(n));
}

TableSelection SelectionOf(const std::array<bool, kCounterCount>& shown) {
    TableSelection selection;
    selection.shown = shown;
    for (int n = 0; n < kCounterCount; ++n) {
        if (!shown[n])
            continue;
        ++selection.fullColumnCount;
        if (HasDluColumn(n))
            ++selection.shortColumnCount;
    }
    return selection;
}
