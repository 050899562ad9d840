#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QtCharts/QChartView>
#include <gtest/gtest.h>

#include "history/chart/chart_panel.h"
#include "history/chart/trend_chart.h"
#include "history/history.h"
#include "history/line_names.h"
#include "history/report_lines.h"
#include "history/view/history_window.h"
#include "tests/gui/gui_fixture.h"
#include "tests/gui/wait_for.h"
#include "tests/support/holding_proxy.h"
#include "tests/support/postgres_server.h"
#include "tests/support/scripted_dialogs.h"

// The team's history on a server the window reaches through a proxy of the test's own,
// which stalls as a far network may: the window answers while it waits, shows that it
// waits, and a cancel leaves it as it was.
namespace {

using history::view::HistoryWindow;

class SlowServer : public ::testing::Test {
protected:
    void SetUp() override {
        database =
            testpg::FreshDatabase(::testing::UnitTest::GetInstance()->current_test_info()->name());
        direct = history::OpenHistory(testpg::Connection(database));
        for (int r = 0; r < 2; ++r)
            Add(r);
    }
    void TearDown() override {
        direct.reset();
        testpg::DropDatabase(database);
    }

    // Report r: line 10-0-0 grows by 10 a report, line 11-0-0 stays.
    void Add(int r) {
        history::StoredLine grows, stays;
        grows.key = {10, 0, 0};
        stays.key = {11, 0, 0};
        grows.counters[0] = 10 * r + 1;
        stays.counters[0] = 5;
        direct->AddReport({"r" + std::to_string(r) + ".txt", 1, "h" + std::to_string(r),
                           1764576000 + r * 604800, 0},
                          {grows, stays});
    }

    std::unique_ptr<HistoryWindow> OpenThroughProxy() {
        auto window = std::make_unique<HistoryWindow>(
            history::OpenHistory("host=127.0.0.1 port=" + std::to_string(proxy.Port()) +
                                 " dbname=" + database + " user=postgres"),
            dialogs);
        window->show();
        EXPECT_TRUE(testwait::WaitFor([&] { return !window->Reading(); }));
        return window;
    }

    static QString LineOfChart(const HistoryWindow& window) {
        const auto& line = window.ChosenLine();
        return line ? QString::fromStdString(history::LineName(*line)) : QString();
    }

    static QString SelectedLine(const HistoryWindow& window) {
        const QModelIndexList rows = window.Lines()->selectionModel()->selectedRows();
        return rows.size() == 1 ? window.Lines()
                                      ->model()
                                      ->index(rows[0].row(), history::view::kLtgColumn)
                                      .data()
                                      .toString()
                                : QString();
    }

    static int RowOf(const HistoryWindow& window, const QString& line) {
        for (int r = 0; r < window.Lines()->model()->rowCount(); ++r)
            if (window.Lines()->model()->index(r, history::view::kLtgColumn).data() == line)
                return r;
        return -1;
    }

    std::string database;
    std::unique_ptr<history::HistoryStore> direct;
    testnet::HoldingProxy proxy{testpg::Socket()};
    fake::ScriptedDialogs dialogs;
};

TEST_F(SlowServer, TheWindowAnswersWhileAReadIsHeldAndACancelLeavesItAsItWas) {
    const auto window = OpenThroughProxy();
    ASSERT_EQ(window->Reports()->rowCount(), 2);
    ASSERT_EQ(LineOfChart(*window), "10-0-0");
    ASSERT_EQ(SelectedLine(*window), "10-0-0");
    EXPECT_FALSE(window->WaitBox()->isVisible());

    // A report comes in behind the window's back; the server then stalls.
    Add(2);
    proxy.Hold();
    window->findChild<QPushButton*>("Refresh")->click();
    ASSERT_TRUE(testwait::WaitFor([&] { return proxy.Withholding(); }));
    ASSERT_TRUE(testwait::WaitFor([&] { return window->WaitBox()->isVisible(); }));
    EXPECT_EQ(window->WaitBox()->findChild<QLabel*>()->text(), "Чтение истории…");
    EXPECT_TRUE(window->CancelButton()->isEnabled());

    // The window answers: the chart's view follows a click at once, from what it holds.
    QTest::mouseClick(window->GrowthView(), Qt::LeftButton);
    ASSERT_TRUE(window->GrowthView()->isChecked());
    ASSERT_NE(window->ChartBox()->Chart(), nullptr);
    EXPECT_EQ(window->ChartBox()->Chart()->View(), history::view::TrendView::Growth);
    // More is asked of the server while it stalls: another line, another counter choice.
    window->Lines()->selectRow(RowOf(*window, "11-0-0"));
    window->CounterChoice()->setCurrentIndex(1);
    EXPECT_TRUE(window->Reading());
    EXPECT_TRUE(proxy.Withholding());

    QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(window->Reading());
    EXPECT_FALSE(window->WaitBox()->isVisible());
    EXPECT_EQ(window->Reports()->rowCount(), 2);
    EXPECT_EQ(window->CounterChoice()->currentIndex(), 0);
    EXPECT_EQ(LineOfChart(*window), "10-0-0");
    EXPECT_EQ(SelectedLine(*window), "10-0-0");
    EXPECT_EQ(window->ChartBox()->Chart()->View(), history::view::TrendView::Growth);

    // Let go, the server answers what was cancelled, and none of it shows: the next read
    // comes after those answers and finds the window as the cancel left it.
    proxy.Release();
    window->findChild<QPushButton*>("Refresh")->click();
    ASSERT_TRUE(testwait::WaitFor([&] { return !window->Reading(); }));
    EXPECT_EQ(window->Reports()->rowCount(), 3);
    EXPECT_EQ(LineOfChart(*window), "10-0-0");
    EXPECT_EQ(SelectedLine(*window), "10-0-0");
    EXPECT_EQ(window->CounterChoice()->currentIndex(), 0);
}

// A read the server refuses is told in a box, and the window shows what it showed.
TEST_F(SlowServer, AReadThatFailsIsToldAndTheWindowStaysAsItWas) {
    const auto window = OpenThroughProxy();
    ASSERT_EQ(window->Reports()->rowCount(), 2);
    ASSERT_EQ(testpg::Witness(database).Exec("DROP TABLE report_lines"), "");
    window->CounterChoice()->setCurrentIndex(1);
    ASSERT_TRUE(testwait::WaitFor([&] { return !window->Reading(); }));
    const std::vector<fake::ScriptedDialogs::Shown> shown = dialogs.History();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, platform::MsgIcon::Error);
    EXPECT_NE(shown[0].text.find("report_lines"), std::string::npos) << shown[0].text;
    EXPECT_EQ(window->Reports()->rowCount(), 2);
    EXPECT_EQ(window->CounterChoice()->currentIndex(), 0);
    EXPECT_EQ(LineOfChart(*window), "10-0-0");
    EXPECT_EQ(SelectedLine(*window), "10-0-0");
}

// A window closed while its server stalls closes at once; its read ends on its own once the
// server answers, and takes its connection with it.
TEST_F(SlowServer, AWindowClosedWhileAReadIsHeldDoesNotWaitForIt) {
    auto window = OpenThroughProxy();
    ASSERT_EQ(proxy.Connections(), 1);
    proxy.Hold();
    window->findChild<QPushButton*>("Refresh")->click();
    ASSERT_TRUE(testwait::WaitFor([&] { return proxy.Withholding(); }));

    // Should closing wait for the read, the proxy is let go after a while: the test then
    // fails instead of hanging.
    std::mutex mutex;
    std::condition_variable closed;
    bool done = false;
    std::thread rescue([&] {
        std::unique_lock lock(mutex);
        if (!closed.wait_for(lock, std::chrono::seconds(60), [&] { return done; }))
            proxy.Release();
    });
    window.reset();
    const bool stillHeld = proxy.Withholding();
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    closed.notify_all();
    rescue.join();
    EXPECT_TRUE(stillHeld) << "closing waited for the server";

    proxy.Release();
    EXPECT_TRUE(testwait::WaitFor([&] { return proxy.Connections() == 0; }))
        << "the read's connection stays open";
}

// The window opened from the menu on a server that stalls: the menu returns at once, the
// window waits for the server while it answers, and shows the history once it comes; a
// server that cannot be reached is told in a box, and the window stays empty.
class SlowServerFromTheMenu : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        database = testpg::FreshDatabase("SlowServerFromTheMenu");
        history::OpenHistory(testpg::Connection(database))
            ->AddReport({"r.txt", 1, "h", 1764576000, 0}, {history::StoredLine{}});
    }
    void TearDown() override {
        GuiTest::TearDown();
        testpg::DropDatabase(database);
    }
    HistoryWindow* Opened() const { return qobject_cast<HistoryWindow*>(form1->HistoryWindow()); }

    std::string database;
};

TEST_F(SlowServerFromTheMenu, TheHistoryIsOpenedOffTheWindowsThread) {
    testnet::HoldingProxy proxy(testpg::Socket());
    form2->EditHistoryLocation->setText(
        QString::fromStdString("host=127.0.0.1 port=" + std::to_string(proxy.Port()) +
                               " dbname=" + database + " user=postgres"));
    proxy.Hold();
    form1->N6->trigger();
    HistoryWindow* window = Opened();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(testwait::WaitFor([&] { return proxy.Withholding(); }));
    ASSERT_TRUE(testwait::WaitFor([&] { return window->WaitBox()->isVisible(); }));
    EXPECT_EQ(window->Reports()->rowCount(), 0);
    QTest::mouseClick(window->GrowthView(), Qt::LeftButton);
    EXPECT_TRUE(window->GrowthView()->isChecked());
    proxy.Release();
    ASSERT_TRUE(testwait::WaitFor([&] { return !window->Reading(); }));
    EXPECT_EQ(window->Reports()->rowCount(), 1);
    EXPECT_FALSE(window->WaitBox()->isVisible());
    EXPECT_TRUE(dialogs.History().empty());
}

// The server's socket is not there at first: a box says why and the window stays empty;
// once it is there, «Обновить» opens the history.
TEST_F(SlowServerFromTheMenu, AServerOutOfReachIsToldAndRefreshTriesAgain) {
    const std::filesystem::path socket = dir_ / "server.sock";
    testnet::HoldingProxy proxy(socket.string());
    form2->EditHistoryLocation->setText(
        QString::fromStdString("host=127.0.0.1 port=" + std::to_string(proxy.Port()) +
                               " dbname=" + database + " user=postgres"));
    form1->N6->trigger();
    HistoryWindow* window = Opened();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(testwait::WaitFor([&] { return !window->Reading(); }));
    const std::vector<Shown> shown = dialogs.History();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, platform::MsgIcon::Error);
    EXPECT_NE(shown[0].text.find("127.0.0.1"), std::string::npos) << shown[0].text;
    EXPECT_EQ(window->Reports()->rowCount(), 0);
    EXPECT_EQ(window->ChartBox()->Chart(), nullptr);

    std::filesystem::create_symlink(testpg::Socket(), socket);
    window->findChild<QPushButton*>("Refresh")->click();
    ASSERT_TRUE(testwait::WaitFor([&] { return !window->Reading(); }));
    EXPECT_EQ(dialogs.History().size(), 1u);
    EXPECT_EQ(window->Reports()->rowCount(), 1);
}

} // namespace
