/*
 * Presents one worksheet of a shared workbook as a Qt table model, and converts widths and heights
 * between the saved units and screen pixels. SetSheet, SetFaultFilter and Refresh read a Layout
 * snapshot under the application's read lock: counts, merges, sizes, the frozen pane and, with the
 * fault filter on, the list of shown sheet rows. rowCount, columnCount and span answer from that
 * snapshot, while data and the other cell queries read the sheet under the lock on each call. View
 * rows and columns count from 0 and sheet ones from 1; SheetRow and ViewRow translate rows, and
 * width and height changes go through the application's Modify.
 */
#include "spreadsheet/engine/view/sheet_model.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "platform/column_letters.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/view/cell_search.h"

namespace engine {

namespace {
// A sheet has no end; a few empty rows and columns past the used ones make it look so.
constexpr int kSpareRows = 20;
constexpr int kSpareColumns = 3;
// A view shows at least 50 rows and 26 columns, even for an empty sheet.
constexpr int kLeastRows = 50;
constexpr int kLeastColumns = 26; // A to Z
} // namespace

namespace {
// A saved file keeps a width with its 5 pixels of padding, counted in digits of 7 pixels
// (the standard 10-point sans on a 96-dpi screen), in 256ths.
constexpr double kFileDigit = 7;
constexpr double kPadding = 5;

// Example: 8.43 characters gives 8.43 × 7 = 59.01, rounded to 59 pixels. Adding 5 gives 64, which
// is 64 / 7 × 256 = 2340.57 in 256ths, truncated to 2340/256 = 9.140625.
double FileWidth(float characters) {
    const double pixels = std::trunc(characters * kFileDigit + 0.5) + kPadding;
    return std::trunc(pixels / kFileDigit * 256) / 256;
}
} // namespace

int ColumnPixels(float characters, int maxDigitWidth) {
    if (characters <= 0 || maxDigitWidth <= 0)
        return 0;
    // As a spreadsheet application opens the saved file: the width there, padding and all,
    // in digits of the workbook's default font.
    const double width = FileWidth(characters);
    // Continuing with digits 7 pixels wide: trunc(128 / 7) = 18, and (2340 + 18) / 256 × 7 =
    // 64.48, which truncates to 64 pixels.
    return static_cast<int>(
        std::trunc((256 * width + std::trunc(128.0 / maxDigitWidth)) / 256 * maxDigitWidth));
}

int RowPixels(float points, int dotsPerInch) {
    if (points <= 0)
        return 0;
    // A point is 1/72 inch, so 15 points at 96 dpi are 20 pixels.
    return static_cast<int>(std::lround(points * dotsPerInch / 72.0));
}

float ColumnCharacters(int pixels, int maxDigitWidth) {
    if (pixels <= 5 || maxDigitWidth <= 0)
        return 0;
    // Starts near the answer, steps up until the width reaches pixels, then steps down while one
    // hundredth less still reaches it. The result is the smallest hundredth that gives at least
    // pixels. For 64 pixels and 7-pixel digits, the start 8.43 comes down to 8.36, since 8.35
    // gives 63. A width of 5 pixels or less is padding only and gives 0.
    int hundredths = static_cast<int>(std::lround((pixels - 5) * 100.0 / maxDigitWidth));
    while (ColumnPixels(hundredths / 100.0f, maxDigitWidth) < pixels)
        ++hundredths;
    while (hundredths > 0 && ColumnPixels((hundredths - 1) / 100.0f, maxDigitWidth) >= pixels)
        --hundredths;
    return hundredths / 100.0f;
}

float RowPoints(int pixels, int dotsPerInch) {
    if (pixels <= 0 || dotsPerInch <= 0)
        return 0;
    // Rounded to hundredths, so 20 pixels at 96 dpi give 15 points.
    return static_cast<float>(std::round(pixels * 72.0 / dotsPerInch * 100) / 100);
}

QFont CellFont(const Style& style) {
    QFont font;
    // The second family is used where the first is not installed.
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    // A style without a size of its own uses kDefaultFontSize.
    font.setPointSizeF(style.fontSize > 0 ? style.fontSize : kDefaultFontSize);
    font.setBold(style.bold);
    return font;
}

QColor CellColor(const Style& style) {
    const std::optional<uint32_t> rgb = PaletteColor(style.colorIndex);
    // A colour index with no palette entry draws black.
    return rgb ? QColor::fromRgb(*rgb) : QColor(Qt::black);
}

Qt::Alignment CellAlignment(const Style& style, bool number) {
    Qt::Alignment horizontal;
    switch (style.hAlign) {
    case HAlign::General:
        // General alignment puts numbers right and everything else left.
        horizontal = number ? Qt::AlignRight : Qt::AlignLeft;
        break;
    case HAlign::Center:
    case HAlign::CenterAcross:
    case HAlign::Distributed:
        horizontal = Qt::AlignHCenter;
        break;
    case HAlign::Right:
        horizontal = Qt::AlignRight;
        break;
    case HAlign::Justify:
        horizontal = Qt::AlignJustify;
        break;
    case HAlign::Left:
    case HAlign::Fill:
        horizontal = Qt::AlignLeft;
        break;
    }
    Qt::Alignment vertical;
    switch (style.vAlign) {
    case VAlign::Top:
        vertical = Qt::AlignTop;
        break;
    case VAlign::Bottom:
        vertical = Qt::AlignBottom;
        break;
    case VAlign::Center:
    case VAlign::Justify:
    case VAlign::Distributed:
        vertical = Qt::AlignVCenter;
        break;
    }
    return horizontal | vertical;
}

SheetModel::SheetModel(std::shared_ptr<Application> app, QObject* parent)
    : QAbstractTableModel(parent), app_(std::move(app)) {}

void SheetModel::SetSheet(std::shared_ptr<Workbook> book, const Worksheet* sheet) {
    beginResetModel();
    book_ = std::move(book);
    // Without a book the model shows no sheet, whatever sheet was passed. The layout is read
    // between the reset calls, so views ask for counts only once the new layout is there.
    sheet_ = book_ ? sheet : nullptr;
    layout_ = ReadLayout();
    endResetModel();
    emit SheetLayoutChanged();
}

SheetModel::Layout SheetModel::ReadLayout() const {
    Layout layout;
    if (!sheet_)
        return layout;
    app_->Read([&](const Application&) {
        const CellPos used = sheet_->UsedExtent();
        const std::optional<CellPos> frozen = sheet_->FrozenAt();
        const int frozenRows = frozen ? frozen->row - 1 : 0;
        const int frozenColumns = frozen ? frozen->column - 1 : 0;
        // Example: 10 used rows give max(30, 50, …) = 50 rows, and 100 used rows give 120. The
        // frozen term keeps spare rows below a frozen pane that reaches past the used part.
        layout.rows = std::max({used.row + kSpareRows, kLeastRows, frozenRows + kSpareRows});
        layout.columns =
            std::max({used.column + kSpareColumns, kLeastColumns, frozenColumns + kSpareColumns});
        layout.merges = sheet_->Merges();
        layout.columnWidths = sheet_->ColumnWidths();
        layout.rowHeights = sheet_->RowHeights();
        layout.defaultColumnWidth = sheet_->DefaultColumnWidth();
        layout.defaultRowHeight = sheet_->DefaultRowHeight();
        layout.frozenAt = frozen;
        layout.used = used;
        // With the filter on, rows, merges and heights are recounted in view rows.
        if (faultFilter_)
            FilterRows(layout);
    });
    return layout;
}

// Rows, merges and heights become those of the rows shown. The spare rows past the used
// ones stay, so that the sheet still looks endless.
void SheetModel::FilterRows(Layout& layout) const {
    std::vector<int>& rows = layout.sheetRows;
    // rows comes out ascending, and the binary searches in shown and in ViewRow rely on that
    // order.
    for (int r = 1; r <= layout.used.row; ++r)
        if (RowShownByFaultFilter(*sheet_, r))
            rows.push_back(r);
    for (int r = 1; r <= kSpareRows; ++r)
        rows.push_back(layout.used.row + r);
    layout.rows = static_cast<int>(rows.size());
    // shown maps a sheet row to its view row counted from 1, or to 0 when the row is hidden.
    const auto shown = [&rows](int sheetRow) {
        const auto at = std::lower_bound(rows.begin(), rows.end(), sheetRow);
        return at != rows.end() && *at == sheetRow ? static_cast<int>(at - rows.begin()) + 1 : 0;
    };
    std::vector<CellRange> merges;
    for (const CellRange& m : layout.merges) {
        // Example: a range over rows 5–7 with row 6 hidden maps to view rows k and k + 1. That is
        // a difference of 1, not 2, so the range is dropped; a hidden top or bottom gives 0 and is
        // dropped too.
        const int top = shown(m.top);
        const int bottom = shown(m.bottom);
        // A range whose rows are not all shown is drawn cell by cell.
        if (top > 0 && bottom - top == m.bottom - m.top)
            merges.push_back({top, m.left, bottom, m.right});
    }
    layout.merges = std::move(merges);
    std::map<int, float> heights;
    for (const auto& [row, points] : layout.rowHeights)
        if (const int at = shown(row))
            heights.emplace_hint(heights.end(), at, points);
    layout.rowHeights = std::move(heights);
}

void SheetModel::SetFaultFilter(bool on) {
    // Asking for the state already set does nothing and resets no view.
    if (on == faultFilter_)
        return;
    beginResetModel();
    faultFilter_ = on;
    layout_ = ReadLayout();
    endResetModel();
    emit SheetLayoutChanged();
}

int SheetModel::SheetRow(int viewRow) const {
    const std::vector<int>& rows = layout_.sheetRows;
    // sheetRows is empty only while the filter is off, and then view row 0 is sheet row 1. With
    // the filter on, a view row outside the list gives -1.
    if (rows.empty())
        return viewRow + 1;
    return viewRow >= 0 && viewRow < static_cast<int>(rows.size()) ? rows[viewRow] : -1;
}

int SheetModel::ViewRow(int sheetRow) const {
    const std::vector<int>& rows = layout_.sheetRows;
    if (rows.empty())
        return sheetRow - 1;
    // -1 marks a sheet row that the filter hides.
    const auto at = std::lower_bound(rows.begin(), rows.end(), sheetRow);
    return at != rows.end() && *at == sheetRow ? static_cast<int>(at - rows.begin()) : -1;
}

void SheetModel::SetColumnWidth(int column, float characters) {
    if (!sheet_)
        return;
    app_->Modify([&](Application&) {
        // sheet_ points to a const sheet, so the writable one is found again by its index in the
        // book.
        Worksheet& sheet = book_->Sheet(book_->IndexOf(*sheet_));
        sheet.SetColumnWidth(CellRange{1, column + 1, 1, column + 1}, characters);
    });
}

void SheetModel::SetRowHeight(int row, float points) {
    // A view row that maps to no sheet row (-1) is ignored.
    const int sheetRow = SheetRow(row);
    if (!sheet_ || sheetRow < 1)
        return;
    app_->Modify([&](Application&) {
        Worksheet& sheet = book_->Sheet(book_->IndexOf(*sheet_));
        sheet.SetRowHeight(CellRange{sheetRow, 1, sheetRow, 1}, points);
    });
}

void SheetModel::ForEachInColumn(int column,
                                 const std::function<void(const CellLook&)>& visit) const {
    if (!sheet_)
        return;
    app_->Read([&](const Application&) {
        // Rows stop at the used extent or at the stored rows, whichever ends first.
        const int last = std::min(sheet_->UsedExtent().row, sheet_->Cells().RowCount());
        for (int r = 1; r <= last; ++r) {
            // Passes over rows the filter hides, and rows whose stored cells end before the
            // column; column counts from 0, so the cell is at column + 1.
            if (ViewRow(r) < 0 || static_cast<int>(sheet_->Cells().Row(r).size()) <= column)
                continue;
            const CellLook look = LookAt(*sheet_, {r, column + 1});
            // Empty cells, and cells of ranges merged across several columns, are not visited; a
            // range merged only downwards is visited.
            if (!look.text.isEmpty() && (!look.merge || look.merge->left == look.merge->right))
                visit(look);
        }
    });
}

CopiedCells SheetModel::Copy(int top, int left, int bottom, int right) const {
    if (!sheet_)
        return {};
    std::vector<int> rows;
    // Rows with no sheet row are left out; left and right move from view to sheet numbering.
    for (int r = top; r <= bottom; ++r)
        if (const int sheetRow = SheetRow(r); sheetRow > 0)
            rows.push_back(sheetRow);
    return app_->Read(
        [&](const Application&) { return CopyCells(*sheet_, rows, left + 1, right + 1); });
}

SelectionSummary SheetModel::Summarize(const QItemSelection& selection) const {
    SelectionSummary summary;
    if (!sheet_)
        return summary;
    app_->Read([&](const Application&) {
        const CellStore& cells = sheet_->Cells();
        for (const QItemSelectionRange& range : selection) {
            for (int r = range.top(); r <= range.bottom(); ++r) {
                const auto line = cells.Row(SheetRow(r));
                const int right = std::min<int>(range.right() + 1, static_cast<int>(line.size()));
                for (int c = range.left() + 1; c <= right; ++c) {
                    const Cell& cell = line[c - 1];
                    std::optional<double> number;
                    switch (CellStore::KindOf(cell)) {
                    case CellStore::Kind::Empty:
                        // Empty cells are not counted at all.
                        continue;
                    case CellStore::Kind::Number:
                        number = cells.NumberOf(cell);
                        break;
                    case CellStore::Kind::Text:
                        number = NumberIn(cells.TextOf(cell));
                        break;
                    // True/false and uncomputed cells count as cells but not as numbers. For
                    // example 5, "1,5", "x" and TRUE give 4 cells, 2 numbers, a sum of 6.5 and a
                    // max of 5.
                    case CellStore::Kind::Truth:
                    case CellStore::Kind::Uncomputed:
                        break;
                    }
                    ++summary.cells;
                    if (!number)
                        continue;
                    // The first number sets max, so a selection of negative numbers gets a
                    // negative max.
                    summary.max = summary.numbers == 0 ? *number : std::max(summary.max, *number);
                    summary.sum += *number;
                    ++summary.numbers;
                }
            }
        }
    });
    return summary;
}

void SheetModel::Refresh() {
    Layout next = ReadLayout();
    const bool layoutMoved = !(next == layout_);
    // layout_.rows and layout_.columns are set between each begin and end call, so rowCount and
    // columnCount already give the new counts when the end call reaches the views.
    if (next.rows > layout_.rows) {
        beginInsertRows({}, layout_.rows, next.rows - 1);
        layout_.rows = next.rows;
        endInsertRows();
    } else if (next.rows < layout_.rows) {
        beginRemoveRows({}, next.rows, layout_.rows - 1);
        layout_.rows = next.rows;
        endRemoveRows();
    }
    if (next.columns > layout_.columns) {
        beginInsertColumns({}, layout_.columns, next.columns - 1);
        layout_.columns = next.columns;
        endInsertColumns();
    } else if (next.columns < layout_.columns) {
        beginRemoveColumns({}, next.columns, layout_.columns - 1);
        layout_.columns = next.columns;
        endRemoveColumns();
    }
    layout_ = std::move(next);
    // Every cell is announced as changed, since any of them may hold new content.
    if (layout_.rows > 0 && layout_.columns > 0)
        emit dataChanged(index(0, 0), index(layout_.rows - 1, layout_.columns - 1));
    // Views hear of a new layout only when the new snapshot differs from the old one.
    if (layoutMoved)
        emit SheetLayoutChanged();
}

CellLook SheetModel::Look(int row, int column) const {
    CellLook look;
    if (!sheet_)
        return look;
    const CellPos p{SheetRow(row), column + 1};
    // A view row with no sheet row gives the empty look.
    if (p.row < 1)
        return look;
    app_->Read([&](const Application&) { look = LookAt(*sheet_, p); });
    return look;
}

QString SheetModel::WhyErr(int row, int column) const {
    const CellPos p{SheetRow(row), column + 1};
    if (!sheet_ || p.row < 1)
        return {};
    return app_->Read([&](const Application&) {
        const std::optional<WorkbookOrigin>& origin = book_->Origin();
        // Only a cell that shows "err" in a workbook with an origin can get a note; otherwise, or
        // when no note is stored for the cell, the text is empty.
        if (!origin || ValueText(sheet_->Value(p)) != "err")
            return QString();
        const std::string* note = origin->NoteAt(book_->IndexOf(*sheet_), p);
        return note ? QString::fromStdString(*note) : QString();
    });
}

CellLook LookAt(const Worksheet& sheet, CellPos p) {
    CellLook look;
    const CellValue& value = sheet.Value(p);
    // Only a value held as a double counts as a number; CellAlignment uses this for general
    // alignment.
    look.number = std::holds_alternative<double>(value);
    look.text = QString::fromStdString(ValueText(value));
    look.merge = sheet.MergeAt(p);
    // A merged range looks like its top-left cell.
    look.style = sheet.StyleAt(look.merge ? look.merge->TopLeft() : p);
    return look;
}

RangeOutline SheetModel::OutlineOf(const CellRange& range) const {
    RangeOutline outline;
    if (!sheet_)
        return outline;
    app_->Read([&](const Application&) {
        // left and right get one edge per row and top and bottom one per column, each from the
        // cell on that side of the range.
        for (int r = range.top; r <= range.bottom; ++r) {
            outline.left.push_back(sheet_->StyleAt({r, range.left}).edge(Edge::Left));
            outline.right.push_back(sheet_->StyleAt({r, range.right}).edge(Edge::Right));
        }
        for (int c = range.left; c <= range.right; ++c) {
            outline.top.push_back(sheet_->StyleAt({range.top, c}).edge(Edge::Top));
            outline.bottom.push_back(sheet_->StyleAt({range.bottom, c}).edge(Edge::Bottom));
        }
    });
    return outline;
}

int SheetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : layout_.rows;
}

int SheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : layout_.columns;
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // Each role reads the cell again under the lock.
        return Look(index.row(), index.column()).text;
    case Qt::FontRole:
        return CellFont(Look(index.row(), index.column()).style);
    case Qt::ForegroundRole:
        return CellColor(Look(index.row(), index.column()).style);
    case Qt::TextAlignmentRole: {
        const CellLook look = Look(index.row(), index.column());
        return static_cast<int>(CellAlignment(look.style, look.number));
    }
    case WrapRole:
        return Look(index.row(), index.column()).style.wrap;
    case ShrinkRole:
        return Look(index.row(), index.column()).style.shrink;
    case OrientationRole:
        return static_cast<int>(Look(index.row(), index.column()).style.orientation);
    case LeftEdgeRole:
    case RightEdgeRole:
    case TopEdgeRole:
    case BottomEdgeRole: {
        // role - LeftEdgeRole relies on the four edge roles being consecutive and in this order.
        static constexpr Edge kEdges[] = {Edge::Left, Edge::Right, Edge::Top, Edge::Bottom};
        const Style style = Look(index.row(), index.column()).style;
        return QVariant::fromValue(style.edge(kEdges[role - LeftEdgeRole]));
    }
    default:
        return {};
    }
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole)
        return static_cast<int>(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    // A view may ask of a section that is not there; it gets no letters.
    if (orientation == Qt::Horizontal)
        return section < 0 ? QString()
                           : QString::fromStdString(platform::ColumnLetters(section + 1));
    // Rows are labelled with their sheet numbers, so a filtered view shows gaps in the numbering.
    return QString::number(SheetRow(section));
}

Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QSize SheetModel::span(const QModelIndex& index) const {
    if (!index.isValid())
        return {1, 1};
    // Merges are kept in view rows counted from 1, matching index.row() + 1.
    const CellPos p{index.row() + 1, index.column() + 1};
    for (const CellRange& m : layout_.merges)
        if (m.TopLeft() == p)
            return {m.right - m.left + 1, m.bottom - m.top + 1};
    return {1, 1};
}

} // namespace engine
