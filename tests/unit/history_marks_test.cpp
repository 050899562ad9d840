#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "history/copying.h"
#include "history/marks.h"
#include "history/trend.h"
#include "history/worse.h"
#include "tests/unit/history_places.h"

// Lines the staff know already: their marks kept, replaced, taken off and copied on both
// stores, and a known line out of the lists' top until it grows after its mark.
namespace {

using history::LineMark;
using history::StoredLine;
using history::TrendPoint;

constexpr int32_t u = history::kUnknown;
constexpr int64_t kDay = 86400;
constexpr int64_t kStart = 1764576000;
// Reports and marks told no exchange are those of reports kept before exchanges.
const std::string kNone = "Без станции";

TrendPoint Point(int64_t day, int32_t slips, int32_t ais = 0) {
    TrendPoint point;
    point.report.facts.takenAt = kStart + day * kDay;
    point.line.counters[42] = slips;
    point.line.counters[0] = ais;
    return point;
}

TEST(LineMarks, AMarkIsLiftedByGrowthAfterIt) {
    struct Case {
        const char* what;
        std::vector<TrendPoint> trend;
        double markDay; // in days after kStart
        bool grown;
    };
    const Case cases[] = {
        {"no report after the mark", {Point(0, 5), Point(7, 90)}, 7.5, false},
        {"the same after", {Point(0, 5), Point(7, 90), Point(14, 90)}, 7.5, false},
        {"one more slip after", {Point(0, 5), Point(7, 90), Point(14, 91)}, 7.5, true},
        {"another counter after", {Point(0, 5), Point(7, 90), Point(14, 90, 1)}, 7.5, true},
        {"reset, then counting", {Point(7, 90), Point(14, 3)}, 7.5, true},
        {"reset to 0", {Point(7, 90), Point(14, 0)}, 7.5, false},
        {"marked at the newest report's time", {Point(0, 5), Point(7, 90)}, 7, false},
        {"unread after the mark, then grown",
         {Point(7, 90), Point(14, u), Point(21, 95)},
         7.5,
         true},
        {"unread at the mark: from the value before",
         {Point(0, 90), Point(7, u), Point(14, 90)},
         7.5,
         false},
        {"marked before any report, grown since", {Point(7, 1), Point(14, 2)}, 1, true},
        {"marked before any report, flat since", {Point(7, 1), Point(14, 1)}, 1, false},
        {"no report at all", {}, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto markedAt = kStart + static_cast<int64_t>(c.markDay * kDay);
        EXPECT_EQ(history::GrewSinceMark(c.trend, markedAt), c.grown);
    }
}

TEST(LineMarks, ANoteIsShortAndOnOneLine) {
    EXPECT_EQ(history::NoteRefusal("в ремонте, заявка 1234"), "");
    EXPECT_EQ(history::NoteRefusal(std::string(200, 'x')), "");
    const std::string cyrillic200 = [] {
        std::string text;
        for (int i = 0; i < 200; ++i)
            text += "ж";
        return text;
    }();
    EXPECT_EQ(history::NoteRefusal(cyrillic200), "") << "200 letters of two bytes each";
    EXPECT_NE(history::NoteRefusal(cyrillic200 + "ж"), "");
    EXPECT_NE(history::NoteRefusal(""), "");
    EXPECT_NE(history::NoteRefusal("  \t"), "");
    EXPECT_NE(history::NoteRefusal("в ремонте\nзаявка"), "");
}

class MarkedHistory : public ::testing::TestWithParam<historytest::StoreKind> {
protected:
    void SetUp() override {
        place = historytest::MakePlace(GetParam());
        store = place->Open();
    }

    // A report on day `day` of three lines, whose slips are given.
    void Report(int day, int32_t slips10, int32_t slips11, int32_t slips12) {
        std::vector<StoredLine> lines(3);
        const int32_t slips[] = {slips10, slips11, slips12};
        for (int l = 0; l < 3; ++l) {
            lines[static_cast<std::size_t>(l)].key = {10 + l, 0, 0};
            lines[static_cast<std::size_t>(l)].counters[42] = slips[l];
        }
        const std::string name = "day" + std::to_string(day);
        store->AddReport({"/a/" + name + ".txt", 1, name, kStart + day * kDay, 0}, lines);
    }

    std::vector<int> Ranked() {
        std::vector<history::RankedLine> lines = history::RankLines(*store, 0, {42});
        history::ApplyMarks(history::ReadMarks(*store, {}), lines);
        std::vector<int> order;
        for (const history::RankedLine& line : lines)
            order.push_back(line.key.ltg1 * (line.mark ? -1 : 1));
        return order;
    }

    std::vector<int> Worse() {
        std::vector<int> order;
        for (const history::WorseLine& line :
             history::ReadWorse(*store, {}, history::DefaultAttentionRates()).lines)
            order.push_back(line.key.ltg1 * (line.mark ? -1 : 1));
        return order;
    }

    std::unique_ptr<historytest::Place> place;
    std::unique_ptr<history::HistoryStore> store;
};
INSTANTIATE_TEST_SUITE_P(Stores, MarkedHistory,
                         ::testing::Values(historytest::StoreKind::SQLite,
                                           historytest::StoreKind::PostgreSQL),
                         historytest::KindName);

TEST_P(MarkedHistory, AMarkIsKeptReplacedAndTakenOff) {
    EXPECT_TRUE(store->Marks().empty());
    store->MarkLine({{11, 0, 2}, "в ремонте, заявка 1234", kStart});
    store->MarkLine({{10, 1, 0}, "Иванов: кабель", kStart + 5});
    store->MarkLine({{11, 0, 2}, "Петров: заявка 1250", kStart + 9});
    // Another program sees them, in the order of the lines.
    EXPECT_EQ(place->Open()->Marks(),
              (std::vector<LineMark>{{{10, 1, 0}, "Иванов: кабель", kStart + 5, kNone},
                                     {{11, 0, 2}, "Петров: заявка 1250", kStart + 9, kNone}}));
    EXPECT_TRUE(store->UnmarkLine({}, {10, 1, 0}));
    EXPECT_FALSE(store->UnmarkLine({}, {10, 1, 0})) << "taken off already";
    EXPECT_FALSE(store->UnmarkLine({}, {99, 0, 0}));
    EXPECT_EQ(store->Marks(),
              (std::vector<LineMark>{{{11, 0, 2}, "Петров: заявка 1250", kStart + 9, kNone}}));
}

// Slips of lines 10, 11 and 12 over three weeks; 11 is marked after the second week.
//            day 0   day 7   day 14
//   10-0-0   0       50      60
//   11-0-0   0       900     900 | 905
//   12-0-0   0       10      10
TEST_P(MarkedHistory, AKnownLineLeavesTheTopUntilItGrowsAfterItsMark) {
    Report(0, 0, 0, 0);
    Report(7, 50, 900, 10);
    EXPECT_EQ(Ranked(), (std::vector<int>{11, 10, 12}));
    EXPECT_EQ(Worse(), (std::vector<int>{11, 10, 12}));
    store->MarkLine({{11, 0, 0}, "в ремонте", kStart + 7 * kDay + 3600});
    // Known: at the end of the ranked list, marked, and out of what got worse.
    EXPECT_EQ(Ranked(), (std::vector<int>{10, 12, -11}));
    const history::WorseList worse =
        history::ReadWorse(*store, {}, history::DefaultAttentionRates());
    EXPECT_EQ(Worse(), (std::vector<int>{10, 12}));
    EXPECT_EQ(worse.knownLeftOut, 1);

    Report(14, 60, 900, 10);
    EXPECT_EQ(Ranked(), (std::vector<int>{10, 12, -11})) << "flat since its mark";
    EXPECT_EQ(Worse(), (std::vector<int>{10}));

    ASSERT_TRUE(store->UnmarkLine({}, {11, 0, 0}));
    store->MarkLine({{11, 0, 0}, "в ремонте", kStart + 7 * kDay + 3600});
    store->RemoveReport(store->Reports().back().id);
    Report(15, 60, 905, 10);
    // Grown after its mark: back in its place, its mark shown.
    EXPECT_EQ(Ranked(), (std::vector<int>{-11, 10, 12}));
    EXPECT_EQ(Worse(), (std::vector<int>{10, -11}));
    const auto ranked = history::RankLines(*store, 0, {42});
    auto marked = ranked;
    history::ApplyMarks(history::ReadMarks(*store, {}), marked);
    ASSERT_TRUE(marked.front().mark);
    EXPECT_EQ(marked.front().mark->mark.note, "в ремонте");
    EXPECT_TRUE(marked.front().mark->grownSince);
}

TEST_P(MarkedHistory, ACopyTakesTheMarksAndTheNewerMarkOfALineWins) {
    Report(0, 0, 0, 0);
    store->MarkLine({{10, 0, 0}, "в ремонте", kStart + 100});
    store->MarkLine({{11, 0, 0}, "Иванов: заявка 7", kStart + 200});
    const auto other = historytest::MakePlace(GetParam() == historytest::StoreKind::SQLite
                                                  ? historytest::StoreKind::PostgreSQL
                                                  : historytest::StoreKind::SQLite);
    auto to = other->Open();
    to->MarkLine({{11, 0, 0}, "Петров: заявка 9", kStart + 300}); // newer: stays
    to->MarkLine({{10, 0, 0}, "старая", kStart + 50});            // older: replaced
    history::CopyCount count = history::CopyReports(*store, *to);
    EXPECT_EQ(count.copied, 1);
    EXPECT_EQ(count.marks, 1);
    EXPECT_EQ(to->Marks(),
              (std::vector<LineMark>{{{10, 0, 0}, "в ремонте", kStart + 100, kNone},
                                     {{11, 0, 0}, "Петров: заявка 9", kStart + 300, kNone}}));
    count = history::CopyReports(*store, *to);
    EXPECT_EQ(count.keptAlready, 1);
    EXPECT_EQ(count.marks, 0) << "nothing copied twice";
}

} // namespace

namespace {

// Two exchanges with the same line names: a mark is one exchange's line, what got worse is
// read of one exchange, and a renamed exchange takes its marks along.
TEST_P(MarkedHistory, AMarkIsALineOfOneExchange) {
    for (const char* exchange : {"АТС-5", "АТС-7"})
        for (int day : {0, 7}) {
            StoredLine line;
            line.key = {10, 0, 0};
            line.counters[42] = day == 0 ? 0 : 50;
            const std::string name = std::string(exchange) + std::to_string(day);
            history::ReportFacts facts{"/a/" + name + ".txt", 1, name, kStart + day * kDay, 0};
            facts.exchange = exchange;
            store->AddReport(facts, {line});
        }
    store->MarkLine({{10, 0, 0}, "в ремонте", kStart + 8 * kDay, "АТС-5"});
    const auto worse = [&](const char* exchange) {
        return history::ReadWorse(*store, exchange, history::DefaultAttentionRates());
    };
    EXPECT_TRUE(worse("АТС-5").lines.empty());
    EXPECT_EQ(worse("АТС-5").knownLeftOut, 1);
    ASSERT_EQ(worse("АТС-7").lines.size(), 1u) << "the other exchange's line is not known";
    EXPECT_FALSE(worse("АТС-7").lines[0].mark);
    EXPECT_EQ(history::ReadMarks(*store, "АТС-7").size(), 0u);
    EXPECT_FALSE(store->UnmarkLine("АТС-7", {10, 0, 0}));

    // Renamed into an exchange that marks the same line: that mark stays, the other goes.
    store->MarkLine({{11, 0, 0}, "Иванов", kStart, "АТС-5"});
    store->MarkLine({{10, 0, 0}, "Петров", kStart, "АТС-9"});
    store->RenameExchange("АТС-5", "АТС-9");
    EXPECT_EQ(store->Marks(), (std::vector<LineMark>{{{10, 0, 0}, "Петров", kStart, "АТС-9"},
                                                     {{11, 0, 0}, "Иванов", kStart, "АТС-9"}}));
}

} // namespace
