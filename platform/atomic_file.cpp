#include "platform/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "platform/error_text.h"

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
} // namespace

std::string TemporaryPathBeside(const std::string& path) {
    // The window and the job may save at the same moment.
    static std::atomic<int> counter{0};
    return path + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

void CommitTemporary(const std::string& temporary, const std::string& path) {
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        throw std::runtime_error(Failure(path, error));
    }
    SyncFolderOf(path);
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    const std::string temporary = TemporaryPathBeside(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error(Failure(path, errno));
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
        std::remove(temporary.c_str());
        throw std::runtime_error(Failure(path, error));
    }
    CommitTemporary(temporary, path);
}

} // namespace platform
