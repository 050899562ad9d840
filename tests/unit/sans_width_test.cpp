#include <gtest/gtest.h>

#include "platform/sans_width.h"

namespace {

// At 20.48 points a font unit is a hundredth of a point: the digits of the standard sans
// are 1139 units wide, the blank 569, "M" 1706 (its published widths).
constexpr double kSize = 20.48;

TEST(BoldSansPoints, AddsTheWidthsOfTheLetters) {
    EXPECT_NEAR(platform::BoldSansPoints("0", kSize), 11.39, 1e-9);
    EXPECT_NEAR(platform::BoldSansPoints("10 M", kSize), 11.39 * 2 + 5.69 + 17.06, 1e-9);
    EXPECT_NEAR(platform::BoldSansPoints("", kSize), 0, 1e-9);
    // A character outside the table is taken as wide as the widest it holds.
    EXPECT_GE(platform::BoldSansPoints("中", kSize), platform::BoldSansPoints("Ш", kSize));
}

struct LinesCase {
    const char* text;
    double width; // points
    int lines;
};

TEST(BoldSansLines, BreaksBetweenWordsAndInsideAWordTooWideForALine) {
    const LinesCase cases[] = {
        {"", 30, 1},
        {"00", 30, 1},          // 22.78
        {"00 00", 60, 1},       // 22.78 + 5.69 + 22.78 = 51.25
        {"00 00", 51, 2},       // the second word goes on in the next line
        {"00   00", 51, 2},     // however many blanks
        {"00 00 ", 51.25, 1},   // a blank at the end takes no room
        {"0000", 40, 2},        // 45.56: broken after the third digit
        {"0000", 11.4, 4},      // one digit a line
        {"00 000000 0", 40, 4}, // "00", "000", "000", "0"
        {"00 0 00 0", 40, 2},   // "00 0" is 39.86 wide
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
        EXPECT_EQ(platform::BoldSansLines(c.text, kSize, c.width), c.lines);
    }
}

} // namespace
