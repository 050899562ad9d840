/*
 * Pairs the PCM lines of two counter reports and measures what grew. LatestPrintings first folds
 * each report to one record per line key, with the last printing's values at the first printing's
 * place. CompareReports then indexes the older report by key, walks the newer one giving each
 * record a state, and appends the older lines left unpaired. SummarizeGrowth works only on the
 * Compared results, summing each line's rises and ranking lines by that sum; RepeatedLines reuses
 * the folding step only for its count.
 */
#include "compare/comparison.h"

#include <algorithm>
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
        // Subtracting in 64 bits keeps any pair of 32-bit counters exact: 5 then 12 gives 7, and
        // -2147483648 then 2147483647 gives 4294967295 without overflow; a -1 on either side means
        // unread and yields kNoDifference.
        change[n] = was == -1 || is == -1 ? kNoDifference : int64_t{is} - int64_t{was};
    }
    return change;
}

// Why a difference is missing: a value that either report could not read, the newer one's
// first, each named by its report.
std::vector<UnreadNote> NotesOfBoth(const tApoint& older, const tApoint& newer) {
    std::vector<UnreadNote> notes;
    // The newer record's notes come first, each text prefixed with its report's name, so a note
    // tells which report lacked the value.
    for (const auto& [record, report] :
         {std::pair{&newer, "новый отчет, "}, std::pair{&older, "старый отчет, "}})
        for (UnreadNote note : record->unread) {
            note.text = report + note.text;
            notes.push_back(std::move(note));
        }
    return notes;
}

// Each line once, in the place of its first printing, with the values of its last;
// blocks that name no line stay each in its own place.
std::vector<tApoint> LatestPrintings(const sTeck<tApoint>& report, int* repeated = nullptr) {
    std::vector<tApoint> lines;
    lines.reserve(static_cast<std::size_t>(report.Count()));
    // Maps a line key to the index of its first printing in lines and to how many further
    // printings followed it.
    std::unordered_map<LineKey, std::pair<std::size_t, int>, LineKeyHash> seen;
    int twice = 0;
    for (int i = 0; i < report.Count(); ++i) {
        tApoint r = report.At(i);
        if (Unreadable(r)) {
            lines.push_back(std::move(r));
            continue;
        }
        const auto [found, first] = seen.try_emplace(KeyOf(r), lines.size(), 0);
        if (first) {
            lines.push_back(std::move(r));
        } else {
            // A later printing overwrites the record in place, so the line keeps its first
            // position: keys A, B, A give [A with the third block's values, B].
            lines[found->second.first] = std::move(r);
            // Counted on the first repeat only, so a line printed three times adds one, not two.
            if (++found->second.second == 1)
                ++twice;
        }
    }
    if (repeated)
        *repeated = twice;
    return lines;
}

} // namespace

int RepeatedLines(const sTeck<tApoint>& report) {
    int repeated = 0;
    LatestPrintings(report, &repeated);
    return repeated;
}

std::vector<ComparedLine> CompareReports(const sTeck<tApoint>& older, const sTeck<tApoint>& newer) {
    const std::vector<tApoint> was = LatestPrintings(older);
    const std::vector<tApoint> is = LatestPrintings(newer);
    // An empty report is no report to compare with: marking every line of the other one as
    // new or gone would tell of changes that never happened.
    const bool alone = was.empty() || is.empty();
    std::unordered_map<LineKey, std::size_t, LineKeyHash> olderAt;
    for (std::size_t j = 0; j < was.size(); ++j)
        if (!Unreadable(was[j]))
            olderAt.emplace(KeyOf(was[j]), j);
    std::vector<bool> paired(was.size(), false);

    std::vector<ComparedLine> lines;
    lines.reserve(is.size() + was.size());
    for (const tApoint& record : is) {
        ComparedLine line;
        line.record = record;
        const auto found = olderAt.find(KeyOf(record));
        // Checked before alone, so an unreadable block keeps its state even when the other report
        // is empty.
        if (Unreadable(record)) {
            line.state = LineState::Unreadable;
        } else if (alone) {
            line.state = LineState::Alone;
        } else if (found == olderAt.end()) {
            line.state = LineState::New;
        } else {
            // Marked paired before the layout test, so an older line whose layout changed is not
            // listed again as Gone.
            paired[found->second] = true;
            const tApoint& before = was[found->second];
            // Another layout puts other counters at the same places: nothing to subtract.
            if (before.isDlu != record.isDlu) {
                line.state = LineState::New;
            } else {
                line.state = LineState::Compared;
                line.change = Differences(before, record);
                line.record.unread = NotesOfBoth(before, record);
            }
        }
        lines.push_back(std::move(line));
    }
    // The older lines no newer one paired with, in older order; when the newer report is empty,
    // alone holds and they are Alone instead of Gone.
    for (std::size_t j = 0; j < was.size(); ++j) {
        if (paired[j] || Unreadable(was[j]))
            continue;
        ComparedLine line;
        line.record = was[j];
        line.state = alone ? LineState::Alone : LineState::Gone;
        lines.push_back(std::move(line));
    }
    return lines;
}

GrowthSummary SummarizeGrowth(const std::vector<ComparedLine>& lines, int limit) {
    // The full selection still lets ShownOn limit the counters to those the line's sheet has a
    // place for.
    const TableSelection every = TableSelection::All();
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
            // Only rises count: a zero, a fall and an unread value are all skipped.
            if (!every.ShownOn(dlu, n) || change == kNoDifference || change <= 0)
                continue;
            growth.total += change;
            rising.push_back(n);
        }
        if (growth.total == 0)
            continue;
        // Largest rise first; stable, so equal rises keep counter order: rises of 4, 9, 4 at
        // counters 0, 1, 2 give most = {1, 0, 2}.
        std::stable_sort(rising.begin(), rising.end(),
                         [&](int a, int b) { return line.change[a] > line.change[b]; });
        for (std::size_t k = 0; k < growth.most.size() && k < rising.size(); ++k)
            growth.most[k] = rising[k];
        grown.push_back(growth);
    }
    // Counted before the cut to limit, so the writer can tell how many grown lines were left out.
    summary.linesGrown = static_cast<int>(grown.size());
    std::stable_sort(grown.begin(), grown.end(),
                     [](const Growth& a, const Growth& b) { return a.total > b.total; });
    if (static_cast<int>(grown.size()) > limit)
        grown.resize(static_cast<std::size_t>(limit));
    summary.top = std::move(grown);
    return summary;
}

} // namespace compare
