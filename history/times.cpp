#include "history/times.h"

#include <ctime>

#include "history/whole_number.h"

namespace history {

std::optional<int64_t> ParseTakenTime(std::string_view text) {
    // YYYY-MM-DD, then optionally THH:MM.
    if (text.size() != 10 && text.size() != 16)
        return std::nullopt;
    if (text[4] != '-' || text[7] != '-' ||
        (text.size() == 16 && (text[10] != 'T' || text[13] != ':')))
        return std::nullopt;
    const auto year = WholeNumber(text.substr(0, 4));
    const auto month = WholeNumber(text.substr(5, 2));
    const auto day = WholeNumber(text.substr(8, 2));
    std::optional<int> hour = 0, minute = 0;
    if (text.size() == 16) {
        hour = WholeNumber(text.substr(11, 2));
        minute = WholeNumber(text.substr(14, 2));
    }
    if (!year || !month || !day || !hour || !minute || *month < 1 || *month > 12 || *day < 1 ||
        *day > 31 || *hour > 23 || *minute > 59)
        return std::nullopt;
    std::tm local{};
    local.tm_year = *year - 1900;
    local.tm_mon = *month - 1;
    local.tm_mday = *day;
    local.tm_hour = *hour;
    local.tm_min = *minute;
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    // mktime moves 31 February on to March: such a date is no date.
    if (seconds == -1 || local.tm_mday != *day || local.tm_mon != *month - 1)
        return std::nullopt;
    return static_cast<int64_t>(seconds);
}

std::string FormatTime(int64_t secondsSince1970) {
    const std::time_t seconds = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

} // namespace history
