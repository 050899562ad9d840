/*
 * Decides whether a number format shows a date, a time or a plain number, and converts between
 * calendar dates and date serials. FormatKind scans a format code one character at a time,
 * skipping quoted, escaped and bracketed parts, and decides from the date and time letters it
 * meets. BuiltInFormatKind does the same for numbered formats through fixed id ranges.
 * DateSerial1900 and DateText match each other for 1900 workbooks: both keep serial 60 for the 29
 * February 1900 that never was.
 */
#include "spreadsheet/engine/formats/number_format.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace engine {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The prefix must already be lower case, because only the text's characters are folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != prefix[i])
            return false;
    return true;
}

// "[h]", "[mm]", "[ss]": elapsed time. Anything else in brackets is a colour, a locale or
// a condition.
bool IsElapsedTime(std::string_view inside) {
    if (inside.empty())
        return false;
    // Every character must repeat the first letter, so "[hh]" and "[MM]" count but "[hm]" and
    // "[Red]" do not.
    const char first = Lower(inside[0]);
    if (first != 'h' && first != 'm' && first != 's')
        return false;
    for (char c : inside)
        if (Lower(c) != first)
            return false;
    return true;
}

} // namespace

// Over 50 lines: one tokenizer switch over the code's characters, clearer whole.
DateKind FormatKind(std::string_view code) {
    bool date = false;
    bool time = false;
    bool month = false; // "m" is the month unless the format shows a time
    // Example: "yyyy-mm-dd hh:mm" sets date from y and d, month from m and time from h, so it
    // gives DateTime. "mm:ss" sets only month and time, so its m is read as minutes and it gives
    // Time.
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = Lower(code[i]);
        switch (c) {
        case ';':
            i = code.size();
            break;
        case '"': {
            const std::size_t end = code.find('"', i + 1);
            i = end == std::string_view::npos ? code.size() : end;
            break;
        }
        case '\\':
        case '_':
        case '*':
            ++i; // the next character is shown, padded or repeated, not read
            break;
        case '[': {
            const std::size_t end = code.find(']', i + 1);
            // An unclosed bracket makes the whole code a plain number.
            if (end == std::string_view::npos)
                return DateKind::None;
            time = time || IsElapsedTime(code.substr(i + 1, end - i - 1));
            i = end;
            break;
        }
        case 'g':
            // For "general", six characters are skipped here and the seventh by the loop's ++i.
            // Any other g is read as an era.
            if (StartsWithNoCase(code.substr(i), "general"))
                i += 6;
            else
                date = true; // era
            break;
        case 'e':
            // "0.00E+00" is a number; "e" alone is a year.
            if (i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-'))
                ++i;
            else
                date = true;
            break;
        case 'a':
            if (StartsWithNoCase(code.substr(i), "am/pm")) {
                time = true;
                i += 4;
            } else if (StartsWithNoCase(code.substr(i), "a/p")) {
                time = true;
                i += 2;
            }
            break;
        case 'y':
        case 'd':
            date = true;
            break;
        case 'm':
            month = true;
            break;
        case 'h':
        case 's':
            time = true;
            break;
        default:
            break;
        }
    }
    // A lone m makes a date only when no hour, second or am/pm marker was seen.
    date = date || (month && !time);
    if (date && time)
        return DateKind::DateTime;
    if (date)
        return DateKind::Date;
    return time ? DateKind::Time : DateKind::None;
}

DateKind BuiltInFormatKind(int id) {
    // Any id outside these lists is a plain number format.
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) ||
        (id >= 50 && id <= 58))
        return DateKind::Date;
    if ((id >= 18 && id <= 21) || id == 32 || id == 33 || (id >= 45 && id <= 47))
        return DateKind::Time;
    if (id == 22)
        return DateKind::DateTime;
    return DateKind::None;
}

double DateSerial1900(int year, unsigned month, unsigned day) {
    using namespace std::chrono;
    // Counting from 1899-12-30 makes 1900-03-01 serial 61. Earlier dates are shifted down by one,
    // so 1900-01-01 (2 days on) becomes 1 and 1900-02-28 (60 days on) becomes 59, which leaves 60
    // free.
    const sys_days epoch = year_month_day{std::chrono::year{1899}, December, std::chrono::day{30}};
    const sys_days at =
        year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    const auto days = static_cast<double>((at - epoch).count());
    return days < 61 ? days - 1 : days;
}

std::optional<std::string> DateText(double serial, DateKind kind, bool from1904) {
    using namespace std::chrono;
    constexpr double kLastSerial = 2958466; // 10000-01-01
    if (!std::isfinite(serial) || serial < 0 || serial >= kLastSerial)
        return std::nullopt;
    // Rounded to the second first, so 23:59:59.7 is the next midnight, as a cell shows it.
    const auto seconds = static_cast<long long>(std::llround(serial * 86400));
    // Example: 61.75 gives 5335200 seconds, so days is 61 and inDay is 64800, shown as 1900-03-01
    // 18:00:00.
    const long long days = seconds / 86400;
    const long long inDay = seconds % 86400;

    char date[16] = "1900-02-29"; // the day that 1900 workbooks count but never was
    if (from1904 || days != 60) {
        year_month_day ymd;
        if (from1904)
            ymd = sys_days{1904y / January / 1} + std::chrono::days{days};
        else
            ymd = sys_days{1899y / December / (days < 60 ? 31 : 30)} + std::chrono::days{days};
        std::snprintf(date, sizeof date, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    }
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld", inDay / 3600, inDay / 60 % 60,
                  inDay % 60);
    switch (kind) {
    case DateKind::Date:
        return std::string(date);
    case DateKind::Time:
        return std::string(clock);
    case DateKind::DateTime:
        return std::string(date) + " " + clock;
    case DateKind::None:
        break;
    }
    return std::nullopt;
}

} // namespace engine
