#pragma once

#include <string>
#include <string_view>

namespace history {

// Text as every store keeps it, a report's file name and a line's direction: UTF-8 that
// any database holds as it is. A NUL, which PostgreSQL cannot hold, and each byte that is
// no part of a UTF-8 character (a lone surrogate of an .xlsx cell's "_xD800_", a name in
// another code page) become U+FFFD, so that both stores keep, show and copy the same text.
std::string KeptText(std::string_view text);

} // namespace history
