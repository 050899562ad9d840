#include "platform/input_files.h"

#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace platform {
namespace {

struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
};

struct Input {
    std::string path;
    Identity identity;
};

std::mutex inputsMutex;
std::vector<Input> inputs;

bool IdentityOf(const std::string& path, Identity& identity) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    identity = {st.st_dev, st.st_ino};
    return true;
}

} // namespace

void NoteInputFile(const std::string& path) {
    Identity identity{};
    if (!IdentityOf(path, identity))
        return;
    const std::lock_guard lock(inputsMutex);
    for (Input& input : inputs) {
        if (input.path == path) {
            input.identity = identity;
            return;
        }
    }
    inputs.push_back({path, identity});
}

void RefuseInputAsOutput(const std::string& path) {
    Identity target{};
    if (!IdentityOf(path, target))
        return;
    const std::lock_guard lock(inputsMutex);
    for (const Input& input : inputs) {
        // An input deleted since may have left its inode to the file at path.
        Identity now{};
        if (input.identity == target && IdentityOf(input.path, now) && now == target)
            throw std::runtime_error("Файл результата совпадает с входным файлом \"" + input.path +
                                     "\"");
    }
}

} // namespace platform
