/*
 * Tests compare::SwappedReportsWarning, which returns a warning when the report passed as older
 * has a later modification time than the one passed as newer, and an empty string otherwise.
 * Report files go into a per-process folder, and their times are set back from now by whole hours.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "compare/report_order.h"
#include "tests/support/test_files.h"

// Which of two reports was written last, as their files tell it.
namespace {

namespace fs = std::filesystem;

class ReportOrder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("pelvar_order_" + std::to_string(::getpid()));
        // Removing first clears a folder left by an earlier run with the same process id.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A report file modified `age` before now.
    std::string Report(const std::string& name, std::chrono::hours age) {
        const fs::path path = dir / name;
        testfiles::WriteFile(path, "отчет\r\n");
        // Sets the time back from now by age, so 48 hours is older than 24.
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
        return path.string();
    }

    fs::path dir;
};

TEST_F(ReportOrder, WarnsOnlyWhenTheOlderWasModifiedAfterTheNewer) {
    using std::chrono::hours;
    const std::string monday = Report("понедельник.txt", hours(48));
    const std::string tuesday = Report("вторник.txt", hours(24));
    const std::string alsoTuesday = Report("тоже вторник.txt", hours(24));
    // Copies the time so both are exactly equal; two separate now() readings could differ.
    fs::last_write_time(alsoTuesday, fs::last_write_time(tuesday));
    const std::string missing = (dir / "нет такого.txt").string();

    struct Case {
        const char* name;
        std::string older, newer;
        bool warns;
    } cases[] = {
        {"in order", monday, tuesday, false},           {"swapped", tuesday, monday, true},
        {"the same time", tuesday, alsoTuesday, false}, {"older missing", missing, tuesday, false},
        {"newer missing", tuesday, missing, false},
    };
    for (const Case& c : cases) {
        // Equal times and a missing file on either side give no warning.
        const std::string warning = compare::SwappedReportsWarning(c.older, c.newer);
        EXPECT_EQ(!warning.empty(), c.warns) << c.name << ": " << warning;
    }
    // The message quotes the full paths, the one passed as older first.
    EXPECT_EQ(compare::SwappedReportsWarning(tuesday, monday), "Отчет \"" + tuesday +
                                                                   "\" новее отчета \"" + monday +
                                                                   "\": возможно, они перепутаны.");
}

} // namespace
