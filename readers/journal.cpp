#include "readers/journal.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "readers/int_conversion.h"
#include "records/line_key.h"

using automation::Object;

namespace readers {

namespace {

// The user fixes a bad cell in the journal, so the message says where it is.
int32_t CellInteger(const Object& sheet, const std::string& path, int row, int column) {
    const std::string text = sheet.get("Cells", row, column).get("Value").ToText();
    if (const auto value = ParseInteger(text))
        return *value;
    const std::string file = std::filesystem::path(path).filename().string();
    const char letter = static_cast<char>('A' + column - 1);
    throw ConversionError("Журнал \"" + file + "\", строка " + std::to_string(row) + ", столбец " +
                          letter + ": \"" + text + "\" не является целым числом");
}

} // namespace

int FirstEmptyRow(const Object& sheet) {
    int row = 3;
    while (!sheet.get("Cells", row, 1).get("Value").ToText().empty())
        ++row;
    return row;
}

void ReadJournalRows(const Object& sheet, const std::string& path, int endRow,
                     sTeck<Small_tApoint>& rows) {
    for (int r = 3; r < endRow; ++r) {
        Small_tApoint row;
        row.ltg1 = CellInteger(sheet, path, r, 1);
        row.ltg2 = CellInteger(sheet, path, r, 2);
        row.pdcLink = CellInteger(sheet, path, r, 3);
        row.direction = sheet.get("Cells", r, 4).get("Value").ToText();
        rows.Push(row);
    }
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
