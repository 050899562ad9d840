#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// The most the program reads of each kind of input: far beyond any exchange's printout
// (100,000 blocks come to 160 MB) or journal (65,536 rows of .xls to 7 MB), yet low
// enough that a wrong file is refused before it takes the memory.
inline constexpr std::size_t kMebibyte = std::size_t(1) << 20;
inline constexpr std::size_t kReportSizeLimit = 512 * kMebibyte;
inline constexpr std::size_t kWorkbookSizeLimit = 256 * kMebibyte;
// The options file, the settings file and the other small files of the program.
inline constexpr std::size_t kSmallFileSizeLimit = kMebibyte;

// Why an input was refused or could not be read, in the user's words, without the file's
// name: the caller says which file it was.
class InputFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws InputFileError unless path names a regular file (after links) of at most limit
// bytes. Only looks: nothing is opened.
void CheckInputFile(const std::string& path, std::size_t limit);

// Opens such a file for reading and returns the descriptor. A FIFO, a device, a socket or
// a folder is refused at once, also one put in the file's place after the look: opening
// never waits for a writer. Throws InputFileError.
int OpenInputFile(const std::string& path, std::size_t limit);

// The whole of such a file; one that grows past limit while it is read is refused too.
// Throws InputFileError.
std::string ReadInputFile(const std::string& path, std::size_t limit);

// What a file was as it was read, all from the one descriptor its bytes came through: the
// same report is told by its bytes, whatever becomes of the file after.
struct ReadStamp {
    int64_t size = 0;
    std::string sha256;     // of the bytes read, as 64 lower-case hexadecimal digits
    int64_t modifiedAt = 0; // seconds since 1970 (UTC)
};
// The same, with the stamp of what was read.
std::string ReadInputFile(const std::string& path, std::size_t limit, ReadStamp& stamp);

} // namespace platform
