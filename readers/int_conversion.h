#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

// One rule for report fields and journal cells: leading blanks, then decimal digits with an
// optional sign right ahead of them, or hexadecimal digits after "$", "x", "X", "0x" or
// "0X"; nothing after the digits; within signed 32 bits. Anything else gives nothing.
std::optional<int32_t> ParseInteger(std::string_view text);

// A text that had to be a whole number and was not. The message names where it stood.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
