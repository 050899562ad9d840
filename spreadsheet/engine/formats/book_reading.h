#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "spreadsheet/engine/model/cell_store.h"

namespace engine {

class Application;
class Workbook;

// Why a workbook cannot be read, in words the user can act on ("книга защищена паролем").
class BookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kDamaged = "файл повреждён";
inline constexpr const char* kNotAWorkbook = "файл не является книгой (.xls, .xlsx или .ods)";
inline constexpr const char* kEncrypted = "книга защищена паролем";
inline constexpr const char* kNoSheets = "в книге нет листов";

// "файл повреждён (detail)".
[[noreturn]] void Damaged(const std::string& detail);
// "формат не поддерживается: what".
[[noreturn]] void Unsupported(const std::string& what);

// What a file may make a reader do. A journal of 65,536 rows and a few columns is far
// below each.
struct ReadLimits {
    // Cells as the model keeps them: every row takes room up to its last cell.
    static constexpr int64_t kMaxCells = 4'000'000;
    static constexpr int kMaxSheets = 1024;
    // Bytes unpacked from a zip archive, all parts together.
    static constexpr int64_t kMaxUnpacked = int64_t(256) << 20;
    static constexpr int kMaxXmlDepth = 256;
};

// Where a reader puts what it finds: a sheet, then its cells (in any order). Throws
// BookError when the workbook passes a limit.
class BookSink {
public:
    virtual ~BookSink() = default;
    virtual void Sheet(const std::string& name) = 0;
    // row and column from 1, within the sheet's size.
    virtual void Cell(int row, int column, CellValue value) = 0;
};

// Reads a workbook of the given format into the sink; throws BookError.
using BookReader = std::function<void(const std::string& path, BookSink& sink)>;

// How a reader is kept apart from the caller: run gets the reading work, which writes its
// answer to the descriptor it is handed, and returns those bytes or throws
// platform::ChildFailure; a reader still busy after limit is stuck. The default runs it in
// a child process with a limit of two minutes.
struct ReaderIsolation {
    using Work = std::function<int(int out)>;
    std::function<std::string(const Work& work, std::chrono::milliseconds limit)> run;
    std::chrono::milliseconds limit{120000};
};
// Tests and fuzz targets change it; an empty run brings the child process back.
void SetReaderIsolation(ReaderIsolation isolation);

// Starts read on path in a child process at once, for a caller that knows which workbook
// it opens next and has other work to do first. The next ReadContained of the same path,
// with the same reader, takes what it read unless the file has changed since; any failure
// waits for ReadContained to tell it. Only while readers run in the child process.
void ReadAhead(const std::string& path, const BookReader& read);

// Runs read in a child process with a time limit and builds the workbook, named name,
// from what it hands over; or throws BookError: a reader that crashes, hangs or hands
// over nonsense gives "файл повреждён" like any damaged file. The workbook belongs to no
// application yet, so a failure half-way tells nobody of anything.
std::shared_ptr<Workbook> ReadContained(const std::string& path, const std::string& name,
                                        const BookReader& read);

} // namespace engine
