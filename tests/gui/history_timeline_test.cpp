/*
 * Tests the history window against a SQLite file that the fixture fills directly through the
 * store, with reports from two exchanges whose dates come from different sources. Each test writes
 * the reports first, then opens a window on a fresh connection to the same file and waits until it
 * stops reading. Only then does it check the exchange chooser, the ranked lines, the chart and the
 * reports table. Date corrections and exchange renames go through the window's own dialogs, and
 * some tests reopen the file afterwards to check what was stored.
 */
#include <map>
#include <vector>

#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QInputDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>

#include "history/chart/trend_chart.h"
#include "history/sqlite/sqlite_history.h"
#include "history/view/date_dialog.h"
#include "history/view/history_window.h"
#include "tests/gui/gui_fixture.h"
#include "tests/gui/wait_for.h"

// The history window over several exchanges and dates of several sources, with its real
// widgets: the exchange chooser, the dates' sources, a date corrected, an exchange renamed.
namespace {

using history::TakenFrom;
using history::view::HistoryWindow;

// Marked nodiscard so that every caller must act on a wait whose read never finished.
[[nodiscard]] bool Settled(const HistoryWindow& window) {
    return testwait::WaitFor([&] { return !window.Reading(); });
}

history::StoredLine Line(int ltg1, int32_t first) {
    history::StoredLine line;
    line.key = {ltg1, 0, 0};
    line.direction = "Тверь";
    // Every counter except 0 reads zero, so only counter 0 carries the value under test.
    line.counters.fill(0);
    line.counters[0] = first;
    return line;
}

// Counter 0's points on the chart, as (seconds, value).
std::vector<std::pair<qint64, int>> ChartPoints(const HistoryWindow& window) {
    // Chart x values are milliseconds since the epoch; dividing by 1000 and truncating gives back
    // the seconds passed to Add.
    std::vector<std::pair<qint64, int>> points;
    for (QAbstractSeries* series : window.Chart()->chart()->series()) {
        auto* line = qobject_cast<QLineSeries*>(series);
        // Skips series that are not line series or that belong to another counter.
        if (!line || line->property(history::view::kCounterProperty).toInt() != 0)
            continue;
        for (const QPointF& point : line->points())
            points.emplace_back(static_cast<qint64>(point.x() / 1000.0),
                                static_cast<int>(point.y()));
    }
    return points;
}

class HistoryTimeline : public GuiTest {
protected:
    std::filesystem::path HistoryFile() const { return DataFolder() / "history.sqlite"; }

    // Line 10-0-0 in both exchanges; "Юг" also has line 11-0-0.
    void KeepTwoExchanges() {
        auto store = history::OpenSqliteHistory(HistoryFile().string());
        // The taken times interleave across exchanges (Север 1000 and 3000, Юг 2000 and 4000), so
        // each exchange's order and growth must come from its own reports only.
        Add(*store, "Север", "n1", 1000, TakenFrom::FileName, {Line(10, 5)});
        Add(*store, "Север", "n2", 3000, TakenFrom::Given, {Line(10, 9)});
        Add(*store, "Юг", "s1", 2000, TakenFrom::FileTime, {Line(10, 100), Line(11, 1)});
        Add(*store, "Юг", "s2", 4000, TakenFrom::FileTime, {Line(10, 130), Line(11, 2)});
    }
    static void Add(history::HistoryStore& store, const std::string& exchange,
                    const std::string& hash, int64_t taken, TakenFrom from,
                    const std::vector<history::StoredLine>& lines) {
        // The hash also names the archive file, so the reports table lists "n1.txt" and so on.
        // Each call uses a distinct hash and expects the report to be Added.
        history::ReportFacts facts{"/archive/" + hash + ".txt", 1, hash, taken, 0, exchange};
        facts.takenFrom = from;
        ASSERT_EQ(store.AddReport(facts, lines), history::AddResult::Added);
    }
    std::unique_ptr<HistoryWindow> OpenWindow() {
        auto window = std::make_unique<HistoryWindow>(
            history::OpenSqliteHistory(HistoryFile().string()), dialogs);
        // The window starts reading as it is built, so it is settled before it is shown.
        EXPECT_TRUE(Settled(*window));
        window->show();
        return window;
    }
};

TEST_F(HistoryTimeline, TheExchangeChooserChangesTheRankedListAndTheChart) {
    KeepTwoExchanges();
    const auto window = OpenWindow();
    QComboBox* chooser = window->ExchangeChoice();
    ASSERT_TRUE(chooser->isVisible());
    ASSERT_EQ(chooser->count(), 2);
    EXPECT_EQ(chooser->itemText(0), "Север");
    EXPECT_EQ(chooser->itemText(1), "Юг");
    struct Case {
        const char* exchange;
        std::size_t lines;
        int64_t growth; // of line 10-0-0, counter 0
        std::vector<std::pair<qint64, int>> points;
        std::vector<QString> files; // newest first
    };
    const Case cases[] = {
        {"Север", 1, 4, {{1000, 5}, {3000, 9}}, {"n2.txt", "n1.txt"}},
        {"Юг", 2, 30, {{2000, 100}, {4000, 130}}, {"s2.txt", "s1.txt"}},
        {"Север", 1, 4, {{1000, 5}, {3000, 9}}, {"n2.txt", "n1.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exchange);
        chooser->setCurrentText(c.exchange);
        ASSERT_TRUE(Settled(*window));
        EXPECT_EQ(window->ShownExchange(), c.exchange);
        ASSERT_EQ(window->Ranked().size(), c.lines);
        EXPECT_EQ(window->Ranked().front().key, (LineKey{10, 0, 0}));
        EXPECT_EQ(window->Ranked().front().growth, c.growth);
        EXPECT_EQ(ChartPoints(*window), c.points);
        std::vector<QString> files;
        for (int r = 0; r < window->Reports()->rowCount(); ++r)
            files.push_back(window->Reports()->item(r, 2)->text());
        EXPECT_EQ(files, c.files);
    }
}

TEST_F(HistoryTimeline, OneExchangeShowsNoChooserAndItsDatesSources) {
    auto store = history::OpenSqliteHistory(HistoryFile().string());
    Add(*store, "Север", "a", 1000, TakenFrom::FileName, {Line(10, 1)});
    Add(*store, "Север", "b", 2000, TakenFrom::Given, {Line(10, 2)});
    Add(*store, "Север", "c", 3000, TakenFrom::FileTime, {Line(10, 3)});
    // Closes the writing connection before the window opens its own.
    store.reset();
    const auto window = OpenWindow();
    EXPECT_FALSE(window->ExchangeChoice()->isVisible());
    EXPECT_EQ(window->ShownExchange(), "Север");
    QTableWidget* reports = window->Reports();
    EXPECT_EQ(reports->horizontalHeaderItem(0)->text(), "Дата");
    EXPECT_EQ(reports->horizontalHeaderItem(1)->text(), "Откуда дата");
    ASSERT_EQ(reports->rowCount(), 3);
    // Newest first: row 0 is report c (3000, file time) and row 2 is report a (1000, file name).
    EXPECT_EQ(reports->item(0, 1)->text(), "время изменения файла");
    EXPECT_EQ(reports->item(1, 1)->text(), "указано при добавлении");
    EXPECT_EQ(reports->item(2, 1)->text(), "из имени файла");
}

TEST_F(HistoryTimeline, CorrectingADateRedrawsTheChart) {
    KeepTwoExchanges();
    const auto window = OpenWindow();
    ASSERT_EQ(ChartPoints(*window), (std::vector<std::pair<qint64, int>>{{1000, 5}, {3000, 9}}));
    // Север's rows are n2 (3000) and then n1 (1000), so row 1 is the older report.
    window->Reports()->selectRow(1); // n1.txt, the older
    window->CorrectDateButton()->click();
    auto* dialog = window->findChild<history::view::DateDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Edit()->dateTime(), QDateTime::fromSecsSinceEpoch(1000));
    // At 5040, n1 moves after n2 at 3000. The chart's points swap order and n1 becomes row 0,
    // marked as corrected.
    dialog->Edit()->setDateTime(QDateTime::fromSecsSinceEpoch(5040));
    dialog->accept();
    ASSERT_TRUE(Settled(*window));
    EXPECT_EQ(ChartPoints(*window), (std::vector<std::pair<qint64, int>>{{3000, 9}, {5040, 5}}));
    EXPECT_EQ(window->Reports()->item(0, 2)->text(), "n1.txt");
    EXPECT_EQ(window->Reports()->item(0, 1)->text(), "исправлено");
    EXPECT_EQ(history::OpenSqliteHistory(HistoryFile().string())->ReadLine("Юг", {10, 0, 0}).size(),
              2u)
        << "the other exchange as it was";
}

TEST_F(HistoryTimeline, AnExchangeRenamedInTheWindowStaysShown) {
    KeepTwoExchanges();
    const auto window = OpenWindow();
    window->ExchangeChoice()->setCurrentText("Юг");
    ASSERT_TRUE(Settled(*window));
    window->RenameExchangeButton()->click();
    auto* dialog = window->findChild<QInputDialog*>("ExchangeNameDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->textValue(), "Юг");
    // The typed name has spaces around it. The expected shown name and the stored name are both
    // trimmed.
    dialog->setTextValue("  АТС-5 ");
    dialog->accept();
    ASSERT_TRUE(Settled(*window));
    EXPECT_EQ(window->ShownExchange(), "АТС-5");
    EXPECT_EQ(window->ExchangeChoice()->currentText(), "АТС-5");
    EXPECT_EQ(window->Ranked().size(), 2u);
    EXPECT_EQ(
        history::OpenSqliteHistory(HistoryFile().string())->ReadLine("АТС-5", {11, 0, 0}).size(),
        2u);
}

} // namespace
