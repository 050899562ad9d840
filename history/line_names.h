#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/line_key.h"

namespace history {

// A line as the table names it: "10-0-0".
std::string LineName(const LineKey& key);
std::optional<LineKey> ParseLineName(std::string_view text);

} // namespace history
