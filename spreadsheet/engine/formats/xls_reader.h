#pragma once

#include <chrono>
#include <functional>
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

// How FreeXL is kept apart from the caller: run gets the reading work, which writes its
// answer to the descriptor it is handed, and returns those bytes or throws
// platform::ChildFailure; a reader still busy after limit is stuck. The default runs it
// in a child process with a limit of two minutes.
struct XlsReaderIsolation {
    using Work = std::function<int(int out)>;
    std::function<std::string(const Work& work, std::chrono::milliseconds limit)> run;
    std::chrono::milliseconds limit{120000};
};
// Tests change it; an empty run brings the child process back.
void SetXlsReaderIsolation(XlsReaderIsolation isolation);

} // namespace engine
