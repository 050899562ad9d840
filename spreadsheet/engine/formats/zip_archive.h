#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct zip;

namespace engine {

// A zip archive read part by part, for the workbook formats that are zip archives. Every
// byte unpacked counts against one budget for the whole archive, so a small file that
// unpacks to gigabytes stops early. Failures throw BookError.
class ZipArchive {
public:
    // Throws BookError: kNotAWorkbook for what is no zip archive, "файл повреждён" for a
    // broken one.
    explicit ZipArchive(const std::string& path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The stored name of a part, found without regard to case (the workbook formats name
    // parts that way); nothing when there is no such part.
    std::optional<std::string> Find(std::string_view name) const;
    // Hands the part's bytes to take, piece by piece.
    void Read(const std::string& name, const std::function<void(std::string_view)>& take);
    // A small part whole; longer than max bytes is damage.
    std::string ReadAll(const std::string& name, std::size_t max);

private:
    void CheckDeclaredSize();
    [[noreturn]] static void TooLarge();

    zip* archive_ = nullptr;
    int64_t unpacked_ = 0;
};

} // namespace engine
