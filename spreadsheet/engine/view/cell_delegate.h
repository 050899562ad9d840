#pragma once

#include <QStyledItemDelegate>

class QTableView;

namespace engine {

struct CellLook;
struct CellRange;
struct RangeOutline;

// Paints a sheet's cells as a spreadsheet does: the light grid, the value in the cell's
// font, colour, alignment, wrapping and orientation, then the border edges with their
// line styles and weights. Each cell is read once per paint. A value that the cell cuts
// off shows whole as the cell's tooltip.
class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The view's zoom: 1 is the sheet's own size.
    void SetZoom(qreal zoom) { zoom_ = zoom; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    qreal zoom_ = 1;
};

} // namespace engine
