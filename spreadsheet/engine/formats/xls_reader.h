#pragma once

#include <string>

namespace engine {

class BookSink;

// Reads an .xls workbook (BIFF5 or BIFF8 in a compound file) into sink: its worksheets
// in the workbook's order, each cell's value as the workbook shows it, the last computed
// one for a formula. The compound file is libgsf's to read; the records are read here.
// Throws BookError.
void ReadXls(const std::string& path, BookSink& sink);

} // namespace engine
