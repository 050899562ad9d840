#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/attention.h"
#include "history/marks.h"
#include "history/store/history_store.h"

// What the history tells of the lines: which grew most over the last reports, and how one
// line's counters went over all of them.
namespace history {

inline constexpr int kDefaultLastReports = 4;

struct RankedLine {
    LineKey key{0, 0, 0};
    // From the newest report that has the line.
    bool isDlu = false;
    std::string direction;
    // The chosen counters' sum there; nothing when none of them was read.
    std::optional<int64_t> latest;
    // What the chosen counters grew by from report to report, summed; nothing when no
    // counter was read in two of the reports.
    std::optional<int64_t> growth;
    int reports = 0; // how many of the reports hold the line
    // Between the line's two newest reports of those ranked, when rates were given.
    LineAttention attention;
    // The staff's mark, when the line has one and marks were applied.
    std::optional<MarkedLine> mark;
};

// How much a counter grew from one read value to the next. A fall is a reset: the counter
// started again from 0 and has counted up to its new value since.
constexpr int64_t Growth(int64_t before, int64_t after) {
    return after >= before ? after - before : after;
}

// The lines of the newest lastReports reports (all of them when it is 0 or less), the
// lines that grew most first; lines that did not grow follow by their latest value, then
// by name. A counter that was not read in a report is passed over: its growth runs from
// the value before the gap to the one after it. With rates, each line's attention is
// reckoned over all its counters, whichever are chosen.
// Only the reports of the exchange are ranked; an empty name ranks every report, for a
// history of one exchange.
std::vector<RankedLine> RankLines(HistoryStore& store, const std::string& exchange, int lastReports,
                                  const std::vector<int>& counters,
                                  const AttentionRates* rates = nullptr);
inline std::vector<RankedLine> RankLines(HistoryStore& store, int lastReports,
                                         const std::vector<int>& counters,
                                         const AttentionRates* rates = nullptr) {
    return RankLines(store, {}, lastReports, counters, rates);
}

// Each marked line gets its mark; those still known leave the top for the end of the list,
// in the order they had.
void ApplyMarks(const MarkedLines& marks, std::vector<RankedLine>& lines);

struct TrendPoint {
    KeptReport report;
    StoredLine line;
};

// The line of the exchange in every report that has it, oldest first; an empty name reads
// every report.
std::vector<TrendPoint> ReadTrend(HistoryStore& store, const std::string& exchange,
                                  const LineKey& key);
inline std::vector<TrendPoint> ReadTrend(HistoryStore& store, const LineKey& key) {
    return ReadTrend(store, {}, key);
}

// More series than this make a chart no one can read.
inline constexpr std::size_t kMostSeries = 8;
// The counters a chart draws: those chosen, but of more than kMostSeries only the ones that
// were read above 0 somewhere in the trend; the rest would lie flat on the axis.
std::vector<int> ChartCounters(const std::vector<TrendPoint>& trend, std::vector<int> counters);

// Counter n fell at point i from the value read before it: it was reset.
bool IsReset(const std::vector<TrendPoint>& trend, std::size_t i, int counter);

// What the counter grew by from its first read value in the trend up to each point, resets
// counted as Growth counts them; nothing where it was not read.
std::vector<std::optional<int64_t>> GrowthSinceFirst(const std::vector<TrendPoint>& trend,
                                                     int counter);

} // namespace history
