#include "spreadsheet/engine/view/cell_delegate.h"

#include <QHelpEvent>
#include <QPainter>
#include <QTableView>
#include <QTextDocument>
#include <QToolTip>

#include "spreadsheet/engine/view/cell_painter.h"
#include "spreadsheet/engine/view/sheet_model.h"

namespace engine {

namespace {
const QColor kGridColor(218, 220, 224);
const QColor kCurrentCellColor(31, 78, 168);

// Without the view's own grid the cell's last pixel column and row are its grid line.
void PaintGrid(QPainter& painter, const QRect& r) {
    painter.setPen(kGridColor);
    painter.drawLine(r.topRight(), r.bottomRight());
    painter.drawLine(r.bottomLeft(), r.bottomRight());
}

// A left or top edge lies on the grid line of the cell before, which has been painted.
void PaintOwnEdges(QPainter& painter, const QRect& r, const Style& s) {
    PaintVerticalEdge(painter, s.edge(Edge::Left), r.left() - 1, r.top() - 1, r.bottom());
    PaintVerticalEdge(painter, s.edge(Edge::Right), r.right(), r.top() - 1, r.bottom());
    PaintHorizontalEdge(painter, s.edge(Edge::Top), r.top() - 1, r.left() - 1, r.right());
    PaintHorizontalEdge(painter, s.edge(Edge::Bottom), r.bottom(), r.left() - 1, r.right());
}

// Each row of a merged range's left and right sides keeps its own cell's edge.
void PaintMergedSides(QPainter& painter, const QRect& r, const CellRange& m,
                      const RangeOutline& outline, const QTableView* view) {
    int y = r.top();
    for (int row = m.top; row <= m.bottom; ++row) {
        const int h = view ? view->rowHeight(row - 1) : r.height() / (m.bottom - m.top + 1);
        if (h > 0) {
            PaintVerticalEdge(painter, outline.left[row - m.top], r.left() - 1, y - 1, y + h - 1);
            PaintVerticalEdge(painter, outline.right[row - m.top], r.right(), y - 1, y + h - 1);
        }
        y += h;
    }
}

// Each column of its top and bottom, likewise.
void PaintMergedEnds(QPainter& painter, const QRect& r, const CellRange& m,
                     const RangeOutline& outline, const QTableView* view) {
    int x = r.left();
    for (int column = m.left; column <= m.right; ++column) {
        const int w = view ? view->columnWidth(column - 1) : r.width() / (m.right - m.left + 1);
        if (w > 0) {
            PaintHorizontalEdge(painter, outline.top[column - m.left], r.top() - 1, x - 1,
                                x + w - 1);
            PaintHorizontalEdge(painter, outline.bottom[column - m.left], r.bottom(), x - 1,
                                x + w - 1);
        }
        x += w;
    }
}
} // namespace

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    const auto* model = qobject_cast<const SheetModel*>(index.model());
    if (!model)
        return QStyledItemDelegate::paint(painter, option, index);
    const CellLook look = model->Look(index.row(), index.column());
    const QRect& r = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    PaintGrid(*painter, r);
    PaintCellText(*painter, r, look, 1, zoom_);
    if (!look.merge) {
        PaintOwnEdges(*painter, r, look.style);
    } else {
        const RangeOutline outline = model->OutlineOf(*look.merge);
        const auto* view = qobject_cast<const QTableView*>(option.widget);
        PaintMergedSides(*painter, r, *look.merge, outline, view);
        PaintMergedEnds(*painter, r, *look.merge, outline, view);
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(kCurrentCellColor, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(r.adjusted(1, 1, -1, -1));
    }
    painter->restore();
}

bool CellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                             const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* model = qobject_cast<const SheetModel*>(index.model());
    if (!model || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // An "err" says where the report has the value that did not convert.
    if (const QString why = model->WhyErr(index.row(), index.column()); !why.isEmpty()) {
        QToolTip::showText(event->globalPos(), why, view->viewport(), option.rect);
        return true;
    }
    // The sheet's sizes stay as written: a name longer than its cell is read here instead.
    const CellLook look = model->Look(index.row(), index.column());
    if (CellTextFits(option.rect, look, zoom_)) {
        QToolTip::hideText();
        return true;
    }
    const QString tip =
        Qt::mightBeRichText(look.text) ? Qt::convertFromPlainText(look.text) : look.text;
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    return true;
}

} // namespace engine
