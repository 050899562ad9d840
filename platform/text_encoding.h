#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Text that an editor saved as UTF-16 (told by its byte-order mark, or by a zero byte in
// every other place of its first lines) or as UTF-8 (told by its byte-order mark, by
// Cyrillic letters or by "№"), in Windows-1251, one byte per character; a NUL stays a NUL.
// Damaged UTF-16 gives '?' for each damaged character. Nothing when the bytes are to be
// read as Windows-1251 as they stand: plain Windows-1251 or ASCII text, and damaged UTF-8.
std::optional<std::string> RecodeToCp1251(std::string_view bytes);

} // namespace platform
