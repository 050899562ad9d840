/*
 * Checks the conversion between UTF-8 and code page 1251 in both directions on a table of pairs.
 * It also checks that characters missing from the code page, and malformed UTF-8 bytes, each
 * become a question mark.
 */
#include <gtest/gtest.h>

#include "platform/cp1251.h"

namespace {

TEST(Cp1251, ConvertsBothWays) {
    struct Case {
        const char* utf8;
        const char* bytes;
    };
    const Case cases[] = {
        {"", ""},
        {"LTG=12-3", "LTG=12-3"},
        {"Ёжик №5", "\xA8\xE6\xE8\xEA \xB9"
                    "5"},
        {"АЯая", "\xC0\xDF\xE0\xFF"},
        {"€", "\x88"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(platform::Utf8ToCp1251(c.utf8), c.bytes);
        // Each pair must convert both ways, so the table holds only text the code page can
        // represent; the empty pair shows that empty input gives empty output.
        EXPECT_EQ(platform::Cp1251ToUtf8(c.bytes), c.utf8);
    }
}

TEST(Cp1251, WhatTheCodePageCannotHoldBecomesAQuestionMark) {
    EXPECT_EQ(platform::Utf8ToCp1251("漢 ok"), "? ok");
    // Next to the letters of the code page, but not in it.
    EXPECT_EQ(platform::Utf8ToCp1251("ЀЁяѐ"), "?\xA8\xFF?");
    EXPECT_EQ(platform::Utf8ToCp1251("a\xFF"
                                     "b"),
              "a?b"); // a malformed byte
}

} // namespace
