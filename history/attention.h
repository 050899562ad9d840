#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/store/history_store.h"
#include "records/counter_table.h"

// Which lines need the staff's attention: a counter that grows faster than the rate the
// staff set for its group, reckoned per 24 hours from the two reports' dates.
namespace history {

struct TrendPoint;

enum class Attention { None, Degraded, Unacceptable };

// Growth per 24 hours above which a group's counters need attention; nothing: no rule.
struct AttentionRate {
    using Value = std::optional<double>;
    std::optional<double> degraded;
    std::optional<double> unacceptable;

    bool operator==(const AttentionRate&) const = default;
};

// One rate for each group of counters, in table order.
using AttentionRates = std::array<AttentionRate, kGroupCount>;

// Rules for the slips alone, after ITU-T G.822's objectives for controlled slips: up to 5
// in 24 hours is normal, more is degraded, more than 30 in an hour (720 in 24 hours on
// average) is unacceptable. The other groups have none until the staff set them.
AttentionRates DefaultAttentionRates();

struct CounterAttention {
    int counter = 0;
    int64_t growth = 0;
    Attention level = Attention::None;
};

struct LineAttention {
    Attention level = Attention::None;      // the worst of its counters
    std::vector<CounterAttention> counters; // those above a rate, in counter order
    int64_t seconds = 0;                    // between the two reports
};

// A line in two of its reports, the earlier one first. A counter not read in either has no
// rate; a fall is a reset, grown by its new value (as Growth counts it). Reports taken at the
// same time, or in the wrong order, give no rate at all.
LineAttention AttentionBetween(const TrendPoint& before, const TrendPoint& after,
                               const AttentionRates& rates);
LineAttention AttentionBetween(int64_t takenBefore, const StoredLine& before, int64_t takenAfter,
                               const StoredLine& after, const AttentionRates& rates);

// A rate as the staff type it: a number not below 0, with a point or a comma; blanks around
// it. An empty text is no rule; anything else is nothing at all.
std::optional<AttentionRate::Value> ParseRate(std::string_view text);
// The shortest text that reads back as the same rate, with the decimal sign given; empty for
// no rule.
std::string RateText(const std::optional<double>& rate, char decimal = ',');

// As the window and the list name a level: "", "ухудшение", "недопустимо".
std::string AttentionName(Attention level);
// Each counter above its rate on a line of its own: "SLIP COUNTER VALUE: +12 за 48 ч
// (6 за 24 ч) — ухудшение".
std::string AttentionText(const LineAttention& attention);

} // namespace history
