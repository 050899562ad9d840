#include "history/copying.h"

#include <vector>

namespace history {

CopyCount CopyReports(HistoryStore& from, HistoryStore& to,
                      const std::function<void(int, int)>& progress) {
    const std::vector<KeptReport> reports = from.Reports();
    CopyCount count;
    std::vector<StoredLine> lines;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        lines.clear();
        from.ReadReportLines(reports[i].id, [&](const StoredLine& line) { lines.push_back(line); });
        if (to.AddReport(reports[i].facts, lines) == AddResult::Added)
            ++count.copied;
        else
            ++count.keptAlready;
        if (progress)
            progress(static_cast<int>(i + 1), static_cast<int>(reports.size()));
    }
    return count;
}

} // namespace history
