/*
 * Parses left-trimmed integer text, either decimal with an optional sign or hexadecimal after a
 * prefix, checking the range as the digits accumulate so the value never overflows.
 */
#include "readers/int_conversion.h"

namespace {

constexpr int64_t kMax = INT32_MAX;
// The negative limit is 2147483648, one past INT32_MAX, so "-2147483648" parses while "2147483648"
// fails.
constexpr int64_t kMinMagnitude = -static_cast<int64_t>(INT32_MIN);

int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    // Also rejects a letter digit that is not below the base, so 'a' in decimal gives -1.
    return v < base ? v : -1;
}

// All of text must be digits of base; the magnitude may not pass limit. Leading zeros are
// allowed, so the check runs on every digit rather than on the digit count.
std::optional<int64_t> Digits(std::string_view text, int base, int64_t limit) {
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        const int d = DigitValue(c, base);
        if (d < 0)
            return std::nullopt;
        value = value * base + d;
        // Because the value before each multiply is at most limit, it stays below limit*16+16,
        // well inside int64, even after long runs of leading zeros.
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<int32_t> ParseInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    text.remove_prefix(i);
    if (text.empty())
        return std::nullopt;

    std::size_t prefix = 0;
    if (text[0] == '$' || text[0] == 'x' || text[0] == 'X')
        prefix = 1;
    else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        prefix = 2;
    // Hexadecimal takes no sign and is limited to INT32_MAX, so "$80000000" fails instead of
    // wrapping to a negative number.
    if (prefix > 0) {
        const auto v = Digits(text.substr(prefix), 16, kMax);
        if (!v)
            return std::nullopt;
        return static_cast<int32_t>(*v);
    }

    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const auto v = Digits(text, 10, negative ? kMinMagnitude : kMax);
    if (!v)
        return std::nullopt;
    return static_cast<int32_t>(negative ? -*v : *v);
}
