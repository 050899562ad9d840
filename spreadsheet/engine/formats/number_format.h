#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// What a number format makes of a number: the number itself, or a date, a time or both.
enum class DateKind { None, Date, Time, DateTime };

// Reads a format code such as "yyyy-mm-dd", "0\" ms\"" or "[Red]0.00". Quoted text,
// escaped characters, fill and padding characters, colours, locales and conditions in
// brackets do not count; only the first section (positive numbers) is looked at.
DateKind FormatKind(std::string_view code);

// The formats that workbooks refer to by number without spelling them out.
DateKind BuiltInFormatKind(int id);

// A date serial number as text: "2024-03-15", "10:30:00" or "2024-03-15 10:30:00". Serials
// count days from 1900 (with its fictitious 29 February) or, in 1904 workbooks, from
// 1904-01-01. Nothing for a serial no calendar shows (negative, or past the year 9999).
std::optional<std::string> DateText(double serial, DateKind kind, bool from1904 = false);

// The serial of a date in a 1900 workbook: days from 1899-12-30 from March 1900 on, one
// fewer before, since those workbooks count a 29 February 1900 that never was. 1900-01-01
// is 1; earlier dates are 0 and below, which DateText does not show.
double DateSerial1900(int year, unsigned month, unsigned day);

} // namespace engine
