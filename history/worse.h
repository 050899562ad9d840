#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/attention.h"
#include "history/marks.h"
#include "history/store/history_store.h"

// «Что ухудшилось с прошлого отчета»: the lines whose counters grew between the two newest
// reports, over all 43 counters, the lines that grew most first.
namespace history {

struct GrownCounter {
    int counter = 0;
    int32_t before = 0;
    int32_t after = 0;
    int64_t growth = 0; // a fall is a reset, grown by the new value
    Attention level = Attention::None;
};

struct WorseLine {
    LineKey key{0, 0, 0};
    bool isDlu = false;
    std::string direction; // as the newer report names it
    int64_t growth = 0;    // of all its counters that grew
    // The counters that grew, most first, then in counter order.
    std::vector<GrownCounter> counters;
    LineAttention attention;
    // Its mark, when it has one: it grew since, or it would not be in the list.
    std::optional<MarkedLine> mark;
};

struct WorseList {
    // The two reports compared; nothing when the history holds fewer than two.
    std::optional<KeptReport> before, after;
    std::vector<WorseLine> lines;
    // Lines that grew, but are known and have not grown after their mark: not listed.
    int knownLeftOut = 0;
};

// The two newest reports of the history against each other. A line must be in both; a
// counter not read in either is passed over. Each line is marked by the rates, and lines
// still known are left out.
// Only the exchange's reports are compared; an empty name compares the history's two newest,
// for a history of one exchange.
WorseList ReadWorse(HistoryStore& store, const std::string& exchange, const AttentionRates& rates);

// The list's rows, a head first, one row for each counter that grew: direction, LTG,
// counter, before, after, growth, that counter's attention, the line's mark.
std::vector<std::vector<std::string>> WorseRows(const WorseList& list);
inline constexpr int kWorseNumberColumns[] = {3, 4, 5};

// "2026-11-22 08:00 report_w4.txt → 2026-11-29 08:00 report_w5.txt", the files by name.
std::string WorseReportsText(const WorseList& list);

} // namespace history
