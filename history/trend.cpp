/*
 * Ranks an exchange's lines by how much the chosen counters grew over its newest reports, and
 * reads one line's course for charts. RankLines feeds each report's lines into a LineCourse
 * through Follow, turns every course into a RankedLine and sorts them with Before. ApplyMarks then
 * moves lines with known marks to the end. The trend helpers use the same Growth rule, so a fall
 * counts as a reset.
 */
#include "history/trend.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "history/exchanges.h"

namespace history {

namespace {

// One line's course through the reports, counter by counter.
struct LineCourse {
    RankedLine line;
    std::vector<std::optional<int64_t>> last; // the last value read of each chosen counter
    std::vector<bool> stepped;                // read in two reports at least
    // Summed Growth of each chosen counter between successive reads, bridging reports where it was
    // unknown.
    std::vector<int64_t> grown;
    // The line in its two newest reports so far, for its attention.
    std::optional<std::pair<int64_t, StoredLine>> before, newest;
};

// Called once per report that holds the line, in report order, so isDlu and direction come from
// the last call. Example for one counter read 10, unknown, 25, then 5: grown becomes 15 and then
// 20, since 5 after 25 is a reset.
void Follow(LineCourse& course, const StoredLine& line, const std::vector<int>& counters) {
    course.line.isDlu = line.isDlu;
    course.line.direction = line.direction;
    ++course.line.reports;
    // latest is this report's sum alone; when every chosen counter is unknown here, it stays
    // empty.
    course.line.latest.reset();
    for (std::size_t i = 0; i < counters.size(); ++i) {
        const int32_t value = line.counters[static_cast<std::size_t>(counters[i])];
        if (value == kUnknown)
            continue;
        if (course.last[i]) {
            course.grown[i] += Growth(*course.last[i], value);
            course.stepped[i] = true;
        }
        course.last[i] = value;
        course.line.latest = course.line.latest.value_or(0) + value;
    }
}

// Lines with growth come first, then greater growth, then greater latest. An empty latest counts
// as -1, so it follows 0. Key fields in ascending order break the last ties.
bool Before(const RankedLine& a, const RankedLine& b) {
    if (a.growth.has_value() != b.growth.has_value())
        return a.growth.has_value();
    if (a.growth != b.growth)
        return *a.growth > *b.growth;
    if (a.latest.value_or(-1) != b.latest.value_or(-1))
        return a.latest.value_or(-1) > b.latest.value_or(-1);
    return std::tie(a.key.ltg1, a.key.ltg2, a.key.pdcLink) <
           std::tie(b.key.ltg1, b.key.ltg2, b.key.pdcLink);
}

} // namespace

std::vector<RankedLine> RankLines(HistoryStore& store, const std::string& exchange, int lastReports,
                                  const std::vector<int>& counters, const AttentionRates* rates) {
    const std::vector<KeptReport> reports = ReportsOf(store, exchange);
    std::size_t from = 0;
    // Keeps the tail of the list: 10 reports with lastReports 4 give from 6, so reports 6 to 9 are
    // read.
    if (lastReports > 0 && reports.size() > static_cast<std::size_t>(lastReports))
        from = reports.size() - static_cast<std::size_t>(lastReports);

    std::unordered_map<LineKey, LineCourse, LineKeyHash> courses;
    // Report by report, oldest first, so that each line's values come in time order.
    for (std::size_t r = from; r < reports.size(); ++r) {
        store.ReadReportLines(reports[r].id, [&](const StoredLine& line) {
            // A new course sizes its per-counter vectors to the chosen counters, which Follow
            // indexes by position.
            auto [place, added] = courses.try_emplace(line.key);
            LineCourse& course = place->second;
            if (added) {
                course.line.key = line.key;
                course.last.resize(counters.size());
                course.stepped.resize(counters.size());
                course.grown.resize(counters.size());
            }
            Follow(course, line, counters);
            if (rates) {
                // After the last report, before and newest hold the line's two latest appearances
                // among those read.
                course.before = std::move(course.newest);
                course.newest.emplace(reports[r].facts.takenAt, line);
            }
        });
    }

    std::vector<RankedLine> ranked;
    ranked.reserve(courses.size());
    for (auto& [key, course] : courses) {
        // Only counters read at least twice add in. A line read twice with no rise therefore gets
        // growth 0 and still ranks ahead of lines with none.
        for (std::size_t i = 0; i < counters.size(); ++i)
            if (course.stepped[i])
                course.line.growth = course.line.growth.value_or(0) + course.grown[i];
        // A line seen in only one report has no before and keeps its default attention.
        if (rates && course.before)
            course.line.attention =
                AttentionBetween(course.before->first, course.before->second, course.newest->first,
                                 course.newest->second, *rates);
        ranked.push_back(std::move(course.line));
    }
    // The map's iteration order is arbitrary; the sort fixes the final order.
    std::sort(ranked.begin(), ranked.end(), Before);
    return ranked;
}

void ApplyMarks(const MarkedLines& marks, std::vector<RankedLine>& lines) {
    for (RankedLine& line : lines)
        if (const auto found = marks.find(line.key); found != marks.end())
            line.mark = found->second;
    // Both halves keep their relative order: unmarked lines and lines whose mark is not Known come
    // first.
    std::stable_partition(lines.begin(), lines.end(),
                          [](const RankedLine& line) { return !line.mark || !line.mark->Known(); });
}

std::vector<TrendPoint> ReadTrend(HistoryStore& store, const std::string& exchange,
                                  const LineKey& key) {
    std::vector<TrendPoint> trend;
    for (auto& [report, line] : store.ReadLine(exchange, key))
        trend.push_back({std::move(report), std::move(line)});
    return trend;
}

std::vector<int> ChartCounters(const std::vector<TrendPoint>& trend, std::vector<int> counters) {
    if (counters.size() <= kMostSeries)
        return counters;
    // With an empty trend, all_of holds for every counter, so all are removed. The result may
    // still hold more than kMostSeries counters.
    std::erase_if(counters, [&](int n) {
        return std::all_of(trend.begin(), trend.end(), [&](const TrendPoint& point) {
            const int32_t value = point.line.counters[static_cast<std::size_t>(n)];
            return value == 0 || value == kUnknown;
        });
    });
    return counters;
}

bool IsReset(const std::vector<TrendPoint>& trend, std::size_t i, int counter) {
    const auto n = static_cast<std::size_t>(counter);
    const int32_t value = trend.at(i).line.counters[n];
    if (value == kUnknown)
        return false;
    // Walks back from i-1 to 0 to the nearest point where the counter was read. If there is none,
    // or the counter is unknown at i, it is no reset. at throws for an i out of range.
    for (std::size_t j = i; j-- > 0;) {
        const int32_t before = trend[j].line.counters[n];
        if (before != kUnknown)
            return value < before;
    }
    return false;
}

std::vector<std::optional<int64_t>> GrowthSinceFirst(const std::vector<TrendPoint>& trend,
                                                     int counter) {
    std::vector<std::optional<int64_t>> grown(trend.size());
    std::optional<int64_t> last;
    int64_t sum = 0;
    // Example: values 10, unknown, 25, 5 give 0, nothing, 15, 20.
    for (std::size_t i = 0; i < trend.size(); ++i) {
        const int32_t value = trend[i].line.counters[static_cast<std::size_t>(counter)];
        if (value == kUnknown)
            continue;
        if (last)
            sum += Growth(*last, value);
        last = value;
        grown[i] = sum;
    }
    return grown;
}

} // namespace history
