#include "spreadsheet/engine/formats/xls_reader.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <freexl.h>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

#include "platform/child_process.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/model/workbook.h"

namespace engine {

namespace {

std::mutex isolationMutex;
// A journal of 65,536 rows takes a second or two; a reader still busy after the limit is
// stuck.
XlsReaderIsolation isolation{platform::RunInChild, std::chrono::milliseconds(120000)};

XlsReaderIsolation Isolation() {
    std::lock_guard lock(isolationMutex);
    return isolation;
}

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
    throw std::runtime_error("Не удалось открыть книгу \"" + path + "\": " + reason);
}

const char* const kDamaged = "файл не является книгой Excel (.xls) или повреждён";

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
        return kDamaged;
    }
}

class XlsHandle {
public:
    explicit XlsHandle(const std::string& path) : path_(path) {
        const int code = freexl_open(path.c_str(), &handle_);
        if (code != FREEXL_OK) {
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

    const void* get() const { return handle_; }
    void Check(int code) const {
        if (code != FREEXL_OK)
            Fail(code);
    }
    [[noreturn]] void Fail(int code) const { Fail(Reason(code)); }
    [[noreturn]] void Fail(const std::string& reason) const { engine::Fail(path_, reason); }

private:
    std::string path_;
    const void* handle_ = nullptr;
};

unsigned Info(const XlsHandle& xls, unsigned short what) {
    unsigned value = 0;
    xls.Check(freexl_get_info(xls.get(), what, &value));
    return value;
}

CellValue ValueOf(const FreeXL_CellValue& cell) {
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return static_cast<double>(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        // The file format cannot hold these; only a damaged file has them.
        if (!std::isfinite(cell.value.double_value))
            return std::string("#NUM!");
        return cell.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return std::string(cell.value.text_value ? cell.value.text_value : "");
    default:
        return std::monostate{};
    }
}

// A name the workbook accepts: the file's own when it can, else "ЛистN".
std::string SheetName(const Workbook& book, const char* stored, unsigned index) {
    if (stored && !Workbook::SheetNameProblem(stored) && !book.FindSheet(stored))
        return stored;
    for (unsigned n = index + 1;; ++n) {
        std::string name = "Лист" + std::to_string(n);
        if (!book.FindSheet(name))
            return name;
    }
}

struct SheetData {
    std::string name;
    std::vector<std::pair<CellPos, CellValue>> cells;
};

// Everything first, in the child: a failure half-way must not leave half a workbook.
std::vector<SheetData> ReadSheets(const std::string& path) {
    XlsHandle xls(path);
    if (Info(xls, FREEXL_BIFF_PASSWORD) == FREEXL_BIFF_OBFUSCATED)
        xls.Fail("книга защищена паролем");
    const unsigned sheetCount = Info(xls, FREEXL_BIFF_SHEET_COUNT);
    if (sheetCount == 0)
        xls.Fail("в книге нет листов");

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
    return sheets;
}

// What the child hands over: 'E' and a message, or 'S' and the sheets.
class Encoder {
public:
    explicit Encoder(int out) : out_(out) {}
    void Byte(char b) { Put(&b, 1); }
    void Number(uint64_t v) { Put(&v, sizeof v); }
    void Real(double v) { Put(&v, sizeof v); }
    void Text(const std::string& text) {
        Number(text.size());
        Put(text.data(), text.size());
    }
    bool Flush() {
        std::size_t done = 0;
        while (done < buffer_.size()) {
            const ssize_t n = ::write(out_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        buffer_.clear();
        return true;
    }

private:
    void Put(const void* data, std::size_t size) {
        buffer_.append(static_cast<const char*>(data), size);
        if (buffer_.size() >= (1u << 16) && !Flush())
            throw std::runtime_error("канал закрыт");
    }
    int out_;
    std::string buffer_;
};

int ReadInChild(const std::string& path, int out) {
    Encoder encode(out);
    try {
        const std::vector<SheetData> sheets = ReadSheets(path);
        encode.Byte('S');
        encode.Number(sheets.size());
        for (const SheetData& sheet : sheets) {
            encode.Text(sheet.name);
            encode.Number(sheet.cells.size());
            for (const auto& [pos, value] : sheet.cells) {
                encode.Number(static_cast<uint64_t>(pos.row));
                encode.Number(static_cast<uint64_t>(pos.column));
                if (const auto* number = std::get_if<double>(&value)) {
                    encode.Byte('n');
                    encode.Real(*number);
                } else {
                    encode.Byte('t');
                    encode.Text(std::get<std::string>(value));
                }
            }
        }
    } catch (const std::runtime_error& error) {
        encode = Encoder(out);
        encode.Byte('E');
        encode.Text(error.what());
    }
    return encode.Flush() ? 0 : 1;
}

class Decoder {
public:
    explicit Decoder(std::string_view bytes) : bytes_(bytes) {}
    char Byte() { return Take(1)[0]; }
    uint64_t Number() { return Load<uint64_t>(); }
    double Real() { return Load<double>(); }
    std::string Text() {
        const uint64_t size = Number();
        if (size > bytes_.size())
            throw Broken();
        return std::string(Take(static_cast<std::size_t>(size)));
    }
    bool AtEnd() const { return bytes_.empty(); }

    struct Broken {};

private:
    std::string_view Take(std::size_t size) {
        if (size > bytes_.size())
            throw Broken();
        const std::string_view taken = bytes_.substr(0, size);
        bytes_.remove_prefix(size);
        return taken;
    }
    template <typename T> T Load() {
        T v;
        std::memcpy(&v, Take(sizeof v).data(), sizeof v);
        return v;
    }
    std::string_view bytes_;
};

std::vector<SheetData> Decode(std::string_view bytes, const std::string& path) {
    try {
        Decoder decode(bytes);
        const char kind = decode.Byte();
        if (kind == 'E')
            throw std::runtime_error(decode.Text());
        if (kind != 'S')
            throw Decoder::Broken();
        // Counts are checked against the bytes left, so a bad count cannot ask for memory.
        const uint64_t sheetCount = decode.Number();
        if (sheetCount > bytes.size())
            throw Decoder::Broken();
        std::vector<SheetData> sheets(static_cast<std::size_t>(sheetCount));
        for (SheetData& sheet : sheets) {
            sheet.name = decode.Text();
            const uint64_t cellCount = decode.Number();
            if (cellCount > bytes.size())
                throw Decoder::Broken();
            sheet.cells.reserve(static_cast<std::size_t>(cellCount));
            for (uint64_t i = 0; i < cellCount; ++i) {
                const uint64_t row = decode.Number();
                const uint64_t column = decode.Number();
                if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
                    throw Decoder::Broken();
                const CellPos pos{static_cast<int>(row), static_cast<int>(column)};
                const char type = decode.Byte();
                if (type == 'n')
                    sheet.cells.emplace_back(pos, decode.Real());
                else if (type == 't')
                    sheet.cells.emplace_back(pos, decode.Text());
                else
                    throw Decoder::Broken();
            }
        }
        if (!decode.AtEnd())
            throw Decoder::Broken();
        return sheets;
    } catch (const Decoder::Broken&) {
        Fail(path, std::string(kDamaged) + " (процесс чтения передал неполные данные)");
    }
}

} // namespace

void ReadXls(const std::string& path, Workbook& book) {
    // The usual mistakes get their own words, without starting a reader.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        Fail(path, "файл не найден");
    if (!std::filesystem::is_regular_file(status))
        Fail(path, "это не файл");
    if (book.SheetCount() != 0)
        throw std::logic_error("книга для чтения .xls должна быть пустой");

    std::vector<SheetData> sheets;
    try {
        const XlsReaderIsolation apart = Isolation();
        sheets = Decode(apart.run([&path](int out) { return ReadInChild(path, out); }, apart.limit),
                        path);
    } catch (const platform::ChildFailure& failure) {
        Fail(path, std::string(kDamaged) + " (" + failure.what() + ")");
    }
    for (unsigned s = 0; s < sheets.size(); ++s) {
        Worksheet& sheet = book.AddSheet(SheetName(book, sheets[s].name.c_str(), s));
        for (auto& [pos, value] : sheets[s].cells)
            sheet.SetValue(CellRange::Cell(pos.row, pos.column), value);
    }
}

void SetXlsReaderIsolation(XlsReaderIsolation changed) {
    if (!changed.run)
        changed.run = platform::RunInChild;
    std::lock_guard lock(isolationMutex);
    isolation = std::move(changed);
}

std::shared_ptr<Workbook> OpenWorkbook(Application& app, const std::string& path) {
    const auto slash = path.find_last_of('/');
    auto book = std::make_shared<Workbook>(
        slash == std::string::npos ? path : path.substr(slash + 1), &app);
    ReadXls(path, *book);
    return app.AddOpenedWorkbook(std::move(book), path);
}

} // namespace engine
