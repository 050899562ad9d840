/*
 * Holds one sheet's cells, merges, sizes, freeze point and selection, and makes every change
 * through the CellStore and the workbook's StyleTable. Value and format changes run CheckSize
 * first, so an oversized range throws before any cell is touched; they then write cell by cell and
 * end with Changed, which marks the book modified. Style changes go through the StyleTable's
 * interning and remembered steps, with RestyleMemo saving repeated work within one range. Merges
 * are a list of non-overlapping ranges that value reads and the used extent consult.
 */
#include "spreadsheet/engine/model/worksheet.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <variant>

#include "platform/number_text.h"
#include "spreadsheet/engine/model/workbook.h"

namespace engine {

namespace {
std::string WidthText(float v) {
    return platform::NumberText(v);
}

// The style that a change makes of each style a range's cells have, each worked out once:
// the last one asked for, as neighbours mostly share their style; then a short list that
// needs no allocation, as a range's cells mostly share a few; then a map.
template <typename Restyle> class RestyleMemo {
public:
    // restyle is held by reference, so the memo must not outlive the callable it was built from;
    // ChangeStyles creates both in one scope.
    explicit RestyleMemo(const Restyle& restyle) : restyle_(restyle) {}

    uint32_t operator()(uint32_t from) {
        // Example: cells styled 3, 3, 3, 7, 3 call Remembered for 3, then 7, then 3 again, and
        // that third call finds 3 in few_ without calling restyle_.
        if (!last_ || last_->first != from)
            last_.emplace(from, Remembered(from));
        return last_->second;
    }

private:
    uint32_t Remembered(uint32_t from) {
        for (std::size_t i = 0; i < fewCount_; ++i)
            if (few_[i].first == from)
                return few_[i].second;
        if (const auto found = many_.find(from); found != many_.end())
            return found->second;
        const uint32_t to = restyle_(from);
        // The first eight distinct styles go into the fixed array, which is searched linearly; the
        // ninth and later go into the map, which allocates.
        if (fewCount_ < std::size(few_))
            few_[fewCount_++] = {from, to};
        else
            many_.emplace(from, to);
        return to;
    }

    const Restyle& restyle_;
    std::optional<std::pair<uint32_t, uint32_t>> last_;
    std::pair<uint32_t, uint32_t> few_[8];
    std::size_t fewCount_ = 0;
    std::unordered_map<uint32_t, uint32_t> many_;
};

} // namespace

Worksheet::Worksheet(Workbook& book, std::string name) : book_(book), name_(std::move(name)) {}

void Worksheet::Changed() {
    book_.NoteChange(true);
}

bool Worksheet::HoldsValues() const {
    for (int r = 1; r <= cells_.RowCount(); ++r)
        for (const Cell& cell : cells_.Row(r))
            if (!cell.Empty())
                return true;
    return false;
}

CellPos Worksheet::UsedExtent() const {
    // Merged ranges can reach past the stored cells: with 4 stored rows, a merge down to row 9
    // gives an extent of row 9.
    CellPos extent{cells_.RowCount(), cells_.ColumnCount()};
    for (const CellRange& m : merges_) {
        extent.row = std::max(extent.row, m.bottom);
        extent.column = std::max(extent.column, m.right);
    }
    return extent;
}

std::optional<CellRange> Worksheet::MergeAt(CellPos p) const {
    for (const CellRange& m : merges_)
        if (m.Contains(p))
            return m;
    return std::nullopt;
}

CellValue Worksheet::Value(CellPos p) const {
    // Every cell of a merge reads the top-left cell's value; a position with no stored cell reads
    // as an empty CellValue.
    if (const auto merge = MergeAt(p))
        p = merge->TopLeft();
    const Cell* cell = cells_.Find(p);
    return cell ? cells_.ValueOf(*cell) : CellValue();
}

CellPos Worksheet::End(CellPos from, Direction direction) const {
    const int dRow = direction == Direction::Down ? 1 : direction == Direction::Up ? -1 : 0;
    const int dColumn = direction == Direction::Right ? 1 : direction == Direction::Left ? -1 : 0;
    const auto step = [&](CellPos p) { return CellPos{p.row + dRow, p.column + dColumn}; };
    const auto inside = [](CellPos p) {
        return p.row >= 1 && p.row <= kMaxRows && p.column >= 1 && p.column <= kMaxColumns;
    };
    const auto filled = [&](CellPos p) {
        const Cell* cell = cells_.Find(p);
        return cell && !cell->Empty();
    };
    // Beyond the stored cells nothing is filled up to the edge.
    const auto edgeAhead = [&](CellPos p) {
        // Moving down past the last stored row, or right past the row's last stored cell, nothing
        // further can be filled, so the jump goes straight to the sheet's edge instead of stepping
        // cell by cell.
        if (dRow > 0 && p.row > cells_.RowCount())
            return std::optional(CellPos{kMaxRows, p.column});
        if (dColumn > 0 && p.column > static_cast<int>(cells_.Row(p.row).size()))
            return std::optional(CellPos{p.row, kMaxColumns});
        return std::optional<CellPos>();
    };
    CellPos at = step(from);
    if (!inside(at))
        return from;
    // inBlock fixes the rule for the whole walk. When from and its neighbour are both filled, the
    // walk goes to the last filled cell before a gap or the edge; otherwise it stops at the first
    // filled cell or at the edge. Example: with A1:A3 filled, going down from A1 stops at A3, and
    // going down from A3 with A7 the next filled cell stops at A7.
    const bool inBlock = filled(from) && filled(at);
    for (;;) {
        if (!inBlock)
            if (const auto edge = edgeAhead(at))
                return *edge;
        const CellPos next = step(at);
        if (inBlock ? !inside(next) || !filled(next) : filled(at) || !inside(next))
            return at;
        at = next;
    }
}

const Style& Worksheet::StyleAt(CellPos p) const {
    const Cell* cell = cells_.Find(p);
    // Cells never stored use style 0, the default style of every StyleTable.
    return book_.Styles().Get(cell ? cell->style : 0);
}

float Worksheet::ColumnWidth(int column) const {
    // A column beyond the stored vector, or one marked -1 as never set, falls back to the default
    // width.
    if (column >= 1 && column <= static_cast<int>(columnWidths_.size()) &&
        columnWidths_[column - 1] >= 0)
        return columnWidths_[column - 1];
    return defaultColumnWidth_;
}

std::map<int, float> Worksheet::ColumnWidths() const {
    std::map<int, float> widths;
    for (std::size_t c = 0; c < columnWidths_.size(); ++c)
        if (columnWidths_[c] >= 0)
            widths.emplace_hint(widths.end(), static_cast<int>(c + 1), columnWidths_[c]);
    return widths;
}

float Worksheet::RowHeight(int row) const {
    const auto found = rowHeights_.find(row);
    return found != rowHeights_.end() ? found->second : defaultRowHeight_;
}

// The cells a change would add to the store; the ones already there cost no memory. A
// table's frame spans every row written, far more cells than the limit, all of them there.
int64_t Worksheet::NewCells(const CellRange& range) const {
    const int stored = cells_.RowCount();
    int64_t added = 0;
    // Example: with a range reaching column 8, a stored row holding 3 cells adds 5 cells, and a
    // row already 8 or more wide adds none.
    for (int r = range.top; r <= std::min(range.bottom, stored); ++r)
        added += std::max<int64_t>(0, range.right - static_cast<int64_t>(cells_.Row(r).size()));
    // Touching a cell creates the ones left of it in its row as well.
    if (range.bottom > stored)
        added += int64_t{range.bottom - std::max(range.top, stored + 1) + 1} * range.right;
    return added;
}

void Worksheet::CheckSize(const CellRange& range) const {
    // One cell at a time is how a table is written: nothing to count.
    if (range.IsSingleCell())
        return;
    if (NewCells(range) > kMaxCellsPerChange)
        throw std::invalid_argument("диапазон " + AddressText(range) +
                                    " слишком велик для изменения ячеек");
}

void Worksheet::SetValue(const CellRange& range, const CellValue& value) {
    // CheckSize runs before any write, so a refused range leaves every cell as it was; every cell
    // of the range gets the same value.
    CheckSize(range);
    for (int r = range.top; r <= range.bottom; ++r)
        for (int c = range.left; c <= range.right; ++c)
            cells_.SetValue({r, c}, value);
    Changed();
}

void Worksheet::LoadValues(std::vector<std::pair<CellPos, LoadedValue>> cells) {
    const auto before = [](const auto& a, const auto& b) {
        return a.first.row != b.first.row ? a.first.row < b.first.row
                                          : a.first.column < b.first.column;
    };
    // The sort is stable, so for a position listed twice the later entry is still written last and
    // wins; input that is already in order is not sorted.
    if (!std::is_sorted(cells.begin(), cells.end(), before))
        std::stable_sort(cells.begin(), cells.end(), before);
    for (std::size_t i = 0; i < cells.size();) {
        std::size_t end = i;
        while (end < cells.size() && cells[end].first.row == cells[i].first.row)
            ++end;
        // Cells are grouped by row, so each row reserves room up to its last listed column once
        // instead of growing cell by cell.
        cells_.ReserveRow(cells[i].first.row, cells[end - 1].first.column);
        for (; i < end; ++i) {
            auto& [p, value] = cells[i];
            if (auto* shared = std::get_if<SharedText>(&value))
                cells_.SetSharedText(p, std::move(*shared));
            else
                cells_.SetValue(p, std::get<CellValue>(value));
        }
    }
    Changed();
}

void Worksheet::SetText(const CellRange& range, std::string_view text) {
    CheckSize(range);
    for (int r = range.top; r <= range.bottom; ++r)
        for (int c = range.left; c <= range.right; ++c)
            cells_.SetText({r, c}, text);
    Changed();
}

bool Worksheet::ChangeKnownStyle(CellPos p, uint64_t key) {
    // Touch creates the cell if it is missing, so a stored cell remains even when the change is
    // unknown and ChangeStyles takes over.
    Cell& cell = cells_.Touch(p);
    const auto known = book_.Styles().KnownChange(cell.style, key);
    if (!known)
        return false;
    cell.style = *known;
    Changed();
    return true;
}

void Worksheet::ChangeStyles(const CellRange& range, const std::function<void(Style&)>& change,
                             std::optional<uint64_t> key) {
    CheckSize(range);
    StyleTable& styles = book_.Styles();
    const auto changed = [&](uint32_t from) {
        // A remembered step skips copying, changing and interning the style; a new result is
        // recorded, so the next cell with the same style and key finds it.
        if (key)
            if (const auto known = styles.KnownChange(from, *key))
                return *known;
        Style style = styles.Get(from);
        change(style);
        const uint32_t to = styles.Intern(style);
        if (key)
            styles.RememberChange(from, *key, to);
        return to;
    };
    if (range.IsSingleCell()) {
        Cell& cell = cells_.Touch(range.TopLeft());
        cell.style = changed(cell.style);
        Changed();
        return;
    }
    RestyleMemo<decltype(changed)> restyled(changed);
    for (int r = range.top; r <= range.bottom; ++r)
        for (Cell& cell : cells_.TouchRow(r, range.left, range.right))
            cell.style = restyled(cell.style);
    Changed();
}

void Worksheet::SetColumnWidth(const CellRange& range, float width) {
    // The test is written negated so that NaN, which fails every comparison, is refused too.
    if (!(width >= 0 && width <= kMaxColumnWidth))
        throw std::invalid_argument("ширина столбца должна быть от 0 до 255, а не " +
                                    WidthText(width));
    // Setting every column makes the width the new default and drops all per-column widths, which
    // would otherwise take precedence over it.
    if (range.AllColumns()) {
        defaultColumnWidth_ = width;
        columnWidths_.clear();
    } else {
        if (range.right > static_cast<int>(columnWidths_.size()))
            columnWidths_.resize(range.right, -1.0f);
        std::fill(columnWidths_.begin() + (range.left - 1), columnWidths_.begin() + range.right,
                  width);
    }
    Changed();
}

void Worksheet::SetRowHeight(const CellRange& range, float height) {
    if (!(height >= 0 && height <= kMaxRowHeight))
        throw std::invalid_argument("высота строки должна быть от 0 до 409, а не " +
                                    WidthText(height));
    if (range.AllRows()) {
        defaultRowHeight_ = height;
        rowHeights_.clear();
    } else if (!rowHeights_.empty() && rowHeights_.rbegin()->first == range.top &&
               range.top == range.bottom) {
        // A table sets the height of the row it is writing, the last one, for every cell.
        rowHeights_.rbegin()->second = height;
    } else {
        for (int r = range.top; r <= range.bottom; ++r)
            rowHeights_[r] = height;
    }
    Changed();
}

void Worksheet::Merge(const CellRange& range) {
    // A merged range is saved cell by cell, stored or not.
    if (range.CellCount() > kMaxCellsPerChange)
        throw std::invalid_argument("диапазон " + AddressText(range) +
                                    " слишком велик для изменения ячеек");
    if (range.IsSingleCell())
        return;
    // A saved file must never hold overlapping merges: the newer one wins.
    std::erase_if(merges_, [&](const CellRange& m) { return m.Overlaps(range); });

    // The titles sit in the lower cell of a two-row merge: keep them visible, and looking
    // as they were written, since the merged cell shows its top-left cell.
    const Cell* topLeft = cells_.Find(range.TopLeft());
    // A value is copied up only when the top-left cell is missing or empty; a filled top-left
    // keeps its own value and style.
    if (!topLeft || topLeft->Empty()) {
        if (const auto first = FirstFilled(range)) {
            const Cell& from = *cells_.Find(*first);
            const CellValue value = cells_.ValueOf(from);
            const uint32_t style = from.style;
            cells_.SetValue(range.TopLeft(), value);
            cells_.Touch(range.TopLeft()).style = style;
        }
    }
    // Only stored cells can hold values, so rows and columns stop at what the store holds; the
    // top-left cell keeps its value.
    const int lastRow = std::min(range.bottom, cells_.RowCount());
    for (int r = range.top; r <= lastRow; ++r) {
        const int lastColumn = std::min(range.right, static_cast<int>(cells_.Row(r).size()));
        for (int c = range.left; c <= lastColumn; ++c)
            if (CellPos{r, c} != range.TopLeft() && !cells_.Row(r)[c - 1].Empty())
                cells_.Clear({r, c});
    }
    merges_.push_back(range);
    Changed();
}

std::optional<CellPos> Worksheet::FirstFilled(const CellRange& range) const {
    const int lastRow = std::min(range.bottom, cells_.RowCount());
    for (int r = range.top; r <= lastRow; ++r) {
        const auto row = cells_.Row(r);
        const int lastColumn = std::min(range.right, static_cast<int>(row.size()));
        for (int c = range.left; c <= lastColumn; ++c)
            if (!row[c - 1].Empty())
                return CellPos{r, c};
    }
    return std::nullopt;
}

void Worksheet::Unmerge(const CellRange& range) {
    // Any overlap removes the whole merge: unmerging B2 alone splits A1:C3.
    std::erase_if(merges_, [&](const CellRange& m) { return m.Overlaps(range); });
    Changed();
}

void Worksheet::Freeze(CellPos at) {
    // A1 would freeze no rows or columns, so it is kept as no freeze at all.
    if (at == CellPos{1, 1})
        frozenAt_.reset();
    else
        frozenAt_ = at;
    Changed();
}

void Worksheet::Unfreeze() {
    frozenAt_.reset();
    Changed();
}

void Worksheet::Select(const CellRange& range) {
    // The selection is noted to the application but does not mark the book modified.
    selection_ = range;
    book_.NoteChange(false);
}

} // namespace engine
