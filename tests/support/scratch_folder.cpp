/*
 * Makes a test folder under the temporary directory, named from prefix, the pid and a process-wide
 * atomic count, so folders made at once in one process or in several get distinct names; the
 * destructor removes it and ignores errors.
 */
#include "tests/support/scratch_folder.h"

#include <atomic>
#include <system_error>

#include <unistd.h>

namespace testfiles {

ScratchFolder::ScratchFolder(const std::string& prefix) {
    static std::atomic<int> made{0};
    path_ = std::filesystem::temp_directory_path() /
            (prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(++made));
    // Clears anything left by an earlier process with the same pid, so the folder starts empty.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace testfiles
