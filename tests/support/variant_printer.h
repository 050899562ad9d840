#pragma once

#include <ostream>

#include "spreadsheet/automation.h"

namespace automation {
// Test failures show a value as it reads, not its bytes.
inline void PrintTo(const Variant& v, std::ostream* out) {
    *out << v.Describe();
}
} // namespace automation
