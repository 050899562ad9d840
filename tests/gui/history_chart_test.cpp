#include <algorithm>
#include <map>
#include <set>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <gtest/gtest.h>

#include "history/chart/chart_panel.h"
#include "history/chart/trend_chart.h"
#include "history/sqlite/sqlite_history.h"
#include "history/view/history_window.h"
#include "tests/gui/wait_for.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_files.h"

// A line's chart as the staff read it: a colour of its own for every counter, a legend
// never cut, the reports' own dates on the axis, growth that a large flat counter does not
// hide, and pictures a person can read.
namespace {

using history::view::HistoryWindow;
using history::view::TrendChart;

qint64 Local(int year, int month, int day, int hour = 8) {
    return QDateTime(QDate(year, month, day), QTime(hour, 0)).toSecsSinceEpoch();
}

// Five weekly reports of line 10-0-0, not quite a week apart. Counters 0 to 2 are large and
// flat; counter 42 (the slips) is small: 5, 6, 8, then reset to 2, then 7.
class WeeklyChart : public ::testing::Test {
protected:
    void SetUp() override {
        auto store = history::OpenSqliteHistory(File());
        const int slips[] = {5, 6, 8, 2, 7};
        for (int r = 0; r < 5; ++r) {
            history::StoredLine line;
            line.key = {10, 0, 0};
            line.direction = "Москва-Центр";
            line.counters[0] = 52000;
            line.counters[1] = 48000;
            line.counters[2] = 30500;
            line.counters[42] = slips[r];
            store->AddReport(
                {"w" + std::to_string(r) + ".txt", 1, "h" + std::to_string(r), kTaken[r], 0},
                {line});
        }
    }

    std::string File() const { return (scratch.Path() / "history.sqlite").string(); }

    // Line 20-1-5 in two more reports, every counter read above 0.
    void AddEveryCounterLine() {
        auto store = history::OpenSqliteHistory(File());
        history::StoredLine line;
        line.key = {20, 1, 5};
        for (int n = 0; n < kCounterCount; ++n)
            line.counters[static_cast<std::size_t>(n)] = n + 1;
        store->AddReport({"all.txt", 1, "all", Local(2026, 12, 1), 0}, {line});
        line.counters.fill(50);
        store->AddReport({"all2.txt", 1, "all2", Local(2026, 12, 8), 0}, {line});
    }

    // The window on the history, once it shows line 10-0-0 with the counters ticked.
    std::unique_ptr<HistoryWindow> Window(const std::vector<int>& counters) {
        auto window = std::make_unique<HistoryWindow>(history::OpenSqliteHistory(File()), dialogs);
        window->show();
        EXPECT_TRUE(testwait::WaitFor([&] { return !window->Reading(); }));
        Tick(*window, counters);
        return window;
    }

    // The window's chart of line 20-1-5 with the counters ticked.
    void ChooseEveryCounterLine(HistoryWindow& window, const std::vector<int>& counters) {
        for (int r = 0; r < window.Lines()->model()->rowCount(); ++r)
            if (window.Lines()->model()->index(r, history::view::kLtgColumn).data().toString() ==
                "20-1-5")
                window.ChooseLine(r);
        ASSERT_TRUE(testwait::WaitFor([&] { return !window.Reading(); }));
        Tick(window, counters);
        ASSERT_NE(Shown(window), nullptr);
        ASSERT_EQ(Shown(window)->Counters(), counters);
    }

    static void Tick(HistoryWindow& window, const std::vector<int>& counters) {
        for (int n = 0; n < kCounterCount; ++n)
            window.ChartCounters()->item(n)->setCheckState(
                std::count(counters.begin(), counters.end(), n) ? Qt::Checked : Qt::Unchecked);
        QCoreApplication::processEvents();
    }

    static std::vector<int> Every() {
        std::vector<int> counters;
        for (int n = 0; n < kCounterCount; ++n)
            counters.push_back(n);
        return counters;
    }

    static TrendChart* Shown(const HistoryWindow& window) { return window.ChartBox()->Chart(); }

    // The values of counter n's series, in time order.
    static std::vector<qreal> Values(const TrendChart& chart, int n) {
        std::vector<qreal> values;
        for (QAbstractSeries* series : chart.series())
            if (series->property(history::view::kCounterProperty).toInt() == n)
                for (const QPointF& point : qobject_cast<QLineSeries*>(series)->points())
                    values.push_back(point.y());
        return values;
    }

    // The texts drawn in the chart's scene, as shown.
    static std::vector<QString> SceneTexts(const QChartView& view) {
        std::vector<QString> texts;
        for (QGraphicsItem* item : view.scene()->items())
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
                texts.push_back(text->toPlainText());
        return texts;
    }

    const qint64 kTaken[5] = {Local(2026, 11, 2), Local(2026, 11, 9), Local(2026, 11, 13),
                              Local(2026, 11, 23), Local(2026, 11, 30)};
    testfiles::ScratchFolder scratch{"pelvar_chart"};
    fake::ScriptedDialogs dialogs;
};

TEST_F(WeeklyChart, TheDateAxisMarksTheReportsOwnDates) {
    const auto window = Window({0, 42});
    // Four days between two reports take room on the axis.
    window->resize(2000, 1000);
    QCoreApplication::processEvents();
    QCategoryAxis* dates = Shown(*window)->DateAxis();
    std::vector<qint64> at;
    for (const QString& label : dates->categoriesLabels())
        at.push_back(static_cast<qint64>(dates->endValue(label)) / 1000);
    EXPECT_EQ(at, std::vector<qint64>(std::begin(kTaken), std::end(kTaken)));
    EXPECT_EQ(dates->categoriesLabels(),
              (QStringList{"02.11.26", "09.11.26", "13.11.26", "23.11.26", "30.11.26"}));
    const std::vector<QString> drawn = SceneTexts(*window->Chart());
    for (const QString& label : dates->categoriesLabels())
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), label), 1) << label.toStdString();
}

// More reports than the axis holds: only dates of reports, the newest among them, none
// drawn over another and none cut.
TEST_F(WeeklyChart, ACrowdedAxisKeepsTheDatesThatFitWhole) {
    {
        auto store = history::OpenSqliteHistory(File());
        for (int d = 1; d <= 60; ++d) {
            history::StoredLine line;
            line.key = {10, 0, 0};
            line.counters[42] = d;
            store->AddReport(
                {"d.txt", 1, "d" + std::to_string(d), Local(2026, 12, 1) + d * 86400, 0}, {line});
        }
    }
    const auto window = Window({42});
    window->resize(900, 600);
    QCoreApplication::processEvents();
    std::set<qint64> reports(std::begin(kTaken), std::end(kTaken));
    for (int d = 1; d <= 60; ++d)
        reports.insert(Local(2026, 12, 1) + d * 86400);
    QCategoryAxis* dates = Shown(*window)->DateAxis();
    const QStringList labels = dates->categoriesLabels();
    ASSERT_GE(labels.size(), 3);
    EXPECT_LT(labels.size(), 65);
    for (const QString& label : labels)
        EXPECT_TRUE(reports.count(static_cast<qint64>(dates->endValue(label)) / 1000))
            << label.toStdString();
    EXPECT_EQ(labels.back(), "30.01.27") << "the newest report has its date";

    std::vector<QRectF> drawn;
    for (QGraphicsItem* item : window->Chart()->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            text && labels.contains(text->toPlainText()))
            drawn.push_back(text->sceneBoundingRect());
    ASSERT_EQ(drawn.size(), static_cast<std::size_t>(labels.size())) << "a date cut or hidden";
    for (std::size_t i = 0; i < drawn.size(); ++i)
        for (std::size_t j = i + 1; j < drawn.size(); ++j)
            EXPECT_FALSE(drawn[i].intersects(drawn[j])) << i << " " << j;
}

// Large flat counters set the scale of the values; in the growth view the slips, which grew
// by 1, 2, then 2 after their reset and 5, fill it.
TEST_F(WeeklyChart, TheGrowthViewKeepsASmallGrowingCounterInSight) {
    const auto window = Window({0, 1, 2, 42});
    TrendChart* values = Shown(*window);
    EXPECT_EQ(Values(*values, 42), (std::vector<qreal>{5, 6, 8, 2, 7}));
    EXPECT_GE(values->ValueAxis()->max(), 52000);
    EXPECT_EQ(window->ChartBox()->Legend()->Entries().size(), 4u);

    window->GrowthView()->setChecked(true);
    TrendChart* growth = Shown(*window);
    ASSERT_EQ(growth->View(), history::view::TrendView::Growth);
    EXPECT_EQ(Values(*growth, 42), (std::vector<qreal>{0, 1, 3, 5, 10}));
    for (int n : {0, 1, 2})
        EXPECT_EQ(Values(*growth, n), (std::vector<qreal>{0, 0, 0, 0, 0})) << n;
    EXPECT_GE(growth->ValueAxis()->max(), 10);
    EXPECT_LE(growth->ValueAxis()->max(), 20) << "the slips fill at least half the height";
    EXPECT_EQ(growth->ValueAxis()->min(), 0);

    // Only the last three reports in view: the growth counts from the first of them.
    growth->DateAxis()->setRange(static_cast<qreal>(kTaken[2] - 3600) * 1000,
                                 static_cast<qreal>(kTaken[4] + 3600) * 1000);
    EXPECT_EQ(Values(*growth, 42), (std::vector<qreal>{-3, -2, 0, 2, 7}));
    EXPECT_EQ(growth->DateAxis()->categoriesLabels(),
              (QStringList{"13.11.26", "23.11.26", "30.11.26"}));
    EXPECT_GE(growth->ValueAxis()->max(), 7);
    EXPECT_LE(growth->ValueAxis()->max(), 14);
}

// Dates chosen with the mouse on the chart fill it; "Весь период" shows them all again.
TEST_F(WeeklyChart, AStretchOfDatesDrawnWithTheMouseFillsTheChart) {
    const auto window = Window({42});
    window->GrowthView()->setChecked(true);
    TrendChart* chart = Shown(*window);
    QChartView* view = window->Chart();
    const QStringList whole = chart->DateAxis()->categoriesLabels();
    const auto at = [&](qint64 taken) {
        const QPointF scene = chart->mapToPosition(
            QPointF(static_cast<qreal>(taken) * 1000, chart->ValueAxis()->min()), nullptr);
        return view->mapFromScene(QPointF(scene.x(), chart->plotArea().center().y()));
    };
    // From halfway between the second and third reports to past the last.
    const QPoint from = (at(kTaken[1]) + at(kTaken[2])) / 2;
    const QPoint to(at(kTaken[4]).x() + 5, from.y() + 10);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view->viewport(), (from + to) / 2);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);

    EXPECT_GT(chart->DateAxis()->min(), static_cast<qreal>(kTaken[1]) * 1000);
    EXPECT_LT(chart->DateAxis()->min(), static_cast<qreal>(kTaken[2]) * 1000);
    EXPECT_GT(chart->DateAxis()->max(), static_cast<qreal>(kTaken[4]) * 1000);
    EXPECT_EQ(chart->DateAxis()->categoriesLabels(),
              (QStringList{"13.11.26", "23.11.26", "30.11.26"}));
    EXPECT_EQ(Values(*chart, 42), (std::vector<qreal>{-3, -2, 0, 2, 7}))
        << "the growth counts from the first report in view";

    window->WholePeriodButton()->click();
    EXPECT_LT(chart->DateAxis()->min(), static_cast<qreal>(kTaken[0]) * 1000);
    EXPECT_EQ(chart->DateAxis()->categoriesLabels(), whole);
    EXPECT_EQ(Values(*chart, 42), (std::vector<qreal>{0, 1, 3, 5, 10}));
}

// Every counter of a line that read them all: 43 series, no two drawn alike, the first
// dozen each in a colour of its own; the legend says the same in the same order.
TEST_F(WeeklyChart, EverySeriesHasAPenOfItsOwn) {
    AddEveryCounterLine();
    auto window = Window({});
    ChooseEveryCounterLine(*window, Every());
    const TrendChart* chart = Shown(*window);
    ASSERT_EQ(chart->series().size(), 43);

    std::map<int, std::pair<QString, QPen>> pens;
    for (QAbstractSeries* series : chart->series()) {
        auto* line = qobject_cast<QLineSeries*>(series);
        pens[line->property(history::view::kCounterProperty).toInt()] = {line->name(), line->pen()};
    }
    ASSERT_EQ(pens.size(), 43u);
    // A pen's colour and its dashes: a solid line has none.
    std::set<std::pair<QRgb, std::vector<qreal>>> drawnAs;
    std::set<QRgb> firstDozen;
    for (const auto& [counter, named] : pens) {
        const QPen& pen = named.second;
        const QList<qreal> dashes =
            pen.style() == Qt::SolidLine ? QList<qreal>() : pen.dashPattern();
        drawnAs.insert({pen.color().rgb(), std::vector<qreal>(dashes.begin(), dashes.end())});
        if (counter < 12)
            firstDozen.insert(named.second.color().rgb());
    }
    EXPECT_EQ(drawnAs.size(), 43u) << "two series drawn alike";
    EXPECT_EQ(firstDozen.size(), 12u) << "a colour twice among the first dozen";

    const std::vector<history::view::LegendEntry>& legend = window->ChartBox()->Legend()->Entries();
    ASSERT_EQ(legend.size(), 43u);
    for (std::size_t i = 0; i < legend.size(); ++i) {
        EXPECT_EQ(legend[i].text, pens[static_cast<int>(i)].first) << i;
        EXPECT_EQ(legend[i].pen, pens[static_cast<int>(i)].second) << i;
    }
}

// The window's legend shows each text whole where the window shows it.
TEST_F(WeeklyChart, TheLegendInTheWindowIsNeverCut) {
    const std::vector<int> counters{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 42};
    AddEveryCounterLine();
    const auto window = Window({});
    ChooseEveryCounterLine(*window, counters);
    const history::view::ChartLegend* legend = window->ChartBox()->Legend();
    ASSERT_EQ(legend->Entries().size(), counters.size());
    EXPECT_EQ(legend->Entries().front().text, "AIS 12-50 MS");
    EXPECT_EQ(legend->Entries().back().text, "SLIP COUNTER VALUE");
    const QRect seen = legend->visibleRegion().boundingRect();
    for (std::size_t i = 0; i < counters.size(); ++i) {
        const QRect place = legend->EntryRect(i);
        EXPECT_TRUE(seen.contains(place)) << i;
        EXPECT_GE(place.width(), legend->fontMetrics().horizontalAdvance(legend->Entries()[i].text))
            << i;
    }
}

// The pictures: a PNG at least 1600 by 1000 pixels, a PDF of lines and text in which every
// name of the legend and the title can be read whole.
TEST_F(WeeklyChart, ThePicturesCanBeRead) {
    AddEveryCounterLine();
    const auto window = Window({});
    ChooseEveryCounterLine(*window, Every());
    window->resize(700, 500);
    QCoreApplication::processEvents();
    const std::string png = (scratch.Path() / "график.png").string();
    dialogs.QueueFile(png);
    window->SaveChartButton()->click();
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 1600);
    EXPECT_GE(image.height(), 1000);

    const std::string pdf = (scratch.Path() / "график.pdf").string();
    dialogs.QueueFile(pdf);
    window->SaveChartButton()->click();
    const testfiles::Outcome text =
        testfiles::Shell("pdftotext -layout " + testfiles::ShellQuote(pdf) + " -", scratch.Path());
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("Линия 20-1-5"), std::string::npos) << text.out;
    for (const history::view::LegendEntry& entry : window->ChartBox()->Legend()->Entries())
        EXPECT_NE(text.out.find(entry.text.toStdString()), std::string::npos)
            << entry.text.toStdString() << "\n"
            << text.out;
    const testfiles::Outcome images =
        testfiles::Shell("pdfimages -list " + testfiles::ShellQuote(pdf), scratch.Path());
    ASSERT_EQ(images.status, 0) << images.err;
    EXPECT_EQ(std::count(images.out.begin(), images.out.end(), '\n'), 2)
        << "only the list's head, no picture inside:\n"
        << images.out;
}

} // namespace
