/*
 * Exercises the report history end to end through the desktop windows: a table job answered by
 * scripted file dialogs stores each parsed report in a history, and the history window opened from
 * the main menu lists its reports and lines, charts a line and saves both. HistoryGui writes
 * report files from fake report blocks and runs a job that asks for the report first and the
 * journal second, so queued answers must keep that order. HistoryChart seeds an SQLite history
 * directly with five pairs of reports, so the chart, sorting and saving tests have known counter
 * values. The window reads the history off its thread, so every check waits on Settled first.
 */
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>

#include "history/chart/chart_panel.h"
#include "history/chart/trend_chart.h"
#include "history/counter_choice.h"
#include "history/sqlite/sqlite_history.h"
#include "history/view/history_window.h"
#include "tests/gui/engine_window_fixture.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/postgres_server.h"
#include "tests/support/report_builder.h"
#include "tests/support/test_files.h"

// The history seen from the desktop program: the job keeps its report, the window lists
// it, and a line's chart shows what the history holds.
namespace {

using history::view::HistoryWindow;
using testfiles::WriteFile;

// Once the window has every answer it asked the history for.
[[nodiscard]] bool Settled(const HistoryWindow& window) {
    // Polls until the window's Reading flag drops; false means the wait gave up, so callers assert
    // on it before looking at any row.
    return testwait::WaitFor([&] { return !window.Reading(); });
}

class HistoryGui : public GuiTest {
protected:
    // Concatenates the blocks' lines in the given order, adds four empty lines after the last
    // block, writes the joined text into dir_ under name and returns the full path for the dialogs
    // to hand out.
    std::string Report(const std::string& name, std::vector<fake::ReportBlock> blocks) {
        std::vector<std::string> lines;
        for (const fake::ReportBlock& block : blocks)
            lines.insert(lines.end(), block.lines.begin(), block.lines.end());
        lines.insert(lines.end(), 4, "");
        const std::string path = (dir_ / name).string();
        WriteFile(path, fake::JoinLines(lines));
        return path;
    }

    // One table job with the report and a journal naming line 1-2-3.
    [[nodiscard]] bool TableJob(const std::string& report) {
        const std::string journal = (dir_ / "journal.xls").string();
        journals.Add(journal, {{1, 2, 3, "Тверь"}});
        // The job asks for the report first and the journal second; queuing the other way round
        // would hand the journal to the report prompt.
        dialogs.QueueFile(report);
        dialogs.QueueFile(journal);
        return RunJob();
    }

    HistoryWindow* OpenedWindow() const {
        // qobject_cast gives nullptr when the main form holds no history window or one of another
        // type, which the tests assert against.
        return qobject_cast<HistoryWindow*>(form1->HistoryWindow());
    }

    // The default SQLite history inside the data folder; its existence tells the tests whether a
    // job wrote there at all.
    std::filesystem::path HistoryFile() const { return DataFolder() / "history.sqlite"; }
};

// Keeping the history is on by default, as the ticked settings box shows.
TEST_F(HistoryGui, TheJobKeepsItsReportAndTheWindowListsIt) {
    EXPECT_EQ(form1->N6->text(), "История отчетов…");
    EXPECT_EQ(form2->CheckBoxHistory->text(), "Вести историю отчетов");
    EXPECT_TRUE(form2->CheckBoxHistory->isChecked());
    const std::string report = Report(
        "отчет.txt", {fake::ReportBlock::Tgrp(1, 2, 3, 5), fake::ReportBlock::Tgrp(4, 0, 1, 9)});
    // Two blocks, so the report holds two lines, 1-2-3 and 4-0-1.
    ASSERT_TRUE(TableJob(report));
    EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ЗАВЕРШЕН");
    EXPECT_EQ(dialogs.Messages(), (std::vector<std::string>{"Выберете путь к текстовому файлу",
                                                            "Путь к журналу кроссировок"}));
    // With the box ticked and no place set, the first job creates the default history file.
    ASSERT_TRUE(std::filesystem::exists(HistoryFile()));

    form1->N6->trigger();
    HistoryWindow* window = OpenedWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Settled(*window));
    EXPECT_TRUE(window->isVisible());
    // Column 2 holds the report's file name and column 3 its line count, here the two blocks.
    ASSERT_EQ(window->Reports()->rowCount(), 1);
    EXPECT_EQ(window->Reports()->item(0, 2)->text(), "отчет.txt");
    EXPECT_EQ(window->Reports()->item(0, 3)->text(), "2");
    ASSERT_EQ(window->Lines()->model()->rowCount(), 2);
    std::set<QString> shown;
    for (int r = 0; r < 2; ++r)
        shown.insert(
            window->Lines()->model()->index(r, history::view::kLtgColumn).data().toString() + " " +
            window->Lines()->model()->index(r, history::view::kDirectionColumn).data().toString());
    // 1-2-3 takes its direction from the journal; 4-0-1 is not in it, so its direction is empty
    // and only the trailing space remains.
    EXPECT_EQ(shown, (std::set<QString>{"1-2-3 Тверь", "4-0-1 "}));
    EXPECT_EQ(window->ShownExchange(), "journal") << "named by the journal's file";
    const QString kept = form1->statusBar()->currentMessage();
    EXPECT_TRUE(kept.startsWith("Отчет \"отчет.txt\" от ")) << kept.toStdString();
    EXPECT_TRUE(kept.endsWith(" добавлен в историю станции \"journal\".")) << kept.toStdString();
    // With a single exchange in the history the chooser stays hidden.
    EXPECT_FALSE(window->ExchangeChoice()->isVisible()) << "one exchange: nothing to choose";

    // The same report again is kept once, and the user is told which report it matched; a
    // second report joins it, and the open window shows it as soon as the job has ended.
    dialogs.Clear();
    // The same bytes again: the row count stays 1, and after the two path prompts a third message
    // names the stored report it matched.
    ASSERT_TRUE(TableJob(report));
    ASSERT_TRUE(Settled(*window));
    EXPECT_EQ(window->Reports()->rowCount(), 1);
    const std::vector<std::string> told = dialogs.Messages();
    // Exactly three messages: the two path prompts of this job and the duplicate notice.
    ASSERT_EQ(told.size(), 3u);
    EXPECT_TRUE(told[2].starts_with("Отчет \"отчет.txt\" совпадает с отчетом \"отчет.txt\" от "))
        << told[2];
    EXPECT_TRUE(told[2].ends_with(", уже сохраненным в истории: не добавлен. Если дата неверна, "
                                  "исправьте ее в окне истории."))
        << told[2];
    // A report with other bytes is not a duplicate and adds a second row while the window stays
    // open.
    ASSERT_TRUE(TableJob(Report("второй.txt", {fake::ReportBlock::Tgrp(1, 2, 3, 8)})));
    ASSERT_TRUE(Settled(*window));
    EXPECT_EQ(window->Reports()->rowCount(), 2);

    // Removing asks first; "Нет" keeps the report.
    dialogs.Clear();
    // The expected record of the question: a yes/no dialog naming второй.txt, with no icon.
    const fake::ScriptedDialogs::Shown question{fake::ScriptedDialogs::Shown::AskYesNo,
                                                "Удалить отчет \"второй.txt\" из истории?",
                                                {},
                                                platform::MsgIcon::None,
                                                {}};
    // Row 0 is второй.txt, as the question text shows, so the newer report is listed first.
    window->Reports()->selectRow(0);
    // "Нет" is queued: the click shows the question once and leaves both rows.
    dialogs.QueueYesNo(false);
    window->RemoveButton()->click();
    EXPECT_EQ(dialogs.History(), std::vector{question});
    EXPECT_EQ(window->Reports()->rowCount(), 2);
    dialogs.QueueYesNo(true);
    window->RemoveButton()->click();
    ASSERT_TRUE(Settled(*window));
    // The second click asks the same question again before removing the row.
    EXPECT_EQ(dialogs.History(), (std::vector{question, question}));
    ASSERT_EQ(window->Reports()->rowCount(), 1);
    EXPECT_EQ(window->Reports()->item(0, 2)->text(), "отчет.txt");

    // The exchange chosen in the settings: the same report is another exchange's report, and
    // the window now has a chooser.
    form2->EditHistoryExchange->setText(" АТС-9 ");
    // The same bytes under another exchange are stored again, giving two exchanges and a visible
    // chooser.
    ASSERT_TRUE(TableJob(report));
    ASSERT_TRUE(Settled(*window));
    ASSERT_TRUE(window->ExchangeChoice()->isVisible());
    EXPECT_EQ(window->ExchangeChoice()->count(), 2);
    EXPECT_EQ(window->ExchangeChoice()->itemText(1), "АТС-9");
}

// The report is written over while the job asks for its journal: the history keeps the
// report that was parsed, by the size and hash of its bytes then.
TEST_F(HistoryGui, TheHistoryKeepsTheReportAsItWasParsed) {
    const std::string report = Report("отчет.txt", {fake::ReportBlock::Tgrp(1, 2, 3, 5)});
    const std::size_t size = testfiles::ReadFile(report).size();
    // sha256sum prints 64 hex digits of the hash first; those are compared with content_hash
    // below.
    const testfiles::Outcome sum =
        testfiles::Shell("sha256sum " + testfiles::ShellQuote(report), dir_);
    ASSERT_EQ(sum.status, 0);
    const std::string later = testfiles::ReadFile(Report(
        "другой.txt", {fake::ReportBlock::Tgrp(1, 2, 3, 8), fake::ReportBlock::Tgrp(4, 0, 1, 9)}));
    // The hook rewrites the report with the other file's bytes the moment the journal prompt
    // shows, after the report was read.
    dialogs.SetOnShown([&](const Shown& shown) {
        if (shown.text == "Путь к журналу кроссировок")
            WriteFile(report, later);
    });
    ASSERT_TRUE(TableJob(report));
    // The hook is cleared so no later dialog rewrites the report.
    dialogs.SetOnShown({});
    ASSERT_EQ(testfiles::ReadFile(report), later);
    // The stored row must carry the hash and size of the first bytes and one line, not the two
    // lines the file now holds.
    EXPECT_EQ(testfiles::Shell("sqlite3 " + testfiles::ShellQuote(HistoryFile().string()) +
                                   " 'SELECT content_hash, file_size, line_count FROM reports'",
                               dir_)
                  .out,
              sum.out.substr(0, 64) + "|" + std::to_string(size) + "|1\n");
}

// The place in the settings names a server; its password, typed in its own field, serves
// the job and the window, and no box shows it.
TEST_F(HistoryGui, ASettingsServerKeepsTheJobsReports) {
    // A fresh database is owned by the role the connection uses, so the job can create its tables
    // there.
    const std::string database = testpg::FreshDatabase("HistoryGui_Server");
    ASSERT_EQ(
        testpg::Witness("postgres").Exec("ALTER DATABASE " + database + " OWNER TO pelvar_secret"),
        "");
    // The connection string names no password; it comes only from the separate password field.
    form2->EditHistoryLocation->setText(
        QString::fromStdString(testpg::Connection(database, "pelvar_secret")));
    form2->EditHistoryPassword->setText("pelvar-test-secret");

    ASSERT_TRUE(TableJob(Report("отчет.txt", {fake::ReportBlock::Tgrp(1, 2, 3, 5)})));
    // No third message: the server took the report without a warning.
    EXPECT_EQ(dialogs.Messages(), (std::vector<std::string>{"Выберете путь к текстовому файлу",
                                                            "Путь к журналу кроссировок"}));
    EXPECT_EQ(testpg::Witness(database).One("SELECT COUNT(*) FROM reports"), "1");
    // With a server in use the default SQLite file is never created.
    EXPECT_FALSE(std::filesystem::exists(HistoryFile()));
    form1->N6->trigger();
    ASSERT_NE(OpenedWindow(), nullptr);
    ASSERT_TRUE(Settled(*OpenedWindow()));
    EXPECT_EQ(OpenedWindow()->Reports()->rowCount(), 1);
    OpenedWindow()->close();
    // Runs pending deferred deletions, so a closed window that deletes itself is gone before the
    // next part.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A wrong password: one warning, without it, and the table as always.
    form2->EditHistoryPassword->setText("Wrong-Pass-8");
    dialogs.Clear();
    ASSERT_TRUE(TableJob(Report("второй.txt", {fake::ReportBlock::Tgrp(1, 2, 3, 7)})));
    EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ЗАВЕРШЕН");
    const std::vector<Shown> shown = dialogs.History();
    // Two path prompts and the one warning.
    ASSERT_EQ(dialogs.Messages().size(), 3u) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown.back().icon, platform::MsgIcon::Warning);
    EXPECT_NE(shown.back().text.find("не ведется"), std::string::npos) << shown.back().text;
    // The warning must not repeat the password typed.
    EXPECT_EQ(shown.back().text.find("Wrong-Pass-8"), std::string::npos) << shown.back().text;
    // The failed job added nothing to the server.
    EXPECT_EQ(testpg::Witness(database).One("SELECT COUNT(*) FROM reports"), "1");

    // Put right, the password serves the very next job.
    form2->EditHistoryPassword->setText("pelvar-test-secret");
    // The corrected password is read for this job, and the report count rises to 2.
    ASSERT_TRUE(TableJob(Report("третий.txt", {fake::ReportBlock::Tgrp(1, 2, 3, 9)})));
    EXPECT_EQ(testpg::Witness(database).One("SELECT COUNT(*) FROM reports"), "2");
    testpg::DropDatabase(database);
}

// A server out of reach turns the history off; a place put right in the settings is used by
// the next job, without a new start.
TEST_F(HistoryGui, APlaceCorrectedInTheSettingsServesTheNextJob) {
    // Port 1 on the loopback address; connect_timeout=2 keeps the failed connection short.
    form2->EditHistoryLocation->setText("host=127.0.0.1 port=1 dbname=pelvar connect_timeout=2");
    ASSERT_TRUE(TableJob(Report("отчет.txt", {fake::ReportBlock::Tgrp(1, 2, 3, 5)})));
    ASSERT_FALSE(dialogs.History().empty());
    EXPECT_EQ(dialogs.History().back().icon, platform::MsgIcon::Warning);
    EXPECT_NE(dialogs.History().back().text.find("не ведется"), std::string::npos);

    // The same place again: the one warning was enough.
    dialogs.Clear();
    ASSERT_TRUE(TableJob(Report("второй.txt", {fake::ReportBlock::Tgrp(1, 2, 3, 6)})));
    // Only the two path prompts: the warning is not repeated for a place that did not change.
    EXPECT_EQ(dialogs.Messages().size(), 2u) << ::testing::PrintToString(dialogs.History());

    const std::string file = (dir_ / "своя история.sqlite").string();
    // The browse dialog is answered with a file path, which becomes the location and hides the
    // password field.
    dialogs.QueueFile(file);
    form2->ButtonHistoryBrowse->click();
    EXPECT_EQ(form2->EditHistoryLocation->text().toStdString(), file);
    EXPECT_TRUE(form2->EditHistoryPassword->isHidden()) << "a file has no password";
    dialogs.Clear();
    // The next job uses the new file without a restart and gives no warning; the file holds its
    // one report.
    ASSERT_TRUE(TableJob(Report("третий.txt", {fake::ReportBlock::Tgrp(1, 2, 3, 7)})));
    EXPECT_EQ(dialogs.Messages().size(), 2u) << ::testing::PrintToString(dialogs.History());
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(testfiles::Shell("sqlite3 " + testfiles::ShellQuote(file) +
                                   " 'SELECT COUNT(*) FROM reports'",
                               dir_)
                  .out,
              "1\n");
}

TEST_F(HistoryGui, NoHistoryWhenItsBoxIsUnticked) {
    form2->CheckBoxHistory->setChecked(false);
    ASSERT_TRUE(TableJob(Report("отчет.txt", {fake::ReportBlock::Tgrp(1, 2, 3, 5)})));
    EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ЗАВЕРШЕН");
    // An unticked box means no history file is created, and the job still ends.
    EXPECT_FALSE(std::filesystem::exists(HistoryFile()));
}

TEST_F(HistoryGui, AHistoryOutOfReachIsToldOnceAndTheTableIsThere) {
    // The data folder is a regular file: nothing can be made under it.
    WriteFile(DataFolder(), "x");
    // Points the program's file name into dir_.
    platform::OverrideProgramFileName((dir_ / "pelvar").string());
    const std::string report = Report("отчет.txt", {fake::ReportBlock::Tgrp(1, 2, 3, 5)});
    ASSERT_TRUE(TableJob(report));
    EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ЗАВЕРШЕН");
    // Exactly one " put " call in the server's Visible log shows the table was shown once despite
    // the failed history.
    const std::vector<std::string> visible = server.LogOf("Visible");
    EXPECT_EQ(std::count_if(
                  visible.begin(), visible.end(),
                  [](const std::string& call) { return call.find(" put ") != std::string::npos; }),
              1)
        << "the table was shown";
    const std::vector<Shown> shown = dialogs.History();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().icon, platform::MsgIcon::Warning);
    // The warning names the history file it could not keep.
    EXPECT_NE(shown.back().text.find("history.sqlite"), std::string::npos) << shown.back().text;
    EXPECT_NE(shown.back().text.find("не ведется"), std::string::npos) << shown.back().text;

    dialogs.Clear();
    ASSERT_TRUE(TableJob(report));
    // The second job shows only the two path prompts: the warning came once.
    EXPECT_EQ(dialogs.Messages(), (std::vector<std::string>{"Выберете путь к текстовому файлу",
                                                            "Путь к журналу кроссировок"}))
        << "told once";
}

// A line's counters 0 to 3 over five reports: counter 1 not read in the third, counter 2
// reset in the fourth.
class HistoryChart : public HistoryGui {
protected:
    // Opens the default history and adds five rounds of two reports, one per line, so each report
    // holds a single line.
    void SetUp() override {
        HistoryGui::SetUp();
        auto store = history::OpenSqliteHistory(HistoryFile().string());
        for (int r = 0; r < 5; ++r) {
            history::StoredLine line;
            line.key = {10, 0, 0};
            line.direction = "Москва-Центр";
            for (int n = 0; n < kCounterCount; ++n)
                line.counters[static_cast<std::size_t>(n)] = 10 * r + n;
            if (r == 2)
                line.counters[1] = history::kUnknown;
            if (r == 3)
                line.counters[2] = 1;
            values.push_back(line.counters);
            // Reports are 86400 seconds apart, one per round.
            taken.push_back(1714521600 + 86400 * r);
            // Each report's hash differs ("h0" to "h4"), so none is taken for a duplicate.
            store->AddReport({"r" + std::to_string(r), 1, "h" + std::to_string(r), taken.back(), 0},
                             {line});
            history::StoredLine quiet = line;
            quiet.key = {11, 0, 0};
            quiet.counters.fill(0);
            store->AddReport(
                {"q" + std::to_string(r), 1, "q" + std::to_string(r), taken.back() + 1, 0},
                {quiet});
        }
    }
    // The counters and times of each round, used to build the expected points.
    std::vector<std::array<int32_t, kCounterCount>> values;
    std::vector<int64_t> taken;
};

TEST_F(HistoryChart, OneSeriesPerCounterWithItsPointsAndGaps) {
    // No rates: the chart holds the counters' lines alone.
    HistoryWindow window(history::OpenSqliteHistory(HistoryFile().string()), dialogs, nullptr,
                         history::AttentionRates{});
    // The window is built with empty attention rates, so the chart holds only counter lines.
    ASSERT_TRUE(Settled(window));
    window.show();
    // Index 1 is the AIS group, counters 0 to 3.
    window.CounterChoice()->setCurrentIndex(1); // "AIS": counters 0 to 3
    ASSERT_TRUE(Settled(window));
    ASSERT_EQ(window.CounterChoice()->currentText(), "AIS");
    // 10-0-0 grows every round and 11-0-0 never does, so 10-0-0 ranks first.
    ASSERT_EQ(window.Ranked().front().key, (LineKey{10, 0, 0})) << "the line that grew most first";
    window.ChooseLine(0);
    ASSERT_TRUE(Settled(window));

    QChart* chart = window.Chart()->chart();
    ASSERT_NE(chart, nullptr);
    // Each counter's pieces, with the points they hold, as (time, value).
    std::map<int, std::vector<std::vector<QPointF>>> pieces;
    // Each series carries its counter in kCounterProperty; a counter split by a gap gives more
    // than one series.
    for (QAbstractSeries* series : chart->series()) {
        auto* line = qobject_cast<QLineSeries*>(series);
        ASSERT_NE(line, nullptr);
        const int counter = line->property(history::view::kCounterProperty).toInt();
        EXPECT_EQ(line->name().toStdString(), history::CounterName(counter));
        const QList<QPointF> points = line->points();
        pieces[counter].emplace_back(points.begin(), points.end());
    }
    std::vector<QString> legend;
    for (const history::view::LegendEntry& entry : window.ChartBox()->Legend()->Entries())
        legend.push_back(entry.text);
    EXPECT_EQ(legend, (std::vector<QString>{"AIS 12-50 MS", "AIS 50-100 MS", "AIS 100- 2000MS",
                                            "AIS >2000 MS"}))
        << "one entry per chosen counter in the legend";
    // Four counters, whatever the number of pieces each has.
    ASSERT_EQ(pieces.size(), 4u);
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        // One piece to start; each unknown value opens a new one, so counter 1 gets rounds 0-1 and
        // 3-4 as two pieces.
        std::vector<std::vector<QPointF>> expected(1);
        for (std::size_t r = 0; r < values.size(); ++r) {
            if (values[r][static_cast<std::size_t>(n)] == history::kUnknown) {
                expected.emplace_back(); // a gap, not a zero
                continue;
            }
            // x is the report time in seconds times 1000, y the counter value.
            expected.back().push_back(QPointF(static_cast<qreal>(taken[r]) * 1000.0,
                                              values[r][static_cast<std::size_t>(n)]));
        }
        EXPECT_EQ(pieces[n], expected);
    }
    // The reset is a point of its own colour.
    QLineSeries* third = nullptr;
    for (QAbstractSeries* series : chart->series())
        if (series->property(history::view::kCounterProperty).toInt() == 2)
            third = qobject_cast<QLineSeries*>(series);
    ASSERT_NE(third, nullptr);
    // Counter 2's point in round 3, value 1 after 22, has its own colour; the point before it does
    // not.
    EXPECT_TRUE(third->pointConfiguration(3).contains(QXYSeries::PointConfiguration::Color));
    EXPECT_FALSE(third->pointConfiguration(2).contains(QXYSeries::PointConfiguration::Color));

    // Drawn off-screen into a PNG that shows something.
    const std::string png = (dir_ / "график.png").string();
    // The .png name chooses the picture format.
    dialogs.QueueFile(png);
    window.SaveChartButton()->click();
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    std::set<QRgb> colours;
    // Sampling every third pixel; more than 20 distinct colours rules out a blank image.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20u) << "a blank picture";
    const std::string pdf = (dir_ / "график.pdf").string();
    dialogs.QueueFile(pdf);
    window.SaveChartButton()->click();
    // The .pdf name gives a file with the PDF signature.
    EXPECT_EQ(testfiles::ReadFile(pdf).substr(0, 5), "%PDF-");
}

TEST_F(HistoryChart, TheLinesSortAndTheListIsSaved) {
    HistoryWindow window(history::OpenSqliteHistory(HistoryFile().string()), dialogs);
    ASSERT_TRUE(Settled(window));
    // One row per line: 10-0-0 and 11-0-0.
    ASSERT_EQ(window.Lines()->model()->rowCount(), 2);
    // The last 4 reports hold line 10-0-0 twice, from r = 3 and 4: every counter up by 10,
    // but counter 2, which went from 1 to 42. All counters: 42 * 10 + 41.
    const auto growth = [&](int row) {
        return window.Lines()->model()->index(row, history::view::kGrowthColumn).data().toString();
    };
    EXPECT_EQ(window.Lines()->model()->index(0, history::view::kLtgColumn).data().toString(),
              "10-0-0");
    // Growth is shown as text: 461 for 10-0-0 and 0 for the all-zero 11-0-0.
    EXPECT_EQ(growth(0), "461");
    EXPECT_EQ(growth(1), "0");
    // Ascending growth puts 11-0-0, at 0, first.
    window.Lines()->sortByColumn(history::view::kGrowthColumn, Qt::AscendingOrder);
    EXPECT_EQ(window.Lines()->model()->index(0, history::view::kLtgColumn).data().toString(),
              "11-0-0");

    const std::string book = (dir_ / "линии.xlsx").string();
    dialogs.QueueFile(book);
    // In the saved workbook row 3 holds the first line, with its LTG in B and its growth in D;
    // "s:" and "n:" mark text and number cells.
    window.SaveListButton()->click();
    const auto facts = testfiles::ReadBack(book);
    EXPECT_EQ(facts.at("Линии!B3.value"), "s:10-0-0");
    EXPECT_EQ(facts.at("Линии!D3.value"), "n:461");
}

// The history the program keeps, by default or chosen in the settings, however often it
// was chosen: no save of the program may take its place or that of its -wal and -shm.
TEST_F(HistoryChart, NoSaveOfTheProgramTakesTheHistorysPlace) {
    // Chosen in the settings one after the other, under names the saves give their files.
    std::vector<std::string> chosen;
    // Three copies of the history are chosen in turn under names a list, a PDF and a chart save
    // could produce; accepting the dialog each time applies the place.
    for (const char* name : {"история.xlsx", "история.pdf", "история"}) {
        chosen.push_back((dir_ / name).string());
        std::filesystem::copy_file(HistoryFile(), chosen.back());
        form2->EditHistoryLocation->setText(QString::fromStdString(chosen.back()));
        form2->done(QDialog::Accepted);
    }
    // The window keeps the default history open: its -wal and -shm are there.
    HistoryWindow window(history::OpenSqliteHistory(HistoryFile().string()), dialogs);
    ASSERT_TRUE(Settled(window));
    // Reading a line keeps the default history open in WAL mode, so its -wal and -shm files exist.
    window.ChooseLine(0);
    ASSERT_TRUE(Settled(window));
    const std::string wal = HistoryFile().string() + "-wal", shm = HistoryFile().string() + "-shm";
    ASSERT_TRUE(std::filesystem::exists(wal) && std::filesystem::exists(shm));

    // An engine application with a host window gives the table's Save As and PDF export to test
    // beside the window's own saves.
    const auto app = engine::NewApplication(2);
    fake::ScriptedOpener desktop;
    engine::EngineWindowHost host(dialogs, desktop);
    host.Attach(app);
    const auto book = app->Modify([](engine::Application& a) { return enginetest::MakeTable(a); });
    // Visibility is changed from another thread; processEvents then delivers it so the host
    // creates its window.
    std::thread([&] { app->Modify([](engine::Application& a) { a.SetVisible(true); }); }).join();
    QCoreApplication::processEvents();
    ASSERT_NE(host.Window(), nullptr);

    const std::function<void()> chart = [&] { window.SaveChartButton()->click(); };
    const std::function<void()> list = [&] { window.SaveListButton()->click(); };
    // Save As and PDF export must refuse, returning false.
    const std::function<void()> saveAs = [&] { EXPECT_FALSE(host.Window()->SaveAs(book)); };
    const std::function<void()> pdf = [&] { EXPECT_FALSE(host.Window()->ExportPdf(book)); };
    // run refers to one of the four named std::function objects above, which must outlive cases.
    struct Case {
        const char* save;
        const std::function<void()>& run;
        std::string target;
    };
    const Case cases[] = {
        {"list", list, HistoryFile().string()},
        {"list", list, wal},
        {"list", list, shm},
        {"list", list, chosen[0] + "-wal"},
        {"Save As", saveAs, chosen[0]},
        {"PDF", pdf, chosen[1]},
        {"chart", chart, chosen[1]},
        {"chart", chart, chosen[2]},
        {"chart", chart, chosen[2] + "-shm"},
    };
    // The history's bytes and the folder listing before any save, to prove nothing changed.
    const std::string kept = testfiles::ReadFile(HistoryFile());
    const std::vector<std::string> files = testfiles::FilesIn(dir_);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.save) + " " + c.target);
        dialogs.Clear();
        // Each case answers the save dialog with a protected target.
        dialogs.QueueFile(c.target);
        const std::string before = testfiles::ReadFile(c.target);
        c.run();
        // Exactly one message, naming the target as the input file.
        EXPECT_EQ(dialogs.Messages(),
                  std::vector<std::string>{"Файл результата совпадает с входным файлом \"" +
                                           c.target + "\""});
        EXPECT_TRUE(testfiles::ReadFile(c.target) == before) << "written over";
    }
    EXPECT_TRUE(testfiles::ReadFile(HistoryFile()) == kept) << "written over";
    for (const std::string& other : chosen)
        EXPECT_TRUE(testfiles::ReadFile(other) == kept) << other << " written over";
    // No file was added or removed in dir_.
    EXPECT_EQ(testfiles::FilesIn(dir_), files) << "nothing written beside them";
}

// A chart is saved as its name says, or not at all.
TEST_F(HistoryChart, TheChartIsSavedAsItsNameSays) {
    HistoryWindow window(history::OpenSqliteHistory(HistoryFile().string()), dialogs);
    ASSERT_TRUE(Settled(window));
    window.ChooseLine(0);
    ASSERT_TRUE(Settled(window));
    const std::string gif = (dir_ / "график.gif").string();
    dialogs.QueueFile(gif);
    window.SaveChartButton()->click();
    // A .gif name is refused with a message naming the two known extensions, and no file appears.
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"Не удалось записать файл \"" + gif +
                                                           "\": известны расширения .png и .pdf"});
    EXPECT_FALSE(std::filesystem::exists(gif));
    // The extension is matched regardless of case: .PDF is written as a PDF.
    const std::string pdf = (dir_ / "ГРАФИК.PDF").string();
    dialogs.QueueFile(pdf);
    window.SaveChartButton()->click();
    EXPECT_EQ(testfiles::ReadFile(pdf).substr(0, 5), "%PDF-");
}

} // namespace
