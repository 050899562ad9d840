/*
 * Compares the two newest reports of an exchange line by line and lists the counters that grew,
 * with the lines that grew most first. ReadWorse loads the older report's lines into a map and
 * streams the newer report's lines against it. Grown builds each line that grew, lines still
 * marked known are only counted, and GrewMore sorts the rest. WorseRows and WorseReportsText turn
 * the result into table rows and a heading.
 */
#include "history/worse.h"

#include <algorithm>
#include <filesystem>
#include <tuple>
#include <unordered_map>

#include "history/counter_choice.h"
#include "history/exchanges.h"
#include "history/line_names.h"
#include "history/times.h"
#include "history/trend.h"

namespace history {

namespace {

std::unordered_map<LineKey, StoredLine, LineKeyHash> LinesOf(HistoryStore& store, int64_t report) {
    std::unordered_map<LineKey, StoredLine, LineKeyHash> lines;
    // emplace keeps the first line for a key if a report holds the same key twice.
    store.ReadReportLines(report, [&](const StoredLine& line) { lines.emplace(line.key, line); });
    return lines;
}

Attention LevelOf(const LineAttention& attention, int counter) {
    for (const CounterAttention& c : attention.counters)
        if (c.counter == counter)
            return c.level;
    return Attention::None;
}

// Nothing when no counter of the line grew.
std::optional<WorseLine> Grown(const KeptReport& older, const StoredLine& before,
                               const KeptReport& newer, const StoredLine& after,
                               const AttentionRates& rates) {
    WorseLine line;
    line.key = after.key;
    line.isDlu = after.isDlu;
    line.direction = after.direction;
    line.attention =
        AttentionBetween(older.facts.takenAt, before, newer.facts.takenAt, after, rates);
    for (int n = 0; n < kCounterCount; ++n) {
        const int32_t was = before.counters[static_cast<std::size_t>(n)];
        const int32_t is = after.counters[static_cast<std::size_t>(n)];
        // Counters not read in either report, or with no growth, are skipped; Growth decides how a
        // fall counts.
        if (was == kUnknown || is == kUnknown || Growth(was, is) == 0)
            continue;
        // The counter's level comes from the line's attention, and is None when that attention
        // does not list the counter.
        line.counters.push_back({n, was, is, Growth(was, is), LevelOf(line.attention, n)});
        line.growth += Growth(was, is);
    }
    if (line.counters.empty())
        return std::nullopt;
    // A stable sort keeps counter order among equal growths: counters 2 and 7 that both grew by 4
    // stay 2 then 7.
    std::stable_sort(
        line.counters.begin(), line.counters.end(),
        [](const GrownCounter& a, const GrownCounter& b) { return a.growth > b.growth; });
    return line;
}

bool GrewMore(const WorseLine& a, const WorseLine& b) {
    if (a.growth != b.growth)
        return a.growth > b.growth;
    // Equal totals are ordered by ltg1, then ltg2, then pdcLink, so the order does not follow the
    // order the store reads lines in.
    return std::tie(a.key.ltg1, a.key.ltg2, a.key.pdcLink) <
           std::tie(b.key.ltg1, b.key.ltg2, b.key.pdcLink);
}

std::string ReportText(const KeptReport& report) {
    // Only the file's name is shown, without its folders.
    return FormatTime(report.facts.takenAt) + " " +
           std::filesystem::path(report.facts.fileName).filename().string();
}

} // namespace

WorseList ReadWorse(HistoryStore& store, const std::string& exchange, const AttentionRates& rates) {
    const std::vector<KeptReport> reports = ReportsOf(store, exchange);
    WorseList list;
    // With fewer than two reports, before and after stay empty; WorseReportsText and the window
    // read that as nothing compared.
    if (reports.size() < 2)
        return list;
    // The last two entries of ReportsOf are compared, and the last one is taken as the newer
    // report.
    list.before = reports[reports.size() - 2];
    list.after = reports.back();
    const auto older = LinesOf(store, list.before->id);
    const MarkedLines marks = ReadMarks(store, exchange);
    store.ReadReportLines(list.after->id, [&](const StoredLine& after) {
        const auto before = older.find(after.key);
        // A line missing from the older report has nothing to compare against, so it is skipped.
        if (before == older.end())
            return;
        auto grown = Grown(*list.before, before->second, *list.after, after, rates);
        if (!grown)
            return;
        if (const auto mark = marks.find(after.key); mark != marks.end()) {
            // A known mark keeps the line out and only counts it; any other mark is attached to
            // the line that is listed.
            if (mark->second.Known()) {
                ++list.knownLeftOut;
                return;
            }
            grown->mark = mark->second;
        }
        list.lines.push_back(std::move(*grown));
    });
    std::sort(list.lines.begin(), list.lines.end(), GrewMore);
    return list;
}

std::vector<std::vector<std::string>> WorseRows(const WorseList& list) {
    std::vector<std::vector<std::string>> rows{
        {"Направление", "LTG", "Счетчик", "Было", "Стало", "Рост", "Внимание", "Отметка"}};
    for (const WorseLine& line : list.lines)
        for (const GrownCounter& c : line.counters)
            rows.push_back({line.direction, LineName(line.key), CounterName(c.counter),
                            std::to_string(c.before), std::to_string(c.after),
                            std::to_string(c.growth), AttentionName(c.level),
                            line.mark ? MarkText(*line.mark) : std::string()});
    return rows;
}

std::string WorseReportsText(const WorseList& list) {
    if (!list.before || !list.after)
        return "в истории меньше двух отчетов";
    return ReportText(*list.before) + " → " + ReportText(*list.after);
}

} // namespace history
