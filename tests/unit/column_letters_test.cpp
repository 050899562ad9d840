#include <climits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/column_letters.h"

namespace {

TEST(ColumnLetters, NameColumnsAsSpreadsheetsDo) {
    struct Case {
        int column;
        const char* letters;
    };
    // The spreadsheets' own headers, and the widest a sheet is (XFD); the last one read
    // back letter by letter as base 26 with digits 1 to 26.
    const Case cases[] = {
        {1, "A"},     {2, "B"},       {3, "C"},       {26, "Z"},       {27, "AA"},
        {31, "AE"},   {45, "AS"},     {52, "AZ"},     {53, "BA"},      {702, "ZZ"},
        {703, "AAA"}, {16384, "XFD"}, {18278, "ZZZ"}, {18279, "AAAA"}, {INT_MAX, "FXSHRXW"}};
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ColumnLetters(c.column), c.letters) << c.column;
        char text[8];
        char* const end = text + sizeof text;
        EXPECT_EQ(std::string(platform::PutColumnLetters(c.column, end), end), c.letters)
            << c.column;
    }
    for (int column : {0, -1, INT_MIN}) {
        EXPECT_THROW(platform::ColumnLetters(column), std::out_of_range) << column;
        char text[8];
        EXPECT_THROW(platform::PutColumnLetters(column, text + sizeof text), std::out_of_range)
            << column;
    }
}

} // namespace
