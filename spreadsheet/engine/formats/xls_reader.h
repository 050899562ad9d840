#pragma once

#include <memory>
#include <string>

namespace engine {

class Application;
class Workbook;

// Adds the worksheets of an .xls workbook (BIFF5 or BIFF8) to book, in their order: each
// sheet's name and its cell values. Numbers stay numbers; dates and times become text.
// Throws std::runtime_error naming the file when it is missing or not a readable workbook;
// book is then left without the sheets. FreeXL reads in a child process, so a file that
// trips it up gives that error too, never a crash or a hang.
void ReadXls(const std::string& path, Workbook& book);

// Reads an .xls workbook into app, named by its file name; it becomes the active one.
// Throws std::runtime_error naming the file when it cannot be read, and app is unchanged.
std::shared_ptr<Workbook> OpenWorkbook(Application& app, const std::string& path);

} // namespace engine
