#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// No test may write into the user's own data folder: pelvar-batch keeps its history there
// unless told otherwise, so this run's programs get a folder of their own, gone with the run.
namespace {

class PrivateDataFolder {
public:
    PrivateDataFolder()
        : folder_(std::filesystem::temp_directory_path() /
                  ("pelvar_data_" + std::to_string(::getpid()))) {
        ::setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    }
    ~PrivateDataFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    PrivateDataFolder(const PrivateDataFolder&) = delete;
    PrivateDataFolder& operator=(const PrivateDataFolder&) = delete;

private:
    std::filesystem::path folder_;
};

const PrivateDataFolder kDataFolder;

} // namespace
