/*
 * These tests cover dates and exchanges in the history. They check that each exchange's reports
 * stay apart in trends and ranked lists, that duplicates are judged per exchange, and how a
 * report's taken time is chosen and recorded along with where it came from. A corrected date moves
 * the report's trend point. Copying between stores, renaming an exchange and the message naming a
 * duplicate's match are also checked. Store cases run against SQLite and PostgreSQL. The batch
 * cases drive pelvar-batch with --history pointing at the test's place and read back its output.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "history/copying.h"
#include "history/exchanges.h"
#include "history/report_facts.h"
#include "history/sqlite/sqlite_history.h"
#include "history/times.h"
#include "history/trend.h"
#include "platform/input_reading.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_files.h"
#include "tests/unit/history_batch_fixture.h"
#include "tests/unit/history_places.h"

// One history of several exchanges, with dates the staff can trust: each exchange's lines
// apart, where each report's time came from, a date corrected, a duplicate named. The
// seconds are worked out with date(1) in Europe/Moscow.
namespace {

namespace fs = std::filesystem;
using history::AddResult;
using history::KeptReport;
using history::ReportFacts;
using history::StoredLine;
using history::TakenFrom;
using historytest::StoreKind;
using historytest::ZoneOfTheTest;

// A line ltg1-0-0 whose counters are all 0 except counter 0, so trend and growth follow that one
// value.
StoredLine Line(int ltg1, int32_t first) {
    StoredLine line;
    line.key = {ltg1, 0, 0};
    line.direction = "Тверь";
    line.counters.fill(0);
    line.counters[0] = first;
    return line;
}

// The path is built from the hash and the taken time fills both time fields. The source is marked
// FileTime, so any later correction shows as a change of source.
ReportFacts Facts(const std::string& exchange, const std::string& hash, int64_t taken) {
    ReportFacts facts{"/reports/" + hash + ".txt", 10, hash, taken, taken, exchange};
    facts.takenFrom = TakenFrom::FileTime;
    return facts;
}

// Reduces a trend to (taken time, counter 0) pairs, so it can be compared with short literals.
std::vector<std::pair<int64_t, int32_t>> Points(const std::vector<history::TrendPoint>& trend) {
    std::vector<std::pair<int64_t, int32_t>> points;
    for (const history::TrendPoint& point : trend)
        points.emplace_back(point.report.facts.takenAt, point.line.counters[0]);
    return points;
}

class Timeline : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override { place = historytest::MakePlace(GetParam()); }
    std::unique_ptr<historytest::Place> place;
};
INSTANTIATE_TEST_SUITE_P(Stores, Timeline,
                         ::testing::Values(StoreKind::SQLite, StoreKind::PostgreSQL),
                         historytest::KindName);

// Both exchanges have a line 10-0-0, and one report's bytes are the same in both.
void AddTwoExchanges(history::HistoryStore& store) {
    EXPECT_EQ(store.AddReport(Facts("Север", "n1", 1000), {Line(10, 5)}), AddResult::Added);
    EXPECT_EQ(store.AddReport(Facts("Юг", "s1", 2000), {Line(10, 100)}), AddResult::Added);
    EXPECT_EQ(store.AddReport(Facts("Север", "same", 3000), {Line(10, 9)}), AddResult::Added);
    EXPECT_EQ(store.AddReport(Facts("Юг", "same", 4000), {Line(10, 130)}), AddResult::Added);
    EXPECT_EQ(store.AddReport(Facts("Юг", "same", 5000), {Line(10, 130)}), AddResult::AlreadyKept);
}

TEST_P(Timeline, TwoExchangesWithTheSameLineNamesGiveTwoTrendsAndTwoRankedLists) {
    const auto store = place->Open();
    AddTwoExchanges(*store);
    struct Case {
        const char* exchange;
        std::vector<std::pair<int64_t, int32_t>> points;
        int64_t growth;
    };
    // Север grows 9−5=4 and Юг grows 130−100=30. The refused duplicate adds neither a point nor a
    // report.
    const Case cases[] = {
        {"Север", {{1000, 5}, {3000, 9}}, 4},
        {"Юг", {{2000, 100}, {4000, 130}}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exchange);
        EXPECT_EQ(Points(history::ReadTrend(*store, c.exchange, {10, 0, 0})), c.points);
        const auto ranked = history::RankLines(*store, c.exchange, 4, {0});
        ASSERT_EQ(ranked.size(), 1u);
        EXPECT_EQ(ranked[0].growth, c.growth);
        EXPECT_EQ(ranked[0].reports, 2);
        EXPECT_EQ(history::ExchangeToRead(*store, c.exchange), c.exchange);
    }
    EXPECT_EQ(history::Exchanges(*store), (std::vector<std::string>{"Север", "Юг"}));
    // With several exchanges and none named, the error lists them all.
    try {
        history::ExchangeToRead(*store, "");
        ADD_FAILURE() << "two exchanges, none named";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "в истории несколько станций: \"Север\", \"Юг\"; укажите "
                                   "одну: --exchange ИМЯ");
    }
    EXPECT_THROW(history::ExchangeToRead(*store, "Запад"), std::runtime_error);
}

TEST_P(Timeline, ACopyKeepsEachReportsExchangeAndWhereItsDateCameFrom) {
    const auto store = place->Open();
    AddTwoExchanges(*store);
    // Reports()[0] is the first report, taken at 1000; it is moved to 1500 and marked Corrected.
    ASSERT_TRUE(store->SetTakenAt(store->Reports()[0].id, 1500, TakenFrom::Corrected));
    testfiles::ScratchFolder scratch("pelvar_timeline_copy");
    const auto copy = history::OpenSqliteHistory((scratch.Path() / "copy.sqlite").string());
    // Four, because the refused duplicate was never stored.
    EXPECT_EQ(history::CopyReports(*store, *copy).copied, 4);
    std::vector<std::tuple<std::string, int64_t, TakenFrom>> kept;
    for (const KeptReport& report : copy->Reports())
        kept.emplace_back(report.facts.exchange, report.facts.takenAt, report.facts.takenFrom);
    const std::vector<std::tuple<std::string, int64_t, TakenFrom>> expected = {
        {"Север", 1500, TakenFrom::Corrected},
        {"Юг", 2000, TakenFrom::FileTime},
        {"Север", 3000, TakenFrom::FileTime},
        {"Юг", 4000, TakenFrom::FileTime},
    };
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(Points(history::ReadTrend(*copy, "Юг", {10, 0, 0})),
              (std::vector<std::pair<int64_t, int32_t>>{{2000, 100}, {4000, 130}}));
    // And back: each is there already, in its own exchange.
    EXPECT_EQ(history::CopyReports(*copy, *store).keptAlready, 4);
}

TEST_P(Timeline, ACorrectedDateMovesThePoint) {
    const auto store = place->Open();
    for (int r = 1; r <= 3; ++r)
        store->AddReport(Facts("Север", "r" + std::to_string(r), r * 1000), {Line(10, r)});
    const int64_t first = store->Reports()[0].id;
    // Moving report 1 from 1000 to 5000 puts its point last, after 2000 and 3000.
    ASSERT_TRUE(store->SetTakenAt(first, 5000, TakenFrom::Corrected));
    EXPECT_EQ(Points(history::ReadTrend(*store, "Север", {10, 0, 0})),
              (std::vector<std::pair<int64_t, int32_t>>{{2000, 2}, {3000, 3}, {5000, 1}}));
    EXPECT_EQ(store->Reports().back().facts.takenFrom, TakenFrom::Corrected);
    // Reads the stored column directly, to check how the source is written in the table.
    EXPECT_EQ(place->One("SELECT taken_from FROM reports WHERE taken_at = 5000"), "corrected");
    // An id that no report has gives false rather than an error.
    EXPECT_FALSE(store->SetTakenAt(first + 100, 1, TakenFrom::Corrected));
}

TEST_P(Timeline, AnExchangeRenamedTakesItsReportsAlongUnlessTheyWouldBeTwice) {
    const auto store = place->Open();
    store->AddReport(Facts("Без станции", "a", 1000), {Line(10, 1)});
    store->AddReport(Facts("Без станции", "b", 2000), {Line(10, 2)});
    store->AddReport(Facts("АТС-5", "c", 3000), {Line(10, 3)});
    // Returns the number of reports moved. The two exchanges merge into one, and the trend then
    // has all three points.
    EXPECT_EQ(store->RenameExchange("Без станции", "АТС-5"), 2);
    EXPECT_EQ(history::Exchanges(*store), std::vector<std::string>{"АТС-5"});
    EXPECT_EQ(history::ReadTrend(*store, "АТС-5", {10, 0, 0}).size(), 3u);

    store->AddReport(Facts("АТС-7", "c", 4000), {Line(10, 4)});
    // АТС-7's report "c" has the same hash as one already in АТС-5, so the rename is refused with
    // a HistoryError and both exchanges stay as they were.
    try {
        store->RenameExchange("АТС-7", "АТС-5");
        ADD_FAILURE() << "the same report twice in one exchange";
    } catch (const history::HistoryError& error) {
        EXPECT_STREQ(error.what(),
                     "Отчет \"/reports/c.txt\" станции \"АТС-7\" совпадает с отчетом "
                     "\"/reports/c.txt\" станции \"АТС-5\": удалите один из них, затем "
                     "переименуйте станцию.");
    }
    EXPECT_EQ(history::Exchanges(*store), (std::vector<std::string>{"АТС-5", "АТС-7"}));
}

// A report of the same bytes as one kept names that one and its date.
TEST_P(Timeline, ADuplicateNamesItsMatch) {
    const ZoneOfTheTest moscow("Europe/Moscow");
    testfiles::ScratchFolder scratch("pelvar_timeline_duplicate");
    const fs::path first = scratch.Path() / "report.txt";
    const fs::path again = scratch.Path() / "report_w1.txt";
    for (const fs::path& path : {first, again})
        testfiles::WriteFile(path, "одни и те же байты");
    const auto store = place->Open();
    // Reads each file the way the tool does, filling the stamp with its hash and time, then adds
    // it with the given time, or with none.
    const auto add = [&](const fs::path& path, const std::string& exchange,
                         std::optional<int64_t> taken) {
        platform::ReadStamp stamp;
        platform::ReadInputFile(path.string(), platform::kReportSizeLimit, stamp);
        return history::AddReportFile(*store, path.string(), stamp, exchange, {Line(10, 1)}, taken);
    };
    const auto kept = add(first, "Север", 1797535800);
    EXPECT_EQ(kept.result, AddResult::Added);
    EXPECT_EQ(history::OutcomeText(kept),
              "Отчет \"report.txt\" от 17.12.2026 22:30 добавлен в историю станции \"Север\".");
    // No time is given, yet the message shows the kept report's date, 17.12.2026 22:30, and match
    // carries that report's id.
    const auto duplicate = add(again, "Север", std::nullopt);
    EXPECT_EQ(duplicate.result, AddResult::AlreadyKept);
    ASSERT_TRUE(duplicate.match);
    EXPECT_EQ(duplicate.match->id, store->Reports()[0].id);
    EXPECT_EQ(history::OutcomeText(duplicate),
              "Отчет \"report_w1.txt\" совпадает с отчетом \"report.txt\" от 17.12.2026 22:30, "
              "уже сохраненным в истории: не добавлен. Если дата неверна, исправьте ее в окне "
              "истории.");
    // The same bytes go into another exchange as a new report.
    EXPECT_EQ(add(again, "Юг", std::nullopt).result, AddResult::Added);
}

TEST(HistoryTimes, ADateInTheFilesNameComesBeforeItsModificationTime) {
    const ZoneOfTheTest moscow("Europe/Moscow");
    struct Case {
        const char* name;
        std::optional<int64_t> seconds;
    };
    // Dates may be written YYYY-MM-DD, YYYYMMDD or DD.MM.YYYY, optionally followed by a time as
    // HHMM or THH:MM. A time adds 28800 s = 8 h to the date's midnight. Digit runs longer than the
    // date ("120261119", "2026111900") and impossible dates give nothing.
    const Case cases[] = {
        {"report_2026-11-19.txt", 1795035600},
        {"20261119.txt", 1795035600},
        {"станция 19.11.2026.txt", 1795035600},
        {"report_2026-11-19_0800.txt", 1795064400},
        {"2026-11-19T08:00.txt", 1795064400},
        {"20261119_0800.txt", 1795064400},
        {"19.11.2026T08:00", 1795064400},
        {"20261119_2460.txt", 1795035600}, // no time of day: the date alone
        {"w47_2026-11-19_1.txt", 1795035600},
        {"report.txt", std::nullopt},
        {"report_w1.txt", std::nullopt},
        {"120261119.txt", std::nullopt},
        {"2026111900.txt", std::nullopt},
        {"2026-13-01.txt", std::nullopt},
        {"2026-02-30.txt", std::nullopt},
        {"32.11.2026.txt", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(history::TimeInFileName(c.name), c.seconds) << c.name;

    platform::ReadStamp stamp;
    stamp.sha256 = "ab";
    stamp.modifiedAt = 77;
    struct Source {
        const char* path;
        std::optional<int64_t> given;
        int64_t takenAt;
        TakenFrom from;
    };
    // A given time wins over a date in the name, and a date in the name wins over the modification
    // time. Only the file's own name is searched, so a dated folder still falls back to 77.
    const Source sources[] = {
        {"/копия/2026-11-19.txt", 5, 5, TakenFrom::Given},
        {"/копия/2026-11-19.txt", std::nullopt, 1795035600, TakenFrom::FileName},
        {"/2026-11-19/report.txt", std::nullopt, 77, TakenFrom::FileTime},
    };
    for (const Source& s : sources) {
        const ReportFacts facts = history::FactsOf(s.path, stamp, "Север", s.given);
        EXPECT_EQ(facts.takenAt, s.takenAt) << s.path;
        EXPECT_EQ(facts.takenFrom, s.from) << s.path;
        EXPECT_EQ(facts.exchange, "Север");
    }
}

// The exchange none is chosen for is the journal's; blanks are no name.
TEST(HistoryTimes, TheExchangeChosenElseTheEnvironmentsElseTheJournals) {
    // Clears the exchange variable for this test, so the first cases see no value from the
    // environment.
    const historytest::VariableOfTheTest variable(history::kExchangeVariable, nullptr);
    // A chosen name is trimmed and wins. With no chosen name and no variable set, the journal's
    // file name without its extension is used. If that is empty too, the fallback "Без станции" is
    // used.
    EXPECT_EQ(history::ExchangeOf(" АТС-5 ", "/j/kross.xls"), "АТС-5");
    EXPECT_EQ(history::ExchangeOf("", "/j/АТС Север.xlsx"), "АТС Север");
    EXPECT_EQ(history::ExchangeOf("  ", ""), "Без станции");
    variable.Set("Юг");
    EXPECT_EQ(history::ExchangeOf("", "/j/kross.xls"), "Юг");
    EXPECT_EQ(history::ExchangeOf("Север", "/j/kross.xls"), "Север");
}

// pelvar-batch against either store: an archive copied with new modification times, dates
// given per report, one corrected, two exchanges, a duplicate and a rename.
class TimelineBatch : public BatchRuns, public ::testing::WithParamInterface<StoreKind> {
protected:
    TimelineBatch() : BatchRuns("pelvar_timeline_batch") {}
    void SetUp() override { place = historytest::MakePlace(GetParam()); }

    // Every command is pointed at this test's store by appending --history and its location.
    testfiles::Outcome Run(std::vector<std::string> args) const {
        args.push_back("--history");
        args.push_back(place->Location());
        return Batch(args);
    }
    static std::string Journal() {
        return (fs::path(PELVAR_FIXTURES) / "batch" / "journal.xls").string();
    }
    // history reports --csv, a row of fields for each report but the header.
    std::vector<std::vector<std::string>> Reports(const std::string& exchange = {}) const {
        std::vector<std::string> args{"history", "reports", "--csv"};
        if (!exchange.empty())
            args.insert(args.end(), {"--exchange", exchange});
        const testfiles::Outcome run = Run(args);
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::vector<std::string>> rows;
        std::istringstream in(run.out);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, "ID,Станция,Дата,Откуда дата,Файл,Линий");
        while (std::getline(in, line)) {
            std::vector<std::string> fields;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, ',');)
                fields.push_back(cell);
            rows.push_back(fields);
        }
        return rows;
    }

    std::unique_ptr<historytest::Place> place;
};
INSTANTIATE_TEST_SUITE_P(Stores, TimelineBatch,
                         ::testing::Values(StoreKind::SQLite, StoreKind::PostgreSQL),
                         historytest::KindName);

TEST_P(TimelineBatch, DatesFromNamesAndPerReportAndCorrectedEachExchangeApart) {
    const ZoneOfTheTest moscow("Europe/Moscow");
    // Copied a moment ago: the files' times are all now.
    const std::string w1 = Report("отчет_2026-11-19_0800.txt", 1);
    const std::string w2 = Report("20261126.txt", 2);
    const std::string a = Report("a.txt", 3), b = Report("b.txt", 4);
    testfiles::Outcome run = Run({"history", "add", Journal(), w1, w2, "--exchange", "Север"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Станция \"Север\". Добавлено в историю: 2, уже были в ней: 0, не "
                       "добавлено: 0\n");
    // --taken pairs a report with a time, naming it by bare file name or by full path. With no
    // --exchange, the exchange comes from the journal's name.
    run = Run({"history", "add", Journal(), a, b, "--taken", "a.txt@2026-10-01T09:15", "--taken",
               b + "@2026-10-08"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Станция \"journal\". Добавлено в историю: 2, уже были в ней: 0, не "
                       "добавлено: 0\n");

    const auto rows = Reports();
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::vector<std::string>> expected = {
        {"journal", "2026-10-01 09:15", "указано при добавлении", a, "3"},
        {"journal", "2026-10-08 00:00", "указано при добавлении", b, "3"},
        {"Север", "2026-11-19 08:00", "из имени файла", w1, "3"},
        {"Север", "2026-11-26 00:00", "из имени файла", w2, "3"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 6u);
        EXPECT_EQ(std::vector<std::string>(rows[i].begin() + 1, rows[i].end()), expected[i]);
    }

    // Two exchanges: a reading names one.
    run = Run({"history", "lines"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("несколько станций: \"journal\", \"Север\"; укажите одну: --exchange"),
              std::string::npos)
        << run.err;
    // Line 1-0-0's counter 0 is the report's seed.
    run = Run({"history", "trend", "1-0-0", "--csv", "--counter", "0", "--exchange", "Север"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Дата,Отчет,Направление,AIS 12-50 MS\n2026-11-19 08:00," + w1 +
                           ",,1\n2026-11-26 00:00," + w2 + ",,2\n");

    // The first report's date corrected past the other's: its point moves after it.
    run = Run({"history", "set-date", rows[0][0], "2026-10-09T10:00"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Дата отчета " + rows[0][0] + ": 09.10.2026 10:00\n");
    const auto after = Reports("journal");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1][0], rows[0][0]);
    EXPECT_EQ(after[1][2], "2026-10-09 10:00");
    EXPECT_EQ(after[1][3], "исправлено");
    // An ID no report has makes the command exit with status 1.
    EXPECT_EQ(Run({"history", "set-date", "999999", "2026-10-09"}).status, 1);

    // The same bytes under another name in the same exchange: named, with the kept date.
    fs::copy_file(a, dir / "report_w1.txt");
    run = Run({"history", "add", Journal(), (dir / "report_w1.txt").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // The duplicate still exits 0. Its message goes to stderr and gives a's corrected date, not
    // its first one.
    EXPECT_EQ(run.err, "pelvar-batch: Отчет \"report_w1.txt\" совпадает с отчетом \"a.txt\" от "
                       "09.10.2026 10:00, уже сохраненным в истории: не добавлен. Если дата "
                       "неверна, исправьте ее в окне истории.\n");

    run = Run({"history", "rename-exchange", "journal", "Север"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Станция \"journal\" переименована в \"Север\": отчетов 2\n");
    // After the rename only one exchange is left, so lines no longer needs --exchange.
    run = Run({"history", "lines", "--csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Reports("Север").size(), 4u);
}

} // namespace
