#include "spreadsheet/engine/view/sheet_model.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "spreadsheet/engine/model/application.h"

namespace engine {

namespace {
// A sheet has no end; a few empty rows and columns past the used ones make it look so.
constexpr int kSpareRows = 20;
constexpr int kSpareColumns = 3;
constexpr int kLeastRows = 50;
constexpr int kLeastColumns = 26; // A to Z
} // namespace

int ColumnPixels(float characters, int maxDigitWidth) {
    if (characters <= 0 || maxDigitWidth <= 0)
        return 0;
    const double digits = std::trunc((256.0 * characters + std::trunc(128.0 / maxDigitWidth)) /
                                     256.0 * maxDigitWidth);
    return static_cast<int>(digits) + 5;
}

int RowPixels(float points, int dotsPerInch) {
    if (points <= 0)
        return 0;
    return static_cast<int>(std::lround(points * dotsPerInch / 72.0));
}

QFont CellFont(const Style& style) {
    QFont font;
    font.setFamilies({QStringLiteral("Calibri"), QStringLiteral("Carlito"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(style.fontSize > 0 ? style.fontSize : kDefaultFontSize);
    font.setBold(style.bold);
    return font;
}

QColor CellColor(const Style& style) {
    const std::optional<uint32_t> rgb = PaletteColor(style.colorIndex);
    return rgb ? QColor::fromRgb(*rgb) : QColor(Qt::black);
}

Qt::Alignment CellAlignment(const Style& style, bool number) {
    Qt::Alignment horizontal;
    switch (style.hAlign) {
    case HAlign::General:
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
        layout.rows = std::max({used.row + kSpareRows, kLeastRows, frozenRows + kSpareRows});
        layout.columns =
            std::max({used.column + kSpareColumns, kLeastColumns, frozenColumns + kSpareColumns});
        layout.merges = sheet_->Merges();
        layout.columnWidths = sheet_->ColumnWidths();
        layout.rowHeights = sheet_->RowHeights();
        layout.defaultColumnWidth = sheet_->DefaultColumnWidth();
        layout.defaultRowHeight = sheet_->DefaultRowHeight();
        layout.frozenAt = frozen;
    });
    return layout;
}

void SheetModel::Refresh() {
    Layout next = ReadLayout();
    const bool layoutMoved = !(next == layout_);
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
    if (layout_.rows > 0 && layout_.columns > 0)
        emit dataChanged(index(0, 0), index(layout_.rows - 1, layout_.columns - 1));
    if (layoutMoved)
        emit SheetLayoutChanged();
}

CellLook SheetModel::Look(int row, int column) const {
    CellLook look;
    if (!sheet_)
        return look;
    const CellPos p{row + 1, column + 1};
    app_->Read([&](const Application&) { look = LookAt(*sheet_, p); });
    return look;
}

CellLook LookAt(const Worksheet& sheet, CellPos p) {
    CellLook look;
    const CellValue& value = sheet.Value(p);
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
    if (orientation == Qt::Horizontal)
        return QString::fromStdString(ColumnLetters(section + 1));
    return QString::number(section + 1);
}

Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QSize SheetModel::span(const QModelIndex& index) const {
    if (!index.isValid())
        return {1, 1};
    const CellPos p{index.row() + 1, index.column() + 1};
    for (const CellRange& m : layout_.merges)
        if (m.TopLeft() == p)
            return {m.right - m.left + 1, m.bottom - m.top + 1};
    return {1, 1};
}

} // namespace engine
