#pragma once

#include <optional>
#include <string_view>

namespace history {

// Digits only, the whole text, within int range: what a person types for a date or a line.
std::optional<int> WholeNumber(std::string_view text);

} // namespace history
