/*
 * Runs a file dialog, adds a default extension to a chosen name that lacks one, and moves the
 * process's current directory to the chosen file's folder.
 */
#include "platform/dialogs.h"

#include <filesystem>
#include <system_error>

namespace platform {

std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
    // With extension "csv", "report" becomes "report.csv" while "report.txt" stays.
    if (extension.empty() || !std::filesystem::path(path).extension().empty())
        return path;
    return path + "." + extension;
}

bool FileDialog::Execute(UserDialogs& dialogs) {
    std::optional<std::string> chosen = dialogs.RunFileDialog(kind_, filter_, fileName_);
    if (!chosen)
        return false;
    fileName_ = WithDefaultExtension(*chosen, defaultExt_);
    const std::filesystem::path folder = std::filesystem::path(fileName_).parent_path();
    if (!folder.empty()) {
        std::error_code ignored;
        // A failed directory change is ignored; the choice still counts.
        std::filesystem::current_path(folder, ignored);
    }
    return true;
}

} // namespace platform
