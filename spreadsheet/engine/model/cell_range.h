#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The size of a worksheet: what the saved file format allows.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

// Rows and columns count from 1.
struct CellPos {
    int row = 1;
    int column = 1;
    bool operator==(const CellPos&) const = default;
};

// A rectangle of cells, corners included; top <= bottom and left <= right.
struct CellRange {
    int top = 1;
    int left = 1;
    int bottom = 1;
    int right = 1;

    static CellRange Cell(int row, int column) { return {row, column, row, column}; }
    // The corners in either order.
    static CellRange Span(CellPos a, CellPos b);

    CellPos TopLeft() const { return {top, left}; }
    int64_t CellCount() const { return int64_t(bottom - top + 1) * (right - left + 1); }
    bool IsSingleCell() const { return top == bottom && left == right; }
    bool AllRows() const { return top == 1 && bottom == kMaxRows; }
    bool AllColumns() const { return left == 1 && right == kMaxColumns; }
    bool Contains(CellPos p) const {
        return p.row >= top && p.row <= bottom && p.column >= left && p.column <= right;
    }
    bool Overlaps(const CellRange& o) const {
        return top <= o.bottom && o.top <= bottom && left <= o.right && o.left <= right;
    }
    bool operator==(const CellRange&) const = default;
};

// "C3", "$C$3", "A2:A1" (corners in either order), "C:C", "A:B", "2:2", "1:3"; letters in
// either case. Nothing for anything else or for a place outside the sheet.
std::optional<CellRange> ParseAddress(std::string_view text);

// "C3", or "C3:AS122" for several cells.
std::string AddressText(const CellRange& range);

} // namespace engine
