#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/unit/history_batch_fixture.h"

// pelvar-batch and the history, run as a script would run it on real SQLite files.
namespace {

namespace fs = std::filesystem;
using testfiles::Outcome;

const fs::path kFixtures = fs::path(PELVAR_FIXTURES) / "batch";

class BatchHistory : public BatchRuns {
protected:
    BatchHistory() : BatchRuns("pelvar_batch_history") {}
    void SetUp() override { history = (dir / "h.sqlite").string(); }

    std::string Fixture(const std::string& name) const { return (kFixtures / name).string(); }

    std::string history;
};

TEST_F(BatchHistory, TheTableAndTheComparisonKeepTheirReportsAfterTheWorkbook) {
    const std::string older = Report("old.txt", 1);
    const std::string newer = Report("new.txt", 5);
    Outcome run = Batch({"table", older, Fixture("journal.xls"), (dir / "t.xlsx").string(),
                         "--history", history, "--taken", "2024-03-01"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    run = Batch({"compare", older, newer, Fixture("journal.xls"), (dir / "c.xlsx").string(),
                 "--history", history});
    ASSERT_EQ(run.status, 0) << run.err;
    // The older report was kept already; the newer one joins it.
    run = Batch({"history", "trend", "1-0-2", "--counter", "0", "--csv", "--history", history});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string out = run.out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
    EXPECT_NE(out.find("2024-03-01 00:00," + older + ",,201"), std::string::npos) << out;
    EXPECT_NE(out.find(newer + ",,205"), std::string::npos) << out;

    // --no-history leaves no history behind.
    const std::string other = (dir / "other.sqlite").string();
    run = Batch({"table", newer, Fixture("journal.xls"), (dir / "n.xlsx").string(), "--history",
                 other, "--no-history"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(other));
}

TEST_F(BatchHistory, AHistoryOutOfReachCostsATableNothing) {
    testfiles::WriteFile(dir / "afile", "x");
    const std::string place = (dir / "afile" / "h.sqlite").string();
    const Outcome run = Batch({"table", Report("r.txt", 1), Fixture("journal.xls"),
                               (dir / "t.xlsx").string(), "--history", place});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(dir / "t.xlsx"));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(place), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("не ведется"), std::string::npos) << run.err;
}

TEST_F(BatchHistory, AddingAnArchiveTellsEachReportThatCouldNotBeAdded) {
    const std::string a = Report("a.txt", 1), b = Report("b.txt", 2);
    testfiles::WriteFile(dir / "notes.txt", "не отчет\n");
    const Outcome run =
        Batch({"history", "add", Fixture("journal.xls"), a, b, a, (dir / "notes.txt").string(),
               (dir / "нет.txt").string(), "--history", history});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Добавлено в историю: 2, уже были в ней: 1, не добавлено: 2\n");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    EXPECT_NE(run.err.find("notes.txt\" не добавлен в историю: в отчете не найдено"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("нет.txt"), std::string::npos) << run.err;

    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case wrong[] = {
        {{"history", "add", Fixture("journal.xls"), a, b, "--taken", "2024-01-01"},
         "одному отчету"},
        {{"history", "add", Fixture("journal.xls"), a, "--taken", "вчера"}, "--taken"},
        {{"history", "lines", "--last", "1"}, "--last"},
        {{"history", "lines", "--counter", "НЕТ"}, "неизвестный счетчик"},
        {{"history", "trend", "10-0"}, "10-0-0"},
        {{"history", "trend", "1-0-0", "--csv", "--png", "x.png"}, "--png"},
        {{"history", "erase"}, "неизвестная команда истории"},
        {{"cmdfile", Fixture("journal.xls"), "x.cf", "--no-history"}, "ключи истории"},
        {{"compare", a, b, Fixture("journal.xls"), "x.xlsx", "--taken", "2024-01-01"}, "у compare"},
    };
    for (const Case& c : wrong) {
        SCOPED_TRACE(c.says);
        const Outcome bad = Batch(c.args);
        EXPECT_EQ(bad.status, 2) << bad.err;
        EXPECT_NE(bad.err.find(c.says), std::string::npos) << bad.err;
    }
}

TEST_F(BatchHistory, TwoProgramsAddingAtOnceBothSucceed) {
    std::vector<std::string> first{"history", "add", Fixture("journal.xls")};
    std::vector<std::string> second = first;
    for (int r = 0; r < 6; ++r) {
        first.push_back(Report("a" + std::to_string(r) + ".txt", r, 400));
        second.push_back(Report("b" + std::to_string(r) + ".txt", 1000 + r, 400));
    }
    for (auto* args : {&first, &second}) {
        args->push_back("--history");
        args->push_back(history);
    }
    const std::string a = (dir / "a.out").string(), b = (dir / "b.out").string();
    const Outcome run = testfiles::Shell(
        "(" + Command(first) + " > " + testfiles::ShellQuote(a) + " 2>&1 & " + Command(second) +
            " > " + testfiles::ShellQuote(b) + " 2>&1 & wait %1; echo $?; wait %2; echo $?)",
        dir);
    EXPECT_EQ(run.out, "0\n0\n") << testfiles::ReadFile(a) << testfiles::ReadFile(b);
    const Outcome lines =
        Batch({"history", "lines", "--last", "12", "--csv", "--history", history});
    ASSERT_EQ(lines.status, 0) << lines.err;
    // 400 lines in each program's reports, each line in 6 reports.
    EXPECT_EQ(std::count(lines.out.begin(), lines.out.end(), '\n'), 1 + 400) << lines.err;
    EXPECT_NE(lines.out.find(",12\n"), std::string::npos);
}

TEST_F(BatchHistory, TheRankedListAndTheTrendAgreeWithTheReports) {
    // Three reports, a day apart; line L's counters grow by (seed step) each day.
    const int seeds[] = {10, 13, 20};
    for (int r = 0; r < 3; ++r) {
        const Outcome add = Batch({"history", "add", Fixture("journal.xls"),
                                   Report("d" + std::to_string(r) + ".txt", seeds[r]), "--taken",
                                   "2024-05-0" + std::to_string(r + 1), "--history", history});
        ASSERT_EQ(add.status, 0) << add.err;
    }
    // Worked out from the records the report builder says the parser gives.
    auto expected = [&](int line, int last, const std::vector<int>& counters) {
        int64_t latest = 0, growth = 0;
        for (int n : counters) {
            std::vector<int> values;
            for (int r = 3 - last; r < 3; ++r)
                values.push_back(
                    fake::ReportBlock::TgrpRecord(1, 0, line, seeds[r] + line * 100).counters[n]);
            latest += values.back();
            for (std::size_t i = 1; i < values.size(); ++i)
                growth += values[i] - values[i - 1];
        }
        return std::make_pair(latest, growth);
    };
    struct Case {
        std::vector<std::string> args;
        int last;
        std::vector<int> counters;
    };
    const Case cases[] = {
        {{}, 3, {}}, {{"--last", "2"}, 2, {}}, {{"--counter", "SYN"}, 3, {4, 5, 6, 7}}};
    for (const Case& c : cases) {
        std::vector<int> counters = c.counters;
        if (counters.empty())
            for (int n = 0; n < 43; ++n)
                counters.push_back(n);
        std::vector<std::string> args{"history", "lines", "--csv", "--history", history};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = Batch(args);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string want = "Направление,LTG,Последнее,Рост,Отчетов\n";
        // Equal growth: the larger latest value first.
        for (int line = 2; line >= 0; --line) {
            const auto [latest, growth] = expected(line, c.last, counters);
            want += ",1-0-" + std::to_string(line) + "," + std::to_string(latest) + "," +
                    std::to_string(growth) + "," + std::to_string(c.last) + "\n";
        }
        EXPECT_EQ(run.out, want);
    }

    const Outcome png = Batch({"history", "trend", "1-0-1", "--counter", "AIS", "--png",
                               (dir / "t.png").string(), "--history", history});
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(png.err, "");
    const std::string bytes = testfiles::ReadFile(dir / "t.png");
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    EXPECT_GT(bytes.size(), 10000u);
    const Outcome none = Batch({"history", "trend", "9-9-9", "--history", history});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("линии 9-9-9 нет"), std::string::npos) << none.err;
    const Outcome missing = Batch({"history", "lines", "--history", (dir / "нет.sqlite").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(fs::exists(dir / "нет.sqlite"));
}

} // namespace
