#pragma once

#include <string>

namespace engine {

class BookSink;
class ZipArchive;

// Reads an Office Open XML workbook (.xlsx, .xlsm) into sink: its worksheets in the
// workbook's order, each cell's value as the workbook last computed it. Throws BookError.
void ReadXlsx(ZipArchive& archive, BookSink& sink);

} // namespace engine
