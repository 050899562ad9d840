#pragma once

#include <filesystem>
#include <string>

namespace testfiles {

// A folder of one test's own, under the system's temporary folder, named after prefix, the
// process and a count: empty when made, removed with all it holds when gone.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace testfiles
