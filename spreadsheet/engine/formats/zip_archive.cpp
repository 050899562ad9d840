/*
 * Opens a zip archive read-only with libzip and reads its parts in 64 KiB pieces, turning libzip
 * failures into BookError. The constructor first totals the entries' declared sizes against
 * ReadLimits::kMaxUnpacked. Read then counts the bytes actually unpacked in unpacked_, which every
 * part read through the same object shares, so the limit holds for the whole archive. Find turns a
 * case-insensitive name into the stored spelling that Read and ReadAll look up exactly.
 */
#include "spreadsheet/engine/formats/zip_archive.h"

#include <algorithm>
#include <zip.h>

#include "spreadsheet/engine/formats/book_sink.h"

namespace engine {

namespace {

// Folds only ASCII A to Z; every other byte, UTF-8 included, must match exactly.
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

ZipArchive::ZipArchive(const std::string& path) {
    int error = 0;
    archive_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive_) {
        CheckDeclaredSize();
        return;
    }
    switch (error) {
    case ZIP_ER_NOZIP:
        throw BookError(kNotAWorkbook);
    case ZIP_ER_MEMORY:
        throw BookError("недостаточно памяти");
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_NOENT:
        throw BookError("файл не читается");
    default: {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const std::string detail = zip_error_strerror(&e);
        zip_error_fini(&e);
        Damaged("архив zip: " + detail);
    }
    }
}

// What the archive says it unpacks to: a bomb that owns up to its size stops before a
// byte is unpacked. One that lies is stopped by the count as it unpacks.
void ZipArchive::CheckDeclaredSize() {
    zip_uint64_t total = 0;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &stat) == 0 &&
            (stat.valid & ZIP_STAT_SIZE))
            total += std::min<zip_uint64_t>(stat.size, ReadLimits::kMaxUnpacked + 1);
    }
    if (total > static_cast<zip_uint64_t>(ReadLimits::kMaxUnpacked)) {
        // The handle is released here, before TooLarge, which does not return.
        zip_discard(archive_);
        archive_ = nullptr;
        TooLarge();
    }
}

void ZipArchive::TooLarge() {
    Damaged("после распаковки больше " + std::to_string(ReadLimits::kMaxUnpacked >> 20) + " МБ");
}

ZipArchive::~ZipArchive() {
    if (archive_)
        zip_discard(archive_);
}

std::optional<std::string> ZipArchive::Find(std::string_view name) const {
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Returns the first match in entry order, in its stored bytes, so that Read's exact lookup
        // finds it.
        const char* stored = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (stored && SameNoCase(stored, name))
            return std::string(stored);
    }
    return std::nullopt;
}

void ZipArchive::Read(const std::string& name, const std::function<void(std::string_view)>& take) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive_, name.c_str(), ZIP_FL_ENC_RAW, &stat) != 0)
        Damaged("в архиве нет части " + name);
    // Encryption is refused before any byte is unpacked.
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        throw BookError(kEncrypted);
    zip_file_t* file = zip_fopen(archive_, name.c_str(), ZIP_FL_ENC_RAW);
    if (!file)
        Damaged("часть " + name + " не распаковывается");
    // Closes the part whether the loop returns or Damaged, TooLarge or take leaves it by throwing.
    struct Closer {
        zip_file_t* f;
        ~Closer() { zip_fclose(f); }
    } closer{file};
    char chunk[1 << 16];
    for (;;) {
        const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
        if (n < 0)
            Damaged("часть " + name + " не распаковывается: " + zip_file_strerror(file));
        if (n == 0)
            return;
        unpacked_ += n;
        // Counted before take, so a piece that crosses the limit is never handed on.
        if (unpacked_ > ReadLimits::kMaxUnpacked)
            TooLarge();
        take(std::string_view(chunk, static_cast<std::size_t>(n)));
    }
}

std::string ZipArchive::ReadAll(const std::string& name, std::size_t max) {
    std::string all;
    Read(name, [&](std::string_view piece) {
        // max bounds this one part; the archive-wide count in Read still applies.
        if (all.size() + piece.size() > max)
            Damaged("часть " + name + " слишком велика");
        all.append(piece);
    });
    return all;
}

} // namespace engine
