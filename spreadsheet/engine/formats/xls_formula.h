#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace engine {

// What an .xls formula's tokens say of its result, by the operator or operand that gives
// it: a number ("=A3+1", "=ROUND(B3;0)"), a text ("="x"&B3", "=LEFT(B3;2)"), or either
// (a reference, a name, IF, a lookup, a token not known here).
enum class FormulaResult { Number, Text, Either };

// tokens: a formula's parsed expression (rgce), in the BIFF8 or the BIFF5 layout.
FormulaResult ResultOf(std::string_view tokens, bool biff8);

// The first cell, row and column from 0, of the shared or array formula that a cell's
// tokens stand for; nothing for a formula of its own.
std::optional<std::pair<uint16_t, uint16_t>> SharedFormulaAt(std::string_view tokens);

} // namespace engine
