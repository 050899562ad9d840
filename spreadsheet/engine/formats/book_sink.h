#pragma once

// What every format reader writes into, the limits it works within and how it fails.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "spreadsheet/engine/model/cell_store.h"

namespace engine {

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

} // namespace engine
