#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace engine {

using platform::AppendUtf8;
using platform::ForEachCodePoint;

std::size_t CodePointCount(std::string_view text);

// Text that an XML 1.0 file can hold: malformed bytes and control characters other than
// tab, line feed and carriage return become U+FFFD; at most maxChars characters are kept.
std::string XmlSafe(std::string_view text, std::size_t maxChars);

// Upper-case Latin and Cyrillic letters made lower case, for names compared without case.
std::string FoldCase(std::string_view text);

} // namespace engine
