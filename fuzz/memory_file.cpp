/*
 * Copies fuzz input into an anonymous memory file and names it by its /proc/self/fd path, so
 * readers that take only a path can open it; the destructor closes it.
 */
#include "fuzz/memory_file.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

MemoryFile::MemoryFile(const uint8_t* data, std::size_t size) {
    fd_ = ::memfd_create("pelvar-fuzz", MFD_CLOEXEC);
    if (fd_ < 0)
        std::abort();
    std::size_t written = 0;
    while (written < size) {
        // Loops because write may take fewer bytes than asked.
        const ssize_t n = ::write(fd_, data + written, size - written);
        if (n <= 0)
            std::abort();
        written += static_cast<std::size_t>(n);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
    ::close(fd_);
}
