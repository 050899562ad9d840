#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "spreadsheet/engine/model/cell_range.h"

namespace engine {

class CellStore;
class Cell;
class Workbook;
class Worksheet;

// A cell's text read as a number: digits with an optional sign and decimal part (a point
// or a comma), blanks around them allowed. A table stores its counters as such texts.
std::optional<double> NumberIn(std::string_view text);

// Whether a counter cell tells of a fault: "err", or a number other than 0.
bool ShowsFault(const CellStore& cells, const Cell& cell);

// The rows that the fault filter keeps: the titles (the rows above the frozen pane), and
// the rows with a fault in a column right of the frozen pane.
bool RowShownByFaultFilter(const Worksheet& sheet, int row);

// Where FindText found its text.
struct FoundCell {
    int sheet = 0; // from 0
    CellPos at;
};

// The next cell, row by row, whose text holds needle without regard to case (Latin and
// Cyrillic letters alike): after from on the sheet numbered sheet, then on the sheets after
// it, round to the first sheet and back to from itself. Backwards when forward is false.
// With onlyFaultRows, rows that the fault filter hides are passed over. The application's
// lock must be held.
std::optional<FoundCell> FindText(const Workbook& book, int sheet, CellPos from,
                                  std::string_view needle, bool forward, bool onlyFaultRows);

} // namespace engine
