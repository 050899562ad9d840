#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "spreadsheet/engine/model/cell_range.h"
#include "spreadsheet/engine/model/cell_store.h"
#include "spreadsheet/engine/model/style_table.h"

namespace engine {

class Workbook;

enum class Direction { Up, Down, Left, Right };

// A value as a reader hands it over: a text that many cells hold comes shared.
using LoadedValue = std::variant<CellValue, SharedText>;

constexpr float kDefaultColumnWidth = 8.43f; // characters
constexpr float kDefaultRowHeight = 15.0f;   // points
constexpr float kMaxColumnWidth = 255.0f;
constexpr float kMaxRowHeight = 409.0f;
// A change of values or formats creates every cell of its range that is not there yet;
// beyond this many new cells (a whole column has more) it is refused rather than filling
// memory.
constexpr int64_t kMaxCellsPerChange = 1000000;

// One worksheet of a workbook. Every function expects the application's lock to be held
// (see Application). Changes that cannot be made throw std::invalid_argument with a short
// Russian reason and leave the sheet as it was.
class Worksheet {
public:
    Worksheet(Workbook& book, std::string name);
    Worksheet(const Worksheet&) = delete;
    Worksheet& operator=(const Worksheet&) = delete;

    Workbook& Book() const { return book_; }
    const std::string& Name() const { return name_; }

    // Reading.
    const CellStore& Cells() const { return cells_; }
    // Rows and columns up to the last touched cell or merged range; 0 when empty.
    CellPos UsedExtent() const;
    // Some cell holds a value; formats, sizes and merges alone do not count.
    bool HoldsValues() const;
    // The value a reader sees at p: inside a merged range, the range's top-left value.
    CellValue Value(CellPos p) const;
    std::string ValueTextAt(CellPos p) const { return ValueText(Value(p)); }
    // Where a jump from from towards direction stops, as with Ctrl and an arrow key: the
    // last filled cell of the block that from and the next cell are in, else the next
    // filled cell, else the sheet's edge.
    CellPos End(CellPos from, Direction direction) const;
    const Style& StyleAt(CellPos p) const;
    const std::vector<CellRange>& Merges() const { return merges_; }
    std::optional<CellRange> MergeAt(CellPos p) const;
    float ColumnWidth(int column) const;
    float RowHeight(int row) const;
    // The columns and rows whose width or height has been set, with it.
    std::map<int, float> ColumnWidths() const;
    const std::map<int, float>& RowHeights() const { return rowHeights_; }
    float DefaultColumnWidth() const { return defaultColumnWidth_; }
    float DefaultRowHeight() const { return defaultRowHeight_; }
    // The first cell that scrolls: rows above it and columns left of it stay in view.
    std::optional<CellPos> FrozenAt() const { return frozenAt_; }
    const CellRange& Selection() const { return selection_; }

    // Changing.
    void SetName(std::string name) { name_ = std::move(name); } // the workbook checks names
    // Hidden from the user's tabs in the file it was read from; still a worksheet.
    bool Hidden() const { return hidden_; }
    void SetHidden(bool hidden) { hidden_ = hidden; }
    void SetValue(const CellRange& range, const CellValue& value);
    void SetText(const CellRange& range, std::string_view text);
    // Fills a sheet that a reader has just made, in any order; a later value for the same
    // cell wins. Each row takes room for its own cells only.
    void LoadValues(std::vector<std::pair<CellPos, LoadedValue>> cells);
    // Applies change, a callable on Style&, to the style of every cell of range. With a key
    // (StyleChangeKey) that names the change, the workbook remembers its outcome for each
    // style it meets.
    template <typename Change>
    void ChangeStyle(const CellRange& range, const Change& change,
                     std::optional<uint64_t> key = std::nullopt) {
        // A table restyles one cell at a time with a few changes it has made before.
        if (key && range.IsSingleCell() && ChangeKnownStyle(range.TopLeft(), *key))
            return;
        ChangeStyles(range, std::function<void(Style&)>(change), key);
    }
    void SetColumnWidth(const CellRange& range, float width); // the columns range spans
    void SetRowHeight(const CellRange& range, float height);  // the rows range spans
    // Joins range into one merged cell. Merged ranges that it overlaps are split first; an
    // empty top-left cell takes the first value found in the range, row by row, with that
    // cell's style, and the other cells lose their values.
    void Merge(const CellRange& range);
    // Splits every merged range that overlaps range.
    void Unmerge(const CellRange& range);
    // Freezes the rows above and the columns left of at; A1 freezes nothing.
    void Freeze(CellPos at);
    void Unfreeze();
    void Select(const CellRange& range);

private:
    // Whether the change keyed key is known for the style of the cell at p; it is then
    // made.
    bool ChangeKnownStyle(CellPos p, uint64_t key);
    void ChangeStyles(const CellRange& range, const std::function<void(Style&)>& change,
                      std::optional<uint64_t> key);
    int64_t NewCells(const CellRange& range) const;
    // The first cell of range with a value, row by row.
    std::optional<CellPos> FirstFilled(const CellRange& range) const;
    void CheckSize(const CellRange& range) const;
    void Changed();

    Workbook& book_;
    std::string name_;
    bool hidden_ = false;
    CellStore cells_;
    std::vector<CellRange> merges_;
    // By column from 1; a negative width is none set. A table sets a width for every cell.
    std::vector<float> columnWidths_;
    std::map<int, float> rowHeights_;
    float defaultColumnWidth_ = kDefaultColumnWidth;
    float defaultRowHeight_ = kDefaultRowHeight;
    std::optional<CellPos> frozenAt_;
    CellRange selection_;
};

} // namespace engine
