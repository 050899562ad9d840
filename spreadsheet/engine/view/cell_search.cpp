/*
 * Finds text in the cells of a workbook and decides which rows the fault filter keeps. FindText
 * folds the needle once, then walks rows sheet by sheet, asking FindInRow for the first matching
 * column in each row. FindInRow asks CellHolds of each cell, which compares a folded copy of the
 * cell's text or shown value. NumberIn reads counter texts as numbers, ShowsFault uses it to judge
 * one cell, and RowShownByFaultFilter applies that across a row's counter columns; FindText
 * consults it when only fault rows count.
 */
#include "spreadsheet/engine/view/cell_search.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "spreadsheet/engine/model/utf8_text.h"
#include "spreadsheet/engine/model/workbook.h"

namespace engine {

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// needle already folded. Most cells of a table are shorter than what is looked for.
bool HoldsFolded(std::string_view text, const std::string& needle) {
    // The length test is on the unfolded text, so a cell shorter than the needle is passed over
    // without folding it.
    if (text.size() < needle.size())
        return false;
    return FoldCase(text).find(needle) != std::string::npos;
}

bool CellHolds(const CellStore& cells, const Cell& cell, const std::string& needle) {
    // Text cells are searched in their stored text and empty cells never match. Every other kind
    // is searched through ValueText of its value, so a number matches as it is written.
    switch (CellStore::KindOf(cell)) {
    case CellStore::Kind::Text:
        return HoldsFolded(cells.TextOf(cell), needle);
    case CellStore::Kind::Empty:
        return false;
    default:
        return HoldsFolded(ValueText(cells.ValueOf(cell)), needle);
    }
}

// The column on row where needle is found first in the direction of the search, after
// column `after` (0: from the row's start; for a backward search, columns before it, 0
// meaning from the row's end).
int FindInRow(const Worksheet& sheet, int row, int after, const std::string& needle, bool forward) {
    const CellStore& cells = sheet.Cells();
    // Columns count from 1 while line is indexed from 0, hence line[c - 1]; this leaves 0 free to
    // mean not found.
    const auto line = cells.Row(row);
    const int count = static_cast<int>(line.size());
    if (forward) {
        for (int c = after + 1; c <= count; ++c)
            if (CellHolds(cells, line[c - 1], needle))
                return c;
    } else {
        // Backward with after 3 on a row of 5 cells, c runs 2, 1; with after 0 it runs from 5 down
        // to 1. min keeps the start inside the row when after lies past its end.
        for (int c = after > 0 ? std::min(after - 1, count) : count; c >= 1; --c)
            if (CellHolds(cells, line[c - 1], needle))
                return c;
    }
    return 0;
}
} // namespace

std::optional<double> NumberIn(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    std::string plain(text);
    // The digit scan starts after a sign. The i > start test below rejects a separator at the
    // start or right after the sign, so ".5" and "-.5" are not numbers.
    const std::size_t start = !plain.empty() && (plain[0] == '-' || plain[0] == '+') ? 1 : 0;
    std::size_t digits = 0;
    std::size_t point = 0;
    for (std::size_t i = start; i < plain.size(); ++i) {
        if (IsDigit(plain[i]))
            ++digits;
        else if ((plain[i] == '.' || plain[i] == ',') && point == 0 && i > start)
            point = i;
        else
            return std::nullopt;
    }
    // A text without digits, or with its separator last ("5,"), is not a number. point stays 0
    // when there is no separator, since a separator is never accepted at index 0.
    if (digits == 0 || (point > 0 && point + 1 == plain.size()))
        return std::nullopt;
    // from_chars reads only a point, so "1,5" becomes "1.5" and yields 1.5.
    if (point > 0)
        plain[point] = '.';
    double value = 0;
    // from_chars takes a leading minus but not a plus, so a plus is stepped over.
    const char* first = plain.data() + (plain[0] == '+' ? 1 : 0);
    std::from_chars(first, plain.data() + plain.size(), value);
    return value;
}

bool ShowsFault(const CellStore& cells, const Cell& cell) {
    switch (CellStore::KindOf(cell)) {
    case CellStore::Kind::Number:
        // A number cell shows a fault unless it is 0.
        return cells.NumberOf(cell) != 0;
    case CellStore::Kind::Text: {
        const std::string_view text = cells.TextOf(cell);
        if (text == "err")
            return true;
        // " 3 " and "1,5" show a fault, while "0" and "0,0" do not; a text other than "err" that
        // is not a number never does.
        const std::optional<double> number = NumberIn(text);
        return number && *number != 0;
    }
    default:
        return false;
    }
}

bool RowShownByFaultFilter(const Worksheet& sheet, int row) {
    const std::optional<CellPos> frozen = sheet.FrozenAt();
    // frozen->row is the first row below the frozen pane, so the rows above it are kept whatever
    // they hold.
    if (frozen && row < frozen->row)
        return true;
    // Counters are read from the first column right of the pane, or from column 1 when nothing is
    // frozen. Cells past the row's stored length are not looked at.
    const int firstCounter = frozen ? frozen->column : 1;
    const CellStore& cells = sheet.Cells();
    const auto line = cells.Row(row);
    for (int c = firstCounter; c <= static_cast<int>(line.size()); ++c)
        if (ShowsFault(cells, line[c - 1]))
            return true;
    return false;
}

std::optional<FoundCell> FindText(const Workbook& book, int sheet, CellPos from,
                                  std::string_view needle, bool forward, bool onlyFaultRows) {
    const std::string folded = FoldCase(needle);
    const int sheets = book.SheetCount();
    // An empty needle, or a workbook without sheets, gives no result.
    if (folded.empty() || sheets == 0)
        return std::nullopt;
    const auto search = [&](int s, int row, int after) -> std::optional<FoundCell> {
        const Worksheet& ws = book.Sheet(s);
        if (onlyFaultRows && !RowShownByFaultFilter(ws, row))
            return std::nullopt;
        if (const int column = FindInRow(ws, row, after, folded, forward))
            return FoundCell{s, {row, column}};
        return std::nullopt;
    };
    // The rest of from's row, the sheets round once, then from's row up to from itself.
    if (auto found = search(sheet, from.row, from.column))
        return found;
    // Steps 0 to sheets visit sheets + 1 sheets. Step 0 is from's sheet below from's row (above
    // it, backwards), each middle step is another sheet in full, and the last step is from's sheet
    // again, from its first row (last, backwards) up to from's row. With one sheet, steps 0 and 1
    // are both that sheet.
    for (int step = 0; step <= sheets; ++step) {
        // The double modulo keeps a backward index in range: with 3 sheets, step 1 backward from
        // sheet 0 gives ((-1 % 3) + 3) % 3 = 2.
        const int s = ((forward ? sheet + step : sheet - step) % sheets + sheets) % sheets;
        const int last = book.Sheet(s).Cells().RowCount();
        const bool home = step == 0;
        const bool back = step == sheets;
        int first = forward ? 1 : last;
        int end = forward ? last : 1;
        if (home)
            first = forward ? from.row + 1 : from.row - 1;
        if (back)
            end = from.row;
        for (int r = first; forward ? r <= end : r >= end; r += forward ? 1 : -1) {
            const bool fromRow = back && r == from.row;
            // On from's own row, the cells before it (after it, backwards) and from itself.
            if (fromRow) {
                // FindInRow from 0 gives the first match from the row's start (from its end,
                // backwards). It is taken only at or before from (at or after it, backwards),
                // since the first search already saw the matches past from.
                const int column = FindInRow(book.Sheet(s), r, 0, folded, forward);
                const bool beforeFrom =
                    forward ? column > 0 && column <= from.column : column >= from.column;
                if (column > 0 && beforeFrom &&
                    (!onlyFaultRows || RowShownByFaultFilter(book.Sheet(s), r)))
                    return FoundCell{s, {r, column}};
                // The row is done either way; the fault filter is checked only when a match was
                // found.
                continue;
            }
            if (auto found = search(s, r, 0))
                return found;
        }
    }
    return std::nullopt;
}

} // namespace engine
