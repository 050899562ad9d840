/*
 * Copies every report of one history store into another, each through a single AddReport call with
 * the lines read from the source, then copies the marks of lines whose copy in the target is older
 * or absent. A refused report stops the copy with a message naming it.
 */
#include "history/copying.h"

#include <unordered_map>
#include <vector>

#include "history/times.h"

namespace history {

namespace {

// A report the other history refuses is named: its message names the line.
AddResult Copy(HistoryStore& to, const KeptReport& report, const std::vector<StoredLine>& lines) {
    try {
        return to.AddReport(report.facts, lines);
    } catch (const HistoryError& error) {
        // The error's kind is kept, so a caller that tells kinds apart still can; only the message
        // gains the report's file name and time.
        throw HistoryError(error.kind(), "Отчет \"" + report.facts.fileName + "\" (" +
                                             FormatTime(report.facts.takenAt) +
                                             ") не скопирован: " + error.what());
    }
}

int CopyMarks(HistoryStore& from, HistoryStore& to) {
    // A line is one exchange's.
    const auto name = [](const LineMark& mark) {
        return mark.exchange + "\n" + LineText(mark.key);
    };
    // Each line's mark time in the target, keyed by exchange and line text, so the same line at
    // two exchanges is two keys.
    std::unordered_map<std::string, int64_t> there;
    for (const LineMark& mark : to.Marks())
        there[name(mark)] = mark.markedAt;
    int copied = 0;
    for (const LineMark& mark : from.Marks()) {
        const auto found = there.find(name(mark));
        // Equal times keep the target's mark, so a second run copies none: target at 100 and
        // source at 100 is skipped, source at 101 is copied.
        if (found != there.end() && found->second >= mark.markedAt)
            continue;
        to.MarkLine(mark);
        ++copied;
    }
    return copied;
}

} // namespace

CopyCount CopyReports(HistoryStore& from, HistoryStore& to,
                      const std::function<void(int, int)>& progress) {
    const std::vector<KeptReport> reports = from.Reports();
    CopyCount count;
    // Reused for every report and cleared first, so one report's lines never carry into the next.
    std::vector<StoredLine> lines;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        lines.clear();
        from.ReadReportLines(reports[i].id, [&](const StoredLine& line) { lines.push_back(line); });
        // Any result other than Added counts as already kept.
        if (Copy(to, reports[i], lines) == AddResult::Added)
            ++count.copied;
        else
            ++count.keptAlready;
        if (progress)
            progress(static_cast<int>(i + 1), static_cast<int>(reports.size()));
    }
    // Marks go last, after every report.
    count.marks = CopyMarks(from, to);
    return count;
}

} // namespace history
