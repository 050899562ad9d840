#pragma once

#include <string>

namespace engine {

class Workbook;

// Writes book as an .xlsx file: values (as text where the number format is "@"), fonts,
// alignments, borders, column widths, row heights, merged ranges, frozen panes, the
// selection, the active sheet, and the page setup of the program's own printout (landscape
// A4, the frozen titles on every page, the workbook's origin in the header and the page
// number in the footer). The file is written beside path and renamed into place,
// so path holds the old file or the whole new one. Text that XML cannot hold is replaced
// with U+FFFD. A path that names an input file of the run is refused. Throws
// std::runtime_error naming the file.
void WriteXlsx(const Workbook& book, const std::string& path);

// Writes book as above and remembers path as its file; it counts as unchanged from then.
void SaveWorkbook(Workbook& book, const std::string& path);

} // namespace engine
