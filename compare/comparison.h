#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "records/records.h"
#include "records/steck.h"
#include "table/selection.h"

// Two counter reports of one exchange, an older and a newer one, line by line: what each
// counter of a PCM line did between them.
namespace compare {

enum class LineState {
    Compared,   // in both reports with the same block layout: counters are differences
    New,        // only in the newer report, or its block layout changed: counters as read
    Gone,       // only in the older report: no counters
    Unreadable, // a block of the newer report whose LTG line did not convert: as read
    Alone,      // the other report is empty, there is nothing to compare with: as read
};

// A counter that either report could not read has no difference.
inline constexpr int64_t kNoDifference = std::numeric_limits<int64_t>::min();

struct ComparedLine {
    LineState state = LineState::Compared;
    // The newer report's record; the older one's for Gone.
    tApoint record;
    // Newer minus older, for Compared lines only.
    std::array<int64_t, kCounterCount> change{};
};

// One row per PCM line of either report, matched by LTG pair and PDC link: the newer
// report's order first, then the lines only the older one has, in its order. A line that
// a report prints more than once (a printout pasted twice, two printouts in one file) is
// taken at its last printing, the latest values, in the place of its first. A block of the
// older report whose LTG line did not convert names no line and has nothing to compare: it
// is left out. When either report has no line at all, the other's lines are Alone.
std::vector<ComparedLine> CompareReports(const sTeck<tApoint>& older, const sTeck<tApoint>& newer);

// How many lines a report prints more than once.
int RepeatedLines(const sTeck<tApoint>& report);

// The lines printed more than once in each report, for the summary.
struct Repeats {
    int older = 0;
    int newer = 0;
};

struct Growth {
    int line = 0; // position in the compared lines
    int64_t total = 0;
    // The counters that grew most, largest first; -1 where fewer grew.
    std::array<int, 3> most{-1, -1, -1};
};

struct GrowthSummary {
    std::vector<Growth> top; // largest total first; ties keep the lines' order
    int linesGrown = 0;      // all of them, also those beyond the top
};

// The compared lines whose counters grew, by the sum of what grew: every counter the line's
// sheet has a place for, whatever the table shows. A fall (a counter that was reset) adds
// nothing, or it would hide the growth of the line's other counters.
GrowthSummary SummarizeGrowth(const std::vector<ComparedLine>& lines, int limit = 50);

} // namespace compare
