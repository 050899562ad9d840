/*
 * Reports the program's file name: a name set by OverrideProgramFileName wins, else the target of
 * /proc/self/exe; the mutex guards only the override.
 */
#include "platform/program_path.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace platform {
namespace {
std::mutex g_mutex;
std::string g_override;
} // namespace

std::string ProgramFileName() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_override.empty())
            return g_override;
    }
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An unreadable link yields an empty string.
    return ec ? std::string() : self.string();
}

void OverrideProgramFileName(std::string path) {
    std::lock_guard lock(g_mutex);
    g_override = std::move(path);
}

} // namespace platform
