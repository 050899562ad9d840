#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "spreadsheet/engine/model/cell_range.h"

namespace engine {

// Empty, a number or a text (UTF-8).
using CellValue = std::variant<std::monostate, double, std::string>;

// The value as the callers see it in text: empty gives empty text, a whole number its
// decimal digits, any other number its shortest decimal form ("12.5"), a text itself.
std::string ValueText(const CellValue& value);

struct Cell {
    CellValue value;
    uint32_t style = 0; // index into the workbook's StyleTable
};

// The cells of one worksheet: a vector of rows, each a vector of cells from column 1 up to
// its last touched column. Only touched cells take room beyond their row.
class CellStore {
public:
    // Null for a cell never touched.
    const Cell* Find(CellPos p) const;
    // Creates the cell, and the ones left of it in its row, when missing.
    Cell& Touch(CellPos p);

    // The highest touched row and column; 0 when nothing was touched.
    int RowCount() const { return static_cast<int>(rows_.size()); }
    int ColumnCount() const { return columns_; }
    // The touched cells of a row, column 1 first; empty beyond RowCount.
    std::span<const Cell> Row(int row) const;

    // Calls f(CellPos, Cell&) for the touched cells inside range, row by row.
    template <typename F> void ForEachIn(const CellRange& range, F&& f) {
        const int lastRow = std::min(range.bottom, RowCount());
        for (int r = range.top; r <= lastRow; ++r) {
            auto& row = rows_[r - 1];
            const int lastColumn = std::min<int>(range.right, static_cast<int>(row.size()));
            for (int c = range.left; c <= lastColumn; ++c)
                f(CellPos{r, c}, row[c - 1]);
        }
    }

private:
    std::vector<std::vector<Cell>> rows_;
    int columns_ = 0;
};

} // namespace engine
