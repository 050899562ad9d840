#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// No test may write into the user's own data folder: pelvar-batch keeps its history there
// unless told otherwise, so this run's programs get a folder of their own.
namespace {

const bool kDataFolderSet = [] {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pelvar_data_" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    return true;
}();

} // namespace
