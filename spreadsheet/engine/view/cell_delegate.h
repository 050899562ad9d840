#pragma once

#include <QStyledItemDelegate>

#include "spreadsheet/engine/model/style_table.h"

class QPainter;
class QRect;

namespace engine {

// Paints a sheet's cells as a spreadsheet does: the light grid, the value in the cell's
// font, colour, alignment, wrapping and orientation, then the border edges with their
// line styles and weights. Each cell is read once per paint.
class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// Pixels across that a border of this weight takes.
int EdgeThickness(const Border& border);

// A vertical edge on the grid line at x, from y top to y bottom (both included), or a
// horizontal one on the grid line at y.
void PaintVerticalEdge(QPainter& painter, const Border& border, int x, int top, int bottom);
void PaintHorizontalEdge(QPainter& painter, const Border& border, int y, int left, int right);

} // namespace engine
