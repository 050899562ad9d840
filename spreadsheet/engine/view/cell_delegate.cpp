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
} // namespace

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
    PaintCellText(*painter, r, look);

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

bool CellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                             const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* model = qobject_cast<const SheetModel*>(index.model());
    if (!model || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The sheet's sizes stay as written: a name longer than its cell is read here instead.
    const CellLook look = model->Look(index.row(), index.column());
    if (CellTextFits(option.rect, look)) {
        QToolTip::hideText();
        return true;
    }
    const QString tip =
        Qt::mightBeRichText(look.text) ? Qt::convertFromPlainText(look.text) : look.text;
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    return true;
}

} // namespace engine
