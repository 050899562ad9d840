// The history's speed and size: adding a report of 10,000 lines, and a year of daily
// reports of 1,000 lines from each of 3 exchanges with the same line names (made here) for
// one line's trend, the ranked list and the window; and that year's file as the schema
// before exchanges kept it, brought up to date.
//
// history_bench WORKDIR REPORT_10000.txt JOURNAL_10000.xls PELVAR_BATCH
//
// Every figure is the median of several runs. Run it niced on a shared machine.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QThread>
#include <QtCharts/QChartView>
#include <sqlite3.h>

#include "bench/median_time.h"
#include "history/counter_choice.h"
#include "history/exchanges.h"
#include "history/keeping.h"
#include "history/report_facts.h"
#include "history/report_lines.h"
#include "history/sqlite/sqlite_history.h"
#include "history/trend.h"
#include "history/view/history_window.h"
#include "history/worse.h"
#include "platform/input_reading.h"
#include "readers/report_parser.h"
#include "tests/support/report_builder.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::Milliseconds;
using bench::Time;

constexpr int kDays = 365;
constexpr int kLinesPerDay = 1000;
const char* const kExchanges[] = {"АТС-1", "АТС-2", "АТС-3"};
constexpr int kExchangeCount = 3;

double CpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Day d of the year: 1,000 lines whose counters climb each day at the line's own pace and
// start again from 0 now and then, as counters that the staff reset do; a few AIS lines
// are not read.
std::string DailyReport(int day) {
    std::vector<std::string> lines;
    for (int l = 0; l < kLinesPerDay; ++l) {
        const int pace = l % 7;
        const int seed = (day * pace) % (200 + l % 300);
        auto block = fake::ReportBlock::Tgrp(l / 32, l % 2, l % 32, seed);
        // Now and then a counter line that does not convert: "err" in the table.
        if ((day * 7 + l) % 61 == 0)
            block.lines[13] = "  ??  ";
        lines.insert(lines.end(), block.lines.begin(), block.lines.end());
    }
    lines.insert(lines.end(), 4, "");
    return fake::JoinLines(lines);
}

// A report's lines, as a caller that made them holds them.
struct HeldReport {
    std::string path;
    platform::ReadStamp stamp;
    std::vector<history::StoredLine> lines;
};

HeldReport Parsed(const std::string& path) {
    platform::ReadStamp stamp;
    sTeck<tApoint> records;
    readers::ParseReport(readers::ReadReportFile(path, stamp), records);
    return {path, stamp, history::LinesOf(records)};
}

// The journal's part: each line's direction.
void NameDirections(std::vector<history::StoredLine>& lines) {
    static const char* const kPlaces[] = {"Тверь",  "Клин",    "Орёл", "Курск",
                                          "Липецк", "Воронеж", "Тула", "Рязань"};
    for (history::StoredLine& line : lines)
        line.direction = std::string(kPlaces[(line.key.ltg1 + line.key.pdcLink) % 8]) + "-" +
                         std::to_string(line.key.pdcLink + 1);
}

// The guide's pictures: the window on the year as the screen shows it, and its chart.
void SaveScreens(const std::string& year, const std::string& folder) {
    fake::ScriptedDialogs dialogs;
    history::view::HistoryWindow window(history::OpenSqliteHistory(year), dialogs);
    window.resize(1200, 720);
    window.move(0, 0);
    window.show();
    window.CounterChoice()->setCurrentIndex(1);
    for (int i = 0; i < 50 || window.Reading(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    const QRect frame = window.frameGeometry();
    QGuiApplication::primaryScreen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(QString::fromStdString(folder + "/history-window.png"));
    window.Chart()->grab().save(QString::fromStdString(folder + "/history-chart.png"));
}

double RunBatch(const std::string& command) {
    return Time(3, [&] {
        if (std::system(command.c_str()) != 0) {
            std::cerr << "failed: " << command << "\n";
            std::exit(1);
        }
    });
}

// SQLite's own check that a history is sound before its first write, on its own.
double QuickCheck(const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const double median = Time(5, [&] {
        if (sqlite3_exec(db, "PRAGMA quick_check(1)", nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::cerr << "quick_check failed: " << sqlite3_errmsg(db) << "\n";
            std::exit(1);
        }
    });
    sqlite3_close(db);
    return median;
}

void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::cerr << "failed: " << sql << ": " << (error ? error : "") << "\n";
        std::exit(1);
    }
}

// The year as version 2 kept it, before exchanges: reports without an exchange or the source
// of their time, their content unique over the whole file.
void AsVersion2(const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    Exec(db, "BEGIN; CREATE TABLE reports_v2 (id INTEGER PRIMARY KEY, file_name TEXT NOT NULL,"
             " file_size BIGINT NOT NULL, content_hash TEXT NOT NULL UNIQUE, taken_at BIGINT NOT"
             " NULL, added_at BIGINT NOT NULL, line_count INTEGER NOT NULL);"
             " INSERT INTO reports_v2 SELECT id, file_name, file_size, content_hash, taken_at,"
             " added_at, line_count FROM reports; DROP TABLE reports;"
             " ALTER TABLE reports_v2 RENAME TO reports;"
             " CREATE INDEX reports_by_time ON reports (taken_at, id);"
             " UPDATE history_info SET value = '2' WHERE name = 'schema_version'; COMMIT");
    sqlite3_close(db);
}

std::string One(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    std::string value;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

// Opening a copy of the year of version 2, which steps it up; every report and line kept.
double MigrateFromVersion2(const fs::path& year, const fs::path& old) {
    const fs::path before = old.string() + ".before";
    fs::copy_file(year, before, fs::copy_options::overwrite_existing);
    AsVersion2(before);
    const std::string lines = One(before, "SELECT COUNT(*) FROM report_lines");
    double median = 0;
    std::vector<double> runs;
    for (int run = 0; run < 3; ++run) {
        fs::copy_file(before, old, fs::copy_options::overwrite_existing);
        const auto start = Clock::now();
        auto store = history::OpenSqliteHistory(old.string());
        runs.push_back(Milliseconds(Clock::now() - start));
        const auto reports = store->Reports();
        if (store->SchemaVersion() != 3 ||
            reports.size() != static_cast<std::size_t>(kDays * kExchangeCount) ||
            reports.front().facts.exchange != "Без станции") {
            std::cerr << "the year of version 2 was not brought up to date whole\n";
            std::exit(1);
        }
        store.reset();
        if (One(old, "SELECT COUNT(*) FROM report_lines") != lines) {
            std::cerr << "lines lost in bringing the year up to date\n";
            std::exit(1);
        }
    }
    std::sort(runs.begin(), runs.end());
    median = runs[1];
    fs::remove(before);
    fs::remove(old);
    return median;
}

void Report(const char* what, double value, const char* unit, double limit) {
    std::printf("%-58s %10.1f %-3s (at most %g) %s\n", what, value, unit, limit,
                value <= limit ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr
            << "usage: history_bench WORKDIR REPORT_10000.txt JOURNAL_10000.xls PELVAR_BATCH\n";
        return 2;
    }
    const fs::path work = argv[1];
    const std::string report = argv[2], journal = argv[3], batch = argv[4];
    fs::create_directories(work);

    // Adding a report of 10,000 lines to a history that holds a few already; it is taken
    // out again between runs.
    const HeldReport big = Parsed(report);
    const history::KeptLines bigLines(big.lines);
    const fs::path addFile = work / "add.sqlite";
    fs::remove(addFile);
    auto addStore = history::OpenSqliteHistory(addFile.string());
    for (int day = 0; day < 3; ++day) {
        const fs::path file = work / "day.txt";
        testfiles::WriteFile(file, DailyReport(day));
        HeldReport parsed = Parsed(file.string());
        history::AddReportFile(*addStore, parsed.path, parsed.stamp, kExchanges[0],
                               std::move(parsed.lines));
    }
    double addCpu = 0;
    const double add = Time(7, [&] {
        const double cpuBefore = CpuMilliseconds();
        history::AddReportFile(*addStore, report, big.stamp, kExchanges[0], bigLines);
        addCpu = CpuMilliseconds() - cpuBefore;
        const auto kept = addStore->Reports();
        addStore->RemoveReport(kept.back().id);
    });
    const std::string table = batch + " table " + report + " " + journal + " " +
                              (work / "t.xlsx").string() + " > /dev/null";
    const double job = RunBatch(table + " --no-history");
    fs::remove(work / "job.sqlite");
    const double jobWithHistory = RunBatch(table + " --history " + (work / "job.sqlite").string());
    std::printf("%zu lines added in %.1f ms; the table job %.1f ms without the history, %.1f ms "
                "with it\n",
                big.lines.size(), add, job, jobWithHistory);

    // A year of daily reports of each exchange, through the same path as `history add`.
    const fs::path year = work / "year.sqlite";
    fs::remove(year);
    fs::remove(fs::path(year.string() + "-wal"));
    const auto loadStart = Clock::now();
    {
        auto store = history::OpenSqliteHistory(year.string());
        for (int day = 0; day < kDays; ++day)
            for (int e = 0; e < kExchangeCount; ++e) {
                const fs::path file = work / "day.txt";
                testfiles::WriteFile(file, DailyReport(day + 400 * e) + "day " +
                                               std::to_string(day) + kExchanges[e]);
                HeldReport parsed = Parsed(file.string());
                NameDirections(parsed.lines);
                history::AddReportFile(*store, parsed.path, parsed.stamp, kExchanges[e],
                                       std::move(parsed.lines),
                                       int64_t{1704067200} + int64_t{86400} * day + e * 600);
            }
    }
    const double load = Milliseconds(Clock::now() - loadStart);
    const double size = static_cast<double>(fs::file_size(year)) / (1024.0 * 1024.0);
    std::printf("a year (%d reports of %d lines from each of %d exchanges) loaded in %.1f s\n",
                kDays, kLinesPerDay, kExchangeCount, load / 1000.0);

    auto store = history::OpenSqliteHistory(year.string());
    const std::vector<int>& all = history::AllCounters().counters;
    std::size_t points = 0;
    const char* const exchange = kExchanges[1];
    const double trend = Time(21, [&] {
        points = history::ReadTrend(*store, exchange, {20, 1, 9}).size();
    });
    std::size_t ranked = 0;
    const double last4 =
        Time(11, [&] { ranked = history::RankLines(*store, exchange, 4, all).size(); });
    double allYearCpu = 0;
    const double allYear = Time(3, [&] {
        const double cpuBefore = CpuMilliseconds();
        ranked = history::RankLines(*store, exchange, 0, all).size();
        allYearCpu = CpuMilliseconds() - cpuBefore;
    });
    std::printf("trend of one line: %zu points; ranked list: %zu lines\n", points, ranked);
    // What got worse between the two newest reports, and the same with 20 lines known, each
    // of whose trends is read to see whether it grew since its mark.
    const history::AttentionRates rates = history::DefaultAttentionRates();
    std::size_t grown = 0;
    const double worse =
        Time(11, [&] { grown = history::ReadWorse(*store, exchange, rates).lines.size(); });
    // Lines of the year, as DailyReport names them.
    const auto known = [](int i) {
        const int l = 100 + i * 37;
        return LineKey{l / 32, l % 2, l % 32};
    };
    // Marked as the staff mark them: after the newest report.
    const int64_t now = history::ReportsOf(*store, exchange).back().facts.takenAt + 3600;
    for (int i = 0; i < 20; ++i)
        store->MarkLine({known(i), "в ремонте", now, exchange});
    const double worseKnown = Time(11, [&] { history::ReadWorse(*store, exchange, rates); });
    const double last4Known = Time(11, [&] {
        std::vector<history::RankedLine> lines =
            history::RankLines(*store, exchange, 4, all, &rates);
        history::ApplyMarks(history::ReadMarks(*store, exchange), lines);
    });
    for (int i = 0; i < 20; ++i)
        store->UnmarkLine(exchange, known(i));
    std::printf("what got worse: %zu lines\n", grown);
    store.reset();

    // What the check costs: on its own, and in the first add after the year is opened,
    // which is where it runs (a report of one line, taken out again).
    const double check = QuickCheck(year);
    const fs::path one = work / "one.txt";
    std::vector<std::string> block = fake::ReportBlock::Tgrp(0, 0, 0, 1).lines;
    block.insert(block.end(), 4, "");
    testfiles::WriteFile(one, fake::JoinLines(block));
    const HeldReport oneHeld = Parsed(one.string());
    const history::KeptLines oneLine(oneHeld.lines);
    const double firstAdd = Time(5, [&] {
        auto opened = history::OpenSqliteHistory(year.string());
        history::AddReportFile(*opened, one.string(), oneHeld.stamp, kExchanges[0], oneLine);
        opened->RemoveReport(opened->Reports().back().id);
    });

    const double migrate = MigrateFromVersion2(year, work / "year_v2.sqlite");

    int qtArgc = 1;
    char name[] = "history_bench";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    fake::ScriptedDialogs dialogs;
    const double window = Time(5, [&] {
        history::view::HistoryWindow shown(history::OpenSqliteHistory(year.string()), dialogs);
        shown.show();
        // Its reads run on a thread of their own: the first picture waits for their answers.
        while (shown.Reading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        const QImage picture = shown.grab().toImage();
        if (picture.isNull())
            std::exit(1);
    });

    std::printf("\n");
    Report("adding a 10,000-line report, ms", add, "ms", 300);
    std::printf("%-58s %10.1f ms\n", "  its processor time (last run)", addCpu);
    Report("  the same, as a share of its table job, %", add / job * 100, "%", 15);
    std::printf("%-58s %10.1f MB\n", "the file of the 3 exchanges' years, MB", size);
    Report("  a year of daily reports of 1,000 lines, per exchange, MB", size / kExchangeCount,
           "MB", 100);
    Report("one line's trend over the year in one exchange, ms", trend, "ms", 50);
    Report("its ranked list over the last 4 reports, ms", last4, "ms", 200);
    Report("its ranked list over all 365 reports, ms", allYear, "ms", 2000);
    std::printf("%-58s %10.1f ms\n", "  its processor time (last run)", allYearCpu);
    Report("what got worse since the year's last report, ms", worse, "ms", 200);
    Report("  the same with 20 lines known, ms", worseKnown, "ms", 200);
    Report("ranked list over the last 4, attention and 20 known, ms", last4Known, "ms", 200);
    Report("history window on the year, to its first picture, ms", window, "ms", 1000);
    std::printf("%-58s %10.1f ms\n", "quick check of the year's file before a write, ms", check);
    std::printf("%-58s %10.1f ms\n", "  opening the year and a first add of one line, ms",
                firstAdd);
    std::printf("%-58s %10.1f ms\n", "the year's file of schema version 2 brought up to date, ms",
                migrate);
    if (const char* screens = std::getenv("PELVAR_SCREENS"))
        SaveScreens(year.string(), screens);
    return 0;
}
