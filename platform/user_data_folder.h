#pragma once

#include <string>

namespace platform {

// The user's data folder for Pelvar without Qt, where the desktop program finds it too:
// $XDG_DATA_HOME/Pelvar, or ~/.local/share/Pelvar. Empty when neither is known.
std::string UserDataFolder();

} // namespace platform
