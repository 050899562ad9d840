#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "history/attention.h"
#include "history/trend.h"
#include "tests/unit/history_places.h"

// When a line needs attention: a counter that grows faster than its group's rate per 24
// hours, reckoned from the two reports' dates; for the slips, ITU-T G.822's objectives.
namespace {

using history::Attention;
using history::AttentionRates;
using history::StoredLine;

constexpr int kSlips = 42;     // SLIP COUNTER VALUE
constexpr int kAis = 0;        // AIS 12-50 MS
constexpr int kSlipGroup = 12; // "SLIP" in table order
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 24 * kHour;
constexpr int32_t u = history::kUnknown;

StoredLine Line(int32_t slips, int32_t ais = 0) {
    StoredLine line;
    line.key = {10, 0, 0};
    line.counters[kSlips] = slips;
    line.counters[kAis] = ais;
    return line;
}

TEST(AttentionRules, TheSlipsDefaultsAtTheirBoundaries) {
    struct Case {
        const char* what;
        int32_t before, after;
        int64_t seconds;
        Attention level;
        int64_t growth; // of the slips, when they are above a rate
    };
    const Case cases[] = {
        {"5 in 24 h is normal", 10, 15, kDay, Attention::None, 0},
        {"6 in 24 h is degraded", 10, 16, kDay, Attention::Degraded, 6},
        {"720 in 24 h is still degraded", 0, 720, kDay, Attention::Degraded, 720},
        {"721 in 24 h is unacceptable", 0, 721, kDay, Attention::Unacceptable, 721},
        {"30 in an hour: 720 a day", 0, 30, kHour, Attention::Degraded, 30},
        {"31 in an hour", 0, 31, kHour, Attention::Unacceptable, 31},
        {"2 in 12 h: 4 a day", 0, 2, 12 * kHour, Attention::None, 0},
        {"3 in 12 h: 6 a day", 0, 3, 12 * kHour, Attention::Degraded, 3},
        {"360 in 12 h: 720 a day", 0, 360, 12 * kHour, Attention::Degraded, 360},
        {"361 in 12 h", 0, 361, 12 * kHour, Attention::Unacceptable, 361},
        {"35 in a week: 5 a day", 100, 135, 7 * kDay, Attention::None, 0},
        {"36 in a week", 100, 136, 7 * kDay, Attention::Degraded, 36},
        {"a reset to 4 counts 4", 100, 4, kDay, Attention::None, 0},
        {"a reset to 6 counts 6", 100, 6, kDay, Attention::Degraded, 6},
        {"not read before", u, 900, kDay, Attention::None, 0},
        {"not read after", 0, u, kDay, Attention::None, 0},
        {"the same time: no rate", 0, 900, 0, Attention::None, 0},
        {"the wrong order: no rate", 0, 900, -kDay, Attention::None, 0},
    };
    const AttentionRates rates = history::DefaultAttentionRates();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A great growth of another group: no rule for it unless the staff set one.
        const history::LineAttention attention = history::AttentionBetween(
            1700000000, Line(c.before, 0), 1700000000 + c.seconds, Line(c.after, 1000000), rates);
        EXPECT_EQ(attention.level, c.level);
        EXPECT_EQ(attention.seconds, c.seconds);
        if (c.level == Attention::None) {
            EXPECT_TRUE(attention.counters.empty());
            continue;
        }
        ASSERT_EQ(attention.counters.size(), 1u);
        EXPECT_EQ(attention.counters[0].counter, kSlips);
        EXPECT_EQ(attention.counters[0].growth, c.growth);
        EXPECT_EQ(attention.counters[0].level, c.level);
    }
}

// The staff's own rates: any growth of AIS at all, and fractions of one a day.
TEST(AttentionRules, RatesTheStaffSetApplyToEveryCounterOfTheGroup) {
    AttentionRates rates{};
    rates[0] = {0.0, 2.5}; // AIS
    rates[kSlipGroup] = {};
    StoredLine before = Line(0), after = Line(1000);
    after.counters[kAis] = 0;
    after.counters[3] = 1; // AIS >2000 MS: up by one in 12 hours
    const history::LineAttention one =
        history::AttentionBetween(0, before, 12 * kHour, after, rates);
    EXPECT_EQ(one.level, Attention::Degraded);
    ASSERT_EQ(one.counters.size(), 1u);
    EXPECT_EQ(one.counters[0].counter, 3);
    // 2 in 12 hours: 4 a day, above 2.5; the slips have no rule now.
    after.counters[1] = 2;
    const history::LineAttention two =
        history::AttentionBetween(0, before, 12 * kHour, after, rates);
    EXPECT_EQ(two.level, Attention::Unacceptable);
    ASSERT_EQ(two.counters.size(), 2u);
    EXPECT_EQ(two.counters[0].counter, 1);
    EXPECT_EQ(two.counters[0].level, Attention::Unacceptable);
    EXPECT_EQ(two.counters[1].counter, 3);
    EXPECT_EQ(two.counters[1].level, Attention::Degraded);
    EXPECT_EQ(history::AttentionText(two),
              "AIS 50-100 MS: +2 за 12,0 ч (4,0 за 24 ч) — недопустимо\n"
              "AIS >2000 MS: +1 за 12,0 ч (2,0 за 24 ч) — ухудшение");
}

TEST(AttentionRules, RatesAreReadAsTheStaffTypeThem) {
    struct Case {
        const char* text;
        std::optional<std::optional<double>> rate; // nothing: refused
    };
    const Case cases[] = {
        {"5", std::optional<double>(5)},
        {" 0,5 ", std::optional<double>(0.5)},
        {"0.25", std::optional<double>(0.25)},
        {"720", std::optional<double>(720)},
        {"0", std::optional<double>(0)},
        {"", std::optional<double>()},
        {"  ", std::optional<double>()},
        {"-1", std::nullopt},
        {"abc", std::nullopt},
        {"5x", std::nullopt},
        {"1,2,3", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(history::ParseRate(c.text), c.rate) << '"' << c.text << '"';
    EXPECT_EQ(history::RateText(0.5), "0,5");
    EXPECT_EQ(history::RateText(0.5, '.'), "0.5");
    EXPECT_EQ(history::RateText(720.0), "720");
    EXPECT_EQ(history::RateText(std::nullopt), "");
}

// The ranked list marks each line by its two newest reports among those ranked, over all
// its counters whatever the list follows. Reports at 0 h, 24 h and 36 h:
//             0 h    24 h   36 h
//   10-0-0    0      6                 +6 in 24 h: degraded
//   11-0-0    0      721               unacceptable
//   12-0-0    0      5                 normal
//   13-0-0    0      100    103        +3 in 12 h (6 a day): degraded
//   14-0-0    0      1000   1002       +1000 once, then +2 in 12 h: normal
//   15-0-0    0             8          +8 in 36 h (5.3 a day): degraded
class RankedAttention : public ::testing::TestWithParam<historytest::StoreKind> {
protected:
    void SetUp() override {
        place = historytest::MakePlace(GetParam());
        store = place->Open();
        const std::map<int, std::vector<int32_t>> slips = {
            {10, {0, 6, u}},     {11, {0, 721, u}},     {12, {0, 5, u}},
            {13, {0, 100, 103}}, {14, {0, 1000, 1002}}, {15, {0, u, 8}}};
        const int64_t taken[] = {1700000000, 1700000000 + kDay, 1700000000 + kDay + 12 * kHour};
        for (int r = 0; r < 3; ++r) {
            std::vector<StoredLine> lines;
            for (const auto& [ltg, values] : slips) {
                if (values[static_cast<std::size_t>(r)] == u)
                    continue;
                StoredLine line = Line(values[static_cast<std::size_t>(r)]);
                line.key = {ltg, 0, 0};
                lines.push_back(line);
            }
            store->AddReport(
                {"/r/" + std::to_string(r), 1, "h" + std::to_string(r), taken[r], 0, "А-1"}, lines);
        }
    }

    std::map<int, Attention> Levels(int last, const AttentionRates* rates) {
        std::map<int, Attention> levels;
        for (const history::RankedLine& line : history::RankLines(*store, last, {kAis}, rates))
            levels[line.key.ltg1] = line.attention.level;
        return levels;
    }

    std::unique_ptr<historytest::Place> place;
    std::unique_ptr<history::HistoryStore> store;
};
INSTANTIATE_TEST_SUITE_P(Stores, RankedAttention,
                         ::testing::Values(historytest::StoreKind::SQLite,
                                           historytest::StoreKind::PostgreSQL),
                         historytest::KindName);

TEST_P(RankedAttention, EachLineIsMarkedByItsTwoNewestReports) {
    const AttentionRates rates = history::DefaultAttentionRates();
    EXPECT_EQ(Levels(0, &rates), (std::map<int, Attention>{{10, Attention::Degraded},
                                                           {11, Attention::Unacceptable},
                                                           {12, Attention::None},
                                                           {13, Attention::Degraded},
                                                           {14, Attention::None},
                                                           {15, Attention::Degraded}}));
    // The last two reports alone: the lines of the first two have no pair in them.
    EXPECT_EQ(Levels(2, &rates), (std::map<int, Attention>{{10, Attention::None},
                                                           {11, Attention::None},
                                                           {12, Attention::None},
                                                           {13, Attention::Degraded},
                                                           {14, Attention::None},
                                                           {15, Attention::None}}));
    // Without rates the list marks nothing.
    for (const auto& [ltg, level] : Levels(0, nullptr))
        EXPECT_EQ(level, Attention::None) << ltg;
}

} // namespace
