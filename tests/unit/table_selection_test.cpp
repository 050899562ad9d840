#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "table/selection.h"

namespace {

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
    EXPECT_EQ(SelectionOf(all.shown).fullColumnCount, all.fullColumnCount);
    EXPECT_EQ(SelectionOf(all.shown).shortColumnCount, all.shortColumnCount);
}

std::string OptionsText(const std::string& first, const std::string& counters,
                        const std::string& end = "\r\n") {
    std::string text = first + end;
    for (char c : counters)
        text += std::string(1, c) + end;
    return text;
}

TEST(TableSelection, ReadsTheOptionsFileLines) {
    std::string counters(kCounterCount, '1');
    counters[0] = '0';  // line 2
    counters[16] = '0'; // line 18, "SD-BIT"
    counters[42] = '0'; // line 44
    for (const std::string& text :
         {OptionsText("1", counters), OptionsText("0", counters, "\n"),
          OptionsText("1", counters).substr(0, OptionsText("1", counters).size() - 2)}) {
        const TableSelection s = FromOptionsText(text);
        EXPECT_FALSE(s.shown[0]);
        EXPECT_TRUE(s.shown[1]);
        EXPECT_FALSE(s.shown[16]);
        EXPECT_FALSE(s.shown[42]);
        EXPECT_TRUE(s.shown[41]);
        EXPECT_EQ(s.fullColumnCount, 40);
        EXPECT_EQ(s.shortColumnCount, 33);
    }
    // Mixed line ends, as a hand edit may leave them.
    std::string mixed = OptionsText("1", std::string(kCounterCount, '0'));
    mixed.replace(0, 3, "1\n");
    EXPECT_EQ(FromOptionsText(mixed).fullColumnCount, 0);
}

TEST(TableSelection, RejectsMalformedOptionsNamingTheLine) {
    const std::string good = OptionsText("1", std::string(kCounterCount, '1'));
    std::string badDigit = good;
    badDigit[3 * 6] = '2'; // line 7
    std::string blank = good;
    blank.replace(3 * 9, 1, " 1"); // line 10
    std::string empty = good;
    empty.replace(3 * 4, 1, ""); // line 5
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

TEST(TableSelection, ReadOptionsFileNamesTheFile) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pelvar_selection_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "save_option.txt").string();
    const std::string bad = (dir / "bad.txt").string();
    std::ofstream(good, std::ios::binary) << OptionsText("1", std::string(kCounterCount, '1'));
    std::ofstream(bad, std::ios::binary) << "1\r\n2\r\n";

    EXPECT_EQ(ReadOptionsFile(good).fullColumnCount, 43);
    for (const std::string& path : {bad, (dir / "missing.txt").string()}) {
        try {
            ReadOptionsFile(path);
            ADD_FAILURE() << path << ": accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace
