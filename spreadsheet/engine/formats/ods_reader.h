#pragma once

namespace engine {

class BookSink;
class ZipArchive;

// An OpenDocument package, told by its "mimetype" part.
bool IsOpenDocument(ZipArchive& archive);

// Reads an OpenDocument spreadsheet (.ods) into sink: its tables in order, each cell's
// value by its value type, the last computed one for a formula. Repeated rows and cells
// take no room while empty; covered (merged) cells are empty. Throws BookError.
void ReadOds(ZipArchive& archive, BookSink& sink);

} // namespace engine
