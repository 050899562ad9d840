#pragma once

#include <QRect>
#include <QSizeF>
#include <QString>

#include "spreadsheet/engine/model/style_table.h"

class QPainter;

namespace engine {

struct CellLook;

// How a cell is drawn, on the screen and on paper alike. unit is the number of device
// pixels that stand for one pixel of the screen: 1 on the screen, more on a printer.

// Pixels across that a border of this weight takes on the screen.
int EdgeThickness(const Border& border);

// A vertical edge on the grid line at x, from y top to y bottom (both included), or a
// horizontal one on the grid line at y.
void PaintVerticalEdge(QPainter& painter, const Border& border, int x, int top, int bottom,
                       int unit = 1);
void PaintHorizontalEdge(QPainter& painter, const Border& border, int y, int left, int right,
                         int unit = 1);

// The value in the cell's font, colour, alignment, wrapping and orientation, clipped to
// the cell; zoom enlarges the font. Wrapped text breaks between words, and inside a word
// wider than the cell.
void PaintCellText(QPainter& painter, const QRect& cell, const CellLook& look, int unit = 1,
                   qreal zoom = 1);

// Whether the whole value shows in the cell as PaintCellText draws it there.
bool CellTextFits(const QRect& cell, const CellLook& look, qreal zoom = 1);

// Screen pixels that a cell needs across for its value in one line (its longest line,
// when it has several), and down for its value in a cell width pixels wide.
int CellTextWidth(const CellLook& look);
int CellTextHeight(const CellLook& look, int width);

} // namespace engine
