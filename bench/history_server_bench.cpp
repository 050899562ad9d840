// The team's history on a PostgreSQL server at its full size: 20 desks of 3 exchanges, each
// desk with a year of daily reports of 1,000 lines, made on the server by the generator
// below; every exchange has the same line names. Times one line's trend in one exchange, its
// ranked list over the last 4 reports, and adding a report of 10,000 lines.
//
//   history_server_bench SOCKET_FOLDER      (bench/history_server_run.sh starts the server)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/median_time.h"
#include "history/counter_choice.h"
#include "history/exchanges.h"
#include "history/postgres/postgres_history.h"
#include "history/trend.h"
#include "history/worse.h"
#include "records/records.h"
#include "tests/support/postgres_server.h"

namespace {

using bench::Clock;
using bench::Milliseconds;
using bench::Time;

constexpr int kDesks = 20;
constexpr int kDays = 365;
constexpr int kLinesPerReport = 1000;
constexpr int kBigReport = 10000;
constexpr int kExchanges = 3;
constexpr const char* kExchange = "АТС-1"; // desks 1, 4, 7...

void Report(const char* what, double value, const char* unit, double limit) {
    std::printf("%-60s %9.1f %s  (at most %.0f) %s\n", what, value, unit, limit,
                value <= limit ? "met" : "NOT MET");
}

// Every desk's year, made on the server in one statement per table: report r of desk d
// is day r, its lines 1-0-0 to 1-0-999 (so that each line has a point from every report),
// counters that grow from day to day with a reset now and then.
void Generate(const testpg::Witness& db) {
    const int reports = kDesks * kDays;
    std::string counters, values;
    for (int n = 0; n < kCounterCount; ++n) {
        counters += ", c" + std::to_string(n);
        values += ", ((r.id * " + std::to_string(n + 1) + " + l) % 9973)::integer";
    }
    const std::string steps[] = {
        "INSERT INTO reports (file_name, file_size, content_hash, taken_at, added_at, "
        "line_count, exchange, taken_from) SELECT '/desk' || (g % " +
            std::to_string(kDesks) + ") || '/day' || (g / " + std::to_string(kDesks) +
            ") || '.txt', 100000, md5(g::text), 1704067200 + 86400 * (g / " +
            std::to_string(kDesks) + ") + g % " + std::to_string(kDesks) + ", 1704067200, " +
            std::to_string(kLinesPerReport) + ", 'АТС-' || (g % " + std::to_string(kDesks) + " % " +
            std::to_string(kExchanges) + "), 'file' FROM generate_series(0, " +
            std::to_string(reports - 1) + ") g",
        "INSERT INTO report_lines (report_id, ltg1, ltg2, pdc_link, is_dlu, direction" + counters +
            ") SELECT r.id, 1 + l / 100, 0, l % 100, 0, 'Тверь ' || (l % 50)" + values +
            " FROM reports r, generate_series(0, " + std::to_string(kLinesPerReport - 1) + ") l",
        "ANALYZE",
    };
    for (const std::string& step : steps) {
        const std::string error = db.Exec(step);
        if (!error.empty())
            throw std::runtime_error(error);
    }
}

std::vector<history::StoredLine> BigReport() {
    std::vector<history::StoredLine> lines(kBigReport);
    for (int i = 0; i < kBigReport; ++i) {
        lines[i].key = {100 + i / 100, 0, i % 100};
        lines[i].direction = "Тверь";
        for (int n = 0; n < kCounterCount; ++n)
            lines[i].counters[static_cast<std::size_t>(n)] = (i + n) % 97;
    }
    return lines;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: history_server_bench SOCKET_FOLDER\n";
        return 2;
    }
    ::setenv("PELVAR_TEST_POSTGRES", argv[1], 1);
    const std::string database = testpg::FreshDatabase("history_server_bench");
    const std::string location = testpg::Connection(database);

    auto store = history::OpenPostgresHistory(location);
    const auto loadStart = Clock::now();
    Generate(testpg::Witness(database));
    const double load = std::chrono::duration<double>(Clock::now() - loadStart).count();
    std::printf("%d desks x %d reports x %d lines made on the server in %.1f s; %s\n", kDesks,
                kDays, kLinesPerReport, load,
                testpg::Witness(database)
                    .One("SELECT pg_size_pretty(pg_database_size(current_database()))")
                    .c_str());

    const std::vector<int>& all = history::AllCounters().counters;
    std::size_t points = 0, ranked = 0;
    const double trend = Time(21, [&] {
        points = history::ReadTrend(*store, kExchange, {5, 0, 9}).size();
    });
    const double last4 =
        Time(11, [&] { ranked = history::RankLines(*store, kExchange, 4, all).size(); });
    // What got worse, and the ranked list as the window reads it, with 20 lines known.
    const history::AttentionRates rates = history::DefaultAttentionRates();
    const double worse = Time(11, [&] { history::ReadWorse(*store, kExchange, rates); });
    // Marked as the staff mark them: after the newest report.
    const int64_t now = history::ReportsOf(*store, kExchange).back().facts.takenAt + 3600;
    for (int l = 0; l < 20; ++l)
        store->MarkLine({{5, 0, l}, "в ремонте", now, kExchange});
    const double last4Known = Time(11, [&] {
        std::vector<history::RankedLine> lines =
            history::RankLines(*store, kExchange, 4, all, &rates);
        history::ApplyMarks(history::ReadMarks(*store, kExchange), lines);
    });
    for (int l = 0; l < 20; ++l)
        store->UnmarkLine(kExchange, {5, 0, l});
    const std::vector<history::StoredLine> big = BigReport();
    int run = 0;
    const double add = Time(7, [&] {
        const history::ReportFacts facts{
            "/desk0/big.txt", 1000000,    "big" + std::to_string(run++),
            1735689600,       1735689600, "АТС-0"};
        if (store->AddReport(facts, big) != history::AddResult::Added)
            throw std::runtime_error("the big report was not added");
        store->RemoveReport(store->Reports().back().id);
    });
    std::printf("%d exchanges; in %s the trend has %zu points, the ranked list %zu lines\n",
                kExchanges, kExchange, points, ranked);
    Report("one line's trend in one exchange, ms", trend, "ms", 100);
    Report("its ranked list over the last 4 reports (all counters), ms", last4, "ms", 500);
    Report("what got worse there since its last report, ms", worse, "ms", 500);
    Report("its ranked list over the last 4, attention and 20 known, ms", last4Known, "ms", 500);
    Report("adding a 10,000-line report over the Unix socket, ms", add, "ms", 1000);
    store.reset();
    testpg::DropDatabase(database);
    return 0;
}
