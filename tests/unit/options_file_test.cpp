/*
 * Tests the options text: a first line for showing the table at start, then one 0 or 1 line per
 * counter, 44 lines in all. FromOptionsText parses it into Options, whose Selection gives the
 * shown flags and column counts. FormatOptions writes it back with CRLF breaks, and
 * ReadOptionsFile reads a file and names its path in errors.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "table/options_file.h"

namespace {

// The first line, then one line per character of counters, each followed by end.
std::string OptionsText(const std::string& first, const std::string& counters,
                        const std::string& end = "\r\n") {
    std::string text = first + end;
    for (char c : counters)
        text += std::string(1, c) + end;
    return text;
}

TEST(OptionsFile, ReadsTheLines) {
    std::string counters(kCounterCount, '1');
    counters[0] = '0';  // line 2
    counters[16] = '0'; // line 18, "SD-BIT"
    counters[42] = '0'; // line 44
    for (const std::string& text :
         {OptionsText("1", counters), OptionsText("0", counters, "\n"),
          OptionsText("1", counters).substr(0, OptionsText("1", counters).size() - 2)}) {
        const TableSelection s = FromOptionsText(text).Selection();
        EXPECT_FALSE(s.shown[0]);
        EXPECT_TRUE(s.shown[1]);
        EXPECT_FALSE(s.shown[16]);
        EXPECT_FALSE(s.shown[42]);
        EXPECT_TRUE(s.shown[41]);
        // 40 is the 43 counters less the three set to 0.
        EXPECT_EQ(s.fullColumnCount, 40);
        EXPECT_EQ(s.shortColumnCount, 33);
    }
    EXPECT_TRUE(FromOptionsText(OptionsText("1", counters)).showAtStart);
    EXPECT_FALSE(FromOptionsText(OptionsText("0", counters)).showAtStart);
    // Mixed line ends, as a hand edit may leave them.
    std::string mixed = OptionsText("1", std::string(kCounterCount, '0'));
    // Replaces the first line's "1\r\n" with "1\n", so only that break is a bare LF.
    mixed.replace(0, 3, "1\n");
    EXPECT_EQ(FromOptionsText(mixed).Selection().fullColumnCount, 0);
}

TEST(OptionsFile, WhatIsWrittenReadsBackTheSame) {
    Options none;
    none.showAtStart = false;
    Options some;
    some.shown.fill(true);
    some.shown[0] = some.shown[16] = some.shown[42] = false;
    Options all;
    all.shown.fill(true);
    for (const Options& written : {none, some, all}) {
        const std::string text = FormatOptions(written);
        // Each of the 44 lines is one digit and CRLF, 3 bytes.
        ASSERT_EQ(text.size(), 44u * 3);
        const Options read = FromOptionsText(text);
        EXPECT_EQ(read.showAtStart, written.showAtStart);
        EXPECT_EQ(read.shown, written.shown);
    }
    // Written text matches OptionsText's default CRLF layout byte for byte.
    EXPECT_EQ(FormatOptions(all), OptionsText("1", std::string(kCounterCount, '1')));
}

TEST(OptionsFile, RejectsMalformedLinesNamingTheLine) {
    const std::string good = OptionsText("1", std::string(kCounterCount, '1'));
    std::string badDigit = good;
    // Every line takes 3 bytes, so offset 3 * k is the start of line k + 1.
    badDigit[3 * 6] = '2'; // line 7
    std::string blank = good;
    blank.replace(3 * 9, 1, " 1"); // line 10
    std::string empty = good;
    empty.replace(3 * 4, 1, ""); // line 5
    // Per-line errors name the line from 1; a wrong line count names the count. A trailing empty
    // line counts as a 45th line, and an empty text counts 0.
    struct Case {
        const char* name;
        std::string text;
        const char* mentions;
    } cases[] = {
        {"a digit other than 0 or 1", badDigit, "строка 7"},
        {"a leading blank", blank, "строка 10"},
        {"an empty line", empty, "строка 5"},
        {"43 lines", OptionsText("1", std::string(kCounterCount - 1, '1')), "43"},
        {"45 lines", good + "1\r\n", "45"},
        {"a trailing empty line", good + "\r\n", "45"},
        {"nothing", "", "0"},
    };
    for (const Case& c : cases) {
        try {
            FromOptionsText(c.text);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

TEST(OptionsFile, ReadingNamesTheFile) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pelvar_selection_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "save_option.txt").string();
    const std::string bad = (dir / "bad.txt").string();
    std::ofstream(good, std::ios::binary) << OptionsText("1", std::string(kCounterCount, '1'));
    // Two lines: far too few to be read.
    std::ofstream(bad, std::ios::binary) << "1\r\n2\r\n";

    // 43: every counter shown.
    EXPECT_EQ(ReadOptionsFile(good).Selection().fullColumnCount, 43);
    for (const std::string& path : {bad, (dir / "missing.txt").string()}) {
        try {
            ReadOptionsFile(path);
            ADD_FAILURE() << path << ": accepted";
        } catch (const std::runtime_error& e) {
            // A malformed file and a missing one both raise runtime_error whose text holds the
            // path.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace
