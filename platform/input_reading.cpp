#include "platform/input_reading.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error_text.h"
#include "platform/sha256.h"

namespace platform {

namespace {

// What a file that is no regular file is, or nothing for one that is.
const char* NotAFile(mode_t mode) {
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISDIR(mode))
        return "это папка, а не файл";
    if (S_ISFIFO(mode))
        return "это канал (FIFO), а не файл";
    if (S_ISSOCK(mode))
        return "это сокет, а не файл";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "это устройство, а не файл";
    return "это не файл";
}

[[noreturn]] void TooLarge(std::size_t limit) {
    throw InputFileError("файл больше " + (limit % kMebibyte == 0
                                               ? std::to_string(limit / kMebibyte) + " МБ"
                                               : std::to_string(limit) + " байт"));
}

void Check(const struct stat& st, std::size_t limit) {
    if (const char* what = NotAFile(st.st_mode))
        throw InputFileError(what);
    if (static_cast<uintmax_t>(st.st_size) > limit)
        TooLarge(limit);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The file to its end, each piece into sha as well when there is one; a file that grows
// past limit while it is read is refused.
std::string ReadAll(int fd, std::size_t limit, off_t expected, Sha256* sha) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(expected));
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0)
            return bytes;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw InputFileError(SystemErrorText(errno));
        if (bytes.size() + static_cast<std::size_t>(n) > limit)
            TooLarge(limit);
        bytes.append(chunk, static_cast<std::size_t>(n));
        if (sha)
            sha->Add({chunk, static_cast<std::size_t>(n)});
    }
}

} // namespace

void CheckInputFile(const std::string& path, std::size_t limit) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw InputFileError(SystemErrorText(errno));
    Check(st, limit);
}

int OpenInputFile(const std::string& path, std::size_t limit) {
    // A look first: opening a device may set it to work.
    CheckInputFile(path, limit);
    // Without O_NONBLOCK a FIFO put in the file's place since would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw InputFileError(SystemErrorText(errno));
    try {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            throw InputFileError(SystemErrorText(errno));
        Check(st, limit);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // A regular file reads the same either way; cleared for those who pass it on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string ReadInputFile(const std::string& path, std::size_t limit) {
    const Descriptor fd(OpenInputFile(path, limit));
    struct stat st {};
    return ReadAll(fd.get(), limit, ::fstat(fd.get(), &st) == 0 ? st.st_size : 0, nullptr);
}

std::string ReadInputFile(const std::string& path, std::size_t limit, ReadStamp& stamp) {
    const Descriptor fd(OpenInputFile(path, limit));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw InputFileError(SystemErrorText(errno));
    Sha256 sha;
    std::string bytes = ReadAll(fd.get(), limit, st.st_size, &sha);
    stamp = {static_cast<int64_t>(bytes.size()), sha.Hex(), static_cast<int64_t>(st.st_mtime)};
    return bytes;
}

} // namespace platform
