/*
 * Checks where the user guide is looked for, relative to the program's path. UserGuidePlaces must
 * list share/doc/pelvar/user-guide.md under the program folder's parent before doc/user-guide.md
 * beside the program. FindUserGuide must return the first of these that exists as a file, or ""
 * when there is none.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/user_guide.h"
#include "tests/support/test_files.h"

// Where F1 looks for the staff's guide.
namespace {

namespace fs = std::filesystem;

TEST(UserGuide, ThePackagesPlaceComesBeforeTheBuildsCopy) {
    // The process id in the folder name keeps parallel runs from sharing files.
    const fs::path root =
        fs::temp_directory_path() / ("pelvar_guide_" + std::to_string(::getpid()));
    const fs::path program = root / "usr" / "bin" / "pelvar";
    const fs::path installed = root / "usr" / "share" / "doc" / "pelvar" / "user-guide.md";
    const fs::path built = root / "usr" / "bin" / "doc" / "user-guide.md";
    // The order is checked as well as the contents, since it decides which copy wins when both
    // exist.
    EXPECT_EQ(platform::UserGuidePlaces(program.string()),
              (std::vector<std::string>{installed.string(), built.string()}));

    struct Case {
        const char* name;
        bool installed, built;
        std::string found;
    } cases[] = {
        {"both", true, true, installed.string()},
        {"installed only", true, false, installed.string()},
        {"built only", false, true, built.string()},
        {"neither", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty tree, so no file left by an earlier case can decide its
        // result.
        fs::remove_all(root);
        fs::create_directories(program.parent_path());
        if (c.installed) {
            fs::create_directories(installed.parent_path());
            testfiles::WriteFile(installed, "# Pelvar");
        }
        if (c.built) {
            fs::create_directories(built.parent_path());
            testfiles::WriteFile(built, "# Pelvar");
        }
        EXPECT_EQ(platform::FindUserGuide(program.string()), c.found);
    }
    // A folder of that name is no guide.
    fs::remove_all(root);
    // This makes a directory at the installed guide's path, so a bare existence check would
    // wrongly find it.
    fs::create_directories(installed);
    EXPECT_EQ(platform::FindUserGuide(program.string()), "");
    EXPECT_EQ(platform::FindUserGuide(""), "");
    fs::remove_all(root);
}

} // namespace
