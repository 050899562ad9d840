#pragma once

// What the reader program hands over, byte by byte, and the budget of cells and text that
// both of its ends keep to.

#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/engine/formats/book_sink.h"

namespace engine {

class Workbook;

// The reader program's work: reads the workbook at path with read and writes what it
// finds to out, for ReadContained; the exit status for the program.
int ReadBookInto(const std::string& path, const BookReader& read, int out);

// Builds book from what the reader program handed over, checking it as the program did;
// BookError "файл повреждён" when it is cut short or makes no sense.
void LoadBook(std::string_view bytes, Workbook& book);

} // namespace engine
