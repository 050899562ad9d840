#include "spreadsheet/engine/formats/workbook_reader.h"

#include <cstring>
#include <filesystem>
#include <fstream>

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

std::string Head(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    if (in.bad())
        throw BookError("файл не читается");
    return std::string(head, static_cast<std::size_t>(in.gcount()));
}

bool StartsWith(const std::string& head, const unsigned char* magic, std::size_t size) {
    return head.size() >= size && std::memcmp(head.data(), magic, size) == 0;
}

// Runs in the child: which reader, by the first bytes and, for zip archives, the parts.
void ReadAnyBook(const std::string& path, BookSink& sink) {
    const std::string head = Head(path);
    if (StartsWith(head, kCompoundFile, sizeof kCompoundFile))
        return ReadXls(path, sink);
    if (!StartsWith(head, kZip, sizeof kZip))
        throw BookError(kNotAWorkbook);
    ZipArchive zip(path);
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
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        Fail(path, "файл не найден");
    if (!std::filesystem::is_regular_file(status))
        Fail(path, "это не файл");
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
