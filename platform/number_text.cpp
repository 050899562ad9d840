/*
 * Turns numbers into cell text: whole values print through a long long conversion, all others
 * through to_chars' shortest round-trip form.
 */
#include "platform/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {

std::string NumberText(double v) {
    char buf[64];
    // Below 1e15 the cast fits long long, and 1e14 gives "100000000000000" rather than to_chars'
    // shorter "1e+14".
    if (std::trunc(v) == v && std::fabs(v) < 1e15) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
        return std::string(buf, r.ptr);
    }
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string NumberText(float v) {
    char buf[64];
    if (std::trunc(v) == v && std::fabs(v) < 1e7f)
        return NumberText(static_cast<double>(v));
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string ShownNumberText(double v) {
    char digits[32];
    // Rounding to 15 significant digits and reading back turns 0.30000000000000004 into 0.3, shown
    // as "0.3".
    std::snprintf(digits, sizeof digits, "%.15g", v);
    return NumberText(std::strtod(digits, nullptr));
}

} // namespace platform
