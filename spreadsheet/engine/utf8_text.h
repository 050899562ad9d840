#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Calls f(char32_t) for each character of UTF-8 text; a malformed byte gives U+FFFD.
template <typename F> void ForEachCodePoint(std::string_view text, F&& f);

std::size_t CodePointCount(std::string_view text);

// Text that an XML 1.0 file can hold: malformed bytes and control characters other than
// tab, line feed and carriage return become U+FFFD; at most maxChars characters are kept.
std::string XmlSafe(std::string_view text, std::size_t maxChars);

// Upper-case Latin and Cyrillic letters made lower case, for names compared without case.
std::string FoldCase(std::string_view text);

void AppendUtf8(std::string& out, char32_t c);

// Implementation.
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

} // namespace engine
