#pragma once

#include <array>
#include <string>

// "save_option.txt": one line per check box of the settings dialog, "1" or "0", CR LF.
std::string FormatOptionsFile(const std::array<bool, 44>& states);

// Writes the file whole or not at all; every failure is ignored, as closing must go on.
void WriteOptionsFileQuietly(const std::string& path, const std::string& text);
