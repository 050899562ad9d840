/*
 * Builds an in-memory workbook with one sheet, for the ranked list or the worse list, and writes
 * it with engine::SaveWorkbook. Row 1 holds a caption and row 2 the column heads, and both are
 * made bold together; data starts at row 3. Numbers go in as doubles, and a missing value leaves
 * its cell empty.
 */
#include "history/lines_workbook.h"

#include <algorithm>
#include <iterator>

#include "history/line_names.h"
#include "spreadsheet/engine/formats/xlsx_writer.h"
#include "spreadsheet/engine/model/workbook.h"

namespace history {

namespace {

using engine::CellRange;

constexpr const char* kHeads[] = {
    "Направление", "LTG", "Последнее значение", "Рост", "Отчетов", "Внимание", "Почему", "Отметка"};
// One width per heading, in the same order; kColumns comes from kHeads, so the two arrays must
// keep the same length.
constexpr float kWidths[] = {24, 12, 20, 12, 10, 14, 60, 40};
constexpr int kColumns = static_cast<int>(std::size(kHeads));

void Put(engine::Worksheet& sheet, int row, int column, const engine::CellValue& value) {
    sheet.SetValue(CellRange::Cell(row, column), value);
}

void PutNumber(engine::Worksheet& sheet, int row, int column, std::optional<int64_t> value) {
    if (value)
        Put(sheet, row, column, static_cast<double>(*value));
}

// A cell of one line, which any row height shows whole.
std::string OneLine(std::string text) {
    // Searching again from at is possible because "; " holds no line break: "a\nb" becomes "a; b".
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
        text.replace(at, 1, "; ");
    return text;
}

} // namespace

void SaveRankedList(const std::vector<RankedLine>& lines, const std::string& counterName,
                    int lastReports, const std::string& path) {
    engine::Workbook book("Линии", nullptr);
    engine::Worksheet& sheet = book.AddSheet("Линии");
    // A lastReports of zero or below is captioned as all reports.
    const std::string over = lastReports > 0 ? "последние отчеты: " + std::to_string(lastReports)
                                             : std::string("все отчеты");
    Put(sheet, 1, 1, "Счетчики: " + counterName + "; " + over);
    for (int c = 0; c < kColumns; ++c) {
        Put(sheet, 2, c + 1, std::string(kHeads[c]));
        sheet.SetColumnWidth(CellRange::Cell(2, c + 1), kWidths[c]);
    }
    sheet.ChangeStyle(CellRange{1, 1, 2, kColumns},
                      [](engine::Style& style) { style.bold = true; });
    int row = 3;
    for (const RankedLine& line : lines) {
        Put(sheet, row, 1, line.direction);
        Put(sheet, row, 2, LineName(line.key));
        PutNumber(sheet, row, 3, line.latest);
        PutNumber(sheet, row, 4, line.growth);
        PutNumber(sheet, row, 5, int64_t{line.reports});
        // A line without attention leaves both attention cells blank instead of writing the name
        // of None.
        if (line.attention.level != Attention::None) {
            Put(sheet, row, 6, AttentionName(line.attention.level));
            Put(sheet, row, 7, OneLine(AttentionText(line.attention)));
        }
        if (line.mark)
            Put(sheet, row, 8, MarkText(*line.mark));
        ++row;
    }
    engine::SaveWorkbook(book, path);
}

void SaveWorseList(const WorseList& list, const std::string& path) {
    constexpr float kWorseWidths[] = {24, 12, 28, 10, 10, 10, 14, 40};
    engine::Workbook book("Ухудшилось", nullptr);
    engine::Worksheet& sheet = book.AddSheet("Ухудшилось");
    Put(sheet, 1, 1, "Что ухудшилось с прошлого отчета: " + WorseReportsText(list));
    const std::vector<std::vector<std::string>> rows = WorseRows(list);
    // rows.front() requires WorseRows to return at least its heading row, and kWorseWidths needs
    // an entry for each of its columns.
    const int columns = static_cast<int>(rows.front().size());
    for (int c = 0; c < columns; ++c)
        sheet.SetColumnWidth(CellRange::Cell(2, c + 1), kWorseWidths[c]);
    sheet.ChangeStyle(CellRange{1, 1, 2, columns}, [](engine::Style& style) { style.bold = true; });
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < columns; ++c) {
            const std::string& text = rows[r][static_cast<std::size_t>(c)];
            // Row 0 is the heading, so its cells stay text; below it, a cell in
            // kWorseNumberColumns is parsed with std::stoll, which throws on empty or non-numeric
            // text. Row r lands on sheet row r + 2, under the caption.
            const bool number =
                r > 0 && std::find(std::begin(kWorseNumberColumns), std::end(kWorseNumberColumns),
                                   c) != std::end(kWorseNumberColumns);
            if (number)
                Put(sheet, static_cast<int>(r) + 2, c + 1, static_cast<double>(std::stoll(text)));
            else if (!text.empty())
                Put(sheet, static_cast<int>(r) + 2, c + 1, text);
        }
    engine::SaveWorkbook(book, path);
}

} // namespace history
