#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "history/attention.h"
#include "history/store/history_store.h"
#include "history/trend.h"

QT_BEGIN_NAMESPACE
class QChartView;
class QStandardItem;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QStandardItemModel;
class QTableView;
class QTableWidget;
class QTimer;
QT_END_NAMESPACE

namespace platform {
class UserDialogs;
}

namespace history::view {

class ChartPanel;
class HistoryReads;
class WorseWindow;

// Opens the history; the window runs it on its reads' thread.
using HistoryOpener = std::function<std::unique_ptr<HistoryStore>()>;

// The lines' columns, in order.
enum LineColumn {
    kDirectionColumn,
    kLtgColumn,
    kLatestColumn,
    kGrowthColumn,
    kReportsColumn,
    kAttentionColumn,
    kMarkColumn
};

// "История отчетов": the reports kept, the lines ranked by what they grew over the last
// reports, and the chosen line's counters on a chart. It reads the history it is given
// and changes it only when a report is removed. Every read runs off the window's thread:
// the window answers while it waits, shows that it waits, and a cancel leaves it as it was.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    HistoryWindow(std::unique_ptr<HistoryStore> store, platform::UserDialogs& dialogs,
                  QWidget* parent = nullptr, AttentionRates rates = DefaultAttentionRates());
    // The history opened off the window's thread, the window titled with its place as
    // messages name it; a history that cannot be opened is told as a read that failed.
    HistoryWindow(HistoryOpener open, const std::string& location, platform::UserDialogs& dialogs,
                  QWidget* parent = nullptr, AttentionRates rates = DefaultAttentionRates());
    ~HistoryWindow() override;

    // The reports of the exchange shown, newest first: date, where it came from, file, lines.
    QTableWidget* Reports() const { return reports_; }
    QPushButton* RemoveButton() const { return remove_; }
    // «Станция»: shown only while the history holds more than one.
    QComboBox* ExchangeChoice() const { return exchange_; }
    QPushButton* CorrectDateButton() const { return correctDate_; }
    QPushButton* RenameExchangeButton() const { return renameExchange_; }
    // The exchange whose reports and lines are shown; empty for an empty history.
    const std::string& ShownExchange() const { return shownExchange_; }
    QComboBox* CounterChoice() const { return choice_; }
    QSpinBox* LastReports() const { return last_; }
    QTableView* Lines() const { return lines_; }
    QListWidget* ChartCounters() const { return chartCounters_; }
    QChartView* Chart() const;
    ChartPanel* ChartBox() const { return chart_; }
    // Ticked: the chart shows each counter's growth since the first report in view.
    QCheckBox* GrowthView() const { return growth_; }
    QPushButton* WholePeriodButton() const { return wholePeriod_; }
    QPushButton* SaveChartButton() const { return saveChart_; }
    QPushButton* SaveListButton() const { return saveList_; }
    // «Пороги внимания…»: the rates, in a dialog of their own.
    QPushButton* AttentionButton() const { return attention_; }
    // «Что ухудшилось с прошлого отчета», and the window it opens once it has read the list.
    QPushButton* WorseButton() const { return worse_; }
    WorseWindow* Worse() const { return worseWindow_; }
    // «Известна…» and «Снять отметку», for the line whose chart is shown.
    QPushButton* MarkButton() const { return mark_; }
    QPushButton* UnmarkButton() const { return unmark_; }
    // Shown while the window waits for the history a moment or longer.
    QWidget* WaitBox() const { return wait_; }
    QPushButton* CancelButton() const { return cancel_; }

    // The ranked list as shown, before the user sorts it.
    const std::vector<RankedLine>& Ranked() const { return ranked_; }
    // The reports, oldest first.
    const std::vector<KeptReport>& Kept() const { return kept_; }
    // The line whose chart is shown.
    const std::optional<LineKey>& ChosenLine() const { return chosen_; }
    // Whether an answer of the history is still awaited.
    bool Reading() const;
    const AttentionRates& Rates() const { return rates_; }

    // Everything again from the history.
    void Refresh();
    // The line at a row of the lines' table as shown; its chart follows.
    void ChooseLine(int row);
    void RemoveChosenReport();
    // «Исправить дату…»: the chosen report's date, in a dialog; the chart follows.
    void CorrectChosenDate();
    void SetReportDate(int64_t id, int64_t takenAt);
    // «Переименовать станцию…»: the exchange shown, under a name asked for in a dialog.
    void AskExchangeName();
    void RenameShownExchange(const std::string& name);
    void SaveChart();
    void SaveList();
    // Stops waiting for what was asked of the history: the window stays as it was.
    void CancelReading();
    // The ranked list and the chart mark the lines anew by these rates.
    void SetAttentionRates(const AttentionRates& rates);
    void AskAttentionRates();
    // What grew between the two newest reports, read off the window's thread.
    void ShowWorse();
    // The chosen line marked known, with the note asked for; its mark taken off.
    void MarkChosenLine();
    void UnmarkChosenLine();

signals:
    // The staff set other rates in the window: the program keeps them with its settings.
    void AttentionRatesChanged(const history::AttentionRates& rates);

private:
    struct Found;
    void Start(std::unique_ptr<HistoryReads> reads, const std::string& location);
    void BuildLayout();
    QGroupBox* BuildReportsBox();
    QHBoxLayout* BuildExchangeRow();
    QGroupBox* BuildLinesBox();
    QGroupBox* BuildChartBox();
    QWidget* BuildWaitBox();
    // Asks the history for the reports, the ranked list and a line's trend at once.
    void Reread(bool tickChosenCounters);
    void Show(Found found, bool tickChosenCounters);
    void FillExchanges(const std::vector<std::string>& exchanges);
    void FillReports();
    // The report of a row of the reports' table; null for none.
    const KeptReport* ReportAt(int row) const;
    // A change of the history, then done, and everything read again after it.
    void Change(std::function<void(HistoryStore&)> change, std::function<void()> done = {});
    void FillLines();
    void MarkAttention(const RankedLine& line, const QList<QStandardItem*>& row);
    void ShowMark(const RankedLine& line, const QList<QStandardItem*>& row);
    const RankedLine* ChosenRanked() const;
    void FollowChosenMark();
    // A mark given or taken off; then the lists, and what got worse when it is open, anew.
    void ChangeMark(std::function<void(HistoryStore&)> change);
    void ShowLine(const std::optional<LineKey>& line,
                  std::shared_ptr<const std::vector<TrendPoint>> trend);
    void SelectChosenLine();
    void DrawTrend();
    // The controls back as the lists and the chart shown were read with.
    void PutBack();
    void Failed(const std::string& message);
    void FollowReading();
    // The chart's counters follow the counter choice.
    void TickChartCounters(int choice);
    std::vector<int> ChosenCounters() const;
    std::vector<int> ChartedCounters() const;
    // A failure of the history, in a box; the window stays as it was.
    bool Guarded(const std::function<void()>& work);

    platform::UserDialogs& dialogs_;
    std::unique_ptr<HistoryReads> reads_;
    std::vector<KeptReport> kept_;
    std::vector<RankedLine> ranked_;
    // The line whose trend is shown, and the one last asked for.
    std::optional<LineKey> chosen_;
    std::optional<LineKey> wanted_;
    // The chosen line's trend, which the chart draws and its hover reads.
    std::shared_ptr<const std::vector<TrendPoint>> trend_;
    // What the lists shown were read for.
    std::string shownExchange_;
    int shownChoice_ = 0;
    int shownLast_ = kDefaultLastReports;
    bool quiet_ = false;
    AttentionRates rates_;

    QTableWidget* reports_;
    QPushButton* remove_;
    QLabel* exchangeLabel_;
    QComboBox* exchange_;
    QPushButton* correctDate_;
    QPushButton* renameExchange_;
    QComboBox* choice_;
    QSpinBox* last_;
    QStandardItemModel* linesModel_;
    QSortFilterProxyModel* sorted_;
    QTableView* lines_;
    QListWidget* chartCounters_;
    ChartPanel* chart_;
    QCheckBox* growth_;
    QPushButton* wholePeriod_;
    QPushButton* saveChart_;
    QPushButton* saveList_;
    QPushButton* attention_;
    QPushButton* worse_;
    WorseWindow* worseWindow_ = nullptr;
    QPushButton* mark_;
    QPushButton* unmark_;
    QWidget* wait_;
    QLabel* waitText_;
    QPushButton* cancel_;
    QTimer* waitShows_;
};

} // namespace history::view
