#pragma once

#include <QStyledItemDelegate>

namespace engine {

// Paints a sheet's cells as a spreadsheet does: the light grid, the value in the cell's
// font, colour, alignment, wrapping and orientation, then the border edges with their
// line styles and weights. Each cell is read once per paint. A value that the cell cuts
// off shows whole as the cell's tooltip.
class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

} // namespace engine
