/*
 * Converts between address text and CellRange. ParseAddress reads up to two sides with ParsePart,
 * each a column, a row or both, then decides from which parts are present whether the text names
 * cells, whole columns or whole rows; Span puts the corners in order. AddressText writes only the
 * cell form.
 */
#include "spreadsheet/engine/model/cell_range.h"

#include <algorithm>

#include "platform/column_letters.h"

namespace engine {

CellRange CellRange::Span(CellPos a, CellPos b) {
    // Min and max per axis accept corners in either order: Span({3,5},{1,2}) gives top 1, left 2,
    // bottom 3, right 5.
    return {std::min(a.row, b.row), std::min(a.column, b.column), std::max(a.row, b.row),
            std::max(a.column, b.column)};
}

namespace {

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// One side of an address: "C3", "C", "3", each part optionally after a "$". A part that
// is absent is 0.
struct Part {
    int column = 0;
    int row = 0;
};

// Reads one side from text[i] up to the end or a ':'; false for anything else.
bool ParsePart(std::string_view text, std::size_t& i, Part& part) {
    if (i < text.size() && text[i] == '$')
        ++i;
    std::size_t letters = 0;
    while (i < text.size() && IsLetter(text[i])) {
        // text[i] & 0x1F gives 1 for A or a up to 26 for Z or z, so columns count in base 26
        // without a zero: "AB" is 1*26+2 = 28.
        part.column = part.column * 26 + (text[i] & 0x1F);
        // A fourth letter is refused before the value can overflow; three letters may still exceed
        // kMaxColumns, checked below.
        if (++letters > 3)
            return false;
        ++i;
    }
    if (letters > 0 && part.column > kMaxColumns)
        return false;
    if (i < text.size() && text[i] == '$') {
        // A '$' before the row is allowed only after letters: "$C$3" passes, "$$3" does not.
        if (letters == 0)
            return false;
        ++i;
    }
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        part.row = part.row * 10 + (text[i] - '0');
        if (++digits > 7)
            return false;
        ++i;
    }
    // Row 0 is refused, since 0 means that the part is absent.
    if (digits > 0 && (part.row < 1 || part.row > kMaxRows))
        return false;
    // An empty side, or any character other than ':' after it, fails.
    return (letters > 0 || digits > 0) && (i == text.size() || text[i] == ':');
}

} // namespace

std::optional<CellRange> ParseAddress(std::string_view text) {
    std::size_t i = 0;
    Part first;
    if (!ParsePart(text, i, first))
        return std::nullopt;
    if (i == text.size()) {
        // A single side must name both parts: "C" or "3" alone gives nothing.
        if (!first.row || !first.column)
            return std::nullopt;
        return CellRange::Cell(first.row, first.column);
    }
    ++i; // the ':'
    Part second;
    if (!ParsePart(text, i, second) || i != text.size())
        return std::nullopt;
    const bool cells = first.row && first.column && second.row && second.column;
    const bool columns = !first.row && !second.row;
    const bool rows = !first.column && !second.column;
    if (cells)
        return CellRange::Span({first.row, first.column}, {second.row, second.column});
    if (columns)
        return CellRange::Span({1, first.column}, {kMaxRows, second.column});
    if (rows)
        return CellRange::Span({first.row, 1}, {second.row, kMaxColumns});
    // Mixed sides such as "C3:D" match none of the three forms.
    return std::nullopt;
}

std::string AddressText(const CellRange& range) {
    // A whole-column range comes out as cells: "C:C" gives "C1:C1048576".
    std::string text = platform::ColumnLetters(range.left) + std::to_string(range.top);
    if (!range.IsSingleCell())
        text.append(":")
            .append(platform::ColumnLetters(range.right))
            .append(std::to_string(range.bottom));
    return text;
}

} // namespace engine
