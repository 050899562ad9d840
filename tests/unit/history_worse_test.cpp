/*
 * Builds three reports in a history store and checks that ReadWorse compares only the two newest
 * by time. For each line whose counters grew, it should list the growth of each counter, the
 * line's total and an attention level, with the largest growth first. Every TEST_P runs against
 * both the SQLite and the PostgreSQL store, each obtained through historytest::MakePlace. A last
 * test builds a WorseList by hand and checks the exact rows of the CSV, the text and the workbook
 * output, reading the workbook back through testfiles::ReadBack.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "history/history_text.h"
#include "history/lines_workbook.h"
#include "history/worse.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_files.h"
#include "tests/unit/history_places.h"

// «Что ухудшилось с прошлого отчета»: what grew between the two newest reports, checked
// against growth worked out by hand from the reports' records, on both stores.
namespace {

using history::Attention;
using history::StoredLine;

constexpr int32_t u = history::kUnknown;
constexpr int64_t kDay = 86400;
// Times are in seconds, so kDay is one day.
constexpr int64_t kFirst = 1764576000; // the oldest report
// Counter number whose name the outputs print as SLIP COUNTER VALUE; in kExpected it is the only
// counter whose level is ever other than None.
constexpr int kSlips = 42;             // SLIP COUNTER VALUE

// One line's counters in one report; those not named read 0.
struct Row {
    // Indexes kTaken and picks the round of AddReports that stores the row.
    int report; // 0 oldest, 1 the one before the newest, 2 the newest
    int ltg;
    std::map<int, int32_t> counters;
    // Rows that name no direction take this one.
    const char* direction = "Тверь";
};

// A week, then a day: the newest two reports are 24 hours apart.
const int64_t kTaken[] = {kFirst, kFirst + 7 * kDay, kFirst + 8 * kDay};

const Row kRows[] = {
    {1, 10, {{0, 4}, {kSlips, 60}}, "Тверь"},
    {2, 10, {{0, 9}, {kSlips, 140}}, "Тверь-2"},
    {1, 11, {{kSlips, 100}}},
    {2, 11, {{kSlips, 3}}}, // reset: counted up to 3 since
    {1, 12, {{1, 7}}},
    {2, 12, {{1, 7}}}, // nothing grew
    {1, 13, {{5, u}, {6, 2}}},
    {2, 13, {{5, 50}, {6, 2000}}}, // counter 5 not read before
    {2, 14, {{0, 500}}},           // new in the newest report
    {0, 15, {{0, 0}}},
    {2, 15, {{0, 10}}}, // missing from the report before
    {1, 16, {{kSlips, 0}, {3, 5}}},
    {2, 16, {{kSlips, 721}, {3, 0}}}, // reset to 0: no growth
    {1, 17, {{kSlips, 10}}},
    {2, 17, {{kSlips, 16}}},
    {1, 18, {{kSlips, 10}}},
    {2, 18, {{kSlips, 15}}},
    {1, 19, {{2, 1}}},
    {2, 19, {{2, 4}}},
    {1, 21, {{kSlips, 0}}},
    {2, 21, {{kSlips, 720}}},
    {0, 20, {{0, 0}}},
    {1, 20, {{0, 0}, {7, u}}},
    {2, 20, {{0, 0}, {7, 9}}}, // grew only from a report before the two
};

struct Grown {
    int counter;
    int32_t before, after;
    int64_t growth;
    Attention level;
};
struct Expected {
    int ltg;
    int64_t growth;
    std::vector<Grown> counters;
};

// Worked out by hand from kRows: the slips against 5 and 720 a day.
const std::vector<Expected> kExpected = {
    {13, 1998, {{6, 2, 2000, 1998, Attention::None}}},
    {16, 721, {{kSlips, 0, 721, 721, Attention::Unacceptable}}},
    {21, 720, {{kSlips, 0, 720, 720, Attention::Degraded}}},
    {10, 85, {{kSlips, 60, 140, 80, Attention::Degraded}, {0, 4, 9, 5, Attention::None}}},
    {17, 6, {{kSlips, 10, 16, 6, Attention::Degraded}}},
    {18, 5, {{kSlips, 10, 15, 5, Attention::None}}},
    {11, 3, {{kSlips, 100, 3, 3, Attention::None}}},
    {19, 3, {{2, 1, 4, 3, Attention::None}}},
};

// SetUp opens a store of the kind the test runs with; place is held next to store for the whole
// test.
class WorseLists : public ::testing::TestWithParam<historytest::StoreKind> {
protected:
    void SetUp() override {
        place = historytest::MakePlace(GetParam());
        store = place->Open();
    }

    // With count 3 the rounds run r = 2, 1, 0; each report takes its file name and hash from r
    // (week2.txt, hashweek2.txt) and its time from kTaken[r].
    void AddReports(int count) {
        // Added newest first: the order of adding is not the order of time.
        for (int r = count - 1; r >= 0; --r) {
            std::vector<StoredLine> lines;
            for (const Row& row : kRows) {
                if (row.report != r)
                    continue;
                StoredLine line;
                line.key = {row.ltg, 0, 0};
                line.direction = row.direction;
                for (const auto& [n, value] : row.counters)
                    line.counters[static_cast<std::size_t>(n)] = value;
                lines.push_back(line);
            }
            const std::string name = "week" + std::to_string(r) + ".txt";
            store->AddReport({"/archive/" + name, 1, "hash" + name, kTaken[r], 0}, lines);
        }
    }

    std::unique_ptr<historytest::Place> place;
    std::unique_ptr<history::HistoryStore> store;
};
// KindName turns each store kind into the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Stores, WorseLists,
                         ::testing::Values(historytest::StoreKind::SQLite,
                                           historytest::StoreKind::PostgreSQL),
                         historytest::KindName);

TEST_P(WorseLists, WhatGrewBetweenTheTwoNewestReportsMostFirst) {
    AddReports(3);
    const history::WorseList worse =
        history::ReadWorse(*store, {}, history::DefaultAttentionRates());
    ASSERT_TRUE(worse.before && worse.after);
    EXPECT_EQ(worse.before->facts.takenAt, kTaken[1]);
    EXPECT_EQ(worse.after->facts.takenAt, kTaken[2]);
    ASSERT_EQ(worse.lines.size(), kExpected.size());
    for (std::size_t i = 0; i < kExpected.size(); ++i) {
        const Expected& want = kExpected[i];
        const history::WorseLine& got = worse.lines[i];
        SCOPED_TRACE("line " + std::to_string(want.ltg));
        EXPECT_EQ(got.key, (LineKey{want.ltg, 0, 0}));
        EXPECT_EQ(got.growth, want.growth);
        ASSERT_EQ(got.counters.size(), want.counters.size());
        for (std::size_t c = 0; c < want.counters.size(); ++c) {
            EXPECT_EQ(got.counters[c].counter, want.counters[c].counter);
            EXPECT_EQ(got.counters[c].before, want.counters[c].before);
            EXPECT_EQ(got.counters[c].after, want.counters[c].after);
            EXPECT_EQ(got.counters[c].growth, want.counters[c].growth);
            EXPECT_EQ(got.counters[c].level, want.counters[c].level);
        }
    }
    EXPECT_EQ(worse.lines[3].key.ltg1, 10);
    EXPECT_EQ(worse.lines[3].direction, "Тверь-2") << "the newer report names the line";
}

// The first pass runs on the empty store and the second on a store with one report; both must give
// no before report and no lines.
TEST_P(WorseLists, FewerThanTwoReportsCompareNothing) {
    for (int count : {0, 1}) {
        if (count == 1)
            AddReports(1);
        const history::WorseList worse =
            history::ReadWorse(*store, {}, history::DefaultAttentionRates());
        EXPECT_FALSE(worse.before) << count;
        EXPECT_TRUE(worse.lines.empty()) << count;
    }
}

// The rows every output takes, as CSV, as text and as a workbook read back by openpyxl.
TEST(WorseOutput, TheListAsCsvTextAndWorkbook) {
    // The list is built by hand rather than read from a store, so only the writers are under test.
    history::WorseList worse;
    worse.before = history::KeptReport{1, {"/a/week1.txt", 1, "h1", kTaken[1], 0}, 3};
    worse.after = history::KeptReport{2, {"/a/week2.txt", 1, "h2", kTaken[2], 0}, 3};
    history::WorseLine line;
    line.key = {10, 0, 0};
    line.direction = "Тверь, север";
    line.growth = 85;
    line.counters = {{kSlips, 60, 140, 80, Attention::Degraded}, {0, 4, 9, 5, Attention::None}};
    worse.lines.push_back(line);

    // With true the list is CSV: a direction that holds a comma is quoted, each counter gets its
    // own row repeating direction and LTG, a None level leaves Внимание empty, and Отметка stays
    // empty.
    EXPECT_EQ(history::WorseListText(worse, true),
              "Направление,LTG,Счетчик,Было,Стало,Рост,Внимание,Отметка\n"
              "\"Тверь, север\",10-0-0,SLIP COUNTER VALUE,60,140,80,ухудшение,\n"
              "\"Тверь, север\",10-0-0,AIS 12-50 MS,4,9,5,,\n");
    const std::string reports = history::WorseReportsText(worse);
    EXPECT_NE(reports.find("week1.txt → "), std::string::npos) << reports;
    EXPECT_EQ(reports.find("/a/"), std::string::npos) << "files by their names alone";
    // The text form is the title with the reports, then columns padded to their widest entry, with
    // no blanks after a row's last value.
    EXPECT_EQ(
        history::WorseListText(worse, false),
        "Что ухудшилось с прошлого отчета: " + reports +
            "\n"
            "Направление   LTG     Счетчик             Было  Стало  Рост  Внимание   Отметка\n"
            "Тверь, север  10-0-0  SLIP COUNTER VALUE  60    140    80    ухудшение\n"
            "Тверь, север  10-0-0  AIS 12-50 MS        4     9      5\n");
    // An empty list keeps the title and prints one sentence in place of the table.
    history::WorseList calm = worse;
    calm.lines.clear();
    EXPECT_EQ(history::WorseListText(calm, false),
              "Что ухудшилось с прошлого отчета: " + reports + "\nНи один счетчик не вырос.\n");

    testfiles::ScratchFolder scratch("pelvar_worse_book");
    const std::filesystem::path book = scratch.Path() / "ухудшилось.xlsx";
    // The sheet has the title in A1, headings in row 2 and one row per counter from row 3; a None
    // level leaves no G cell and nothing follows row 4, while ReadBack marks text with s: and
    // numbers with n:.
    history::SaveWorseList(worse, book.string());
    const auto facts = testfiles::ReadBack(book);
    EXPECT_EQ(facts.at("sheets"), "Ухудшилось");
    EXPECT_EQ(facts.at("Ухудшилось!A1.value"), "s:Что ухудшилось с прошлого отчета: " + reports);
    EXPECT_EQ(facts.at("Ухудшилось!C2.value"), "s:Счетчик");
    EXPECT_EQ(facts.at("Ухудшилось!A3.value"), "s:Тверь, север");
    EXPECT_EQ(facts.at("Ухудшилось!B3.value"), "s:10-0-0");
    EXPECT_EQ(facts.at("Ухудшилось!C3.value"), "s:SLIP COUNTER VALUE");
    EXPECT_EQ(facts.at("Ухудшилось!D3.value"), "n:60");
    EXPECT_EQ(facts.at("Ухудшилось!E3.value"), "n:140");
    EXPECT_EQ(facts.at("Ухудшилось!F3.value"), "n:80");
    EXPECT_EQ(facts.at("Ухудшилось!G3.value"), "s:ухудшение");
    EXPECT_EQ(facts.at("Ухудшилось!F4.value"), "n:5");
    EXPECT_EQ(facts.count("Ухудшилось!G4.value"), 0u);
    EXPECT_EQ(facts.count("Ухудшилось!A5.value"), 0u);
}

} // namespace
