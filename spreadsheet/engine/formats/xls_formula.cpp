#include "spreadsheet/engine/formats/xls_formula.h"

#include <algorithm>
#include <array>

namespace engine {

namespace {

// Built-in functions by their number in the file.
// clang-format off
constexpr std::array<uint16_t, 49> kNumberFunctions = {
    0, 2, 3, 4, 5, 6, 7, 8, 9,  // COUNT ISNA ISERROR SUM AVERAGE MIN MAX ROW COLUMN
    19, 20, 24, 25, 26, 27,     // PI SQRT ABS INT SIGN ROUND
    32, 33, 34, 35,             // LEN VALUE TRUE FALSE
    36, 37, 38, 39,             // AND OR NOT MOD
    64, 65, 67, 68, 69, 74,     // MATCH DATE DAY MONTH YEAR NOW
    76, 77, 82, 121, 124,       // ROWS COLUMNS SEARCH CODE FIND
    126, 127, 128, 129, 169,    // ISERR ISTEXT ISNUMBER ISBLANK COUNTA
    183, 197, 212, 213, 221,    // PRODUCT TRUNC ROUNDUP ROUNDDOWN TODAY
    285, 288, 345, 346, 347};   // FLOOR CEILING SUMIF COUNTIF COUNTBLANK
constexpr std::array<uint16_t, 18> kTextFunctions = {
    13, 14, 30, 31, 48,         // DOLLAR FIXED REPT MID TEXT
    111, 112, 113, 114,         // CHAR LOWER UPPER PROPER
    115, 116, 118, 119, 120,    // LEFT RIGHT TRIM REPLACE SUBSTITUTE
    130, 162, 219, 336};        // T CLEAN ADDRESS CONCATENATE
// clang-format on

FormulaResult OfFunction(uint16_t number) {
    number &= 0x7FFF; // the top bit marks a macro command
    if (std::find(kNumberFunctions.begin(), kNumberFunctions.end(), number) !=
        kNumberFunctions.end())
        return FormulaResult::Number;
    if (std::find(kTextFunctions.begin(), kTextFunctions.end(), number) != kTextFunctions.end())
        return FormulaResult::Text;
    return FormulaResult::Either;
}

uint16_t U16(std::string_view bytes, std::size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// The bytes after the token at at, and what the value it leaves behind is, if it says.
// Zero bytes and false: a token not known here, which ends the reading.
struct Token {
    std::size_t size = 0;
    bool known = false;
    std::optional<FormulaResult> result; // nothing: the value before it stays on top
};

// Tokens of references and names, whose size differs between the two layouts.
std::size_t OperandSize(uint8_t base, bool biff8) {
    switch (base) {
    case 0x20: // array constant
        return 7;
    case 0x23: // name
        return biff8 ? 4 : 14;
    case 0x24: // reference
    case 0x2A:
    case 0x2C:
        return biff8 ? 4 : 3;
    case 0x25: // area
    case 0x2B:
    case 0x2D:
        return biff8 ? 8 : 6;
    case 0x26: // memory areas and their errors
    case 0x27:
    case 0x28:
        return 6;
    case 0x29:
    case 0x2E:
    case 0x2F:
        return 2;
    case 0x39: // name in another workbook
        return biff8 ? 6 : 24;
    case 0x3A: // reference and area on another sheet
    case 0x3C:
        return biff8 ? 6 : 17;
    case 0x3B:
    case 0x3D:
        return biff8 ? 10 : 20;
    default:
        return 0;
    }
}

Token ClassifiedToken(std::string_view t, std::size_t at, bool biff8) {
    const uint8_t base = 0x20 | (static_cast<uint8_t>(t[at]) & 0x1F);
    const std::size_t left = t.size() - at - 1;
    if (base == 0x21 && left >= 2) // function with a fixed count of arguments
        return {2, true, OfFunction(U16(t, at + 1))};
    if (base == 0x22 && left >= 3) // function with a count of its own
        return {3, true, OfFunction(U16(t, at + 2))};
    const std::size_t size = OperandSize(base, biff8);
    return {size, size > 0, FormulaResult::Either};
}

Token StringToken(std::string_view t, std::size_t at, bool biff8) {
    const std::size_t left = t.size() - at - 1;
    if (left < (biff8 ? 2u : 1u))
        return {};
    const std::size_t count = static_cast<uint8_t>(t[at + 1]);
    const bool wide = biff8 && (static_cast<uint8_t>(t[at + 2]) & 0x01);
    return {(biff8 ? 2 : 1) + count * (wide ? 2 : 1), true, FormulaResult::Text};
}

Token AttributeToken(std::string_view t, std::size_t at) {
    if (t.size() - at - 1 < 3)
        return {};
    const uint8_t kind = static_cast<uint8_t>(t[at + 1]);
    if (kind & 0x10) // SUM of one argument
        return {3, true, FormulaResult::Number};
    // IF, CHOOSE, jumps and spaces steer the computing and leave no value of their own.
    const std::size_t jumps = (kind & 0x04) ? (U16(t, at + 2) + std::size_t{1}) * 2 : 0;
    return {3 + jumps, true, std::nullopt};
}

Token TokenAt(std::string_view t, std::size_t at, bool biff8) {
    const uint8_t token = static_cast<uint8_t>(t[at]);
    if (token >= 0x20 && token < 0x80)
        return ClassifiedToken(t, at, biff8);
    switch (token) {
    case 0x01: // the shared or array formula of another cell
    case 0x02:
        return {4, true, FormulaResult::Either};
    case 0x08: // &
        return {0, true, FormulaResult::Text};
    case 0x12: // unary plus and parentheses keep the value's kind
    case 0x15:
        return {0, true, std::nullopt};
    case 0x0F: // intersection, union, range: references
    case 0x10:
    case 0x11:
    case 0x16: // missing argument
        return {0, true, FormulaResult::Either};
    case 0x17:
        return StringToken(t, at, biff8);
    case 0x19:
        return AttributeToken(t, at);
    case 0x1C: // error
        return {1, true, FormulaResult::Either};
    case 0x1D: // truth value
        return {1, true, FormulaResult::Number};
    case 0x1E:
        return {2, true, FormulaResult::Number};
    case 0x1F:
        return {8, true, FormulaResult::Number};
    default:
        // Arithmetic and comparisons give numbers and truth values.
        if (token >= 0x03 && token <= 0x14)
            return {0, true, FormulaResult::Number};
        return {};
    }
}

} // namespace

FormulaResult ResultOf(std::string_view tokens, bool biff8) {
    FormulaResult result = FormulaResult::Either;
    std::size_t at = 0;
    while (at < tokens.size()) {
        const Token token = TokenAt(tokens, at, biff8);
        if (!token.known || token.size > tokens.size() - at - 1)
            return FormulaResult::Either;
        if (token.result)
            result = *token.result;
        at += 1 + token.size;
    }
    return result;
}

std::optional<std::pair<uint16_t, uint16_t>> SharedFormulaAt(std::string_view tokens) {
    if (tokens.size() < 5 || (tokens[0] != 0x01 && tokens[0] != 0x02))
        return std::nullopt;
    return std::pair{U16(tokens, 1), U16(tokens, 3)};
}

} // namespace engine
