#include <filesystem>

#include <QAction>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QtCharts/QChartView>

#include "app/remembered_choice.h"
#include "history/attention.h"
#include "history/chart/chart_panel.h"
#include "history/chart/trend_chart.h"
#include "history/sqlite/sqlite_history.h"
#include "history/view/attention_dialog.h"
#include "history/view/history_window.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/test_files.h"

// Lines that need attention, as the window marks them in its list and on its chart, and the
// rates the staff set in it, kept with the program's settings.
namespace {

using history::Attention;
using history::view::HistoryWindow;

constexpr int64_t kStart = 1764547200; // 2025-12-01 00:00 UTC
constexpr int64_t kHour = 3600;

class AttentionGui : public GuiTest {
protected:
    std::string ConfigFolder() const override { return (dir_ / "config").string(); }
    std::string HistoryFile() const { return (DataFolder() / "history.sqlite").string(); }

    // Reports taken at the hours given; in each, line 10-0-0 with its slips and line 11-0-0
    // with its AIS 12-50 MS.
    void Keep(const std::vector<int64_t>& hours, const std::vector<int32_t>& slips,
              const std::vector<int32_t>& ais) {
        std::filesystem::create_directories(DataFolder());
        auto store = history::OpenSqliteHistory(HistoryFile());
        for (std::size_t r = 0; r < hours.size(); ++r) {
            history::StoredLine slipping, blocking;
            slipping.key = {10, 0, 0};
            slipping.counters[42] = slips[r];
            blocking.key = {11, 0, 0};
            blocking.counters[0] = ais[r];
            store->AddReport({"r" + std::to_string(r) + ".txt", 1, "h" + std::to_string(r),
                              kStart + hours[r] * kHour, 0},
                             {slipping, blocking});
        }
    }

    [[nodiscard]] static bool Settled(const HistoryWindow& window) {
        return testwait::WaitFor([&] { return !window.Reading(); });
    }

    // The list's mark of a line, and why, as the window shows them.
    static std::pair<QString, QString> Mark(const HistoryWindow& window, const QString& line) {
        const QAbstractItemModel* lines = window.Lines()->model();
        for (int r = 0; r < lines->rowCount(); ++r)
            if (lines->index(r, history::view::kLtgColumn).data().toString() == line) {
                const QModelIndex mark = lines->index(r, history::view::kAttentionColumn);
                return {mark.data().toString(), mark.data(Qt::ToolTipRole).toString()};
            }
        return {"no such line", {}};
    }

    static QPushButton* Button(QWidget& parent, const QString& text) {
        for (QPushButton* button : parent.findChildren<QPushButton*>())
            if (button->text() == text)
                return button;
        return nullptr;
    }
};

// The slips of line 10-0-0 at 0, 24, 36, 84 and 108 hours: +6 in 24 h, +1 in 12 h, +1440 in
// 48 h (720 a day), +753 in 24 h.
TEST_F(AttentionGui, TheListAndTheChartMarkWhatGrewTooFast) {
    Keep({0, 24, 36, 84, 108}, {0, 6, 7, 1447, 2200}, {0, 0, 0, 0, 0});
    HistoryWindow window(history::OpenSqliteHistory(HistoryFile()), dialogs);
    window.show();
    ASSERT_TRUE(Settled(window));
    ASSERT_EQ(window.ChosenLine(), (LineKey{10, 0, 0}));

    // The list goes by the newest two reports.
    EXPECT_EQ(Mark(window, "10-0-0"),
              std::make_pair(QString("недопустимо"),
                             QString("SLIP COUNTER VALUE: +753 за 24,0 ч (753,0 за 24 ч) — "
                                     "недопустимо")));
    EXPECT_EQ(Mark(window, "11-0-0"), std::make_pair(QString(), QString()));

    // The chart marks every stretch, whichever counters it shows.
    const history::view::TrendChart* chart = window.ChartBox()->Chart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->Bands(),
              (std::vector<std::pair<std::size_t, Attention>>{{1, Attention::Degraded},
                                                              {3, Attention::Degraded},
                                                              {4, Attention::Unacceptable}}));
    std::vector<QString> legend;
    for (const history::view::LegendEntry& entry : window.ChartBox()->Legend()->Entries())
        legend.push_back(entry.text);
    EXPECT_EQ(legend, (std::vector<QString>{"SLIP COUNTER VALUE", "требует внимания: ухудшение",
                                            "требует внимания: недопустимо"}));
}

// Rates the staff set in the window: kept at exit beside the rest of the settings, and the
// next window's. A rate that is no number, or an unacceptable one not above the degraded one,
// is refused and the dialog stays.
TEST_F(AttentionGui, RatesSetInTheWindowAreKeptWithTheSettings) {
    std::filesystem::create_directories(dir_ / "config");
    testfiles::WriteFile(dir_ / "config" / "settings.txt", "attention.SLIP=3 -\n");
    form2->ApplyChoice(ReadRememberedChoice(ConfigFolder()));
    // In 24 hours: 4 slips on 10-0-0, one AIS on 11-0-0.
    Keep({0, 24}, {10, 14}, {7, 8});

    form1->N6->trigger();
    auto* window = qobject_cast<HistoryWindow*>(form1->HistoryWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Settled(*window));
    EXPECT_EQ(Mark(*window, "10-0-0").first, "ухудшение") << "4 a day is above the kept 3";
    EXPECT_EQ(Mark(*window, "11-0-0").first, "");

    window->AttentionButton()->click();
    auto* dialog = window->findChild<history::view::AttentionDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    QTableWidget* table = dialog->Table();
    constexpr int ais = 0, slip = 12;
    using history::view::kDegradedColumn;
    using history::view::kUnacceptableColumn;
    EXPECT_EQ(table->item(slip, kDegradedColumn)->text(), "3");
    EXPECT_EQ(table->item(slip, kUnacceptableColumn)->text(), "");
    EXPECT_EQ(table->item(ais, kDegradedColumn)->text(), "");

    struct Refusal {
        int group, column;
        const char* typed;
        std::string says;
    };
    const Refusal refusals[] = {
        {ais, kDegradedColumn, "много",
         "Порог \"AIS\", \"Ухудшение: рост за 24 ч больше\": нужно число не меньше 0, а не "
         "\"много\""},
        {slip, kUnacceptableColumn, "2",
         "Порог \"SLIP\": недопустимый рост должен быть больше ухудшения"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.typed);
        dialogs.Clear();
        table->item(refusal.group, refusal.column)->setText(refusal.typed);
        Button(*dialog, "OK")->click();
        EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{refusal.says});
        EXPECT_TRUE(dialog->isVisible());
        table->item(refusal.group, refusal.column)->setText("");
    }

    table->item(ais, kDegradedColumn)->setText("0,5");
    table->item(slip, kUnacceptableColumn)->setText("10");
    Button(*dialog, "OK")->click();
    ASSERT_TRUE(Settled(*window));
    EXPECT_EQ(Mark(*window, "10-0-0").first, "ухудшение");
    EXPECT_EQ(Mark(*window, "11-0-0").first, "ухудшение") << "1 a day is above 0.5";

    // "По умолчанию" puts the slips' own back; a cancel keeps what was set.
    window->AttentionButton()->click();
    dialog = window->findChild<history::view::AttentionDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Table()->item(ais, kDegradedColumn)->text(), "0,5");
    Button(*dialog, "По умолчанию")->click();
    EXPECT_EQ(dialog->Table()->item(slip, kDegradedColumn)->text(), "5");
    EXPECT_EQ(dialog->Table()->item(slip, kUnacceptableColumn)->text(), "720");
    EXPECT_EQ(dialog->Table()->item(ais, kDegradedColumn)->text(), "");
    Button(*dialog, "Отмена")->click();
    EXPECT_EQ(window->Rates()[ais].degraded, 0.5);

    DestroyMainWindow();
    const platform::Settings kept = ReadRememberedChoice(ConfigFolder()).settings;
    EXPECT_EQ(kept.at("attention.SLIP"), "3 10");
    EXPECT_EQ(kept.at("attention.AIS"), "0.5 -");
    EXPECT_EQ(kept.at("attention.INCLOSS"), "- -");
}

} // namespace
