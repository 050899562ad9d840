#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "readers/int_conversion.h"

namespace {

struct IntCase {
    std::string text;
    std::optional<int32_t> expected; // nothing: the text must not convert
};

class ParseIntegerTest : public testing::TestWithParam<IntCase> {};

TEST_P(ParseIntegerTest, FollowsTheSharedRule) {
    const IntCase& c = GetParam();
    EXPECT_EQ(ParseInteger(c.text), c.expected) << '"' << c.text << '"';
}

constexpr std::nullopt_t kError = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseIntegerTest,
    testing::Values(
        // decimal, blanks ahead, signs
        IntCase{"12", 12}, IntCase{"   12", 12}, IntCase{"+12", 12}, IntCase{"-12", -12},
        IntCase{"  -1", -1}, IntCase{"0", 0}, IntCase{"-0", 0}, IntCase{"007", 7},
        IntCase{"000000000000000000000012", 12},
        // hexadecimal after each prefix, either case of digits
        IntCase{"$1F", 31}, IntCase{"x1f", 31}, IntCase{"X10", 16}, IntCase{"0x10", 16},
        IntCase{"0XfF", 255}, IntCase{"  $A", 10}, IntCase{"0x0", 0},
        // the 32-bit range
        IntCase{"2147483647", INT32_MAX}, IntCase{"-2147483648", INT32_MIN},
        IntCase{"$7FFFFFFF", INT32_MAX}, IntCase{"2147483648", kError},
        IntCase{"-2147483649", kError}, IntCase{"$80000000", kError}, IntCase{"0xFFFFFFFF", kError},
        IntCase{"99999999999999999999999", kError},
        // nothing there
        IntCase{"", kError}, IntCase{" ", kError}, IntCase{"    ", kError},
        // something after the digits, or between them
        IntCase{"12 ", kError}, IntCase{"1 2", kError}, IntCase{"12a", kError},
        IntCase{"12.5", kError}, IntCase{"1e3", kError}, IntCase{"0x1g", kError},
        // signs only right ahead of decimal digits
        IntCase{"- 12", kError}, IntCase{"+-1", kError}, IntCase{"--1", kError},
        IntCase{"-", kError}, IntCase{"-$1", kError}, IntCase{"-0x1", kError},
        IntCase{"+0x1", kError}, IntCase{"$-1", kError},
        // prefixes without digits, or misplaced
        IntCase{"$", kError}, IntCase{"x", kError}, IntCase{"0x", kError}, IntCase{"0x 1", kError},
        IntCase{"00x1", kError}, IntCase{"$$1", kError},
        // letters that are no hexadecimal form, other blanks, single-byte letters
        IntCase{"abc", kError}, IntCase{"A1", kError}, IntCase{"\t12", kError},
        IntCase{"\xC0\xC1", kError}));

} // namespace
