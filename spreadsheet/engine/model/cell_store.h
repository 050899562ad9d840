#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "spreadsheet/engine/model/cell_range.h"

namespace engine {

// Empty, a number, a text (UTF-8) or a truth value.
using CellValue = std::variant<std::monostate, double, std::string, bool>;

// The value as the callers see it in text: empty gives empty text, a whole number its
// decimal digits, any other number its shortest decimal form ("12.5"), a text itself, a
// truth value "TRUE" or "FALSE".
std::string ValueText(const CellValue& value);

// One cell: its style and a word that stands for its value in the CellStore that holds it.
class Cell {
public:
    uint32_t style = 0; // index into the workbook's StyleTable

    bool Empty() const { return value_ == 0; }

private:
    friend class CellStore;
    uint32_t value_ = 0;
};

// The cells of one worksheet: a vector of rows, each a vector of cells from column 1 up to
// its last touched column. Only touched cells take room beyond their row, and a cell takes
// eight bytes: a text of up to three bytes (most of a counter table's) sits in the cell
// itself; longer texts and numbers sit in lists of their own, one entry per cell, reused
// once the cell lets go of it.
class CellStore {
public:
    enum class Kind { Empty, Number, Text, Truth };

    // Null for a cell never touched.
    const Cell* Find(CellPos p) const;
    // Creates the cell, and the ones left of it in its row, when missing. Its value is
    // changed through the store only.
    Cell& Touch(CellPos p) {
        if (p.row <= RowCount()) {
            auto& row = rows_[p.row - 1];
            if (p.column <= static_cast<int>(row.size()))
                return row[p.column - 1];
        }
        return Grow(p);
    }
    // Room for columns cells in row, no more: for a reader that knows each row's width.
    void ReserveRow(int row, int columns);
    // The cells of a row from column left to right, made when missing.
    std::span<Cell> TouchRow(int row, int left, int right) {
        Touch({row, right});
        return std::span<Cell>(rows_[row - 1]).subspan(left - 1, right - left + 1);
    }

    // The highest touched row and column; 0 when nothing was touched.
    int RowCount() const { return static_cast<int>(rows_.size()); }
    int ColumnCount() const { return columns_; }
    // The touched cells of a row, column 1 first; empty beyond RowCount.
    std::span<const Cell> Row(int row) const;

    // The value of a cell of this store.
    static Kind KindOf(const Cell& cell);
    // The text of a text cell; it stays valid until the cell or the store changes.
    std::string_view TextOf(const Cell& cell) const;
    double NumberOf(const Cell& cell) const { return numbers_[Index(cell.value_)]; }
    static bool TruthOf(const Cell& cell) { return cell.value_ == kTrue; }
    CellValue ValueOf(const Cell& cell) const;

    void SetText(CellPos p, std::string_view text) { SetText(Touch(p), text); }
    void SetNumber(CellPos p, double number) { SetNumber(Touch(p), number); }
    void SetValue(CellPos p, const CellValue& value);
    void Clear(CellPos p) { Clear(Touch(p)); }

private:
    static constexpr uint32_t kKindBits = 0xC0000000;
    static constexpr uint32_t kShortText = 0x40000000; // length in bits 24..25, bytes below
    static constexpr uint32_t kLongText = 0x80000000;  // index into texts_ below
    static constexpr uint32_t kNumber = 0xC0000000;    // index into numbers_ below
    static constexpr uint32_t kFalse = 1;              // no kind bits, not empty
    static constexpr uint32_t kTrue = 2;
    static constexpr std::size_t kShortTextBytes = 3;
    static_assert(std::endian::native == std::endian::little,
                  "a short text is read from the bytes of its word");

    static uint32_t Index(uint32_t word) { return word & ~kKindBits; }
    Cell& Grow(CellPos p);
    void SetText(Cell& cell, std::string_view text);
    void SetNumber(Cell& cell, double number);
    void SetTruth(Cell& cell, bool truth);
    void Clear(Cell& cell);

    std::vector<std::vector<Cell>> rows_;
    int columns_ = 0;
    std::vector<std::string> texts_;
    std::vector<uint32_t> freeTexts_;
    std::vector<double> numbers_;
    std::vector<uint32_t> freeNumbers_;
};

} // namespace engine
