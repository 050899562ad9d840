#pragma once

#include <string>
#include <string_view>

namespace history {

// SHA-256 of bytes, as 64 lower-case hexadecimal digits: what tells a report kept already.
std::string Sha256Hex(std::string_view bytes);

} // namespace history
