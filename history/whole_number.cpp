/*
 * Reads a non-negative int from text made of digits only; a sign, any other character, empty text
 * or a value beyond int gives nothing.
 */
#include "history/whole_number.h"

#include <charconv>

namespace history {

std::optional<int> WholeNumber(std::string_view text) {
    int value = 0;
    // Signs are refused up front, so "-5" and "+5" both give nothing.
    if (text.empty() || text.front() == '-' || text.front() == '+')
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12a" fails because parsing stops before the end; a value beyond int fails with
    // result_out_of_range.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace history
