#include "platform/input_files.h"

#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace platform {
namespace {

struct Input {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    // An inode is soon given to a new file once the old one is deleted: the change time
    // tells the file that was read from a later one that got its number.
    timespec changed{};
};

std::mutex inputsMutex;
std::vector<Input> inputs;

bool Stat(const std::string& path, Input& file) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    file.device = st.st_dev;
    file.inode = st.st_ino;
    file.changed = st.st_ctim;
    return true;
}

bool SameFile(const Input& a, const Input& b) {
    return a.device == b.device && a.inode == b.inode && a.changed.tv_sec == b.changed.tv_sec &&
           a.changed.tv_nsec == b.changed.tv_nsec;
}

} // namespace

void NoteInputFile(const std::string& path) {
    Input noted;
    noted.path = path;
    if (!Stat(path, noted))
        return;
    const std::lock_guard lock(inputsMutex);
    for (Input& input : inputs) {
        if (input.path == path) {
            input = noted;
            return;
        }
    }
    inputs.push_back(noted);
}

void RefuseInputAsOutput(const std::string& path) {
    Input target;
    if (!Stat(path, target))
        return;
    const std::lock_guard lock(inputsMutex);
    for (const Input& input : inputs)
        if (SameFile(input, target))
            throw std::runtime_error("Файл результата совпадает с входным файлом \"" + input.path +
                                     "\"");
}

void ForgetInputFiles() {
    const std::lock_guard lock(inputsMutex);
    inputs.clear();
}

} // namespace platform
