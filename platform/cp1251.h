#pragma once

#include <string>
#include <string_view>

namespace platform {

// The exchange's files and the shortfall note use the Windows-1251 code page.
std::string Utf8ToCp1251(std::string_view utf8); // unmappable characters become '?'
std::string Cp1251ToUtf8(std::string_view bytes);

// The code page's byte for one character; '?' when it has none.
char Cp1251Byte(char32_t c);

} // namespace platform
