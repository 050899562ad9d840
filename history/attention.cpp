/*
 * Judges a line between two of its reports: each read counter's growth is compared with its
 * group's degraded and unacceptable rates per 24 hours. The worst level becomes the line's level,
 * and the counters above a rate are kept for the text the staff read. Rates are also read from,
 * and written back to, the text the staff type, with either decimal sign.
 */
#include "history/attention.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "history/counter_choice.h"
#include "history/trend.h"

namespace history {

namespace {

constexpr int64_t kDay = 86400;

// Index of the group titled SLIP in kCounterGroups, found by its title rather than by its position
// in the table.
std::size_t SlipGroup() {
    std::size_t group = 0;
    while (std::string_view(kCounterGroups[group].tgrpTitle) != "SLIP")
        ++group;
    return group;
}

// growth over seconds is more than perDay a day, reckoned without rounding for any count
// a report can hold.
bool Faster(int64_t growth, int64_t seconds, double perDay) {
    // Cross-multiplied, never divided: 12 over 48 hours against 5 a day compares 12 × 86400 =
    // 1036800 with 5 × 172800 = 864000, so it is faster.
    return static_cast<long double>(growth) * kDay > static_cast<long double>(perDay) * seconds;
}

// One decimal, after a comma as the staff write it, whatever the program's locale.
std::string Tenths(long double value) {
    // Rounded once to whole tenths, then split: 6.04 gives 60, printed as "6,0".
    const auto tenths = static_cast<int64_t>(std::llround(value * 10));
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
}

Attention LevelOf(int64_t growth, int64_t seconds, const AttentionRate& rate) {
    // The unacceptable rate is tried first, so a counter above both rates gets the worse level; a
    // group without a rate never matches.
    if (rate.unacceptable && Faster(growth, seconds, *rate.unacceptable))
        return Attention::Unacceptable;
    if (rate.degraded && Faster(growth, seconds, *rate.degraded))
        return Attention::Degraded;
    return Attention::None;
}

} // namespace

AttentionRates DefaultAttentionRates() {
    AttentionRates rates{};
    // The fields go degraded, then unacceptable: above 5 a day is degraded, and above 720 is
    // unacceptable.
    rates[SlipGroup()] = {5.0, 720.0};
    return rates;
}

LineAttention AttentionBetween(int64_t takenBefore, const StoredLine& before, int64_t takenAfter,
                               const StoredLine& after, const AttentionRates& rates) {
    LineAttention attention;
    attention.seconds = takenAfter - takenBefore;
    // Reports at the same moment or out of order return the seconds with no counters and level
    // None.
    if (attention.seconds <= 0)
        return attention;
    for (int n = 0; n < kCounterCount; ++n) {
        const auto i = static_cast<std::size_t>(n);
        if (before.counters[i] == kUnknown || after.counters[i] == kUnknown)
            continue;
        const int64_t grown = Growth(before.counters[i], after.counters[i]);
        const Attention level =
            LevelOf(grown, attention.seconds, rates[static_cast<std::size_t>(kCounters[n].group)]);
        if (level == Attention::None)
            continue;
        attention.counters.push_back({n, grown, level});
        // Works because the enum is ordered None < Degraded < Unacceptable.
        attention.level = std::max(attention.level, level);
    }
    return attention;
}

LineAttention AttentionBetween(const TrendPoint& before, const TrendPoint& after,
                               const AttentionRates& rates) {
    return AttentionBetween(before.report.facts.takenAt, before.line, after.report.facts.takenAt,
                            after.line, rates);
}

std::optional<AttentionRate::Value> ParseRate(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // An engaged optional holding an empty rate means the rule was cleared, unlike the nullopt
    // returned for unreadable text.
    if (text.empty())
        return AttentionRate::Value{};
    std::string number(text);
    std::replace(number.begin(), number.end(), ',', '.');
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole text must be the number; from_chars also reads inf, nan and a minus sign, which
    // the finiteness and sign checks turn away.
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value) ||
        value < 0)
        return std::nullopt;
    return AttentionRate::Value{value};
}

std::string RateText(const std::optional<double>& rate, char decimal) {
    if (!rate)
        return {};
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, *rate);
    // Should writing fail, the text is empty; otherwise 2.5 with ',' gives "2,5".
    std::string written(text, error == std::errc() ? end : text);
    std::replace(written.begin(), written.end(), '.', decimal);
    return written;
}

std::string AttentionName(Attention level) {
    switch (level) {
    case Attention::Degraded:
        return "ухудшение";
    case Attention::Unacceptable:
        return "недопустимо";
    case Attention::None:
        break;
    }
    return {};
}

std::string AttentionText(const LineAttention& attention) {
    std::string text;
    for (const CounterAttention& counter : attention.counters) {
        if (!text.empty())
            text += "\n";
        // Hours and the 24-hour rate come from the same seconds: +12 over 172800 seconds prints
        // 48,0 hours and 12 × 86400 / 172800 = 6,0 per 24 hours.
        text += CounterName(counter.counter) + ": +" + std::to_string(counter.growth) + " за " +
                Tenths(static_cast<long double>(attention.seconds) / 3600) + " ч (" +
                Tenths(static_cast<long double>(counter.growth) * kDay / attention.seconds) +
                " за 24 ч) — " + AttentionName(counter.level);
    }
    return text;
}

} // namespace history
