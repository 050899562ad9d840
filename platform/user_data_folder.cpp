#include "platform/user_data_folder.h"

#include <cstdlib>

namespace platform {

std::string UserDataFolder() {
    // A relative XDG_DATA_HOME is to be ignored, as the desktop does.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return std::string(data) + "/Pelvar";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return std::string(home) + "/.local/share/Pelvar";
    return {};
}

} // namespace platform
