#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "spreadsheet/engine/model/cell_range.h"

namespace engine {

// A formula whose result its file does not hold: its writer never computed it, or stored
// a stand-in and left the computing to whoever opens the file. The engine computes no
// formulas, so it has no value to give.
struct UncomputedFormula {
    bool operator==(const UncomputedFormula&) const = default;
};

// Empty, a number, a text (UTF-8), a truth value or a formula without its result.
using CellValue = std::variant<std::monostate, double, std::string, bool, UncomputedFormula>;

// A text that many cells of a workbook hold, kept once for all of them.
using SharedText = std::shared_ptr<const std::string>;

// The value as the callers see it in text: empty gives empty text, a whole number its
// decimal digits, any other number its shortest decimal form ("12.5"), a text itself, a
// truth value "TRUE" or "FALSE", a formula without its result empty text.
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

// The cells of one worksheet: rows in pages of 1,024, a page made when a row of it is
// touched, each row a vector of cells from column 1 up to its last touched column. Rows far
// apart cost a page each, not every row between them. A cell takes eight bytes: a text of
// up to three bytes (most of a counter table's) sits in the cell itself; longer texts and
// numbers sit in lists of their own, one entry per cell, reused once the cell lets go of
// it; a text shared by many cells of a workbook read from a file sits there once.
class CellStore {
public:
    enum class Kind { Empty, Number, Text, Truth, Uncomputed };

    // Null for a cell never touched.
    const Cell* Find(CellPos p) const;
    // Creates the cell, and the ones left of it in its row, when missing. Its value is
    // changed through the store only.
    Cell& Touch(CellPos p) {
        if (p.row <= RowCount())
            if (const auto& page = pages_[PageOf(p.row)]) {
                auto& row = (*page)[SlotOf(p.row)];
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
        return std::span<Cell>(RowAt(row)).subspan(left - 1, right - left + 1);
    }

    // The highest touched row and column; 0 when nothing was touched.
    int RowCount() const { return rowCount_; }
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
    // The cell holds text without a copy of its own.
    void SetSharedText(CellPos p, SharedText text);
    void Clear(CellPos p) { Clear(Touch(p)); }

private:
    static constexpr uint32_t kKindBits = 0xC0000000;
    static constexpr uint32_t kShortText = 0x40000000; // length in bits 24..25, bytes below
    static constexpr uint32_t kLongText = 0x80000000;  // index into texts_ below
    static constexpr uint32_t kNumber = 0xC0000000;    // index into numbers_ below
    static constexpr uint32_t kFalse = 1;              // no kind bits, not empty
    static constexpr uint32_t kTrue = 2;
    static constexpr uint32_t kUncomputed = 3;
    // In a long text's index: the entry is in sharedTexts_, not texts_.
    static constexpr uint32_t kShared = 0x20000000;
    static constexpr std::size_t kShortTextBytes = 3;
    static_assert(std::endian::native == std::endian::little,
                  "a short text is read from the bytes of its word");

    static constexpr int kPageBits = 10;
    static constexpr int kPageRows = 1 << kPageBits;
    using RowCells = std::vector<Cell>;
    using Page = std::array<RowCells, kPageRows>;

    static uint32_t Index(uint32_t word) { return word & ~kKindBits; }
    static std::size_t PageOf(int row) { return static_cast<std::size_t>(row - 1) >> kPageBits; }
    static std::size_t SlotOf(int row) {
        return static_cast<std::size_t>(row - 1) & (kPageRows - 1);
    }
    // The row, made with its page when missing; row from 1.
    RowCells& RowAt(int row);
    Cell& Grow(CellPos p);
    void SetText(Cell& cell, std::string_view text);
    void SetNumber(Cell& cell, double number);
    void SetTruth(Cell& cell, bool truth);
    void SetUncomputed(Cell& cell);
    void Clear(Cell& cell);

    std::vector<std::unique_ptr<Page>> pages_;
    int rowCount_ = 0;
    int columns_ = 0;
    std::vector<std::string> texts_;
    std::vector<uint32_t> freeTexts_;
    std::vector<SharedText> sharedTexts_;
    std::vector<uint32_t> freeSharedTexts_;
    std::vector<double> numbers_;
    std::vector<uint32_t> freeNumbers_;
};

} // namespace engine
