/*
 * Gives the work an anonymous in-memory file as its output and reads back everything written to
 * it; the file is closed before a nonzero status is thrown.
 */
#include "tests/support/reader_in_process.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/child_process.h"

namespace testreader {

std::string RunInThisProcess(const std::function<int(int out)>& work, std::chrono::milliseconds) {
    const int fd = ::memfd_create("pelvar-reader", MFD_CLOEXEC);
    if (fd < 0)
        throw platform::ChildFailure(std::string("memfd_create: ") + std::strerror(errno));
    const int status = work(fd);
    std::string bytes;
    char chunk[1 << 16];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
    if (status != 0)
        throw platform::ChildFailure("the work ended with status " + std::to_string(status));
    return bytes;
}

} // namespace testreader
