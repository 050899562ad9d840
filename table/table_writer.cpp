/*
 * Writes the counter table into the result workbook's "TGRP" and "DLU" sheets through automation
 * calls on a Target. WriteTable fixes the order: column titles in rows 1 and 2, merged title
 * ranges, one data row per record from row 3 on the sheet chosen by isDlu, a wider column A for
 * long directions, thin frames round the counter blocks, then the server shown. Every cell write
 * fetches its worksheet into target.sheet, so helpers share that member and it is left on the last
 * sheet touched. NextColumns carries the next free column across the title writes, and RowsWritten
 * carries row counts and direction widths from the record rows to the fitting and framing steps.
 */
#include "table/table_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "platform/column_letters.h"
#include "platform/sans_width.h"
#include "records/counter_table.h"
#include "table/title_ranges.h"

using automation::Object;

namespace table {

void Target::ProcessMessages() const {
    // The message pump is optional; without one this does nothing.
    if (processMessages)
        processMessages();
}

automation::Variant Target::ResultSheets() const {
    return resultBook.get("WorkSheets");
}

void Target::NoteWhy(int sheetNumber, int row, int column, const tApoint& record,
                     int counter) const {
    // A note is kept only when a collector is set and the record has a note for that counter.
    if (!notes)
        return;
    if (const UnreadNote* note = record.NoteFor(counter))
        notes->push_back({sheetNumber, row, column, note->text});
}

// Builds an A1-style address: row 12, column 28 gives "AB12". Rows below 1 throw std::out_of_range
// instead of producing a bad address.
std::string CellAddress(int row, int column) {
    if (row < 1)
        throw std::out_of_range("номер строки меньше 1: " + std::to_string(row));
    char letters[8];
    char* const lettersEnd = letters + sizeof letters;
    // The letters are written backwards from lettersEnd, and first points at the leading letter.
    const char* const first = platform::PutColumnLetters(column, lettersEnd);
    // Room for the letters plus the ten digits a positive int row can need.
    char text[sizeof letters + 10];
    char* at = std::copy(first, static_cast<const char*>(lettersEnd), text);
    at = std::to_chars(at, text + sizeof text, row).ptr;
    return std::string(text, at);
}

namespace {

constexpr int kTgrp = kTgrpSheet;
constexpr int kDlu = kDluSheet;

constexpr int kRedIndex = 3;
constexpr int kBlueIndex = 5;
constexpr int kCentre = 3;       // "HorizontalAlignment"
constexpr int kMiddle = 2;       // "VerticalAlignment"
constexpr int kContinuous = 7;   // "LineStyle"
constexpr int kMediumWeight = 3; // frames of cells and merged ranges
constexpr int kThinWeight = 2;   // frames of the counter blocks

// The four edges of a range that is held once: each edge is fetched again for its weight.
void FrameEdges(const Object& range, int weight) {
    // Borders items 1 to 4 are the four edges; each gets a continuous line and the given weight.
    for (int item = 1; item <= 4; ++item) {
        range.get("Borders").get("Item", item).put("LineStyle", kContinuous);
        range.get("Borders").get("Item", item).put("Weight", weight);
    }
}

// The four edges of a range that is fetched anew by its address for every put.
void FrameEdgesOf(const Object& sheet, const std::string& rangeText, int weight) {
    for (int item = 1; item <= 4; ++item) {
        sheet.get("Range", rangeText)
            .get("Borders")
            .get("Item", item)
            .put("LineStyle", kContinuous);
        sheet.get("Range", rangeText).get("Borders").get("Item", item).put("Weight", weight);
    }
}

void TakeWorksheet(const Target& target, int sheetNumber) {
    // target is const, but its sheet member is assigned here for every write.
    target.sheet = target.ResultSheets().get("Item", sheetNumber);
}

void PutFont(const Object& range, const CellStyle& style) {
    // Bold and colour are only ever set, never cleared: style.bold false or CellColour::None
    // leaves the cell's existing look.
    range.get("Font").put("Size", style.fontSize);
    if (style.bold)
        range.get("Font").put("Bold", true);
    if (style.colour == CellColour::Red)
        range.get("Font").put("ColorIndex", kRedIndex);
    else if (style.colour == CellColour::Blue)
        range.get("Font").put("ColorIndex", kBlueIndex);
}

} // namespace

namespace {

// The calls of WriteCell and WriteNumberCell: the value in its number format, then the
// column's width, the row's height and the cell's look.
void PutCell(const Target& target, int sheetNumber, int row, int column, const char* numberFormat,
             const automation::Variant& value, const CellStyle& style) {
    // The message pump runs once per cell written.
    target.ProcessMessages();
    TakeWorksheet(target, sheetNumber);
    const Object& sheet = target.sheet;

    const Object cell = sheet.get("Cells", row, column);
    // The number format is set before the value, so text written under "@" is kept as text rather
    // than converted by the server.
    cell.put("NumberFormat", numberFormat);
    cell.put("Value", value);

    const std::string letters = platform::ColumnLetters(column);
    // Width and height are put on every write to the column and row; the last write wins.
    sheet.get("Columns", letters + ":" + letters).put("ColumnWidth", style.columnWidth);
    const std::string digits = std::to_string(row);
    sheet.get("Rows", digits + ":" + digits).put("RowHeight", style.rowHeight);

    const Object range = sheet.get("Range", CellAddress(row, column));
    PutFont(range, style);
    range.put("HorizontalAlignment", kCentre);
    range.put("VerticalAlignment", kMiddle);
    range.put("WrapText", true);
    if (style.framed)
        FrameEdges(range, kMediumWeight);
}

} // namespace

void WriteCell(const Target& target, int sheetNumber, int row, int column, const std::string& text,
               const CellStyle& style) {
    // "@" stores the text as typed.
    PutCell(target, sheetNumber, row, column, "@", text, style);
}

void WriteNumberCell(const Target& target, int sheetNumber, int row, int column, double value,
                     const CellStyle& style) {
    // "General" lets the server format the number.
    PutCell(target, sheetNumber, row, column, "General", automation::Variant::Number(value), style);
}

CellStyle CounterCellStyle(bool bold, CellColour colour) {
    // Counter cells are unframed, with a 10-point font.
    return {13.75, 6.14, false, 10, bold, colour};
}

// Only the value, its text format and a red font are set; width, height and alignment stay as they
// were.
void WriteErrorCell(const Target& target, int sheetNumber, int row, int column) {
    target.ProcessMessages();
    TakeWorksheet(target, sheetNumber);
    const Object& sheet = target.sheet;

    const Object cell = sheet.get("Cells", row, column);
    cell.put("NumberFormat", "@");
    cell.put("Value", "err");
    sheet.get("Range", CellAddress(row, column)).get("Font").put("ColorIndex", kRedIndex);
}

void MergeRange(const Target& target, int sheetNumber, int startRow, int startColumn, int endRow,
                int endColumn, const std::string& /*note*/) {
    // Each property is put on a range fetched anew by address, then all four edges get the medium
    // frame.
    TakeWorksheet(target, sheetNumber);
    const Object& sheet = target.sheet;

    const std::string text =
        CellAddress(startRow, startColumn) + ":" + CellAddress(endRow, endColumn);
    sheet.get("Range", text).put("WrapText", true);
    sheet.get("Range", text).put("Orientation", 0);
    sheet.get("Range", text).put("ShrinkToFit", false);
    sheet.get("Range", text).put("MergeCells", true);
    sheet.get("Range", text).put("HorizontalAlignment", kCentre);
    sheet.get("Range", text).put("VerticalAlignment", kMiddle);
    FrameEdgesOf(sheet, text, kMediumWeight);
}

void MergeTitleRanges(const Target& target, int row, int column, const TableSelection& selection) {
    target.ProcessMessages();
    // The ranges come from TitleRanges, laid out for the selection from the given row and column.
    for (const TitleRange& r : TitleRanges(selection, row, column))
        MergeRange(target, r.sheet, r.startRow, r.startColumn, r.endRow, r.endColumn,
                   std::string(r.note));
}

void FreezeTitles(const Target& target, const std::string& address) {
    try {
        // Freezing acts on the active window, so the sheet's range is selected before FreezePanes.
        target.sheet = target.resultBook.get("WorkSheets", 1);
        target.sheet.get("Range", address).get("Select");
        target.app.get("ActiveWindow").put("FreezePanes", true);
        // Any exception, on either sheet, is swallowed, so freezing never stops the table.
        FreezeSheet(target, "DLU", address);
    } catch (const std::exception&) {
    }
}

void FreezeSheet(const Target& target, const std::string& name, const std::string& address) {
    target.sheet = target.resultBook.get("Sheets", name);
    // The sheet is selected first, so ActiveWindow shows this sheet when its panes freeze.
    target.sheet.get("Select");
    target.sheet.get("Range", address).get("Select");
    target.app.get("ActiveWindow").put("FreezePanes", true);
}

void FrameThin(const Target& target, int sheetNumber, const std::string& rangeText) {
    // The same fetch as TakeWorksheet, then thin edges round the range text.
    target.sheet = target.ResultSheets().get("Item", sheetNumber);
    FrameEdgesOf(target.sheet, rangeText, kThinWeight);
}

namespace {

constexpr CellStyle kNameTitle{24.75, 13, true, 10, true, CellColour::None};
constexpr CellStyle kLtgTitle{24.75, 8.43, true, 10, true, CellColour::None};
constexpr CellStyle kDataName{12.57, 13, true, 10, true, CellColour::None};

CellStyle GroupTitleStyle(const CounterGroup& group) {
    return {13.75, group.titleWidth, true, 10, true, CellColour::None};
}

CellStyle ColumnTitleStyle(const CounterInfo& counter) {
    return {24.75, counter.columnWidth, true, counter.titleFontSize, true, CellColour::None};
}

// Nonzero values are bold. 0 is plain with no colour, -1 is blue (shown as "err"), and counter 0
// on "DLU" gets no colour. Every other value, negatives besides -1 included, is red.
CellStyle CounterStyle(int sheetNumber, int counter, int32_t value) {
    CellColour colour = CellColour::Red;
    if (value == 0)
        colour = CellColour::None;
    else if (value == -1)
        colour = CellColour::Blue;
    else if (sheetNumber == kDlu && counter == 0)
        colour = CellColour::None;
    return CounterCellStyle(value != 0, colour);
}

std::string CounterText(int32_t value) {
    // -1 marks a counter that did not convert.
    return value == -1 ? "err" : std::to_string(value);
}

bool GroupSelected(const TableSelection& selection, const CounterGroup& group) {
    // True when any counter from firstCounter to lastCounter inclusive is shown.
    for (int n = group.firstCounter; n <= group.lastCounter; ++n)
        if (selection.shown[n])
            return true;
    return false;
}

// The next free column of each sheet; the columns of a row follow each other without gaps.
struct NextColumns {
    int tgrp = 1;
    int dlu = 1;
};

// A group title stands above the group's first shown column and moves nothing; its column
// titles follow.
void WriteGroupTitles(const Target& target, const CounterGroup& group,
                      const TableSelection& selection, NextColumns& next) {
    // Whether the whole group appears on "DLU" is decided by its first counter alone.
    const bool onDlu = HasDluColumn(group.firstCounter);
    // A group with no shown counter gets no title at all.
    if (GroupSelected(selection, group)) {
        WriteCell(target, kTgrp, 1, next.tgrp, group.tgrpTitle, GroupTitleStyle(group));
        if (onDlu)
            WriteCell(target, kDlu, 1, next.dlu, group.dluTitle, GroupTitleStyle(group));
    }
    for (int n = group.firstCounter; n <= group.lastCounter; ++n) {
        if (!selection.shown[n])
            continue;
        const CounterInfo& counter = kCounters[n];
        // Each shown counter takes one column on "TGRP" and, when the group is on "DLU", one there
        // too.
        WriteCell(target, kTgrp, 2, next.tgrp, counter.columnTitle, ColumnTitleStyle(counter));
        ++next.tgrp;
        if (onDlu) {
            WriteCell(target, kDlu, 2, next.dlu, counter.columnTitle, ColumnTitleStyle(counter));
            ++next.dlu;
        }
    }
}

void FrameBlock(const Target& target, int sheetNumber, int rowsWritten, int columnCount) {
    // A sheet without counter columns has no block: its frame would reach past column B.
    if (columnCount <= 0)
        return;
    // The block spans from C3 to the last written row and counter column: 5 rows and 4 columns
    // give C3:F7.
    FrameThin(target, sheetNumber,
              CellAddress(3, 3) + ":" + CellAddress(rowsWritten + 2, columnCount + 2));
}

} // namespace

void WriteTitles(const Target& target, const TableSelection& selection) {
    NextColumns next;
    // Columns A and B of row 2 hold the line head on both sheets, so counter titles start at
    // column C.
    WriteCell(target, kTgrp, 2, next.tgrp, "Направление", kNameTitle);
    WriteCell(target, kDlu, 2, next.dlu, "Направление", kNameTitle);
    ++next.tgrp;
    ++next.dlu;
    WriteCell(target, kTgrp, 2, next.tgrp, "LTG", kLtgTitle);
    WriteCell(target, kDlu, 2, next.dlu, "LTG", kLtgTitle);
    ++next.tgrp;
    ++next.dlu;
    for (const CounterGroup& group : kCounterGroups)
        WriteGroupTitles(target, group, selection, next);
}

std::string LtgText(const tApoint& record) {
    // The three numbers joined by hyphens: 1, 2 and 7 give "1-2-7".
    return std::to_string(record.ltg1) + "-" + std::to_string(record.ltg2) + "-" +
           std::to_string(record.pdcLink);
}

int WriteLineHead(const Target& target, int sheetNumber, int row, const tApoint& record) {
    WriteCell(target, sheetNumber, row, 1, record.direction, kDataName);
    // Only ltg1 marks a line that did not convert; the other two are written as they are.
    if (record.ltg1 != -1) {
        WriteCell(target, sheetNumber, row, 2, LtgText(record), kDataName);
    } else {
        WriteErrorCell(target, sheetNumber, row, 2);
        // A direction read as "err" also gets the whole-record note on column 1.
        if (record.direction == "err")
            target.NoteWhy(sheetNumber, row, 1, record, UnreadNote::kWholeRecord);
        target.NoteWhy(sheetNumber, row, 2, record, UnreadNote::kWholeRecord);
    }
    // The first counter column, C, follows the two head columns.
    return 3;
}

void WriteRecordRow(const Target& target, int sheetNumber, int row, const tApoint& record,
                    const TableSelection& selection) {
    int next = WriteLineHead(target, sheetNumber, row, record);
    for (int n = 0; n < kCounterCount; ++n) {
        // On "DLU", counters without a column there are skipped, so the next counter moves left.
        if (!selection.ShownOn(sheetNumber == kDlu, n))
            continue;
        const int32_t value = record.counters[n];
        WriteCell(target, sheetNumber, row, next, CounterText(value),
                  CounterStyle(sheetNumber, n, value));
        // Only -1 values carry a per-counter note.
        if (value == -1)
            target.NoteWhy(sheetNumber, row, next, record, n);
        ++next;
    }
}

RowsWritten WriteRecordRows(const Target& target, const sTeck<tApoint>& records,
                            const TableSelection& selection) {
    RowsWritten written;
    // Rows are counted per sheet: records on TGRP, DLU, TGRP go to TGRP rows 3 and 4 and DLU row
    // 3.
    for (int position = 0; position < records.Count(); ++position) {
        target.ProcessMessages();
        const tApoint record = records.At(position);
        const bool dlu = record.isDlu != 0;
        int& count = dlu ? written.dlu : written.tgrp;
        WriteRecordRow(target, dlu ? kDlu : kTgrp, 3 + count, record, selection);
        (dlu ? written.dluDirections : written.tgrpDirections).Add(3 + count, record.direction);
        ++count;
    }
    return written;
}

namespace {

// Column units count digits of the server's default font, 7 pixels of a 96-dpi screen for
// the standard 10-point sans and more for larger ones: counted as 7, a name fits whatever
// the default. 5 pixels more are the cell's padding and grid line.
constexpr double kDigitPixels = 7;
constexpr double kColumnPadding = 5;
// Room for the text as a spreadsheet application draws it: a pixel or so of margin each
// side, the grid line, a few to spare, and some for the rounding of each letter to the
// screen's pixels.
constexpr double kTextPadding = 8;
constexpr double kRoundingSpare = 0.04;
constexpr double kDirectionFontSize = 10;
// A line of the 10-point sans in a row, in points; a little more keeps the last one whole.
constexpr double kLinePoints = 12.75;
constexpr double kLinesSpare = 1.5;

double PixelsOfPoints(double points) {
    // 96 screen pixels per inch over 72 points per inch.
    return points * 96 / 72;
}

double TextPointsOfWidth(double width) {
    // Inverts DirectionWidth without the rounding spare: width 13 gives (91 + 5 - 8) * 72 / 96 =
    // 66 points of text.
    return (width * kDigitPixels + kColumnPadding - kTextPadding) * 72 / 96;
}

// A name no wider than the column fits in one line: DirectionWidth leaves it room to spare.
void FitDirectionColumn(const Target& target, int sheetNumber, const DirectionsWritten& names) {
    // Column A is left as it is unless some name needs more than kDataName's width.
    const double widest = std::max(kDataName.columnWidth, names.widest);
    if (widest <= kDataName.columnWidth)
        return;
    // Capped at kDirectionWidthLimit; names needing more wrap, and their rows are made taller
    // below.
    const double width = std::min(widest, kDirectionWidthLimit);
    TakeWorksheet(target, sheetNumber);
    target.sheet.get("Columns", "A:A").put("ColumnWidth", width);
    for (const auto& [row, name] : names.overLimit) {
        const double height = DirectionRowHeight(name, width);
        // Zero means the name fits one line, and the row keeps its height.
        if (height == 0)
            continue;
        const std::string digits = std::to_string(row);
        target.sheet.get("Rows", digits + ":" + digits).put("RowHeight", height);
    }
}

} // namespace

double DirectionWidth(const std::string& name) {
    const double text = PixelsOfPoints(platform::BoldSansPoints(name, kDirectionFontSize));
    const double pixels = text * (1 + kRoundingSpare) + kTextPadding;
    // Example: 60 points of text is 80 pixels; times 1.04 plus 8 is 91.2; minus 5 and over 7 is
    // 12.314, rounded up to hundredths gives 12.32.
    return std::ceil((pixels - kColumnPadding) / kDigitPixels * 100) / 100;
}

double DirectionRowHeight(const std::string& name, double width) {
    const int lines = platform::BoldSansLines(name, kDirectionFontSize, TextPointsOfWidth(width));
    // One line gives 0, so the row is left alone; three lines give 3 * 12.75 + 1.5 = 39.75 points.
    return lines < 2 ? 0 : lines * kLinePoints + kLinesSpare;
}

void DirectionsWritten::Add(int row, const std::string& name) {
    const double needed = DirectionWidth(name);
    // widest keeps the largest need; names over the limit are also kept with their row for height
    // fitting.
    widest = std::max(widest, needed);
    if (needed > kDirectionWidthLimit)
        overLimit.emplace_back(row, name);
}

void FitDirectionColumns(const Target& target, const RowsWritten& rows) {
    FitDirectionColumn(target, kTgrp, rows.tgrpDirections);
    FitDirectionColumn(target, kDlu, rows.dluDirections);
}

void FrameCounterBlocks(const Target& target, const RowsWritten& rows,
                        const TableSelection& selection) {
    // "DLU" uses the short count, since it has columns only for counters that HasDluColumn allows.
    FrameBlock(target, kTgrp, rows.tgrp, selection.fullColumnCount);
    FrameBlock(target, kDlu, rows.dlu, selection.shortColumnCount);
}

void ShowServer(const Target& target) {
    // An empty handle is skipped, so showing never fails on a server never reached.
    if (!target.app.Empty())
        target.app.put("Visible", true);
}

void WriteTable(const Target& target, const sTeck<tApoint>& records,
                const TableSelection& selection) {
    // Titles come before merging because the merges cover them, and rows come before fitting and
    // framing because their extent comes from the rows written.
    WriteTitles(target, selection);
    MergeTitleRanges(target, 2, 1, selection);
    const RowsWritten rows = WriteRecordRows(target, records, selection);
    FitDirectionColumns(target, rows);
    FrameCounterBlocks(target, rows, selection);
    ShowServer(target);
}

} // namespace table
