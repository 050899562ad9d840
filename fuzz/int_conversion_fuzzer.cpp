// Checks the integer conversion against a second, plainly written reading of the same rule.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "readers/int_conversion.h"

namespace {

// True for a non-empty run of decimal digits, or of hex digits in either case when base is 16; any
// sign, blank or prefix fails it.
bool AllOf(std::string_view text, int base) {
    for (char c : text) {
        const bool decimal = c >= '0' && c <= '9';
        const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!decimal && !(base == 16 && hex))
            return false;
    }
    return !text.empty();
}

// Digits of any length, leading zeros included, must still come out right.
std::optional<int64_t> Value(std::string_view digits, int base, bool negative) {
    std::size_t zeros = 0;
    // Keeps at least one digit, so "000" becomes "0".
    while (zeros + 1 < digits.size() && digits[zeros] == '0')
        ++zeros;
    digits.remove_prefix(zeros);
    uint64_t v = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt; // beyond 64 bits is beyond 32 bits too
    // The negative side reaches 2^31, so -2147483648 passes while 2147483648 and hex 80000000 do
    // not.
    if (v > (negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1))
        return std::nullopt;
    return negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

std::optional<int32_t> Reference(std::string_view text) {
    // Only spaces are skipped, not tabs.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    // A hex prefix takes the rest as unsigned digits only.
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.starts_with(prefix)) {
            const std::string_view rest = text.substr(prefix.size());
            if (!AllOf(rest, 16))
                return std::nullopt;
            const auto v = Value(rest, 16, false);
            return v ? std::optional<int32_t>(static_cast<int32_t>(*v)) : std::nullopt;
        }
    }
    // "-0x1" reaches here and fails the decimal test on its x.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (!AllOf(text, 10))
        return std::nullopt;
    const auto v = Value(text, 10, negative);
    return v ? std::optional<int32_t>(static_cast<int32_t>(*v)) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<int32_t> got = ParseInteger(text);
    // Both sides rejecting counts as agreement; any other mismatch aborts so the fuzzer keeps the
    // input.
    if (got != Reference(text))
        std::abort();
    return 0;
}
