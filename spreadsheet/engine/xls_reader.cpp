/*
 * Loads a legacy .xls workbook into an empty Workbook through the FreeXL library. XlsHandle owns
 * the FreeXL handle and checks the path before opening. It turns every failing status code into a
 * std::runtime_error that names the file and gives a reason. ReadXls copies every sheet's
 * non-empty cells into memory first and only then adds sheets to the book, so an error thrown
 * while reading leaves the book as it was. A sheet keeps its stored name when the book accepts it;
 * otherwise SheetName picks a numbered one.
 */
#include "spreadsheet/engine/xls_reader.h"

#include <cmath>
#include <filesystem>
#include <freexl.h>
#include <stdexcept>

#include "spreadsheet/engine/workbook.h"

namespace engine {

namespace {

// Any code not listed, including unknown ones, is reported as a wrong or damaged file.
std::string Reason(int code) {
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return "файл не читается";
    case FREEXL_INSUFFICIENT_MEMORY:
        return "недостаточно памяти";
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return "текст книги в неизвестной кодировке";
    default:
        return "файл не является книгой Excel (.xls) или повреждён";
    }
}

class XlsHandle {
public:
    explicit XlsHandle(const std::string& path) : path_(path) {
        // FreeXL loses memory when it cannot open the file: do not let it try.
        std::error_code error;
        // The error_code overload does not throw. When the status cannot be read, exists is false
        // and the path is reported as not found.
        const auto status = std::filesystem::status(path, error);
        if (!std::filesystem::exists(status))
            Fail("файл не найден");
        if (!std::filesystem::is_regular_file(status))
            Fail("это не файл");
        // Opened only after the path is known to be an existing regular file.
        const int code = freexl_open(path.c_str(), &handle_);
        if (code != FREEXL_OK) {
            // Reset before throwing, so nothing is left that freexl_open may have set.
            handle_ = nullptr;
            Fail(code);
        }
    }
    ~XlsHandle() {
        if (handle_)
            freexl_close(handle_);
    }
    XlsHandle(const XlsHandle&) = delete;
    XlsHandle& operator=(const XlsHandle&) = delete;

    // Lends the raw handle to freexl calls; ownership stays with this object.
    const void* get() const { return handle_; }
    void Check(int code) const {
        if (code != FREEXL_OK)
            Fail(code);
    }
    // Both Fail overloads throw, so callers need no return after them.
    [[noreturn]] void Fail(int code) const { Fail(Reason(code)); }
    [[noreturn]] void Fail(const std::string& reason) const {
        throw std::runtime_error("Не удалось открыть книгу \"" + path_ + "\": " + reason);
    }

private:
    std::string path_;
    const void* handle_ = nullptr;
};

// Returns the requested FreeXL info value, or throws through Check.
unsigned Info(const XlsHandle& xls, unsigned short what) {
    unsigned value = 0;
    xls.Check(freexl_get_info(xls.get(), what, &value));
    return value;
}

CellValue ValueOf(const FreeXL_CellValue& cell) {
    switch (cell.type) {
    // Integers become doubles, the only numeric type a CellValue holds here.
    case FREEXL_CELL_INT:
        return static_cast<double>(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        // The file format cannot hold these; only a damaged file has them.
        if (!std::isfinite(cell.value.double_value))
            return std::string("#NUM!");
        return cell.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    // FreeXL hands dates and times over as text, so they are stored as strings; a null text
    // pointer gives an empty string.
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return std::string(cell.value.text_value ? cell.value.text_value : "");
    default:
        // Empty and unknown cell types become monostate, which ReadXls drops.
        return std::monostate{};
    }
}

// A name the workbook accepts: the file's own when it can, else "ЛистN".
std::string SheetName(const Workbook& book, const char* stored, unsigned index) {
    // The stored name is used only when it is non-null, SheetNameProblem reports nothing for it,
    // and no sheet of the book has it yet.
    if (stored && !Workbook::SheetNameProblem(stored) && !book.FindSheet(stored))
        return stored;
    // Starts at the sheet's 1-based position: the third sheet (index 2) with an unusable name
    // tries "Лист3", then "Лист4", and so on until a name is free.
    for (unsigned n = index + 1;; ++n) {
        std::string name = "Лист" + std::to_string(n);
        if (!book.FindSheet(name))
            return name;
    }
}

} // namespace

void ReadXls(const std::string& path, Workbook& book) {
    XlsHandle xls(path);
    // Checked before the sheet count, so a protected book fails on the password whatever else it
    // holds.
    if (Info(xls, FREEXL_BIFF_PASSWORD) == FREEXL_BIFF_OBFUSCATED)
        xls.Fail("книга защищена паролем");
    const unsigned sheetCount = Info(xls, FREEXL_BIFF_SHEET_COUNT);
    if (sheetCount == 0)
        xls.Fail("в книге нет листов");
    // Checked after the file has opened, so a bad file is reported before a misused book.
    if (book.SheetCount() != 0)
        throw std::logic_error("книга для чтения .xls должна быть пустой");

    // Read everything first: a failure half-way must not leave half a workbook.
    struct SheetData {
        std::string name;
        std::vector<std::pair<CellPos, CellValue>> cells;
    };
    std::vector<SheetData> sheets;
    for (unsigned s = 0; s < sheetCount; ++s) {
        const auto index = static_cast<unsigned short>(s);
        SheetData data;
        const char* name = nullptr;
        xls.Check(freexl_get_worksheet_name(xls.get(), index, &name));
        data.name = name ? name : "";
        xls.Check(freexl_select_active_worksheet(xls.get(), index));
        unsigned rows = 0;
        unsigned short columns = 0;
        xls.Check(freexl_worksheet_dimensions(xls.get(), &rows, &columns));
        // Size limits are checked before the cell loop, so an oversized sheet fails without
        // walking its cells.
        if (rows > static_cast<unsigned>(kMaxRows) || columns > kMaxColumns)
            xls.Fail("лист \"" + data.name + "\" больше, чем допускает формат");
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell{};
                xls.Check(freexl_get_cell_value(xls.get(), r, c, &cell));
                CellValue value = ValueOf(cell);
                if (!std::holds_alternative<std::monostate>(value))
                    data.cells.emplace_back(CellPos{int(r) + 1, int(c) + 1}, std::move(value));
            }
        sheets.push_back(std::move(data));
    }

    // Only this loop touches the book, and it runs after every sheet has been read.
    for (unsigned s = 0; s < sheets.size(); ++s) {
        // Names are checked against the book as it grows, so a sheet whose stored name repeats an
        // earlier sheet's gets a numbered name.
        Worksheet& sheet = book.AddSheet(SheetName(book, sheets[s].name.c_str(), s));
        for (auto& [pos, value] : sheets[s].cells)
            sheet.SetValue(CellRange::Cell(pos.row, pos.column), value);
    }
}

} // namespace engine
