/*
 * Tests the record types. These are the sTeck container's Push, At and Replace, with positions
 * clamped to its ends, and LineKey equality over LTG pair and PDC link. They also cover
 * tApoint::SetError and the kCounters table of check boxes, column titles, widths and DLU group
 * titles.
 */
#include <gtest/gtest.h>

#include "records/counter_table.h"
#include "records/line_key.h"
#include "records/records.h"
#include "records/steck.h"

namespace {

// Record(4) has ltg2 5, pdcLink 6 and every counter 4, so its key is {4, 5, 6}.
tApoint Record(int ltg1, const std::string& direction = {}) {
    tApoint r;
    r.direction = direction;
    r.ltg1 = ltg1;
    r.ltg2 = ltg1 + 1;
    r.pdcLink = ltg1 + 2;
    r.counters.fill(ltg1);
    return r;
}

TEST(Steck, PositionsClampToFirstAndLast) {
    sTeck<tApoint> stack;
    EXPECT_EQ(stack.Count(), 0);
    stack.Push(Record(1));
    stack.Push(Record(2));
    stack.Push(Record(3));
    ASSERT_EQ(stack.Count(), 3);
    struct Case {
        int index;
        int expected;
    };
    // Out-of-range positions read the nearest end: 7 and 3 give the last of three, -4 and -1 the
    // first.
    for (Case c : {Case{0, 1}, {1, 2}, {2, 3}, {7, 3}, {3, 3}, {-4, 1}, {-1, 1}})
        EXPECT_EQ(stack.At(c.index).ltg1, c.expected) << "At(" << c.index << ")";
}

TEST(Steck, ReplaceChangesOneElementInEveryField) {
    sTeck<tApoint> stack;
    for (int i = 1; i <= 3; ++i)
        stack.Push(Record(i));
    tApoint x = Record(9, "Москва");
    // isDlu is set so a Replace that dropped any field would show.
    x.isDlu = 1;
    stack.Replace(1, x);
    EXPECT_EQ(stack.At(1), x);
    EXPECT_EQ(stack.At(0), Record(1));
    EXPECT_EQ(stack.At(2), Record(3));
    // Position -3 is clamped to 0, as At clamps.
    stack.Replace(-3, Record(7));
    EXPECT_EQ(stack.At(0), Record(7));
}

TEST(Steck, CopiesGoInAndComeOut) {
    sTeck<Small_tApoint> stack;
    Small_tApoint row{"Тверь", 1, 2, 3};
    // Push stores a copy: changing row afterwards leaves the stored one alone.
    stack.Push(row);
    row.direction = "changed";
    EXPECT_EQ(stack.At(0).direction, "Тверь");

    // What At gave keeps its values while the stack changes and grows after it.
    sTeck<tApoint> records;
    records.Push(Record(1));
    const tApoint& taken = records.At(0);
    records.Replace(0, Record(5));
    // A thousand more pushes make the stack grow well past its first element.
    for (int i = 0; i < 1000; ++i)
        records.Push(Record(i));
    EXPECT_EQ(taken, Record(1));
    EXPECT_EQ(records.At(0), Record(5));
}

// A line is its LTG pair and its PDC link: keys equal only when all three are.
TEST(LineKey, EqualOnlyWhenAllThreePartsAre) {
    // A key with ltg1 10, ltg2 3 and pdcLink 7.
    const LineKey key{10, 3, 7};
    struct Case {
        LineKey other;
        bool equal;
    };
    const Case cases[] = {
        {{10, 3, 7}, true},  {{11, 3, 7}, false}, {{10, 4, 7}, false},
        {{10, 3, 8}, false}, {{3, 10, 7}, false}, {{-1, -1, -1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.other.ltg1 << "-" << c.other.ltg2 << "-" << c.other.pdcLink);
        // Both orders of comparison are checked; the swapped pair {3, 10, 7} is unequal, so the
        // order within the pair matters.
        EXPECT_EQ(key == c.other, c.equal);
        EXPECT_EQ(c.other == key, c.equal);
    }
    EXPECT_EQ(KeyOf(Record(4)), (LineKey{4, 5, 6}));
}

TEST(Records, SetErrorMarksEveryNumber) {
    tApoint r = Record(4, "Казань");
    r.isDlu = 1;
    // After SetError the record holds -1 in every number and isDlu 0, whatever it held before.
    r.SetError();
    EXPECT_EQ(r.direction, "err");
    EXPECT_EQ(r.isDlu, 0);
    EXPECT_EQ(r.ltg1, -1);
    EXPECT_EQ(r.ltg2, -1);
    EXPECT_EQ(r.pdcLink, -1);
    for (int v : r.counters)
        EXPECT_EQ(v, -1);
}

TEST(Records, NewRecordsHaveEmptyDirection) {
    EXPECT_TRUE(tApoint{}.direction.empty());
    EXPECT_TRUE(Small_tApoint{}.direction.empty());
}

TEST(CounterTable, CheckBoxesTitlesAndDluColumns) {
    struct Case {
        int counter;
        int checkBox;
        const char* title;
        double width;
        int fontSize;
        bool onDlu;
        const char* tgrp;
        const char* dlu;
    };
    // checkBox is counter + 2 in every row listed; from counter 36 on, columns are wider and
    // titles use font size 10.
    const Case cases[] = {
        {0, 2, "12-50 MS", 6.14, 8, true, "AIS", "AIS"},
        {3, 5, ">2000 MS", 6.14, 8, true, "AIS", "AIS"},
        {9, 11, "50-100 MS", 6.14, 8, true, "SSYN", "DAIS"},
        {14, 16, "100- 2000MS", 6.14, 8, true, "D-BIT", "DSYN"},
        {16, 18, "12-50 MS", 6.14, 8, false, "SD-BIT", nullptr},
        {23, 25, ">2000 MS", 6.14, 8, false, "SN-BIT", nullptr},
        {28, 30, "12-50 MS", 6.14, 8, true, "AIS MULT", "DERCO"},
        {32, 34, "<10", 6.14, 8, true, "ERCO", "ERCO"},
        {35, 37, ">36", 6.14, 8, true, "ERCO", "ERCO"},
        {36, 38, "SECONDS", 9.14, 10, true, "HDB3-5", "HDB3-5"},
        {39, 41, "MINUTES", 8.43, 10, true, "HDB3-3", "HDB3-3"},
        {40, 42, "BLOCKING", 9.71, 10, true, "CAPCTL", "CAPCTL"},
        {41, 43, "RELEASE", 8.84, 10, true, "CAPCTL", "CAPCTL"},
        {42, 44, "COUNTER VALUE", 9.29, 10, true, "SLIP", "SLIP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        const CounterInfo& info = kCounters[c.counter];
        EXPECT_EQ(info.checkBox, c.checkBox);
        EXPECT_STREQ(info.columnTitle, c.title);
        EXPECT_DOUBLE_EQ(info.columnWidth, c.width);
        EXPECT_EQ(info.titleFontSize, c.fontSize);
        EXPECT_EQ(HasDluColumn(c.counter), c.onDlu);
        EXPECT_STREQ(info.tgrpGroupTitle, c.tgrp);
        // Counters without a DLU column have a null DLU group title.
        if (c.dlu)
            EXPECT_STREQ(info.dluGroupTitle, c.dlu);
        else
            EXPECT_EQ(info.dluGroupTitle, nullptr);
    }
    int onDlu = 0;
    for (int n = 0; n < kCounterCount; ++n)
        onDlu += HasDluColumn(n);
    // 35 of the 43 counters have a DLU column; 16 and 23 are among those without one.
    EXPECT_EQ(onDlu, 35);
}

} // namespace
