/*
 * Checks that SelectionOf turns the ticked-counter flags into a TableSelection whose column counts
 * follow them. The flag array is kept as given. The full count drops for every cleared index
 * (index 16 takes 43 to 42), while the short count drops only for some (index 42 takes 35 to 34,
 * and clearing 16 to 23 leaves it at 35). TableSelection::All() must match the all-ticked case.
 */
#include <gtest/gtest.h>

#include "table/selection.h"

namespace {

// Sets every flag, then clears the listed indexes, so AllBut({}) means all counters shown.
std::array<bool, kCounterCount> AllBut(std::initializer_list<int> off) {
    std::array<bool, kCounterCount> shown;
    shown.fill(true);
    for (int n : off)
        shown[n] = false;
    return shown;
}

TEST(TableSelection, CountsFollowTheTickedCounters) {
    struct Case {
        const char* name;
        std::array<bool, kCounterCount> shown;
        int full, shortCount;
    } cases[] = {
        {"all", AllBut({}), 43, 35},
        {"CheckBox18 off", AllBut({16}), 42, 35},
        {"CheckBox44 off", AllBut({42}), 42, 34},
        {"SD-BIT and SN-BIT rows off", AllBut({16, 17, 18, 19, 20, 21, 22, 23}), 35, 35},
        {"CheckBox17 and CheckBox26 off", AllBut({15, 24}), 41, 33},
        {"none", {}, 0, 0},
    };
    for (const Case& c : cases) {
        const TableSelection s = SelectionOf(c.shown);
        EXPECT_EQ(s.shown, c.shown) << c.name;
        EXPECT_EQ(s.fullColumnCount, c.full) << c.name;
        EXPECT_EQ(s.shortColumnCount, c.shortCount) << c.name;
    }
    const TableSelection all = TableSelection::All();
    EXPECT_EQ(all.shown, AllBut({}));
    EXPECT_EQ(all.fullColumnCount, 43);
    EXPECT_EQ(all.shortColumnCount, 35);
}

} // namespace
