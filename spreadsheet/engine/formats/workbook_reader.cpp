#include "spreadsheet/engine/formats/workbook_reader.h"

#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "platform/input_reading.h"
#include "spreadsheet/engine/formats/book_wire.h"
#include "spreadsheet/engine/formats/ods_reader.h"
#include "spreadsheet/engine/formats/reader_program.h"
#include "spreadsheet/engine/formats/xls_reader.h"
#include "spreadsheet/engine/formats/xlsx_reader.h"
#include "spreadsheet/engine/formats/zip_archive.h"
#include "spreadsheet/engine/model/application.h"

namespace engine {

namespace {

constexpr unsigned char kCompoundFile[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr unsigned char kZip[] = {'P', 'K', 3, 4};

// The file opened once, as the reader program is given it: a FIFO or a device put in its
// place is refused without waiting, and the readers open the very file that was checked.
class CheckedFile {
public:
    explicit CheckedFile(const std::string& path) {
        try {
            fd_ = platform::OpenInputFile(path, platform::kWorkbookSizeLimit);
        } catch (const platform::InputFileError& error) {
            throw BookError(error.what());
        }
        // Without /proc the name is all there is.
        const std::string opened = "/proc/self/fd/" + std::to_string(fd_);
        path_ = ::access(opened.c_str(), R_OK) == 0 ? opened : path;
    }
    ~CheckedFile() { ::close(fd_); }
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    const std::string& Path() const { return path_; }
    std::string Head() const {
        char head[8] = {};
        const ssize_t n = ::pread(fd_, head, sizeof head, 0);
        if (n < 0)
            throw BookError("файл не читается");
        return std::string(head, static_cast<std::size_t>(n));
    }

private:
    int fd_ = -1;
    std::string path_;
};

bool StartsWith(const std::string& head, const unsigned char* magic, std::size_t size) {
    return head.size() >= size && std::memcmp(head.data(), magic, size) == 0;
}

// Runs in the child: which reader, by the first bytes and, for zip archives, the parts.
void ReadAnyBook(const std::string& path, BookSink& sink) {
    const CheckedFile file(path);
    const std::string head = file.Head();
    if (StartsWith(head, kCompoundFile, sizeof kCompoundFile))
        return ReadXls(file.Path(), sink);
    if (!StartsWith(head, kZip, sizeof kZip))
        throw BookError(kNotAWorkbook);
    ZipArchive zip(file.Path());
    if (IsOpenDocument(zip))
        return ReadOds(zip, sink);
    ReadXlsx(zip, sink);
}

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
    throw std::runtime_error("Файл \"" + path + "\": " + reason);
}

} // namespace

std::shared_ptr<Workbook> OpenWorkbook(Application& app, const std::string& path) {
    // The usual mistakes get their own words, without starting a reader.
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::status(path, error)))
        Fail(path, "файл не найден");
    try {
        platform::CheckInputFile(path, platform::kWorkbookSizeLimit);
    } catch (const platform::InputFileError& failure) {
        Fail(path, failure.what());
    }
    if (std::filesystem::file_size(path, error) == 0)
        Fail(path, "файл пуст");

    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::shared_ptr<Workbook> book;
    try {
        book = ReadContained(path, name, ReadAnyBook);
    } catch (const BookError& failure) {
        Fail(path, failure.what());
    }
    return app.AddOpenedWorkbook(std::move(book), path);
}

void ReadWorkbookAhead(const std::string& path) {
    ReadAhead(path);
}

int ReadWorkbookInto(const std::string& path, int out) {
    return ReadBookInto(path, ReadAnyBook, out);
}

} // namespace engine
