#include "platform/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "platform/error_text.h"
#include "platform/input_files.h"
#include "platform/temporary_files.h"

namespace platform {
namespace {
std::string Failure(const std::string& path, int error) {
    return "Не удалось записать файл \"" + path + "\": " + SystemErrorText(error);
}

// A new name is on the disk only once its folder is. A folder that cannot be opened for
// reading cannot be synced; one whose file system keeps no such order says EINVAL.
void SyncFolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (error != 0 && error != EINVAL)
        throw std::runtime_error(Failure(path, error));
}

// The longest file name the folder of path takes.
std::size_t NameLimit(const std::string& folder) {
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

} // namespace

std::string TemporaryPathBeside(const std::string& path) {
    // The window and the job may save at the same moment.
    static std::atomic<int> counter{0};
    const std::string suffix = ".tmp" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    const std::size_t slash = path.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    std::string name = path.substr(nameAt);
    // A name that fits the folder must not fail for its temporary: a long one is cut short,
    // between two characters.
    const std::size_t limit = NameLimit(path.substr(0, nameAt));
    if (name.size() + suffix.size() > limit) {
        std::size_t keep = limit > suffix.size() ? limit - suffix.size() : 0;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
        name.resize(keep);
    }
    std::string temporary = path.substr(0, nameAt) + name + suffix;
    KeepForCleanup(temporary);
    return temporary;
}

void DiscardTemporary(const std::string& temporary) {
    std::remove(temporary.c_str());
    LetGoOfCleanup(temporary);
}

void CommitTemporary(const std::string& temporary, const std::string& path) {
    // A last look: an input may have come to the target's place while the file was made.
    try {
        RefuseInputAsOutput(path);
    } catch (...) {
        DiscardTemporary(temporary);
        throw;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        DiscardTemporary(temporary);
        throw std::runtime_error(Failure(path, error));
    }
    LetGoOfCleanup(temporary);
    SyncFolderOf(path);
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    RefuseInputAsOutput(path);
    const std::string temporary = TemporaryPathBeside(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        LetGoOfCleanup(temporary);
        throw std::runtime_error(Failure(path, error));
    }
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        DiscardTemporary(temporary);
        throw std::runtime_error(Failure(path, error));
    }
    CommitTemporary(temporary, path);
}

} // namespace platform
