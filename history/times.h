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
// Local time as the staff write it in a sentence: "DD.MM.YYYY HH:MM".
std::string FormatShownTime(int64_t secondsSince1970);

// The first date in a file's name, local time: "2026-11-19", "20261119" or "19.11.2026",
// each standing apart from other digits and optionally followed by its time, "_0800" or
// "T08:00" (else midnight). Nothing when the name holds no such date.
std::optional<int64_t> TimeInFileName(std::string_view fileName);

} // namespace history
