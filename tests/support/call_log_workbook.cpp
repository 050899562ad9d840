/*
 * Rebuilds a Workbook from a recorded call log by finding " put " in each line and dispatching on
 * the target before it: Cells(r, c) values and number formats, Columns widths, Rows heights, and
 * Range puts, which PutOnRange splits into fonts, border edges and merges. Lines without a " put "
 * or the "S<digit>." sheet prefix are skipped, apart from two whole-line application puts. Parse
 * and Address convert between letter-number addresses and 1-based row and column pairs.
 */
#include "tests/support/call_log_workbook.h"

#include <cstdio>

namespace calllog {

// Letters are read as bijective base 26: "AE10" gives column 1*26+5 = 31 and row 10; only
// uppercase letters count.
std::pair<int, int> Parse(const std::string& address) {
    int column = 0;
    std::size_t i = 0;
    while (i < address.size() && address[i] >= 'A' && address[i] <= 'Z')
        column = column * 26 + (address[i++] - 'A' + 1);
    return {std::stoi(address.substr(i)), column};
}

// Writes at most two letters: column 31 gives 'A' + 30/26 - 1 = 'A', then 'A' + 30%26 = 'E', so
// "AE".
std::string Address(int row, int column) {
    std::string letters;
    if (column > 26)
        letters += static_cast<char>('A' + (column - 1) / 26 - 1);
    letters += static_cast<char>('A' + (column - 1) % 26);
    return letters + std::to_string(row);
}

namespace {

// Removes one pair of surrounding quotes only when both ends have one.
std::string Unquote(const std::string& arg) {
    if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"')
        return arg.substr(1, arg.size() - 2);
    return arg;
}

// Between `open` and the next `close` after it; empty when `open` is missing.
std::string Between(const std::string& text, const std::string& open, const std::string& close,
                    std::size_t* after = nullptr) {
    const std::size_t begin = text.find(open);
    if (begin == std::string::npos)
        return {};
    const std::size_t end = text.find(close, begin + open.size());
    if (end == std::string::npos)
        return {};
    if (after)
        *after = end + close.size();
    return text.substr(begin + open.size(), end - begin - open.size());
}

// A put on Range("...") or on its font or an edge of its borders.
void PutOnRange(SheetState& sheet, const std::string& target, const std::string& member,
                const std::string& arg) {
    std::size_t after = 0;
    // If "Range(\"" is missing, after stays 0 and rest is the whole target.
    const std::string range = Between(target, "Range(\"", "\")", &after);
    const std::string rest = target.substr(after);
    // A range without ':' is one cell, whose state goes into cells; other ranges are keyed by
    // their text.
    const bool isCell = range.find(':') == std::string::npos;
    if (rest == ".Font()" && isCell) {
        CellState& cell = sheet.cells[Parse(range)];
        if (member == "Size")
            cell.size = std::stoi(arg);
        else if (member == "Bold")
            cell.bold = arg == "true";
        else if (member == "ColorIndex")
            cell.colour = std::stoi(arg);
    } else if (rest.starts_with(".Borders().Item(")) {
        const int item = std::stoi(Between(rest, "Item(", ")"));
        if (isCell) {
            CellState& cell = sheet.cells[Parse(range)];
            // Only LineStyle 7 records an edge; no put ever removes one.
            if (member == "LineStyle" && arg == "7")
                cell.edges.insert(item);
            if (member == "Weight")
                cell.weights.insert(std::stoi(arg));
        } else {
            if (member == "LineStyle" && arg == "7")
                sheet.rangeEdges[range].insert(item);
            if (member == "Weight")
                sheet.rangeWeights[range].insert(arg);
        }
    } else if (rest.empty() && member == "MergeCells" && arg == "true") {
        sheet.merged.push_back(range);
    }
}

} // namespace

Workbook Interpret(const std::vector<std::string>& log) {
    Workbook book;
    for (const std::string& line : log) {
        if (line == "app put Visible(true)") {
            book.visible = true;
            continue;
        }
        if (line == "app.ActiveWindow() put FreezePanes(true)") {
            ++book.freezes;
            continue;
        }
        const std::size_t put = line.find(" put ");
        if (put == std::string::npos || line.size() < 3 || line[0] != 'S' || line[2] != '.')
            continue;
        // The digit after 'S' picks the sheet.
        SheetState& sheet = book.sheets[line[1] - '0'];
        const std::string target = line.substr(3, put - 3);
        const std::string call = line.substr(put + 5);
        const std::string member = call.substr(0, call.find('('));
        // The argument is what lies between the member's '(' and the last character:
        // "Value(\"x\")" gives member Value and arg x.
        const std::string arg =
            Unquote(call.substr(member.size() + 1, call.size() - member.size() - 2));

        int row = 0, column = 0;
        // Matches only the exact "Cells(r, c)" shape with both numbers read.
        if (std::sscanf(target.c_str(), "Cells(%d, %d)", &row, &column) == 2) {
            CellState& cell = sheet.cells[{row, column}];
            if (member == "Value") {
                cell.value = arg;
                cell.hasValue = true;
            } else if (member == "NumberFormat") {
                cell.format = arg;
            }
        } else if (target.starts_with("Columns(") && member == "ColumnWidth") {
            const std::string columns = Between(target, "(\"", "\")");
            // A width is keyed by the first column of the range: "C:C" gives "C".
            sheet.widths[columns.substr(0, columns.find(':'))] = arg;
        } else if (target.starts_with("Rows(") && member == "RowHeight") {
            sheet.heights[std::stoi(Between(target, "(\"", "\")"))] = arg;
        } else if (target.starts_with("Range(")) {
            PutOnRange(sheet, target, member, arg);
        }
    }
    return book;
}

} // namespace calllog
