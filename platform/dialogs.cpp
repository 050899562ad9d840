#include "platform/dialogs.h"

#include <filesystem>
#include <system_error>

namespace platform {

bool FileDialog::Execute(UserDialogs& dialogs) {
    std::optional<std::string> chosen = dialogs.RunFileDialog(kind_, filter_, fileName_);
    if (!chosen)
        return false;
    fileName_ = *chosen;
    if (!defaultExt_.empty() && std::filesystem::path(fileName_).extension().empty())
        fileName_ += "." + defaultExt_;
    const std::filesystem::path folder = std::filesystem::path(fileName_).parent_path();
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::current_path(folder, ignored);
    }
    return true;
}

} // namespace platform
