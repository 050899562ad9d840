// The history's files as places no output may take: found by where they are, however the
// output's path is written, whether there is a file there yet or not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "history/history_files.h"
#include "platform/atomic_file.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

class HistoryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "sub");
        fs::create_directory_symlink(dir, dir / "same");
        // Noted as the user named it: relative to the folder the program runs in.
        fs::current_path(dir / "sub");
        history::NoteHistoryFiles("../h.sqlite");
    }
    void TearDown() override { fs::current_path(before); }

    // The message of a refused write, or nothing when the file was written.
    static std::string Write(const std::string& path) {
        try {
            platform::WriteFileAtomically(path, "result");
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return {};
    }

    static std::string Refused(const fs::path& input) {
        return "Файл результата совпадает с входным файлом \"" + input.string() + "\"";
    }

    const fs::path before = fs::current_path();
    testfiles::ScratchFolder scratch{"pelvar_history_files"};
    const fs::path& dir = scratch.Path();
};

TEST_F(HistoryFiles, ItsPlacesAreRefusedBeforeAndAfterThereIsAFile) {
    const fs::path h = dir / "h.sqlite";
    struct Case {
        std::string path;
        fs::path place;
    };
    const fs::path noted = dir / "sub" / ".." / "h.sqlite";
    const Case cases[] = {
        {h.string(), noted},
        {"../h.sqlite-journal", noted.string() + "-journal"},
        {(dir / "h.sqlite-wal").string(), noted.string() + "-wal"},
        {(dir / "same" / "h.sqlite-shm").string(), noted.string() + "-shm"},
    };
    for (const bool there : {false, true}) {
        if (there) {
            // The history as SQLite leaves it while it is open, and a link to it.
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                testfiles::WriteFile(h.string() + suffix, std::string("history") + suffix);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path + (there ? ", there" : ""));
            EXPECT_EQ(Write(c.path), Refused(c.place));
        }
    }
    fs::create_hard_link(h, dir / "sub" / "link.xlsx");
    EXPECT_EQ(Write("link.xlsx"), Refused(noted));
    // Put in its place again, under a new inode, it is still the history.
    testfiles::WriteFile(dir / "new", "history again");
    fs::rename(dir / "new", h);
    EXPECT_EQ(Write(h.string()), Refused(noted));
    EXPECT_EQ(testfiles::ReadFile(h), "history again");
    EXPECT_EQ(testfiles::ReadFile(dir / "h.sqlite-wal"), "history-wal");
}

TEST_F(HistoryFiles, OtherFilesBesideItAreWritten) {
    for (const fs::path& other : {dir / "h.sqlite.bak", dir / "sub" / "h.sqlite",
                                  dir / "h.sqlite-wal2", dir / "H.sqlite"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(Write(other.string()), "");
        EXPECT_EQ(testfiles::ReadFile(other), "result");
    }
}

} // namespace
