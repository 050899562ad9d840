#pragma once

#include <string_view>

// How much room text takes in the standard sans, bold, as a spreadsheet application lays
// it out: measured with Liberation Sans Bold, whose widths are those of the standard
// Windows sans. For code that must size cells without a font system of its own.
namespace platform {

// Points across that UTF-8 text takes at size points in one line. A character the table
// does not hold counts as wide as the widest one it does, so that the room is never short.
double BoldSansPoints(std::string_view text, double size);

// Lines that text takes in a box width points wide: broken at blanks where it can, and
// inside a word that is wider than the box, as a cell with wrapped text shows it.
int BoldSansLines(std::string_view text, double size, double width);

} // namespace platform
