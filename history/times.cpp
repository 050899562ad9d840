/*
 * Turns local dates into seconds since 1970 and back into text. It reads them from two sources: a
 * strict taken-time text, or a date found anywhere in a file name. Both readers fill a LocalMoment
 * and hand it to SecondsOf, which checks the ranges and lets mktime reject dates the calendar
 * lacks. The file-name reader tries fixed digit pictures at each position, so the leftmost date
 * wins.
 */
#include "history/times.h"

#include <cctype>
#include <chrono>
#include <ctime>

#include "history/whole_number.h"
#include "platform/local_time.h"

namespace history {

namespace {

// Date parts start empty, so a part that failed to read is caught by SecondsOf. Hour and minute
// start at 0, so a date with no time means midnight.
struct LocalMoment {
    std::optional<int> year, month, day, hour = 0, minute = 0;
};

// Local time; nothing for a date the calendar has not.
std::optional<int64_t> SecondsOf(const LocalMoment& m) {
    // Ranges are checked before mktime, which would otherwise carry an overflowing month or minute
    // into the next field. Day is only bounded by 31 here; the calendar check comes after.
    if (!m.year || !m.month || !m.day || !m.hour || !m.minute || *m.month < 1 || *m.month > 12 ||
        *m.day < 1 || *m.day > 31 || *m.hour > 23 || *m.minute > 59)
        return std::nullopt;
    std::tm local{};
    local.tm_year = *m.year - 1900;
    local.tm_mon = *m.month - 1;
    local.tm_mday = *m.day;
    local.tm_hour = *m.hour;
    local.tm_min = *m.minute;
    // -1 lets the C library decide whether daylight saving applies at that moment.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    // mktime moves 31 February on to March: such a date is no date.
    if (seconds == -1 || local.tm_mday != *m.day || local.tm_mon != *m.month - 1)
        return std::nullopt;
    return static_cast<int64_t>(seconds);
}

// A picture of a date: 'd' a digit, anything else itself; where its parts stand.
struct DateShape {
    std::string_view shape;
    std::size_t year, month, day;
};
// Positions are offsets into the shape: in dd.dd.dddd the day is at 0, the month at 3 and the year
// at 6.
constexpr DateShape kDateShapes[] = {
    {"dddd-dd-dd", 0, 5, 8},
    {"dd.dd.dddd", 6, 3, 0},
    {"dddddddd", 0, 4, 6},
};
struct TimeShape {
    std::string_view shape;
    std::size_t hour, minute;
};
// In _dddd the hour is at 1 and the minute at 3, so _0800 gives 08 and 00.
constexpr TimeShape kTimeShapes[] = {{"Tdd:dd", 1, 4}, {"_dddd", 1, 3}};

bool Fits(std::string_view text, std::size_t at, std::string_view shape) {
    if (at + shape.size() > text.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[at + i])) != 0;
        if (shape[i] == 'd' ? !digit : text[at + i] != shape[i])
            return false;
    }
    return true;
}

bool DigitAt(std::string_view text, std::size_t at) {
    return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0;
}

// A shape that fits at at with no digit just before or after it.
bool StandsApart(std::string_view text, std::size_t at, std::string_view shape) {
    // Without the digit checks, an eight-digit shape could match inside a longer number, such as
    // the tail of 120261119.
    return Fits(text, at, shape) && (at == 0 || !DigitAt(text, at - 1)) &&
           !DigitAt(text, at + shape.size());
}

std::optional<int> Number(std::string_view text, std::size_t at, std::size_t size) {
    return WholeNumber(text.substr(at, size));
}

// Four digits that are no time of day (a number after the date) leave it at midnight.
void ReadTimeAfter(std::string_view text, std::size_t at, LocalMoment& moment) {
    for (const TimeShape& time : kTimeShapes) {
        // The first shape that fits and is not followed by a digit decides. If its numbers are out
        // of range, as in _2530, the other shape is not tried and the moment stays at midnight.
        if (!Fits(text, at, time.shape) || DigitAt(text, at + time.shape.size()))
            continue;
        const std::optional<int> hour = Number(text, at + time.hour, 2);
        const std::optional<int> minute = Number(text, at + time.minute, 2);
        if (hour && minute && *hour < 24 && *minute < 60) {
            moment.hour = hour;
            moment.minute = minute;
        }
        return;
    }
}

} // namespace

std::optional<int64_t> TimeInFileName(std::string_view name) {
    // A shape that fits but gives no calendar date, such as 2026-13-01, does not end the search.
    // Example: in scan_20261119_0800.txt, dddddddd fits at 5, giving 19 November 2026 08:00.
    for (std::size_t at = 0; at < name.size(); ++at)
        for (const DateShape& date : kDateShapes) {
            if (!StandsApart(name, at, date.shape))
                continue;
            LocalMoment moment;
            moment.year = Number(name, at + date.year, 4);
            moment.month = Number(name, at + date.month, 2);
            moment.day = Number(name, at + date.day, 2);
            ReadTimeAfter(name, at + date.shape.size(), moment);
            if (const auto seconds = SecondsOf(moment))
                return seconds;
        }
    return std::nullopt;
}

std::optional<int64_t> ParseTakenTime(std::string_view text) {
    // YYYY-MM-DD, then optionally THH:MM.
    if (text.size() != 10 && text.size() != 16)
        return std::nullopt;
    // The length test comes first, so every index used here lies inside the text.
    if (text[4] != '-' || text[7] != '-' ||
        (text.size() == 16 && (text[10] != 'T' || text[13] != ':')))
        return std::nullopt;
    LocalMoment moment;
    // A part that is not a whole number stays empty, and SecondsOf then returns nothing.
    moment.year = WholeNumber(text.substr(0, 4));
    moment.month = WholeNumber(text.substr(5, 2));
    moment.day = WholeNumber(text.substr(8, 2));
    if (text.size() == 16) {
        moment.hour = WholeNumber(text.substr(11, 2));
        moment.minute = WholeNumber(text.substr(14, 2));
    }
    return SecondsOf(moment);
}

std::string FormatTime(int64_t secondsSince1970) {
    return platform::LocalTimeText(std::chrono::system_clock::from_time_t(secondsSince1970),
                                   "%Y-%m-%d %H:%M");
}

std::string FormatShownTime(int64_t secondsSince1970) {
    return platform::LocalTimeText(std::chrono::system_clock::from_time_t(secondsSince1970));
}

} // namespace history
