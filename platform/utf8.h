#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Calls f(char32_t) for each character of UTF-8 text; a malformed byte gives U+FFFD.
template <typename F> void ForEachCodePoint(std::string_view text, F&& f);

void AppendUtf8(std::string& out, char32_t c);

namespace detail {
// The character at text[i], its length in bytes through length; U+FFFD and 1 when malformed.
char32_t DecodeAt(std::string_view text, std::size_t i, std::size_t& length);
} // namespace detail

template <typename F> void ForEachCodePoint(std::string_view text, F&& f) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 1;
        const char32_t c = detail::DecodeAt(text, i, length);
        f(c);
        i += length;
    }
}

} // namespace platform
