/*
 * These tests cover the line history. They check how lines are ranked by the growth of chosen
 * counters over the last N reports, how a line's trend is read oldest first, and what counts as a
 * reset. They also cover which counters a chart keeps, how parsed records become stored lines, how
 * counter choices, times and line names are parsed, how a report file is hashed and stamped, and
 * how the ranked list is written as CSV, aligned text and a workbook. Cases that need a store run
 * once per store kind through value-parameterised suites, and each test opens its place in SetUp.
 * The rest are plain tests on pure functions.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "history/counter_choice.h"
#include "history/history_text.h"
#include "history/line_names.h"
#include "history/lines_workbook.h"
#include "history/report_facts.h"
#include "history/report_lines.h"
#include "history/sqlite/sqlite_history.h"
#include "history/times.h"
#include "history/trend.h"
#include "platform/input_reading.h"
#include "platform/sha256.h"
#include "readers/report_parser.h"
#include "records/counter_table.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_files.h"
#include "tests/unit/history_places.h"

// What the history tells from what it keeps: the ranked list and a line's trend, checked
// against values worked out by hand; and the names, times and texts around them.
namespace {

namespace fs = std::filesystem;
using history::RankedLine;
using history::StoredLine;

// Owns a scratch folder for one test. dir refers to the path the folder holds, so it stays valid
// only while this struct lives, and folder must be declared first because members are initialised
// in declaration order.
struct Scratch {
    testfiles::ScratchFolder folder{"pelvar_history_rank"};
    const fs::path& dir = folder.Path();
};

// Reports of a few lines whose counters rise, fall back (a reset), go unread and come back,
// and lines that come and go; the reports are added in a shuffled order.
struct Archive {
    // Each report's taken time in seconds, indexed like reports. Reports are one day (86400 s)
    // apart, so taken order and index order agree.
    std::vector<int64_t> taken;
    std::vector<std::vector<StoredLine>> reports; // in time order

    // Everything comes from an mt19937 seeded with seed, so one seed always gives the same
    // archive. Each of six lines is skipped with chance 1 in 5. A counter is unknown on roll 0 and
    // a small 0–2 on roll 1, which reads as a reset after larger values. Otherwise it is
    // (r+1)(l+1)(n%5) plus 0–3, so it mostly rises report by report: for r=2, l=1, n=3 it is
    // 3·2·3=18 plus up to 3.
    explicit Archive(int count, unsigned seed) {
        std::mt19937 random(seed);
        for (int r = 0; r < count; ++r) {
            taken.push_back(1700000000 + 86400 * r);
            std::vector<StoredLine> lines;
            for (int l = 0; l < 6; ++l) {
                if (random() % 5 == 0)
                    continue; // the line is missing from this report
                StoredLine line;
                // Six distinct keys; l=2 gives {2,0,6}, the key the trend test reads.
                line.key = {l, l % 2, l * 3};
                // The report index is part of the direction, so a trend point taken from the wrong
                // report fails the whole-line comparison.
                line.direction = "Направление " + std::to_string(l) + "/" + std::to_string(r);
                for (int n = 0; n < kCounterCount; ++n) {
                    const int roll = static_cast<int>(random() % 10);
                    line.counters[static_cast<std::size_t>(n)] =
                        roll == 0 ? history::kUnknown
                        : roll == 1
                            ? static_cast<int32_t>(random() % 3)
                            : (r + 1) * (l + 1) * (n % 5) + static_cast<int32_t>(random() % 4);
                }
                lines.push_back(line);
            }
            reports.push_back(lines);
        }
    }

    // Reports are added in an order shuffled with the fixed seed 7, so the store must order them
    // by taken time itself. Each report gets its own path and hash, so none of them is taken as a
    // duplicate of another.
    std::unique_ptr<history::HistoryStore> Store(const historytest::Place& place) const {
        auto store = place.Open();
        std::vector<std::size_t> order(reports.size());
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        for (std::size_t r : order)
            store->AddReport({"/r/" + std::to_string(r) + ".txt", 1, "hash" + std::to_string(r),
                              taken[r], 0, "А-1"},
                             reports[r]);
        return store;
    }
};

// The same cases against a SQLite file and a database on the PostgreSQL server.
class HistoryRanking : public ::testing::TestWithParam<historytest::StoreKind> {
protected:
    // A fresh place of the parameter's kind for each test, so no test sees another's reports.
    void SetUp() override { place = historytest::MakePlace(GetParam()); }
    std::unique_ptr<historytest::Place> place;
};
using HistoryTrend = HistoryRanking;
// HistoryTrend is a separate suite name on the same fixture, so it needs its own instantiation
// below.
INSTANTIATE_TEST_SUITE_P(Stores, HistoryRanking,
                         ::testing::Values(historytest::StoreKind::SQLite,
                                           historytest::StoreKind::PostgreSQL),
                         historytest::KindName);
INSTANTIATE_TEST_SUITE_P(Stores, HistoryTrend,
                         ::testing::Values(historytest::StoreKind::SQLite,
                                           historytest::StoreKind::PostgreSQL),
                         historytest::KindName);

// Counters 0 and 1 of four lines over four reports, added out of their order; "-" is a
// counter that was not read:
//              report 1      report 2    report 3    report 4
//   10-0-0     5, 0 Тверь    9, 0        -, 3        12, 1 Тверь-2
//   11-0-1                   4, 1                    4, 7  Клин
//   12-1-2     7, -  Псков
//   13-0-3                               -, 2        -, -  Лобня
struct HandRanked {
    // One expected row of RankLines. Here nullopt means the value could not be worked out from
    // read counters.
    LineKey key;
    const char* direction;
    std::optional<int64_t> latest;
    std::optional<int64_t> growth;
    int reports;
};

// Stores the table above. Only counters 0 and 1 are set, and the rest keep StoredLine's defaults.
// A report's time is one day per report number, so its rank in time is its number whatever the
// order of adding.
std::unique_ptr<history::HistoryStore> HandArchive(const historytest::Place& place) {
    constexpr int32_t u = history::kUnknown;
    struct Row {
        int report;
        LineKey key;
        const char* direction;
        int32_t c0, c1;
    };
    const Row rows[] = {
        {1, {10, 0, 0}, "Тверь", 5, 0}, {2, {10, 0, 0}, "Тверь", 9, 0},
        {3, {10, 0, 0}, "Тверь", u, 3}, {4, {10, 0, 0}, "Тверь-2", 12, 1},
        {2, {11, 0, 1}, "Клин", 4, 1},  {4, {11, 0, 1}, "Клин", 4, 7},
        {1, {12, 1, 2}, "Псков", 7, u}, {3, {13, 0, 3}, "Лобня", u, 2},
        {4, {13, 0, 3}, "Лобня", u, u},
    };
    auto store = place.Open();
    // The reports are added out of time order, so that ranking has to sort by taken time rather
    // than rely on insertion.
    for (int report : {3, 1, 4, 2}) {
        std::vector<StoredLine> lines;
        for (const Row& row : rows) {
            if (row.report != report)
                continue;
            StoredLine line;
            line.key = row.key;
            line.direction = row.direction;
            line.counters[0] = row.c0;
            line.counters[1] = row.c1;
            lines.push_back(line);
        }
        const std::string name = std::to_string(report);
        store->AddReport(
            {"/r/" + name + ".txt", 1, "hash" + name, 1700000000 + 86400 * report, 0, "А-1"},
            lines);
    }
    return store;
}

// The other lines, worked like the one in the comment: 11-0-1 counter 0 stays 4, 4 and counter 1
// goes 1 to 7, giving growth 6 and latest 4+7=11. 12-1-2 is in one report, so it has no growth,
// and its latest is 7 because its unread counter 1 is left out. 13-0-3 never has a value read. A
// line's direction is taken from its newest report, which is why it shows "Тверь-2".
TEST_P(HistoryRanking, GrowthAndLatestOverTheLastReportsAsWorkedOutByHand) {
    const auto store = HandArchive(*place);
    struct Case {
        int last;
        std::vector<int> counters;
        std::vector<HandRanked> ranked; // grew most first
    };
    const std::vector<HandRanked> allReports = {
        // 9 - 5 + 12 - 9, and 0 + 3 + 1 with the fall from 3 to 1 a reset
        {{10, 0, 0}, "Тверь-2", 13, 11, 4},
        {{11, 0, 1}, "Клин", 11, 6, 2},
        {{12, 1, 2}, "Псков", 7, std::nullopt, 1},
        {{13, 0, 3}, "Лобня", std::nullopt, std::nullopt, 2},
    };
    // Both last 0 and a last above the report count give every report. With last 2, only reports 3
    // and 4 count: 10-0-0's counter 0 goes from unread to 12 and adds nothing, and counter 1 falls
    // from 3 to 1, a reset worth 1. 11-0-1 appears once, so it has no growth. 12-1-2 drops out.
    const Case cases[] = {
        {0, {0, 1}, allReports},
        {100, {0, 1}, allReports},
        {2,
         {0, 1},
         {{{10, 0, 0}, "Тверь-2", 13, 1, 2},
          {{11, 0, 1}, "Клин", 11, std::nullopt, 1},
          {{13, 0, 3}, "Лобня", std::nullopt, std::nullopt, 2}}},
        // Lines that neither grew nor have a latest value follow by name.
        {0,
         {1},
         {{{11, 0, 1}, "Клин", 7, 6, 2},
          {{10, 0, 0}, "Тверь-2", 1, 4, 4},
          {{12, 1, 2}, "Псков", std::nullopt, std::nullopt, 1},
          {{13, 0, 3}, "Лобня", std::nullopt, std::nullopt, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("last " + std::to_string(c.last) + ", counters " +
                     std::to_string(c.counters.size()));
        const std::vector<RankedLine> ranked = history::RankLines(*store, c.last, c.counters);
        ASSERT_EQ(ranked.size(), c.ranked.size());
        for (std::size_t i = 0; i < ranked.size(); ++i) {
            const HandRanked& want = c.ranked[i];
            SCOPED_TRACE(history::LineName(want.key));
            EXPECT_EQ(ranked[i].key, want.key);
            EXPECT_EQ(ranked[i].direction, want.direction);
            EXPECT_EQ(ranked[i].latest, want.latest);
            EXPECT_EQ(ranked[i].growth, want.growth);
            EXPECT_EQ(ranked[i].reports, want.reports);
        }
    }
}

TEST_P(HistoryRanking, AResetCountsWhatWasCountedSinceAndAGapIsPassedOver) {
    // The same path "r" in each report, with different hashes, so that none of them counts as
    // already kept.
    auto store = place->Open();
    // Counter 0 of one line: 10, 25, (not read), 40, reset to 5, 9.
    const int32_t values[] = {10, 25, history::kUnknown, 40, 5, 9};
    for (int r = 0; r < 6; ++r) {
        StoredLine line;
        line.key = {7, 1, 10};
        line.counters[0] = values[r];
        store->AddReport({"r", 1, "h" + std::to_string(r), 1000 + r, 0, "А-1"}, {line});
    }
    const auto all = history::RankLines(*store, 0, {0});
    ASSERT_EQ(all.size(), 1u);
    // 10→25 adds 15. The unread value is skipped, so 25→40 adds 15. The fall 40→5 is a reset and
    // adds the 5 counted since. 5→9 adds 4. Total 39.
    EXPECT_EQ(all[0].growth, 15 + 15 + 5 + 4);
    EXPECT_EQ(all[0].latest, 9);
    const auto lastTwo = history::RankLines(*store, 2, {0});
    // The last two reports hold 5 and 9. The reset falls outside this window, so only 9−5=4
    // counts.
    EXPECT_EQ(lastTwo[0].growth, 4);
    const auto trend = history::ReadTrend(*store, {7, 1, 10});
    ASSERT_EQ(trend.size(), 6u);
    // IsReset's second argument is the point's index in the trend; index 4 is the 5 that follows
    // the 40.
    EXPECT_FALSE(history::IsReset(trend, 1, 0));
    EXPECT_FALSE(history::IsReset(trend, 2, 0)) << "not read is no reset";
    EXPECT_TRUE(history::IsReset(trend, 4, 0));
    EXPECT_FALSE(history::IsReset(trend, 5, 0));
}

// Compares the stored trend, point by point, with the archive's own lines for that key, taken in
// report order. A key that no report has gives an empty trend.
TEST_P(HistoryTrend, IsEveryReportOfTheLineOldestFirst) {
    const Archive archive(9, 3);
    auto store = archive.Store(*place);
    const LineKey key{2, 0, 6};
    const std::vector<history::TrendPoint> trend = history::ReadTrend(*store, key);
    std::vector<std::pair<int64_t, StoredLine>> expected;
    for (std::size_t r = 0; r < archive.reports.size(); ++r)
        for (const StoredLine& line : archive.reports[r])
            if (line.key == key)
                expected.emplace_back(archive.taken[r], line);
    ASSERT_EQ(trend.size(), expected.size());
    for (std::size_t i = 0; i < trend.size(); ++i) {
        EXPECT_EQ(trend[i].report.facts.takenAt, expected[i].first);
        EXPECT_EQ(trend[i].line, expected[i].second);
    }
    EXPECT_TRUE(history::ReadTrend(*store, {99, 9, 9}).empty());
}

// A line's trend with the given values of its counters, report by report.
std::vector<history::TrendPoint> TrendOf(const std::vector<std::vector<int32_t>>& reports) {
    std::vector<history::TrendPoint> trend;
    for (const std::vector<int32_t>& values : reports) {
        history::TrendPoint point;
        for (std::size_t n = 0; n < values.size(); ++n)
            point.line.counters[n] = values[n];
        trend.push_back(point);
    }
    return trend;
}

// A reset is a fall from the value read last; the same value again is none.
TEST(HistoryTrendPoints, AResetIsAFallFromTheLastValueRead) {
    constexpr int32_t u = history::kUnknown;
    // Index 5 (40→5) and index 9 (9→3 across the unread value at 8) are resets. Index 6 repeats 5
    // and is not one. Index 4 (25→40 across a gap) is a rise.
    const auto trend = TrendOf({{10}, {10}, {25}, {u}, {40}, {5}, {5}, {9}, {u}, {3}});
    const bool reset[] = {false, false, false, false, false, true, false, false, false, true};
    for (std::size_t i = 0; i < trend.size(); ++i)
        EXPECT_EQ(history::IsReset(trend, i, 0), reset[i]) << "point " << i;
}

// Of more than eight counters chosen, the chart leaves out those never read above 0: a
// series that lies flat on the axis, or has no point at all.
TEST(HistoryTrendPoints, AChartOfManyCountersLeavesOutTheFlatAndTheUnread) {
    constexpr int32_t u = history::kUnknown;
    // Counters 0 to 9: 3 always 0, 5 never read, 7 either.
    const auto trend = TrendOf({{1, 0, 0, 0, 2, u, 0, u, 0, 0},
                                {1, 3, 0, 0, 2, u, 0, 0, 4, 0},
                                {0, 3, 6, 0, 0, u, 5, u, 4, 1}});
    const std::vector<int> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Ten counters is more than eight, so the filter applies: 3 stays at 0, 5 is never read, and 7
    // is read only as 0, so all three go.
    EXPECT_EQ(history::ChartCounters(trend, ten), (std::vector<int>{0, 1, 2, 4, 6, 8, 9}));
    const std::vector<int> eight = {0, 1, 2, 3, 4, 5, 6, 7};
    // With exactly eight counters nothing is filtered, even though 3, 5 and 7 are just as empty.
    EXPECT_EQ(history::ChartCounters(trend, eight), eight) << "few enough to show them all";
}

// Two printings of 1-2-3, the second with an unread counter, a block that names no line,
// and a DLU line.
sTeck<tApoint> RecordsWithARepeatedLine() {
    sTeck<tApoint> records;
    tApoint a;
    a.ltg1 = 1, a.ltg2 = 2, a.pdcLink = 3, a.direction = "Тверь";
    a.counters.fill(4);
    tApoint broken;
    broken.SetError();
    tApoint again = a;
    again.counters.fill(9);
    again.counters[3] = -1;
    tApoint dlu = a;
    dlu.ltg1 = 5, dlu.isDlu = 1;
    for (const tApoint& r : {a, broken, again, dlu})
        records.Push(r);
    return records;
}

// Expects two lines: 1-2-3 with the values of its later printing (9, and unknown at 3), then the
// DLU line, which keeps the first printing's 4s.
void ExpectTheRepeatedLineOnceWithItsLastPrinting(const std::vector<StoredLine>& lines) {
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].key, (LineKey{1, 2, 3}));
    EXPECT_EQ(lines[0].direction, "Тверь");
    EXPECT_EQ(lines[0].counters[0], 9);
    EXPECT_EQ(lines[0].counters[3], history::kUnknown);
    EXPECT_FALSE(lines[0].isDlu);
    EXPECT_EQ(lines[1].key, (LineKey{5, 2, 3}));
    EXPECT_TRUE(lines[1].isDlu);
    EXPECT_EQ(lines[1].counters[0], 4);
}

TEST(HistoryLines, ARecordThatNamesNoLineIsLeftOutAndARepeatedLineKeepsItsLastPrinting) {
    ExpectTheRepeatedLineOnceWithItsLastPrinting(history::LinesOf(RecordsWithARepeatedLine()));
}

// The job's records are read line by line as the add takes them, by the same rule; each
// reading starts from the first line.
TEST(HistoryLines, ReadFromTheRecordsOneByOneTheyAreTheLinesOfTheReport) {
    const sTeck<tApoint> records = RecordsWithARepeatedLine();
    const history::KeptLines kept(records);
    EXPECT_EQ(kept.Count(), 2);
    EXPECT_FALSE(kept.empty());
    for (int reading = 0; reading < 2; ++reading) {
        const std::unique_ptr<history::LineSource> source = kept.Read();
        EXPECT_EQ(source->Count(), 2);
        std::vector<StoredLine> lines;
        while (const StoredLine* line = source->Next())
            lines.push_back(*line);
        EXPECT_EQ(source->Next(), nullptr) << "past the last line";
        ExpectTheRepeatedLineOnceWithItsLastPrinting(lines);
    }

    sTeck<tApoint> none;
    tApoint broken;
    broken.SetError();
    none.Push(broken);
    // Both a report holding only a record in error and an empty one keep no lines.
    EXPECT_TRUE(history::KeptLines(none).empty()) << "a report that names no line keeps none";
    EXPECT_TRUE(history::KeptLines(sTeck<tApoint>()).empty());
}

// The cases show that a typed name matches regardless of case and inner spacing, and that one half
// of a slashed group name is enough. A number picks the single counter at that index. An
// out-of-range number, a mere prefix like "AIS 1", or an empty string gives nothing.
TEST(HistoryNames, CounterChoicesByNameOrNumber) {
    struct Case {
        const char* typed;
        const char* name; // nullptr: no such counter
        std::vector<int> counters;
    };
    const Case cases[] = {
        {"AIS", "AIS", {0, 1, 2, 3}},
        {"dais", "SSYN/DAIS", {8, 9, 10, 11}},
        {"SSYN/DAIS", "SSYN/DAIS", {8, 9, 10, 11}},
        {"AIS 12-50 MS", "AIS 12-50 MS", {0}},
        {"erco<10", "ERCO <10", {32}},
        {"HDB3-5 minutes", "HDB3-5 MINUTES", {37}},
        {"42", "SLIP COUNTER VALUE", {42}},
        {"0", "AIS 12-50 MS", {0}},
        {"all", "Все счетчики", history::AllCounters().counters},
        {"43", nullptr, {}},
        {"AIS 1", nullptr, {}},
        {"", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto found = history::FindCounterChoice(c.typed);
        ASSERT_EQ(found.has_value(), c.name != nullptr);
        if (!found)
            continue;
        EXPECT_EQ(found->name, c.name);
        EXPECT_EQ(found->counters, c.counters);
    }
    // One choice for all counters, one per group and one per counter.
    EXPECT_EQ(history::CounterChoices().size(), 1u + kGroupCount + kCounterCount);
}

using historytest::ZoneOfTheTest;

TEST(HistoryNames, TimesAndLines) {
    // Times are parsed and printed in the zone set here, so the expected seconds depend on it.
    const ZoneOfTheTest moscow("Europe/Moscow");
    struct Case {
        const char* typed;
        std::optional<int64_t> seconds;
    };
    // Only YYYY-MM-DD and YYYY-MM-DDTHH:MM with zero-padded fields are accepted. The two accepted
    // cases differ by 30600 s = 8 h 30 min, the 08:30. An impossible day, month 13, a space before
    // the time, unpadded fields and hour 24 all give nullopt.
    const Case cases[] = {
        {"2024-03-01", 1709240400},         {"2024-03-01T08:30", 1709271000},
        {"2024-02-30", std::nullopt},       {"2024-13-01", std::nullopt},
        {"2024-03-01 08:30", std::nullopt}, {"2024-3-1", std::nullopt},
        {"2024-03-01T24:00", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(history::ParseTakenTime(c.typed), c.seconds) << c.typed;
    EXPECT_EQ(history::FormatTime(1709271000), "2024-03-01 08:30");

    EXPECT_EQ(history::ParseLineName("10-0-0"), (LineKey{10, 0, 0}));
    EXPECT_EQ(history::ParseLineName("7-1-10"), (LineKey{7, 1, 10}));
    // A line name is exactly three unsigned numbers joined by single hyphens.
    for (const char* bad : {"10-0", "10-0-0-0", "a-0-0", "10--0", "-1-0-0", ""})
        EXPECT_FALSE(history::ParseLineName(bad)) << bad;
    EXPECT_EQ(history::LineName({12, 3, 5}), "12-3-5");
}

TEST(HistoryFacts, TheHashIsSha256OfTheFile) {
    // Digests of "" and "abc" pin Sha256Hex down before any file is read.
    EXPECT_EQ(platform::Sha256Hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(platform::Sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Scratch scratch;
    // Lengths around the padding's edges, checked against the system's sha256sum.
    for (std::size_t size : {55u, 56u, 63u, 64u, 65u, 1000u}) {
        const fs::path file = scratch.dir / ("r" + std::to_string(size) + ".txt");
        std::string bytes;
        for (std::size_t i = 0; i < size; ++i)
            bytes += static_cast<char>('A' + i % 26);
        testfiles::WriteFile(file, bytes);
        // Sets the file's modification time, so that takenAt can be checked against a known value.
        ASSERT_EQ(testfiles::Shell("touch -d @1709271000 " + testfiles::ShellQuote(file.string()),
                                   scratch.dir)
                      .status,
                  0);
        const testfiles::Outcome sum =
            testfiles::Shell("sha256sum " + testfiles::ShellQuote(file.string()), scratch.dir);
        ASSERT_EQ(sum.status, 0);
        platform::ReadStamp stamp;
        EXPECT_EQ(readers::ReadReportFile(file.string(), stamp), bytes);
        // With no time given, FactsOf takes the modification time from the stamp that
        // ReadReportFile filled in; a time given as the last argument (77) overrides it.
        const history::ReportFacts facts = history::FactsOf(file.string(), stamp, "А-1");
        // sha256sum prints the 64 hex digits first, then the file name.
        EXPECT_EQ(facts.contentHash, sum.out.substr(0, 64)) << size;
        EXPECT_EQ(facts.fileSize, static_cast<int64_t>(size));
        EXPECT_EQ(facts.takenAt, 1709271000) << "the file's modification time";
        EXPECT_EQ(history::FactsOf(file.string(), stamp, "А-1", 77).takenAt, 77);
    }
    platform::ReadStamp none;
    // A file that does not exist throws rather than giving empty text.
    EXPECT_THROW(readers::ReadReportFile((scratch.dir / "нет.txt").string(), none),
                 std::runtime_error);
}

TEST(HistoryOutput, TheRankedListAsCsvTextAndWorkbook) {
    std::vector<RankedLine> lines(2);
    lines[0].key = {10, 0, 0};
    lines[0].direction = "Тверь, север";
    lines[0].latest = 30;
    lines[0].growth = 12;
    lines[0].reports = 4;
    // 8 slips and 1 AIS 12-50 MS in 12 hours.
    lines[0].attention = {
        history::Attention::Unacceptable,
        {{0, 1, history::Attention::Unacceptable}, {42, 8, history::Attention::Degraded}},
        12 * 3600};
    lines[1].key = {11, 0, 1};
    lines[1].direction = "Клин";
    lines[1].reports = 1;
    // In CSV the direction with a comma is quoted, and unknown values and an empty mark are empty
    // fields.
    EXPECT_EQ(history::RankedListText(lines, true),
              "Направление,LTG,Последнее,Рост,Отчетов,Внимание,Отметка\n"
              "\"Тверь, север\",10-0-0,30,12,4,недопустимо,\n"
              "Клин,11-0-1,,,1,,\n");
    // The aligned text pads each column to its widest cell, shows unknown values as "err", and
    // drops trailing empty cells.
    EXPECT_EQ(history::RankedListText(lines, false),
              "Направление   LTG     Последнее  Рост  Отчетов  Внимание     Отметка\n"
              "Тверь, север  10-0-0  30         12    4        недопустимо\n"
              "Клин          11-0-1  err        err   1\n");

    Scratch scratch;
    const fs::path book = scratch.dir / "линии.xlsx";
    // The workbook's first row is above the header, so the header is on row 2 and data starts on
    // row 3. ReadBack tags cell values with "s:" for text and "n:" for numbers.
    history::SaveRankedList(lines, "AIS", 4, book.string());
    const auto facts = testfiles::ReadBack(book);
    EXPECT_EQ(facts.at("sheets"), "Линии");
    EXPECT_EQ(facts.at("Линии!A2.value"), "s:Направление");
    EXPECT_EQ(facts.at("Линии!A3.value"), "s:Тверь, север");
    EXPECT_EQ(facts.at("Линии!B3.value"), "s:10-0-0");
    EXPECT_EQ(facts.at("Линии!C3.value"), "n:30");
    EXPECT_EQ(facts.at("Линии!D3.value"), "n:12");
    EXPECT_EQ(facts.at("Линии!E3.value"), "n:4");
    EXPECT_EQ(facts.count("Линии!D4.value"), 0u) << "a growth not known is no number";
    EXPECT_EQ(facts.at("Линии!E4.value"), "n:1");
    EXPECT_EQ(facts.at("Линии!F2.value"), "s:Внимание");
    EXPECT_EQ(facts.at("Линии!F3.value"), "s:недопустимо");
    // Each increase is also scaled to 24 h: +1 in 12 h gives 2,0, and +8 gives 16,0, written with
    // a decimal comma.
    EXPECT_EQ(facts.at("Линии!G3.value"),
              "s:AIS 12-50 MS: +1 за 12,0 ч (2,0 за 24 ч) — недопустимо; "
              "SLIP COUNTER VALUE: +8 за 12,0 ч (16,0 за 24 ч) — ухудшение");
    EXPECT_EQ(facts.count("Линии!F4.value"), 0u) << "a line that needs no attention is unmarked";
}

} // namespace
