#pragma once

// Opening a workbook of any kind: the one door that the server, the programs and the
// reader program itself go through.

#include <memory>
#include <string>

namespace engine {

class Application;
class Workbook;

// Reads a workbook file into app, named by its file name; it becomes the active one. The
// kind is told by the content, not the name: .xls (BIFF5 and BIFF8), .xlsx and .ods. Each
// worksheet comes with its cell values as the workbook shows them: numbers, texts, truth
// values, dates and times as text, a formula's last computed value.
// Throws std::runtime_error "Файл "path": reason" when it cannot be read; app is then
// unchanged.
std::shared_ptr<Workbook> OpenWorkbook(Application& app, const std::string& path);

// Starts reading the workbook at path in the background, for a caller that has other work
// to do before it opens it: OpenWorkbook of the same unchanged file then takes what was
// read. Errors wait for OpenWorkbook.
void ReadWorkbookAhead(const std::string& path);

// The reader program's work for OpenWorkbook: reads the workbook at path, whatever its
// kind, and writes what it holds to out. Returns the program's exit status.
int ReadWorkbookInto(const std::string& path, int out);

} // namespace engine
