/*
 * Builds two candidate guide paths from the program file's folder and returns the first that
 * exists as a regular file, or empty text.
 */
#include "platform/user_guide.h"

#include <filesystem>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

std::vector<std::string> UserGuidePlaces(const std::string& programFile) {
    const fs::path folder = fs::path(programFile).parent_path();
    return {
        (folder / ".." / "share" / "doc" / "pelvar" / "user-guide.md").lexically_normal().string(),
        (folder / "doc" / "user-guide.md").lexically_normal().string(),
    };
}

std::string FindUserGuide(const std::string& programFile) {
    if (programFile.empty())
        return {};
    for (const std::string& place : UserGuidePlaces(programFile)) {
        // With the error_code form of is_regular_file, a place that cannot be checked counts as
        // absent instead of throwing.
        std::error_code error;
        if (fs::is_regular_file(place, error))
            return place;
    }
    return {};
}

} // namespace platform
