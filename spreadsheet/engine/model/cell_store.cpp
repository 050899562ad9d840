/*
 * Stores cell values as 32-bit words and keeps the lists those words point into. The top two bits
 * of a word give its kind; a short text lives in the word itself, while longer texts and numbers
 * take an entry in texts_, sharedTexts_ or numbers_, whose freed indexes go to free lists for
 * Place to reuse. Setters that change a cell's kind call Clear first, so the old entry goes back
 * to its free list; rows are made through RowAt and widened by Grow.
 */
#include "spreadsheet/engine/model/cell_store.h"

#include <algorithm>
#include <stdexcept>

#include "platform/number_text.h"

namespace engine {

std::string ValueText(const CellValue& value) {
    if (const auto* number = std::get_if<double>(&value))
        return platform::NumberText(*number);
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* truth = std::get_if<bool>(&value))
        return *truth ? "TRUE" : "FALSE";
    return {};
}

const Cell* CellStore::Find(CellPos p) const {
    // A column below 1 would index before the row; rows outside the store are handled by Row,
    // which gives an empty span.
    if (p.column < 1)
        return nullptr;
    const std::span<const Cell> row = Row(p.row);
    if (p.column > static_cast<int>(row.size()))
        return nullptr;
    return &row[p.column - 1];
}

CellStore::RowCells& CellStore::RowAt(int row) {
    // Row 1 is page 0, slot 0; row 1025 is page 1, slot 0.
    const std::size_t page = PageOf(row);
    // pages_ grows only up to the highest page touched; pages between stay null and cost no rows.
    if (page >= pages_.size())
        pages_.resize(page + 1);
    if (!pages_[page])
        pages_[page] = std::make_unique<Page>();
    // rowCount_ rises even through ReserveRow, which adds no cells.
    rowCount_ = std::max(rowCount_, row);
    return (*pages_[page])[SlotOf(row)];
}

Cell& CellStore::Grow(CellPos p) {
    RowCells& row = RowAt(p.row);
    if (p.column > static_cast<int>(row.size())) {
        // Rows fill from the left and are mostly as wide as the rows before them: a new
        // row gets room for that width at once, so a table's rows carry no spare cells.
        // One far-off cell must not make every row that wide.
        constexpr int kUsualWidth = 1024;
        if (static_cast<std::size_t>(p.column) > row.capacity()) {
            // A new row reserves the widest row seen, capped at 1024: after one cell at column
            // 5000, later new rows reserve 1024, not 5000. A row with cells grows by half its
            // capacity, 40 to 60, or to the column itself if that is further.
            const std::size_t wanted =
                row.empty() ? std::min(columns_, kUsualWidth) : row.capacity() + row.capacity() / 2;
            row.reserve(std::max<std::size_t>(p.column, wanted));
        }
        // The new cells are empty words, so the cells left of the touched one exist and read as
        // Empty.
        row.resize(p.column);
        columns_ = std::max(columns_, p.column);
    }
    return row[p.column - 1];
}

void CellStore::ReserveRow(int row, int columns) {
    RowAt(row).reserve(columns);
}

std::span<const Cell> CellStore::Row(int row) const {
    // Checked against RowCount before indexing, so a row past the last page never reaches pages_.
    if (row < 1 || row > RowCount())
        return {};
    const auto& page = pages_[PageOf(row)];
    if (!page)
        return {};
    return (*page)[SlotOf(row)];
}

CellStore::Kind CellStore::KindOf(const Cell& cell) {
    // Kind bits 00 cover the empty word and the fixed values kFalse, kTrue and kUncomputed; 01 is
    // a short text, 10 a long text, 11 a number, so default takes both texts.
    switch (cell.value_ & kKindBits) {
    case 0:
        return cell.value_ == 0             ? Kind::Empty
               : cell.value_ == kUncomputed ? Kind::Uncomputed
                                            : Kind::Truth;
    case kNumber:
        return Kind::Number;
    default:
        return Kind::Text;
    }
}

std::string_view CellStore::TextOf(const Cell& cell) const {
    if ((cell.value_ & kKindBits) == kShortText)
        return {reinterpret_cast<const char*>(&cell.value_), (cell.value_ >> 24) & 3};
    const uint32_t index = Index(cell.value_);
    // With kShared removed, the index points into sharedTexts_.
    if (index & kShared)
        return *sharedTexts_[index & ~kShared];
    return texts_[index];
}

CellValue CellStore::ValueOf(const Cell& cell) const {
    switch (KindOf(cell)) {
    case Kind::Empty:
        return {};
    case Kind::Number:
        return NumberOf(cell);
    case Kind::Truth:
        return TruthOf(cell);
    case Kind::Uncomputed:
        return UncomputedFormula{};
    case Kind::Text:
        break;
    }
    // The text is copied, because the view from TextOf goes stale on the next change.
    return std::string(TextOf(cell));
}

void CellStore::SetValue(CellPos p, const CellValue& value) {
    // SetTruth and SetUncomputed take a Cell, so Touch is called here; a monostate clears the
    // cell, which Touch leaves counted in RowCount and its row's width.
    if (const auto* number = std::get_if<double>(&value))
        SetNumber(p, *number);
    else if (const auto* text = std::get_if<std::string>(&value))
        SetText(p, *text);
    else if (const auto* truth = std::get_if<bool>(&value))
        SetTruth(Touch(p), *truth);
    else if (std::holds_alternative<UncomputedFormula>(value))
        SetUncomputed(Touch(p));
    else
        Clear(p);
}

void CellStore::SetUncomputed(Cell& cell) {
    // Clear first gives back any list entry the cell held.
    Clear(cell);
    cell.value_ = kUncomputed;
}

void CellStore::SetTruth(Cell& cell, bool truth) {
    Clear(cell);
    cell.value_ = truth ? kTrue : kFalse;
}

void CellStore::Clear(Cell& cell) {
    switch (cell.value_ & kKindBits) {
    case kLongText: {
        const uint32_t index = Index(cell.value_);
        if (index & kShared) {
            // The entry is emptied and its index freed, so a free slot holds no text.
            sharedTexts_[index & ~kShared].reset();
            freeSharedTexts_.push_back(index & ~kShared);
        } else {
            texts_[index] = std::string();
            freeTexts_.push_back(index);
        }
        break;
    }
    case kNumber:
        // A number's entry is only listed as free; its value stays until Place overwrites it.
        freeNumbers_.push_back(Index(cell.value_));
        break;
    default:
        break;
    }
    cell.value_ = 0;
}

namespace {
// Entries of a list, counted in the 30 bits of a cell's word; a text's index keeps one of
// them to say which list it is in.
constexpr std::size_t kMaxEntries = std::size_t{1} << 30;
// Texts get half the entries because kShared takes one of the 30 index bits: 2^29 each.
constexpr std::size_t kMaxTextEntries = kMaxEntries / 2;

template <typename T>
uint32_t Place(std::vector<T>& list, std::vector<uint32_t>& free, T&& value,
               std::size_t most = kMaxEntries) {
    // A free index is reused first, so the list grows only when none is free, and the cap is
    // checked only then.
    if (!free.empty()) {
        const uint32_t index = free.back();
        free.pop_back();
        list[index] = std::forward<T>(value);
        return index;
    }
    if (list.size() >= most)
        throw std::length_error("слишком много значений на листе");
    list.push_back(std::forward<T>(value));
    return static_cast<uint32_t>(list.size() - 1);
}
} // namespace

void CellStore::SetText(Cell& cell, std::string_view text) {
    if (text.size() <= kShortTextBytes) {
        Clear(cell);
        // "ab" gives length 2 in bits 24..25, 'a' in bits 0..7 and 'b' in bits 8..15.
        uint32_t word = kShortText | uint32_t(text.size()) << 24;
        for (std::size_t i = 0; i < text.size(); ++i)
            word |= uint32_t(uint8_t(text[i])) << (8 * i);
        cell.value_ = word;
        return;
    }
    // A cell holding its own long text rewrites that entry in place; a shared entry is never
    // written through, since other cells hold it.
    if ((cell.value_ & kKindBits) == kLongText && !(Index(cell.value_) & kShared)) {
        texts_[Index(cell.value_)].assign(text);
        return;
    }
    // Place comes before Clear, so if Place throws the cell keeps its old value.
    const uint32_t index = Place(texts_, freeTexts_, std::string(text), kMaxTextEntries);
    Clear(cell);
    cell.value_ = kLongText | index;
}

void CellStore::SetSharedText(CellPos p, SharedText text) {
    // A short shared text goes into the word like any other, needing no entry.
    if (text->size() <= kShortTextBytes)
        return SetText(p, *text);
    Cell& cell = Touch(p);
    // Each cell holding a shared text takes its own entry in sharedTexts_, pointing at the one
    // string.
    const uint32_t index = Place(sharedTexts_, freeSharedTexts_, std::move(text), kMaxTextEntries);
    Clear(cell);
    cell.value_ = kLongText | kShared | index;
}

void CellStore::SetNumber(Cell& cell, double number) {
    // A number cell overwrites its entry in place.
    if ((cell.value_ & kKindBits) == kNumber) {
        numbers_[Index(cell.value_)] = number;
        return;
    }
    const uint32_t index = Place(numbers_, freeNumbers_, double(number));
    Clear(cell);
    cell.value_ = kNumber | index;
}

} // namespace engine
