#include "table/table_writer.h"

#include <exception>
#include <stdexcept>

#include "records/counter_table.h"
#include "table/merge_notes.h"

using automation::Object;

namespace table {

std::string ColumnLetters(int column) {
    if (column < 1)
        throw std::out_of_range("номер столбца меньше 1: " + std::to_string(column));
    // A to Z, then AA to AZ and on, as the server names its columns.
    std::string letters;
    while (column > 0) {
        const int digit = (column - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + digit));
        column = (column - 1) / 26;
    }
    return letters;
}

std::string CellAddress(int row, int column) {
    if (row < 1)
        throw std::out_of_range("номер строки меньше 1: " + std::to_string(row));
    return ColumnLetters(column) + std::to_string(row);
}

namespace {

constexpr int kRedIndex = 3;
constexpr int kBlueIndex = 5;
constexpr int kCentre = 3;       // "HorizontalAlignment"
constexpr int kMiddle = 2;       // "VerticalAlignment"
constexpr int kContinuous = 7;   // "LineStyle"
constexpr int kMediumWeight = 3; // frames of cells and merged ranges
constexpr int kThinWeight = 2;   // frames of the counter blocks

// The four edges of a range that is held once: each edge is fetched again for its weight.
void FrameEdges(const Object& range, int weight) {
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

// The counter block of a sheet gets a thin frame.
void FrameBlock(const Object& sheet, const std::string& rangeText) {
    FrameEdgesOf(sheet, rangeText, kThinWeight);
}

void TakeWorksheet(Excel_Class& session, int sheetNumber) {
    session.sheet = session.ResultSheets().get("Item", sheetNumber);
}

} // namespace

void WriteCell(Excel_Class& session, int sheetNumber, int row, int column, const std::string& text,
               const CellStyle& style) {
    session.ProcessMessages();
    TakeWorksheet(session, sheetNumber);
    const Object& sheet = session.sheet;

    const Object cell = sheet.get("Cells", row, column);
    cell.put("NumberFormat", "@");
    cell.put("Value", text);

    const std::string letters = ColumnLetters(column);
    sheet.get("Columns", letters + ":" + letters).put("ColumnWidth", style.columnWidth);
    const std::string digits = std::to_string(row);
    sheet.get("Rows", digits + ":" + digits).put("RowHeight", style.rowHeight);

    const Object range = sheet.get("Range", CellAddress(row, column));
    range.get("Font").put("Size", style.fontSize);
    if (style.bold)
        range.get("Font").put("Bold", true);
    if (style.colour == CellColour::Red)
        range.get("Font").put("ColorIndex", kRedIndex);
    else if (style.colour == CellColour::Blue)
        range.get("Font").put("ColorIndex", kBlueIndex);
    range.put("HorizontalAlignment", kCentre);
    range.put("VerticalAlignment", kMiddle);
    range.put("WrapText", true);
    if (style.framed)
        FrameEdges(range, kMediumWeight);
}

void WriteErrorCell(Excel_Class& session, int sheetNumber, int row, int column) {
    session.ProcessMessages();
    TakeWorksheet(session, sheetNumber);
    const Object& sheet = session.sheet;

    const Object cell = sheet.get("Cells", row, column);
    cell.put("NumberFormat", "@");
    cell.put("Value", "err");
    sheet.get("Range", CellAddress(row, column)).get("Font").put("ColorIndex", kRedIndex);
}

void MergeRange(Excel_Class& session, int sheetNumber, int startRow, int startColumn, int endRow,
                int endColumn, const std::string& /*note*/) {
    TakeWorksheet(session, sheetNumber);
    const Object& sheet = session.sheet;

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

void MergeTitleRanges(Excel_Class& session, int row, int column) {
    session.ProcessMessages();
    // The table holds the ranges for the column title row 2 and the first column 1.
    const int rowShift = row - 2;
    const int columnShift = column - 1;
    for (const TitleRange& r : kTitleRanges)
        MergeRange(session, r.sheet, r.startRow + rowShift, r.startColumn + columnShift,
                   r.endRow + rowShift, r.endColumn + columnShift, r.note);
}

} // namespace table

using table::CellAddress;
using table::CellStyle;
using table::WriteCell;

void Excel_Class::FreezeTitles(const std::string& address) {
    // A sheet that cannot be frozen only costs the user some scrolling: the job goes on.
    try {
        sheet = resultBook.get("WorkSheets", 1);
        sheet.get("Range", address).get("Select");
        app.get("ActiveWindow").put("FreezePanes", true);
        sheet = resultBook.get("Sheets", "DLU");
        sheet.get("Select");
        sheet.get("Range", address).get("Select");
        app.get("ActiveWindow").put("FreezePanes", true);
    } catch (const std::exception&) {
    }
}

namespace {

constexpr int kTgrp = 1;
constexpr int kDlu = 2;

constexpr CellStyle kNameTitle{24.75, 13, true, 10, true, CellColour::None};
constexpr CellStyle kLtgTitle{24.75, 8.43, true, 10, true, CellColour::None};
constexpr CellStyle kDataName{12.57, 13, true, 10, true, CellColour::None};

CellStyle GroupTitleStyle(const CounterGroup& group) {
    return {13.75, group.titleWidth, true, 10, true, CellColour::None};
}

CellStyle ColumnTitleStyle(const CounterInfo& counter) {
    return {24.75, counter.columnWidth, true, counter.titleFontSize, true, CellColour::None};
}

CellStyle CounterStyle(int sheetNumber, int counter, int32_t value) {
    CellColour colour = CellColour::Red;
    if (value == 0)
        colour = CellColour::None;
    else if (value == -1)
        colour = CellColour::Blue;
    else if (sheetNumber == kDlu && counter == 0)
        colour = CellColour::None;
    return {13.75, 6.14, false, 10, value != 0, colour};
}

std::string CounterText(int32_t value) {
    return value == -1 ? "err" : std::to_string(value);
}

bool GroupSelected(const TableSelection& selection, const CounterGroup& group) {
    for (int n = group.firstCounter; n <= group.lastCounter; ++n)
        if (selection.shown[n])
            return true;
    return false;
}

} // namespace

void Excel_Class::WriteTable(const std::function<TableSelection()>& selectionSource) {
    // One snapshot for the whole call: the dialog may change while the table is written.
    const TableSelection selection = selectionSource();

    // The header pass.
    int nextTgrp = 1;
    int nextDlu = 1;
    WriteCell(*this, kTgrp, 2, nextTgrp, "Направление", kNameTitle);
    WriteCell(*this, kDlu, 2, nextDlu, "Направление", kNameTitle);
    ++nextTgrp;
    ++nextDlu;
    WriteCell(*this, kTgrp, 2, nextTgrp, "LTG", kLtgTitle);
    WriteCell(*this, kDlu, 2, nextDlu, "LTG", kLtgTitle);
    ++nextTgrp;
    ++nextDlu;
    for (const CounterGroup& group : kCounterGroups) {
        const bool onDlu = group.dluTitle != nullptr;
        if (GroupSelected(selection, group)) {
            // A group title stands above the group's first shown column and moves nothing.
            WriteCell(*this, kTgrp, 1, nextTgrp, group.tgrpTitle, GroupTitleStyle(group));
            if (onDlu)
                WriteCell(*this, kDlu, 1, nextDlu, group.dluTitle, GroupTitleStyle(group));
        }
        for (int n = group.firstCounter; n <= group.lastCounter; ++n) {
            if (!selection.shown[n])
                continue;
            const CounterInfo& counter = kCounters[n];
            WriteCell(*this, kTgrp, 2, nextTgrp, counter.columnTitle, ColumnTitleStyle(counter));
            ++nextTgrp;
            if (onDlu) {
                WriteCell(*this, kDlu, 2, nextDlu, counter.columnTitle, ColumnTitleStyle(counter));
                ++nextDlu;
            }
        }
    }

    // The merge pass.
    table::MergeTitleRanges(*this, 2, 1);

    // The data rows.
    int position = 0;
    int writtenTgrp = 0;
    int writtenDlu = 0;
    while (position < counterRecords.Count()) {
        ProcessMessages();
        nextTgrp = 1;
        nextDlu = 1;
        const tApoint record = counterRecords.At(position);
        const int sheetNumber = record.isDlu != 0 ? kDlu : kTgrp;
        const int row = 3 + (sheetNumber == kDlu ? writtenDlu : writtenTgrp);
        int& next = sheetNumber == kDlu ? nextDlu : nextTgrp;

        WriteCell(*this, sheetNumber, row, next, record.direction, kDataName);
        ++next;
        // Only ltg1 marks a line that did not convert; the other two are written as they are.
        if (record.ltg1 != -1) {
            const std::string ltg = std::to_string(record.ltg1) + "-" +
                                    std::to_string(record.ltg2) + "-" +
                                    std::to_string(record.pdcLink);
            WriteCell(*this, sheetNumber, row, next, ltg, kDataName);
        } else {
            table::WriteErrorCell(*this, sheetNumber, row, next);
        }
        ++next;
        for (int n = 0; n < kCounterCount; ++n) {
            if (!selection.shown[n] || (sheetNumber == kDlu && !kCounters[n].onDlu))
                continue;
            const int32_t value = record.counters[n];
            WriteCell(*this, sheetNumber, row, next, CounterText(value),
                      CounterStyle(sheetNumber, n, value));
            ++next;
        }

        if (sheetNumber == kDlu)
            ++writtenDlu;
        else
            ++writtenTgrp;
        ++position;
    }

    // The frames follow the dialog's counts, not the columns written.
    sheet = ResultSheets().get("Item", kTgrp);
    table::FrameBlock(sheet, CellAddress(3, 3) + ":" +
                                 CellAddress(writtenTgrp + 2, selection.fullColumnCount + 2));
    sheet = ResultSheets().get("Item", kDlu);
    table::FrameBlock(sheet, CellAddress(3, 3) + ":" +
                                 CellAddress(writtenDlu + 2, selection.shortColumnCount + 2));

    if (!app.Empty())
        app.put("Visible", true);
}
