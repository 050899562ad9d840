#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The times the history is told and shows: when a report was taken.
namespace history {

// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM", local time; nothing for any other text.
std::optional<int64_t> ParseTakenTime(std::string_view text);
// Local time as "YYYY-MM-DD HH:MM".
std::string FormatTime(int64_t secondsSince1970);

} // namespace history
