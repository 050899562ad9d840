/*
 * Checks the settings file's text form and its file access. FormatSettings writes one name=value
 * line per setting in name order, and ParseSettings must return exactly the same settings for any
 * value text, including line breaks, backslashes and equals signs. Parsing drops only the damaged
 * lines, and the last of duplicate names wins. Reading a missing file yields no settings, while a
 * failed write throws an error that names the path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "platform/settings_file.h"
#include "tests/support/test_files.h"

// The small "name=value" file that keeps the settings beyond the options file's 44 lines.
namespace {

namespace fs = std::filesystem;
using platform::Settings;

TEST(SettingsFile, ValuesOfAnyTextComeBackAsWritten) {
    const Settings cases[] = {
        {},
        {{"history", "1"}},
        {{"historyFolder", "/home/пользователь/отчеты за год"}, {"history", "0"}},
        {{"note", "две\nстроки\r\nи \\ обратная черта"}, {"equals", "a=b=c"}, {"empty", ""}},
        // A line end of the file's own must not take a value's last character with it.
        {{"cr", "строка\r"}, {"backslash", "C:\\"}, {"lf", "\n"}},
    };
    for (const Settings& settings : cases) {
        // Since the newline count below must equal the number of settings, a value's own \n or \r
        // cannot appear raw in the text.
        const std::string text = platform::FormatSettings(settings);
        EXPECT_EQ(platform::ParseSettings(text), settings) << text;
        // One line per setting, whatever the values hold.
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
                  settings.size());
    }
    // Names come out in ascending order whatever order they were given, each line ending in a lone
    // \n.
    EXPECT_EQ(platform::FormatSettings({{"b", "2"}, {"a", "1"}}), "a=1\nb=2\n");
}

TEST(SettingsFile, ADamagedLineCostsThatSettingOnly) {
    // A CR before the LF is not kept in the value; a line without "=" and a line with an empty
    // name are dropped, and the last line needs no line end.
    EXPECT_EQ(platform::ParseSettings("history=1\r\nno equals sign\n=nameless\nfolder=/x"),
              (Settings{{"history", "1"}, {"folder", "/x"}}));
    EXPECT_EQ(platform::ParseSettings(std::string("\x00\xff", 2)), Settings{});
    // A repeated name keeps its last value.
    EXPECT_EQ(platform::ParseSettings("a=1\na=2\n"), (Settings{{"a", "2"}}));
}

TEST(SettingsFile, AMissingFileIsNoSettingsAndAFailedWriteNamesTheFile) {
    const fs::path dir =
        fs::temp_directory_path() / ("pelvar_settings_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    EXPECT_EQ(platform::ReadSettingsFile((dir / "settings.txt").string()), Settings{});

    platform::WriteSettingsFile((dir / "settings.txt").string(), {{"history", "1"}});
    EXPECT_EQ(testfiles::ReadFile(dir / "settings.txt"), "history=1\n");
    EXPECT_EQ(platform::ReadSettingsFile((dir / "settings.txt").string()),
              (Settings{{"history", "1"}}));

    // A regular file in the middle of the path makes the write fail, and the error text must
    // contain the full path.
    testfiles::WriteFile(dir / "afile", "");
    const std::string blocked = (dir / "afile" / "settings.txt").string();
    try {
        platform::WriteSettingsFile(blocked, {{"history", "1"}});
        ADD_FAILURE() << "the write went through";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(blocked), std::string::npos) << error.what();
    }
    fs::remove_all(dir);
}

} // namespace
