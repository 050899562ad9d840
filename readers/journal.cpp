#include "readers/journal.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "platform/column_letters.h"
#include "readers/int_conversion.h"
#include "records/line_key.h"

using automation::Object;

namespace readers {

namespace {

constexpr int kFirstRow = 3;
constexpr int kColumns = 4;       // A to D
constexpr int kLastRow = 1048576; // of any sheet
// Excel's xlDown.
constexpr int kDown = -4121;

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string Address(int row, int column) {
    return platform::ColumnLetters(column) + std::to_string(row);
}

// The cell's value as text. A formula without its result has no value to read: the user
// has it computed and stored by saving the journal again.
std::string CellText(const Object& sheet, const std::string& path, int row, int column) {
    try {
        return sheet.get("Cells", row, column).get("Value").ToText();
    } catch (const automation::ValueNotComputed&) {
        throw ConversionError("В журнале \"" + FileName(path) + "\" ячейка " +
                              Address(row, column) +
                              " содержит формулу без сохраненного значения. Откройте журнал в "
                              "табличном редакторе и сохраните его заново.");
    }
}

// The user fixes a bad cell in the journal, so the message says where it is.
int32_t CellInteger(const Object& sheet, const std::string& path, int row, int column) {
    const std::string text = CellText(sheet, path, row, column);
    if (const auto value = ParseInteger(text))
        return *value;
    throw ConversionError("Журнал \"" + FileName(path) + "\", строка " + std::to_string(row) +
                          ", столбец " + platform::ColumnLetters(column) + ": \"" + text +
                          "\" не является целым числом");
}

bool Filled(const Object& cell) {
    try {
        return !cell.get("Value").ToText().empty();
    } catch (const automation::ValueNotComputed&) {
        return true;
    }
}

// Whether a row below row holds anything in columns A to D: from each cell of row a
// jump down stops at the next filled cell, or at the sheet's last row.
bool FilledRowsBelow(const Object& sheet, int row) {
    if (row >= kLastRow)
        return false;
    for (int column = 1; column <= kColumns; ++column) {
        const Object stop = sheet.get("Cells", row, column).get("End", kDown);
        const int stopRow = stop.get("Row").AsInt();
        if (stopRow > row && (stopRow < kLastRow || Filled(stop)))
            return true;
    }
    return false;
}

} // namespace

int FirstEmptyRow(const Object& sheet) {
    int row = kFirstRow;
    while (Filled(sheet.get("Cells", row, 1)))
        ++row;
    return row;
}

void ReadJournalRows(const Object& sheet, const std::string& path, int endRow,
                     sTeck<Small_tApoint>& rows) {
    for (int r = kFirstRow; r < endRow; ++r) {
        Small_tApoint row;
        row.ltg1 = CellInteger(sheet, path, r, 1);
        row.ltg2 = CellInteger(sheet, path, r, 2);
        row.pdcLink = CellInteger(sheet, path, r, 3);
        row.direction = CellText(sheet, path, r, 4);
        rows.Push(row);
    }
}

std::string JournalWarning(const Object& sheet, const std::string& path, int endRow) {
    const std::string journal = "В журнале \"" + FileName(path) + "\" ";
    std::string warning;
    const auto add = [&](const std::string& line) {
        warning += (warning.empty() ? "" : "\n") + journal + line;
    };
    // Excel's xlSheetVisible; hidden sheets give 0 or 2.
    if (sheet.get("Visible").AsInt() != -1)
        add("прочитан первый лист \"" + sheet.get("Name").ToText() + "\", хотя он скрыт.");
    if (endRow == kFirstRow)
        add("не прочитано ни одной строки: ячейка A3 пуста.");
    if (FilledRowsBelow(sheet, endRow))
        add("после пустой строки " + std::to_string(endRow) +
            " есть заполненные строки: они не прочитаны.");
    return warning;
}

void MatchJournal(const sTeck<Small_tApoint>& rows, sTeck<tApoint>& records) {
    // The earliest row of each line wins; one index instead of a search per record.
    std::unordered_map<LineKey, int, LineKeyHash> firstRow;
    const int count = rows.Count();
    firstRow.reserve(static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j) {
        const Small_tApoint row = rows.At(j);
        firstRow.try_emplace(KeyOf(row), j);
    }

    for (int i = 0; i < records.Count(); ++i) {
        tApoint record = records.At(i);
        const auto found = firstRow.find(KeyOf(record));
        if (found == firstRow.end())
            continue;
        record.direction = record.ltg1 == -1 ? "err" : rows.At(found->second).direction;
        records.Replace(i, record);
    }
}

} // namespace readers
