#include "spreadsheet/engine/model/cell_store.h"

#include <algorithm>

#include "platform/number_text.h"

namespace engine {

std::string ValueText(const CellValue& value) {
    if (const auto* number = std::get_if<double>(&value))
        return platform::NumberText(*number);
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    return {};
}

const Cell* CellStore::Find(CellPos p) const {
    if (p.row < 1 || p.row > RowCount() || p.column < 1)
        return nullptr;
    const auto& row = rows_[p.row - 1];
    if (p.column > static_cast<int>(row.size()))
        return nullptr;
    return &row[p.column - 1];
}

Cell& CellStore::Touch(CellPos p) {
    if (p.row > RowCount())
        rows_.resize(p.row);
    auto& row = rows_[p.row - 1];
    if (p.column > static_cast<int>(row.size())) {
        // Rows fill from the left and are mostly as wide as the rows before them: a new
        // row gets room for that width at once, so a table's rows carry no spare cells.
        // One far-off cell must not make every row that wide.
        constexpr int kUsualWidth = 1024;
        if (static_cast<std::size_t>(p.column) > row.capacity()) {
            const std::size_t wanted =
                row.empty() ? std::min(columns_, kUsualWidth) : row.capacity() + row.capacity() / 2;
            row.reserve(std::max<std::size_t>(p.column, wanted));
        }
        row.resize(p.column);
        columns_ = std::max(columns_, p.column);
    }
    return row[p.column - 1];
}

std::span<const Cell> CellStore::Row(int row) const {
    if (row < 1 || row > RowCount())
        return {};
    return rows_[row - 1];
}

} // namespace engine
