/*
 * Builds the merged title ranges of both counter-table sheets, "TGRP" first and then "DLU", from
 * the columns the selection shows. AddSheetRanges adds, for one sheet, the two head columns joined
 * with the row above, then walks the counter groups in order, counting each group's shown columns
 * with ShownColumns. TitleRangeText turns a range into the "start:end" address the server takes.
 */
#include "table/title_ranges.h"

#include "records/counter_table.h"
#include "table/merge_notes.h"
#include "table/table_writer.h"

namespace {

int ShownColumns(const TableSelection& selection, bool dluSheet, const CounterGroup& group) {
    int columns = 0;
    for (int n = group.firstCounter; n <= group.lastCounter; ++n)
        columns += selection.ShownOn(dluSheet, n) ? 1 : 0;
    return columns;
}

void AddSheetRanges(std::vector<TitleRange>& ranges, const TableSelection& selection, int sheet,
                    int row, int column) {
    const bool dlu = sheet == table::kDluSheet;
    // "A2:A1": the lower corner first, as these ranges have always been named.
    ranges.push_back({sheet, row, column, row - 1, column, {}});
    ranges.push_back({sheet, row, column + 1, row - 1, column + 1, {}});
    int first = column + 2;
    // first advances by every group's shown count, merged or not, so each range sits over its own
    // counters: with column 3, first starts at 5; a group showing 3 counters gets columns 5 to 7,
    // a following group showing 1 gets no range, and the next group starts at 9.
    for (int g = 0; g < kGroupCount; ++g) {
        const int columns = ShownColumns(selection, dlu, kCounterGroups[g]);
        // A group with zero or one shown column is left unmerged; only "TGRP" ranges carry the
        // group's note.
        if (columns >= 2)
            ranges.push_back({sheet, row - 1, first, row - 1, first + columns - 1,
                              dlu ? std::string_view() : GroupNote(g)});
        first += columns;
    }
}

} // namespace

std::vector<TitleRange> TitleRanges(const TableSelection& selection, int row, int column) {
    std::vector<TitleRange> ranges;
    AddSheetRanges(ranges, selection, table::kTgrpSheet, row, column);
    AddSheetRanges(ranges, selection, table::kDluSheet, row, column);
    return ranges;
}

std::string TitleRangeText(const TitleRange& range) {
    return table::CellAddress(range.startRow, range.startColumn) + ":" +
           table::CellAddress(range.endRow, range.endColumn);
}
