#pragma once

#include <map>
#include <string>
#include <string_view>

namespace platform {

// A small file of named settings: one "name=value" a line, UTF-8, LF line ends. A value
// keeps a line break or a backslash as "\n", "\r" or "\\".
using Settings = std::map<std::string, std::string>;

std::string FormatSettings(const Settings& settings);
// Lines without "=" and names that are empty are passed over: a damaged line costs that
// one setting only.
Settings ParseSettings(std::string_view text);

// An empty set when the file is missing or cannot be read.
Settings ReadSettingsFile(const std::string& path);
// Whole or not at all. Throws std::runtime_error naming the file.
void WriteSettingsFile(const std::string& path, const Settings& settings);

} // namespace platform
