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
    // Rows of all sheets together, each sheet counted up to its last row with a value:
    // sixteen full sheets.
    static constexpr int64_t kMaxRowsInBook = int64_t(16) << 20;
    // Bytes of text as the model keeps them, a text that many cells hold counted once.
    static constexpr int64_t kMaxText = int64_t(128) << 20;
    // Bytes unpacked from a zip archive, all parts together.
    static constexpr int64_t kMaxUnpacked = int64_t(256) << 20;
    static constexpr int kMaxXmlDepth = 256;
    // Growth of the reader program's data, past what it holds once started.
    static constexpr int64_t kMaxMemory = int64_t(1) << 30;
};

// Where a reader puts what it finds: a sheet, then its cells (in any order). Throws
// BookError when the workbook passes a limit.
class BookSink {
public:
    virtual ~BookSink() = default;
    // hidden: the file keeps the sheet off the user's tabs.
    virtual void Sheet(const std::string& name, bool hidden) = 0;
    // row and column from 1, within the sheet's size.
    virtual void Cell(int row, int column, CellValue value) = 0;
    // A text of the workbook's own table of texts, which many cells may hold: handed over
    // once, however many cells hold it.
    virtual void SharedCell(int row, int column, const SharedText& text) {
        Cell(row, column, *text);
    }
};

// Reads a workbook of the given format into the sink; throws BookError.
using BookReader = std::function<void(const std::string& path, BookSink& sink)>;

// The reader program, installed beside the programs that open workbooks.
inline constexpr const char* kBookReaderProgram = "pelvar-read-book";

// How a reader is kept apart from the caller. By default the reader program reads the file
// as a process of its own, with a time limit of two minutes and a limit on its memory.
// Tests and fuzz targets set run instead: it gets the reading work, which writes its answer
// to the descriptor it is handed, and returns those bytes or throws
// platform::ChildFailure; a reader still busy after limit is stuck.
struct ReaderIsolation {
    using Work = std::function<int(int out)>;
    std::function<std::string(const Work& work, std::chrono::milliseconds limit)> run = {};
    std::chrono::milliseconds limit{120000};
    // The program and its first arguments, the file's path comes last; empty: the reader
    // program beside the running one.
    std::vector<std::string> command = {};
    int64_t memory = ReadLimits::kMaxMemory;
};
// Tests and fuzz targets change it; {} brings the reader program back.
void SetReaderIsolation(ReaderIsolation isolation);

// The reader program's work: reads the workbook at path with read and writes what it
// finds to out, for ReadContained; the exit status for the program.
int ReadBookInto(const std::string& path, const BookReader& read, int out);

// Starts the reader program on path at once, for a caller that knows which workbook it
// opens next and has other work to do first. The next ReadContained of the same path takes
// what it read unless the file has changed since; any failure waits for ReadContained to
// tell it. Nothing when the isolation runs readers some other way.
void ReadAhead(const std::string& path);

// Has path read apart, as the isolation says (read is the work when it runs in this
// process), and builds the workbook, named name, from what the reader hands over; or
// throws BookError: a reader that crashes, hangs, runs out of memory or hands over
// nonsense gives "файл повреждён" like any damaged file. The workbook belongs to no
// application yet, so a failure half-way tells nobody of anything.
std::shared_ptr<Workbook> ReadContained(const std::string& path, const std::string& name,
                                        const BookReader& read);

} // namespace engine
