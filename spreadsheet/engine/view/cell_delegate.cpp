#include "spreadsheet/engine/view/cell_delegate.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTableView>
#include <QTextOption>

#include "spreadsheet/engine/view/sheet_model.h"

namespace engine {

namespace {
const QColor kGridColor(218, 220, 224);
const QColor kEdgeColor(Qt::black);
const QColor kCurrentCellColor(31, 78, 168);
constexpr int kTextMargin = 3;

Qt::PenStyle PenStyleOf(LineStyle style) {
    switch (style) {
    case LineStyle::Dash:
        return Qt::DashLine;
    case LineStyle::Dot:
        return Qt::DotLine;
    case LineStyle::DashDot:
    case LineStyle::SlantDashDot:
        return Qt::DashDotLine;
    case LineStyle::DashDotDot:
        return Qt::DashDotDotLine;
    default:
        return Qt::SolidLine;
    }
}

// A line along the grid line and, when thicker, the pixels before it: the cell that owns
// the grid line keeps the whole line even where a frozen pane cuts the next cell off.
void PaintEdge(QPainter& painter, const Border& border, QPoint from, QPoint to, bool vertical) {
    if (border.style == LineStyle::None)
        return;
    const QPoint across = vertical ? QPoint(1, 0) : QPoint(0, 1);
    if (border.style == LineStyle::Double) {
        // Two thin lines with a pixel between them.
        painter.fillRect(QRect(from - 2 * across, to - 2 * across), kEdgeColor);
        painter.fillRect(QRect(from, to), kEdgeColor);
        return;
    }
    const int thickness = EdgeThickness(border);
    const QPoint first = -(thickness / 2) * across;
    if (border.style == LineStyle::Continuous) {
        painter.fillRect(QRect(from + first, to + first + (thickness - 1) * across), kEdgeColor);
        return;
    }
    QPen pen(border.weight == LineWeight::Hair ? QColor(Qt::darkGray) : kEdgeColor);
    pen.setStyle(PenStyleOf(border.style));
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    for (int i = 0; i < thickness; ++i)
        painter.drawLine(from + first + i * across, to + first + i * across);
}

QString StackedText(const QString& text) {
    QString stacked;
    for (const QChar c : text) {
        if (!stacked.isEmpty())
            stacked += u'\n';
        stacked += c;
    }
    return stacked;
}

// Shrinks the font until one line of text fits the width.
QFont ShrunkToFit(QFont font, const QString& text, int width) {
    const qreal wide = QFontMetricsF(font).horizontalAdvance(text);
    if (wide > width && width > 0)
        font.setPointSizeF(std::max<qreal>(1.0, font.pointSizeF() * width / wide));
    return font;
}

void PaintText(QPainter& painter, const QRect& cell, const CellLook& look) {
    if (look.text.isEmpty())
        return;
    const Style& style = look.style;
    const QRect box = cell.adjusted(kTextMargin, 1, -kTextMargin, -1);
    QFont font = CellFont(style);
    const Qt::Alignment alignment = CellAlignment(style, look.number);
    int flags = static_cast<int>(alignment);
    QString text = look.text;
    painter.save();
    painter.setClipRect(cell, Qt::IntersectClip);
    painter.setPen(CellColor(style));
    // A wrapped word longer than the cell breaks where the cell ends, as in spreadsheets.
    QTextOption option(alignment);
    option.setWrapMode(style.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                  : QTextOption::NoWrap);
    if (style.orientation == 255) {
        text = StackedText(text);
        flags = (flags & ~Qt::AlignHorizontal_Mask) | Qt::AlignHCenter;
        painter.setFont(font);
        painter.drawText(box, flags, text);
    } else if (style.orientation != 0) {
        const bool upright = std::abs(style.orientation) >= 45;
        QRect turned(0, 0, upright ? box.height() : box.width(),
                     upright ? box.width() : box.height());
        turned.moveCenter(QPoint(0, 0));
        if (style.shrink && !style.wrap)
            font = ShrunkToFit(font, text, turned.width());
        painter.setFont(font);
        painter.translate(box.center());
        painter.rotate(-style.orientation);
        painter.drawText(QRectF(turned), text, option);
    } else {
        if (style.shrink && !style.wrap)
            font = ShrunkToFit(font, text, box.width());
        painter.setFont(font);
        painter.drawText(QRectF(box), text, option);
    }
    painter.restore();
}
} // namespace

int EdgeThickness(const Border& border) {
    if (border.style == LineStyle::Double)
        return 3;
    switch (border.weight) {
    case LineWeight::Medium:
        return 2;
    case LineWeight::Thick:
        return 3;
    default:
        return 1;
    }
}

void PaintVerticalEdge(QPainter& painter, const Border& border, int x, int top, int bottom) {
    PaintEdge(painter, border, QPoint(x, top), QPoint(x, bottom), true);
}

void PaintHorizontalEdge(QPainter& painter, const Border& border, int y, int left, int right) {
    PaintEdge(painter, border, QPoint(left, y), QPoint(right, y), false);
}

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    const auto* model = qobject_cast<const SheetModel*>(index.model());
    if (!model)
        return QStyledItemDelegate::paint(painter, option, index);
    const CellLook look = model->Look(index.row(), index.column());
    // Without the view's own grid the cell's last pixel column and row are its grid line.
    const QRect& r = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(kGridColor);
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    PaintText(*painter, r, look);

    // A left or top edge lies on the grid line of the cell before, which has been painted.
    if (!look.merge) {
        const Style& s = look.style;
        PaintVerticalEdge(*painter, s.edge(Edge::Left), r.left() - 1, r.top() - 1, r.bottom());
        PaintVerticalEdge(*painter, s.edge(Edge::Right), r.right(), r.top() - 1, r.bottom());
        PaintHorizontalEdge(*painter, s.edge(Edge::Top), r.top() - 1, r.left() - 1, r.right());
        PaintHorizontalEdge(*painter, s.edge(Edge::Bottom), r.bottom(), r.left() - 1, r.right());
    } else {
        // Each cell along a merged range's outside keeps its own edge.
        const CellRange& m = *look.merge;
        const RangeOutline outline = model->OutlineOf(m);
        const auto* view = qobject_cast<const QTableView*>(option.widget);
        int y = r.top();
        for (int row = m.top; row <= m.bottom; ++row) {
            const int h = view ? view->rowHeight(row - 1) : r.height() / (m.bottom - m.top + 1);
            if (h > 0) {
                const Border& left = outline.left[row - m.top];
                const Border& right = outline.right[row - m.top];
                PaintVerticalEdge(*painter, left, r.left() - 1, y - 1, y + h - 1);
                PaintVerticalEdge(*painter, right, r.right(), y - 1, y + h - 1);
            }
            y += h;
        }
        int x = r.left();
        for (int column = m.left; column <= m.right; ++column) {
            const int w = view ? view->columnWidth(column - 1) : r.width() / (m.right - m.left + 1);
            if (w > 0) {
                const Border& top = outline.top[column - m.left];
                const Border& bottom = outline.bottom[column - m.left];
                PaintHorizontalEdge(*painter, top, r.top() - 1, x - 1, x + w - 1);
                PaintHorizontalEdge(*painter, bottom, r.bottom(), x - 1, x + w - 1);
            }
            x += w;
        }
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(kCurrentCellColor, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(r.adjusted(1, 1, -1, -1));
    }
    painter->restore();
}

} // namespace engine
