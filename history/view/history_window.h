#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "history/store/history_store.h"
#include "history/trend.h"

QT_BEGIN_NAMESPACE
class QChartView;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QStandardItemModel;
class QTableView;
class QTableWidget;
QT_END_NAMESPACE

namespace platform {
class UserDialogs;
}

namespace history::view {

class ChartPanel;

// The lines' columns, in order.
enum LineColumn { kDirectionColumn, kLtgColumn, kLatestColumn, kGrowthColumn, kReportsColumn };

// "История отчетов": the reports kept, the lines ranked by what they grew over the last
// reports, and the chosen line's counters on a chart. It reads the history it is given
// and changes it only when a report is removed.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    HistoryWindow(std::unique_ptr<HistoryStore> store, platform::UserDialogs& dialogs,
                  QWidget* parent = nullptr);
    ~HistoryWindow() override;

    QTableWidget* Reports() const { return reports_; }
    QPushButton* RemoveButton() const { return remove_; }
    QComboBox* CounterChoice() const { return choice_; }
    QSpinBox* LastReports() const { return last_; }
    QTableView* Lines() const { return lines_; }
    QListWidget* ChartCounters() const { return chartCounters_; }
    QChartView* Chart() const;
    ChartPanel* ChartBox() const { return chart_; }
    // Ticked: the chart shows each counter's growth since the first report in view.
    QCheckBox* GrowthView() const { return growth_; }
    QPushButton* SaveChartButton() const { return saveChart_; }
    QPushButton* SaveListButton() const { return saveList_; }

    // The ranked list as shown, before the user sorts it.
    const std::vector<RankedLine>& Ranked() const { return ranked_; }
    // The reports, oldest first.
    const std::vector<KeptReport>& Kept() const { return kept_; }

    // Everything again from the history.
    void Refresh();
    // The line at a row of the lines' table as shown; its chart follows.
    void ChooseLine(int row);
    void RemoveChosenReport();
    void SaveChart();
    void SaveList();

private:
    void BuildLayout();
    QGroupBox* BuildReportsBox();
    QGroupBox* BuildLinesBox();
    QGroupBox* BuildChartBox();
    void FillReports();
    void FillLines();
    void ShowTrend();
    void DrawTrend();
    // The chart's counters follow the counter choice.
    void TickChartCounters();
    std::vector<int> ChosenCounters() const;
    std::vector<int> ChartedCounters() const;
    // A failure of the history, in a box; the window stays as it was.
    bool Guarded(const std::function<void()>& work);

    std::unique_ptr<HistoryStore> store_;
    platform::UserDialogs& dialogs_;
    std::vector<KeptReport> kept_;
    std::vector<RankedLine> ranked_;
    std::optional<LineKey> chosen_;
    // The chosen line's trend, which the chart draws and its hover reads.
    std::shared_ptr<const std::vector<TrendPoint>> trend_;

    QTableWidget* reports_;
    QPushButton* remove_;
    QComboBox* choice_;
    QSpinBox* last_;
    QStandardItemModel* linesModel_;
    QSortFilterProxyModel* sorted_;
    QTableView* lines_;
    QListWidget* chartCounters_;
    ChartPanel* chart_;
    QCheckBox* growth_;
    QPushButton* saveChart_;
    QPushButton* saveList_;
};

} // namespace history::view
