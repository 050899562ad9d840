#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Text that an editor saved as UTF-16 (told by its byte-order mark) or as UTF-8 (told by
// its byte-order mark or by Cyrillic letters), in Windows-1251, one byte per character, up
// to its first NUL. Nothing when the bytes are to be read as Windows-1251 as they stand:
// plain Windows-1251 or ASCII text, and UTF-16 or UTF-8 that is damaged.
std::optional<std::string> RecodeToCp1251(std::string_view bytes);

} // namespace platform
