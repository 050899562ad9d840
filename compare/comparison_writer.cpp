/*
 * Turns the compared lines into the comparison workbook. WriteComparison runs the steps in a fixed
 * order: frozen titles and merged title ranges on the counter sheets, one row per compared line
 * through WriteComparedRows, column fitting and frames from the rows it reports, then the growth
 * summary on sheet 3 with an optional repeats note below it, and last the summary's freezing and
 * showing the server. WriteComparedRows sends each line by its state to a difference row, a marked
 * record row or a head-only row, and collects the direction each row shows for the column fitting.
 */
#include "compare/comparison_writer.h"

#include <exception>

#include "records/counter_table.h"

namespace compare {

using table::CellColour;
using table::CellStyle;
using table::Target;

namespace {

// Unread values get the flag and blue, rises the flag and red, falls blue without the flag, an
// unchanged counter neither; a change of -3 gets plain blue.
CellStyle ChangeStyle(int64_t change) {
    if (change == kNoDifference)
        return table::CounterCellStyle(true, CellColour::Blue);
    if (change > 0)
        return table::CounterCellStyle(true, CellColour::Red);
    if (change < 0)
        return table::CounterCellStyle(false, CellColour::Blue);
    return table::CounterCellStyle(false, CellColour::None);
}

// A difference is a number, so that the user's spreadsheet application sums and sorts it;
// "err" stays text.
void WriteChangeCell(const Target& target, int sheetNumber, int row, int column,
                     const ComparedLine& line, int counter) {
    const int64_t change = line.change[counter];
    if (change == kNoDifference) {
        // The cell says err, and NoteWhy attaches the counter's unread notes, which for Compared
        // lines hold both reports' reasons.
        table::WriteCell(target, sheetNumber, row, column, "err", ChangeStyle(change));
        target.NoteWhy(sheetNumber, row, column, line.record, counter);
    } else {
        // A double holds every difference of two 32-bit counters exactly.
        table::WriteNumberCell(target, sheetNumber, row, column, static_cast<double>(change),
                               ChangeStyle(change));
    }
}

void WriteChangeRow(const Target& target, int sheetNumber, int row, const ComparedLine& line,
                    const TableSelection& selection) {
    // Counter cells start in the column WriteLineHead returns.
    int next = table::WriteLineHead(target, sheetNumber, row, line.record);
    for (int n = 0; n < kCounterCount; ++n) {
        // next advances only for shown counters, so hidden ones leave no gap.
        if (!selection.ShownOn(sheetNumber == table::kDluSheet, n))
            continue;
        WriteChangeCell(target, sheetNumber, row, next, line, n);
        ++next;
    }
}

// A line the journal does not name gets the mark alone, without its leading blank.
tApoint Marked(tApoint record, const std::string& mark) {
    // Every mark starts with a blank: an empty direction plus " (новая)" becomes "(новая)", a
    // direction X becomes "X (новая)".
    record.direction = record.direction.empty() ? mark.substr(1) : record.direction + mark;
    return record;
}

// Returns the direction the row shows.
std::string WriteComparedRow(const Target& target, int sheetNumber, int row,
                             const ComparedLine& line, const TableSelection& selection) {
    switch (line.state) {
    case LineState::Compared:
        WriteChangeRow(target, sheetNumber, row, line, selection);
        break;
    // New and Gone return the marked text because that is what the row shows, and the fitted
    // column must take it.
    case LineState::New: {
        const tApoint marked = Marked(line.record, kNewMark);
        table::WriteRecordRow(target, sheetNumber, row, marked, selection);
        return marked.direction;
    }
    case LineState::Unreadable:
    case LineState::Alone:
        table::WriteRecordRow(target, sheetNumber, row, line.record, selection);
        break;
    case LineState::Gone: {
        const tApoint marked = Marked(line.record, kGoneMark);
        // A Gone line has no counters to show, so only the head is written.
        table::WriteLineHead(target, sheetNumber, row, marked);
        return marked.direction;
    }
    }
    return line.record.direction;
}

// The summary's columns: direction, LTG, total growth, the three counters that grew most.
constexpr int kSummaryColumns = 6;
// Indexed by column minus one; the styles below take 1-based columns.
constexpr double kSummaryWidths[kSummaryColumns] = {28, 10, 9, 22, 22, 22};
constexpr double kTitleHeight = 24.75;
constexpr double kRowHeight = 13.75;

CellStyle SummaryTitleStyle(int column) {
    return {kTitleHeight, kSummaryWidths[column - 1], true, 10, true, CellColour::None};
}

CellStyle SummaryStyle(int column, bool bold, CellColour colour) {
    return {kRowHeight, kSummaryWidths[column - 1], false, 10, bold, colour};
}

// Row 1 says what was compared, row 2 titles the columns, the lines start in row 3.
constexpr int kHeadingRow = 1;
constexpr int kTitleRow = 2;
constexpr int kFirstLineRow = 3;
// Two lines of the heading's text across the summary's width.
constexpr double kHeadingHeight = 2 * kRowHeight;

void WriteSummaryHeading(const Target& target, const std::string& reports) {
    table::WriteCell(target, kSummarySheet, kHeadingRow, 1,
                     "Сравнение отчетов: " + reports + ". " + kAllCountersNote,
                     {kHeadingHeight, kSummaryWidths[0], false, 10, false, CellColour::None});
    // The heading's text spans all six columns in one merged cell, two rows high for its length.
    table::MergeRange(target, kSummarySheet, kHeadingRow, 1, kHeadingRow, kSummaryColumns, {});
}

void WriteSummaryTitles(const Target& target) {
    const char* titles[kSummaryColumns] = {
        "Направление", "LTG", "Рост", "Счетчики, выросшие больше всего", "", ""};
    for (int column = 1; column <= kSummaryColumns; ++column)
        table::WriteCell(target, kSummarySheet, kTitleRow, column, titles[column - 1],
                         SummaryTitleStyle(column));
    // Columns 4 to 6 share the one title of the three most-grown counters; titles 5 and 6 are
    // empty before the merge.
    table::MergeRange(target, kSummarySheet, kTitleRow, 4, kTitleRow, kSummaryColumns, {});
}

void WriteGrowthRow(const Target& target, int row, const ComparedLine& line, const Growth& growth) {
    // Decides which group titles CounterName uses for this line.
    const bool dlu = line.record.isDlu != 0;
    table::WriteCell(target, kSummarySheet, row, 1, line.record.direction,
                     SummaryStyle(1, true, CellColour::None));
    table::WriteCell(target, kSummarySheet, row, 2, table::LtgText(line.record),
                     SummaryStyle(2, true, CellColour::None));
    table::WriteNumberCell(target, kSummarySheet, row, 3, static_cast<double>(growth.total),
                           SummaryStyle(3, true, CellColour::Red));
    for (int k = 0; k < 3; ++k) {
        // A -1 means fewer than three counters rose, and its cell is written empty so the row
        // still gets its style; any other counter here rose, hence the plus sign.
        const int n = growth.most[k];
        const std::string text =
            n < 0 ? std::string() : CounterName(n, dlu) + ": +" + std::to_string(line.change[n]);
        table::WriteCell(target, kSummarySheet, row, 4 + k, text,
                         SummaryStyle(4 + k, false, CellColour::None));
    }
}

// A row of one text across the whole summary.
void WriteSummaryNote(const Target& target, int row, const std::string& text) {
    table::WriteCell(target, kSummarySheet, row, 1, text, SummaryStyle(1, false, CellColour::None));
    table::MergeRange(target, kSummarySheet, row, 1, row, kSummaryColumns, {});
}

// How many lines each report printed more than once; empty when none was.
std::string RepeatsNote(const Repeats& repeats) {
    if (repeats.older == 0 && repeats.newer == 0)
        return {};
    return "Линий, напечатанных в отчете больше одного раза: в старом " +
           std::to_string(repeats.older) + ", в новом " + std::to_string(repeats.newer) +
           ". Сравнены их последние значения.";
}

} // namespace

std::string CounterName(int counter, bool dluSheet) {
    const CounterInfo& info = kCounters[counter];
    // A counter without a DLU group title falls back to the TGRP one on the DLU sheet.
    const char* group = dluSheet && info.dluGroupTitle ? info.dluGroupTitle : info.tgrpGroupTitle;
    return std::string(group) + " " + info.columnTitle;
}

table::RowsWritten WriteComparedRows(const Target& target, const std::vector<ComparedLine>& lines,
                                     const TableSelection& selection) {
    table::RowsWritten written;
    for (const ComparedLine& line : lines) {
        // Lets the target handle pending messages once per line during a long write.
        target.ProcessMessages();
        const bool dlu = line.record.isDlu != 0;
        // Each sheet keeps its own row count and rows start at 3, below the two title rows, so the
        // n-th DLU line lands in row 3 + n whatever the TGRP lines do.
        int& count = dlu ? written.dlu : written.tgrp;
        (dlu ? written.dluDirections : written.tgrpDirections)
            .Add(3 + count, WriteComparedRow(target, dlu ? table::kDluSheet : table::kTgrpSheet,
                                             3 + count, line, selection));
        ++count;
    }
    return written;
}

int WriteGrowthSummary(const Target& target, const std::vector<ComparedLine>& lines,
                       const GrowthSummary& summary, const std::string& reports) {
    WriteSummaryHeading(target, reports);
    WriteSummaryTitles(target);
    if (summary.top.empty()) {
        WriteSummaryNote(target, kFirstLineRow, kNothingGrew);
        // The note takes row 3, so the next free row is 4.
        return kFirstLineRow + 1;
    }
    int row = kFirstLineRow;
    for (const Growth& growth : summary.top) {
        target.ProcessMessages();
        WriteGrowthRow(target, row, lines[static_cast<std::size_t>(growth.line)], growth);
        ++row;
    }
    // Frames only the growth rows, 3 to row - 1, not the note written after them.
    table::FrameThin(target, kSummarySheet,
                     table::CellAddress(kFirstLineRow, 1) + ":" +
                         table::CellAddress(row - 1, kSummaryColumns));
    // Lines that grew but fell beyond the limit: 70 grown with a top of 50 writes a note of 20 in
    // the row after the last.
    const int beyond = summary.linesGrown - static_cast<int>(summary.top.size());
    if (beyond > 0)
        WriteSummaryNote(target, row++, "Еще линий с ростом: " + std::to_string(beyond));
    return row;
}

void WriteComparison(const Target& target, const std::vector<ComparedLine>& lines,
                     const TableSelection& selection, const Repeats& repeats,
                     const std::string& reports) {
    // Freezing at C3 keeps rows 1 to 2 and columns A to B in view.
    table::FreezeTitles(target, "C3");
    table::WriteTitles(target, selection);
    table::MergeTitleRanges(target, 2, 1, selection);
    const table::RowsWritten rows = WriteComparedRows(target, lines, selection);
    // Fitting and framing need the rows and directions WriteComparedRows reports, so they follow
    // it.
    table::FitDirectionColumns(target, rows);
    table::FrameCounterBlocks(target, rows, selection);
    // The repeats note goes into the first row the summary leaves free.
    const int next = WriteGrowthSummary(target, lines, SummarizeGrowth(lines), reports);
    if (const std::string note = RepeatsNote(repeats); !note.empty())
        WriteSummaryNote(target, next, note);
    try {
        // Freezing at A3 keeps the summary's heading and title rows in view.
        table::FreezeSheet(target, kSummarySheetName, table::CellAddress(kFirstLineRow, 1));
    } catch (const std::exception&) {
        // As with the counter sheets: an unfrozen summary costs some scrolling only.
    }
    table::ShowServer(target);
}

} // namespace compare
