/*
 * Keeps a process-wide record of what the run reads and refuses output paths that would replace
 * it. NoteInputFile stores a file's device, inode and change time; NoteInputPlace stores an
 * absolute path whose file may not exist yet. RefuseInputAsOutput checks the places first, by
 * identity when both files exist and by folder and name when neither does, then the noted files by
 * identity. One mutex guards both lists.
 */
#include "platform/input_files.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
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

// Guards both inputs and places.
std::mutex inputsMutex;
std::vector<Input> inputs;

bool Stat(const std::string& path, Input& file) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    file.device = st.st_dev;
    file.inode = st.st_ino;
    // The change time moves on any write or metadata change, so a file changed since it was noted
    // no longer matches and may be written over.
    file.changed = st.st_ctim;
    return true;
}

bool SameFile(const Input& a, const Input& b) {
    // All four must match: same device and inode with a different change time counts as a
    // different file.
    return a.device == b.device && a.inode == b.inode && a.changed.tv_sec == b.changed.tv_sec &&
           a.changed.tv_nsec == b.changed.tv_nsec;
}

std::vector<std::string> places; // under inputsMutex, absolute

// A relative path is joined to the current directory now, since a confirmed file dialog later
// moves it; if getcwd fails the path is kept as given.
std::string AbsolutePath(const std::string& path) {
    if (path.starts_with('/'))
        return path;
    char here[PATH_MAX];
    return ::getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
}

// The folder a path is in, found the way opening the path would find it, and its name.
struct Where {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
};

std::optional<Where> WhereIs(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // "/x" gives folder "/" and name "x"; a path with no slash gives nothing.
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    if (slash == std::string::npos || ::stat(folder.c_str(), &st) != 0)
        return std::nullopt;
    return Where{st.st_dev, st.st_ino, path.substr(slash + 1)};
}

bool SamePlace(const std::string& place, const std::string& path) {
    struct stat a {
    }, b{};
    const bool placeIs = ::stat(place.c_str(), &a) == 0;
    const bool pathIs = ::stat(path.c_str(), &b) == 0;
    // Both exist: same device and inode. Exactly one exists: different. Neither: same folder by
    // identity and same name, so "/d/./h" matches "/d/h"; if a folder cannot be found, the strings
    // are compared.
    if (placeIs && pathIs)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    if (placeIs || pathIs)
        return false;
    const std::optional<Where> x = WhereIs(place), y = WhereIs(path);
    if (!x || !y)
        return place == path;
    return x->device == y->device && x->inode == y->inode && x->name == y->name;
}

[[noreturn]] void Refuse(const std::string& input) {
    throw std::runtime_error("Файл результата совпадает с входным файлом \"" + input + "\"");
}

void RefuseNotedPlace(const std::string& path) {
    const std::string absolute = AbsolutePath(path);
    // Refuse throws under the lock; lock_guard releases it as the exception leaves.
    const std::lock_guard lock(inputsMutex);
    for (const std::string& place : places)
        if (SamePlace(place, absolute))
            Refuse(place);
}

} // namespace

void NoteInputPlace(const std::string& path) {
    const std::string absolute = AbsolutePath(path);
    const std::lock_guard lock(inputsMutex);
    // The same absolute path is stored once.
    if (std::find(places.begin(), places.end(), absolute) == places.end())
        places.push_back(absolute);
}

void NoteInputFile(const std::string& path) {
    Input noted;
    noted.path = path;
    // A path that cannot be stat'ed is not noted.
    if (!Stat(path, noted))
        return;
    const std::lock_guard lock(inputsMutex);
    for (Input& input : inputs) {
        // Noting a path again replaces its stamp, so a file read once more is matched by its
        // newest identity.
        if (input.path == path) {
            input = noted;
            return;
        }
    }
    inputs.push_back(noted);
}

void RefuseInputAsOutput(const std::string& path) {
    RefuseNotedPlace(path);
    Input target;
    // A target that does not exist yet is refused only through the places checked above.
    if (!Stat(path, target))
        return;
    const std::lock_guard lock(inputsMutex);
    for (const Input& input : inputs)
        if (SameFile(input, target))
            Refuse(input.path);
}

} // namespace platform
