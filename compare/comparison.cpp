#include "compare/comparison.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "records/line_key.h"

namespace compare {

namespace {

// An error record names no line: it cannot be paired with anything.
bool Unreadable(const tApoint& r) {
    return r.ltg1 == -1;
}

std::array<int64_t, kCounterCount> Differences(const tApoint& older, const tApoint& newer) {
    std::array<int64_t, kCounterCount> change{};
    for (int n = 0; n < kCounterCount; ++n) {
        const int32_t was = older.counters[n];
        const int32_t is = newer.counters[n];
        change[n] = was == -1 || is == -1 ? kNoDifference : int64_t{is} - int64_t{was};
    }
    return change;
}

} // namespace

std::vector<ComparedLine> CompareReports(const sTeck<tApoint>& older, const sTeck<tApoint>& newer) {
    std::unordered_map<LineKey, std::deque<int>, LineKeyHash> olderByKey;
    std::vector<bool> paired(static_cast<std::size_t>(older.Count()), false);
    for (int i = 0; i < older.Count(); ++i) {
        const tApoint r = older.At(i);
        if (!Unreadable(r))
            olderByKey[KeyOf(r)].push_back(i);
    }

    std::vector<ComparedLine> lines;
    lines.reserve(static_cast<std::size_t>(newer.Count() + older.Count()));
    for (int i = 0; i < newer.Count(); ++i) {
        ComparedLine line;
        line.record = newer.At(i);
        if (Unreadable(line.record)) {
            line.state = LineState::Unreadable;
            lines.push_back(std::move(line));
            continue;
        }
        const auto found = olderByKey.find(KeyOf(line.record));
        if (found == olderByKey.end() || found->second.empty()) {
            line.state = LineState::New;
        } else {
            const int j = found->second.front();
            found->second.pop_front();
            paired[static_cast<std::size_t>(j)] = true;
            const tApoint was = older.At(j);
            // Another layout puts other counters at the same places: nothing to subtract.
            if (was.isDlu != line.record.isDlu) {
                line.state = LineState::New;
            } else {
                line.state = LineState::Compared;
                line.change = Differences(was, line.record);
            }
        }
        lines.push_back(std::move(line));
    }
    for (int j = 0; j < older.Count(); ++j) {
        if (paired[static_cast<std::size_t>(j)])
            continue;
        ComparedLine line;
        line.record = older.At(j);
        if (Unreadable(line.record))
            continue;
        line.state = LineState::Gone;
        lines.push_back(std::move(line));
    }
    return lines;
}

GrowthSummary SummarizeGrowth(const std::vector<ComparedLine>& lines,
                              const TableSelection& selection, int limit) {
    GrowthSummary summary;
    std::vector<Growth> grown;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ComparedLine& line = lines[i];
        if (line.state != LineState::Compared)
            continue;
        const bool dlu = line.record.isDlu != 0;
        Growth growth;
        growth.line = static_cast<int>(i);
        std::vector<int> rising;
        for (int n = 0; n < kCounterCount; ++n) {
            const int64_t change = line.change[n];
            if (!selection.ShownOn(dlu, n) || change == kNoDifference || change <= 0)
                continue;
            growth.total += change;
            rising.push_back(n);
        }
        if (growth.total == 0)
            continue;
        std::stable_sort(rising.begin(), rising.end(),
                         [&](int a, int b) { return line.change[a] > line.change[b]; });
        for (std::size_t k = 0; k < growth.most.size() && k < rising.size(); ++k)
            growth.most[k] = rising[k];
        grown.push_back(growth);
    }
    summary.linesGrown = static_cast<int>(grown.size());
    std::stable_sort(grown.begin(), grown.end(),
                     [](const Growth& a, const Growth& b) { return a.total > b.total; });
    if (static_cast<int>(grown.size()) > limit)
        grown.resize(static_cast<std::size_t>(limit));
    summary.top = std::move(grown);
    return summary;
}

} // namespace compare
