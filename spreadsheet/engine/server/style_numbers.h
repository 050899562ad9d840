#pragma once

#include <cstdint>

#include "spreadsheet/engine/model/style_table.h"

// The numbers by which the automation interface names alignments, orientations, line
// styles and line weights. A number it does not know throws std::invalid_argument.
namespace engine {

HAlign HorizontalAlignment(int v);
VAlign VerticalAlignment(int v);
// Degrees -90..90, or 255 for letters stacked downwards.
int16_t Orientation(int v);
LineStyle LineStyleOf(int v);
// The number that a get of "LineStyle" answers.
int LineStyleNumber(LineStyle s);
LineWeight WeightOf(int v);

} // namespace engine
