#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Bytes behind a file name, for readers that only take a path: a memory file, so a
// fuzzing run does not wear the disk.
class MemoryFile {
public:
    MemoryFile(const uint8_t* data, std::size_t size);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};
