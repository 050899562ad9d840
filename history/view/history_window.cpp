/*
 * Shows a kept history of reports in one window: the reports of an exchange, its lines ranked by
 * the chosen counters, and a chart of one line's trend. Every read and change of the history runs
 * through HistoryReads, off the window's thread. Reread copies the controls' values,
 * ReadWindowLists fills a Found on the reads' thread, and Show puts it into kept_ and ranked_ and
 * fills the tables from them; changes run as Kind::Change and end in a Refresh. shownExchange_,
 * shownChoice_, shownLast_ and chosen_ hold what is on screen, so PutBack can return the controls
 * to them after a cancel or a failure, while wanted_ holds the line that a read still in flight
 * should chart. quiet_ and the signal blockers stop the window's own filling of its controls from
 * starting new reads.
 */
#include "history/view/history_window.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include "history/chart/chart_panel.h"
#include "history/chart/chart_pictures.h"
#include "history/chart/trend_chart.h"
#include "history/counter_choice.h"
#include "history/exchanges.h"
#include "history/line_names.h"
#include "history/lines_workbook.h"
#include "history/report_facts.h"
#include "history/times.h"
#include "history/view/attention_dialog.h"
#include "history/view/date_dialog.h"
#include "history/view/history_reads.h"
#include "history/view/mark_dialog.h"
#include "history/view/worse_window.h"
#include "platform/dialogs.h"
#include "platform/error_text.h"

namespace history::view {

namespace {

// Where the ranked list keeps its own order and its numbers for sorting.
constexpr int kRankRole = Qt::UserRole + 1;
// The proxy sorts by this role, so each item stores its raw value here: numbers as integers, text
// as text, and attention levels and marks as small codes.
constexpr int kSortRole = Qt::UserRole;
// A read that answers sooner shows no wait at all: the window would only flicker.
constexpr int kWaitShowsAfterMs = 300;
// The widest the mark column may stay after fitting its contents, in pixels.
constexpr int kMarkWidth = 150;

// The reports' columns.
enum ReportColumn { kDateColumn, kTakenFromColumn, kFileColumn, kLineCountColumn };

// Only the last part of the stored path is kept, e.g. a report stored as dir/sub/a.txt shows as
// a.txt; the reports table puts the full path in a tooltip.
std::string FileNameOf(const KeptReport& report) {
    return std::filesystem::path(report.facts.fileName).filename().string();
}

// QString::fromStdString reads the bytes as UTF-8.
QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

// A missing value shows as "err" and sorts as -1, below every count that is there; a present value
// sorts as a number, not as text, so 10 sorts above 9.
QStandardItem* NumberItem(std::optional<int64_t> value) {
    auto* item = new QStandardItem(value ? QString::number(*value) : QStringLiteral("err"));
    item->setData(static_cast<qlonglong>(value.value_or(-1)), kSortRole);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Text cells sort by the text itself.
QStandardItem* TextItem(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setData(text, kSortRole);
    return item;
}

} // namespace

// What a Reread found, together with the counter choice and report span it asked with, so Show can
// record them as what is on screen.
struct HistoryWindow::Found {
    WindowLists lists;
    int choice;
    int last;
};

// The location is read before the store moves into HistoryReads, which owns it from then on.
HistoryWindow::HistoryWindow(std::unique_ptr<HistoryStore> store, platform::UserDialogs& dialogs,
                             QWidget* parent, AttentionRates rates)
    : QWidget(parent, Qt::Window), dialogs_(dialogs), rates_(rates) {
    const std::string location = store->Location();
    Start(std::make_unique<HistoryReads>(std::move(store), this), location);
}

// The reads' thread opens the store later, so the title takes the location as given.
HistoryWindow::HistoryWindow(HistoryOpener open, const std::string& location,
                             platform::UserDialogs& dialogs, QWidget* parent, AttentionRates rates)
    : QWidget(parent, Qt::Window), dialogs_(dialogs), rates_(rates) {
    Start(std::make_unique<HistoryReads>(std::move(open), this), location);
}

// reads_ must be set before BuildLayout, whose wait timer asks it, and the layout must be built
// before Refresh, whose answer fills the widgets.
void HistoryWindow::Start(std::unique_ptr<HistoryReads> reads, const std::string& location) {
    setObjectName("HistoryWindow");
    setWindowTitle("История отчетов — " + Utf8(location));
    reads_ = std::move(reads);
    BuildLayout();
    resize(1200, 720);
    Refresh();
}

HistoryWindow::~HistoryWindow() = default;

// The reports sit above the lines on the left, the chart is on the right, and the wait bar runs
// below both.
void HistoryWindow::BuildLayout() {
    auto* left = new QSplitter(Qt::Vertical);
    left->addWidget(BuildReportsBox());
    left->addWidget(BuildLinesBox());
    left->setStretchFactor(1, 2);
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(BuildChartBox());
    split->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);
    layout->addWidget(BuildWaitBox());

    // The chart's ticks start from the current counter choice, and the connections are made only
    // after all controls are filled, so building the layout starts no read.
    TickChartCounters(choice_->currentIndex());
    // Only a new counter choice resets the chart's ticks, and only once its answer arrives; a
    // change of exchange or span keeps the ticks the user set.
    connect(choice_, &QComboBox::currentIndexChanged, this, [this] { Reread(true); });
    connect(exchange_, &QComboBox::currentIndexChanged, this, [this] { Reread(false); });
    connect(last_, &QSpinBox::valueChanged, this, [this] { Reread(false); });
    connect(lines_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // quiet_ is set while the window fills or selects rows itself, so only a row the
                // user picks reads a trend.
                if (current.isValid() && !quiet_)
                    ChooseLine(current.row());
            });
    // Ticks and the growth view are redrawn from the trend already held, without a read.
    connect(chartCounters_, &QListWidget::itemChanged, this, [this] { DrawTrend(); });
    connect(growth_, &QCheckBox::toggled, this, [this] { DrawTrend(); });
}

QGroupBox* HistoryWindow::BuildReportsBox() {
    reports_ = new QTableWidget(0, 4);
    reports_->setObjectName("Reports");
    reports_->setHorizontalHeaderLabels({"Дата", "Откуда дата", "Файл", "Линий"});
    reports_->setSelectionBehavior(QAbstractItemView::SelectRows);
    reports_->setSelectionMode(QAbstractItemView::SingleSelection);
    reports_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    reports_->horizontalHeader()->setSectionResizeMode(kFileColumn, QHeaderView::Stretch);
    reports_->verticalHeader()->hide();
    remove_ = new QPushButton("Удалить отчет из истории");
    remove_->setObjectName("RemoveReport");
    connect(remove_, &QPushButton::clicked, this, [this] { RemoveChosenReport(); });
    // A job that ends while the window is open adds to the history behind its back.
    auto* refresh = new QPushButton("Обновить");
    refresh->setObjectName("Refresh");
    connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    attention_ = new QPushButton("Пороги внимания…");
    attention_->setObjectName("AttentionRatesButton");
    connect(attention_, &QPushButton::clicked, this, [this] { AskAttentionRates(); });
    correctDate_ = new QPushButton("Исправить дату…");
    correctDate_->setObjectName("CorrectDate");
    connect(correctDate_, &QPushButton::clicked, this, [this] { CorrectChosenDate(); });
    worse_ = new QPushButton("Что ухудшилось с прошлого отчета");
    worse_->setObjectName("WorseButton");
    connect(worse_, &QPushButton::clicked, this, [this] { ShowWorse(); });
    auto* reportButtons = new QHBoxLayout;
    reportButtons->addWidget(remove_);
    reportButtons->addWidget(correctDate_);
    reportButtons->addWidget(refresh);
    reportButtons->addWidget(attention_);
    reportButtons->addStretch();
    auto* worseButtons = new QHBoxLayout;
    worseButtons->addWidget(worse_);
    worseButtons->addStretch();
    auto* reportsBox = new QGroupBox("Отчеты");
    auto* reportsLayout = new QVBoxLayout(reportsBox);
    reportsLayout->addLayout(BuildExchangeRow());
    reportsLayout->addWidget(reports_);
    reportsLayout->addLayout(reportButtons);
    reportsLayout->addLayout(worseButtons);
    return reportsBox;
}

QHBoxLayout* HistoryWindow::BuildExchangeRow() {
    // The label and list stay hidden until FillExchanges finds more than one exchange.
    exchangeLabel_ = new QLabel("Станция:");
    exchange_ = new QComboBox;
    exchange_->setObjectName("Exchange");
    exchange_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    exchangeLabel_->setBuddy(exchange_);
    exchangeLabel_->hide();
    exchange_->hide();
    renameExchange_ = new QPushButton("Переименовать станцию…");
    renameExchange_->setObjectName("RenameExchange");
    connect(renameExchange_, &QPushButton::clicked, this, [this] { AskExchangeName(); });
    auto* row = new QHBoxLayout;
    row->addWidget(exchangeLabel_);
    row->addWidget(exchange_);
    row->addStretch();
    row->addWidget(renameExchange_);
    return row;
}

QGroupBox* HistoryWindow::BuildLinesBox() {
    choice_ = new QComboBox;
    choice_->setObjectName("CounterChoice");
    for (const history::CounterChoice& c : CounterChoices())
        choice_->addItem(Utf8(c.name));
    last_ = new QSpinBox;
    last_->setObjectName("LastReports");
    // The span can't go below two reports.
    last_->setRange(2, 100000);
    last_->setValue(kDefaultLastReports);
    saveList_ = new QPushButton("Сохранить список…");
    saveList_->setObjectName("SaveList");
    connect(saveList_, &QPushButton::clicked, this, [this] { SaveList(); });
    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel("Счетчики:"));
    controls->addWidget(choice_, 1);
    controls->addWidget(new QLabel("рост за последние"));
    controls->addWidget(last_);
    controls->addWidget(new QLabel("отчетов"));
    controls->addWidget(saveList_);

    linesModel_ = new QStandardItemModel(this);
    linesModel_->setHorizontalHeaderLabels(
        {"Направление", "LTG", "Последнее", "Рост", "Отчетов", "Внимание", "Отметка"});
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(linesModel_);
    sorted_->setSortRole(kSortRole);
    lines_ = new QTableView;
    lines_->setObjectName("Lines");
    lines_->setModel(sorted_);
    lines_->setSortingEnabled(true);
    // Column -1 clears any sort, so rows keep the order ReadWindowLists ranked them in until the
    // user clicks a header.
    lines_->sortByColumn(-1, Qt::DescendingOrder);
    lines_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lines_->setSelectionMode(QAbstractItemView::SingleSelection);
    lines_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lines_->horizontalHeader()->setSectionResizeMode(kDirectionColumn, QHeaderView::Stretch);
    lines_->verticalHeader()->hide();
    lines_->setWordWrap(false);
    mark_ = new QPushButton("Известна…");
    mark_->setObjectName("MarkLine");
    mark_->setToolTip("Линия уже известна: она уйдет из верха списка и из «Что ухудшилось…», "
                      "пока ее счетчики не вырастут после отметки");
    unmark_ = new QPushButton("Снять отметку");
    unmark_->setObjectName("UnmarkLine");
    connect(mark_, &QPushButton::clicked, this, [this] { MarkChosenLine(); });
    connect(unmark_, &QPushButton::clicked, this, [this] { UnmarkChosenLine(); });
    auto* markButtons = new QHBoxLayout;
    markButtons->addWidget(mark_);
    markButtons->addWidget(unmark_);
    markButtons->addStretch();
    auto* linesBox = new QGroupBox("Линии");
    auto* linesLayout = new QVBoxLayout(linesBox);
    linesLayout->addLayout(controls);
    linesLayout->addWidget(lines_);
    linesLayout->addLayout(markButtons);
    return linesBox;
}

QGroupBox* HistoryWindow::BuildChartBox() {
    chart_ = new ChartPanel;
    chart_->setMinimumSize(480, 320);
    growth_ = new QCheckBox("Рост с первого отчета на графике");
    growth_->setObjectName("GrowthView");
    chartCounters_ = new QListWidget;
    chartCounters_->setObjectName("ChartCounters");
    // Item n is counter n: TickChartCounters and ChartedCounters look items up by counter number.
    for (int n = 0; n < kCounterCount; ++n) {
        auto* item = new QListWidgetItem(Utf8(CounterName(n)), chartCounters_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    chartCounters_->setMaximumHeight(120);
    wholePeriod_ = new QPushButton("Весь период");
    wholePeriod_->setObjectName("WholePeriod");
    wholePeriod_->setToolTip("Выделите мышью даты на графике, чтобы увеличить их; правая "
                             "кнопка мыши уменьшает");
    connect(wholePeriod_, &QPushButton::clicked, this,
            [this] { chart_->View()->chart()->zoomReset(); });
    saveChart_ = new QPushButton("Сохранить график…");
    saveChart_->setObjectName("SaveChart");
    connect(saveChart_, &QPushButton::clicked, this, [this] { SaveChart(); });
    auto* chartBox = new QGroupBox("График линии");
    auto* chartLayout = new QVBoxLayout(chartBox);
    chartLayout->addWidget(chart_, 1);
    chartLayout->addWidget(chartCounters_);
    auto* chartButtons = new QHBoxLayout;
    chartButtons->addWidget(saveChart_);
    chartButtons->addWidget(wholePeriod_);
    chartButtons->addWidget(growth_);
    chartButtons->addStretch();
    chartLayout->addLayout(chartButtons);
    return chartBox;
}

QWidget* HistoryWindow::BuildWaitBox() {
    wait_ = new QWidget;
    wait_->setObjectName("WaitBox");
    auto* busy = new QProgressBar;
    // A range of 0 to 0 turns the bar into a busy indicator with no progress.
    busy->setRange(0, 0);
    busy->setMaximumWidth(160);
    waitText_ = new QLabel;
    cancel_ = new QPushButton("Отменить");
    cancel_->setObjectName("CancelReading");
    connect(cancel_, &QPushButton::clicked, this, [this] { CancelReading(); });
    auto* layout = new QHBoxLayout(wait_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(busy);
    layout->addWidget(waitText_);
    layout->addWidget(cancel_);
    layout->addStretch();
    wait_->hide();
    // Single-shot: it fires once per wait and shows the bar only if an answer is still due by
    // then.
    waitShows_ = new QTimer(this);
    waitShows_->setSingleShot(true);
    waitShows_->setInterval(kWaitShowsAfterMs);
    connect(waitShows_, &QTimer::timeout, this, [this] { wait_->setVisible(reads_->Waiting()); });
    return wait_;
}

// Runs the work on the window's thread and turns a std::exception into an error box, returning
// false in that case; the two saves rely on it.
bool HistoryWindow::Guarded(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        dialogs_.MessageBox(platform::ErrorText(error), {}, platform::MsgIcon::Error);
        return false;
    }
}

// True while any answer, of a read or of a change, is still to come.
bool HistoryWindow::Reading() const {
    return reads_->Waiting();
}

void HistoryWindow::Refresh() {
    Reread(false);
}

// Everything the read needs is copied here on the window's thread, because the work runs on the
// reads' thread and must not touch widgets. tickChosenCounters is true only for a new counter
// choice.
void HistoryWindow::Reread(bool tickChosenCounters) {
    const int choice = choice_->currentIndex(), last = last_->value();
    const std::vector<int> counters = ChosenCounters();
    const std::optional<LineKey> wanted = wanted_;
    const AttentionRates rates = rates_;
    // When the list has no current item, as after a rename sets its index to -1, the read falls
    // back to the exchange on screen.
    const std::string exchange =
        exchange_->currentIndex() >= 0 ? exchange_->currentText().toStdString() : shownExchange_;
    reads_->Run(
        [this, exchange, choice, last, counters, wanted, rates,
         tickChosenCounters](HistoryStore& store) -> HistoryReads::Answer {
            // Found goes into a shared_ptr because std::function needs an answer that can be
            // copied, while Show takes Found by move.
            auto found = std::make_shared<Found>(Found{
                ReadWindowLists(store, exchange, last, counters, wanted, rates), choice, last});
            return
                [this, found, tickChosenCounters] { Show(std::move(*found), tickChosenCounters); };
        },
        [this](const std::string& message) { Failed(message); });
    FollowReading();
}

void HistoryWindow::Show(Found found, bool tickChosenCounters) {
    // The found lists replace the held ones before any table is filled, since FillReports,
    // FillLines and ShowLine read kept_, ranked_ and shownExchange_.
    kept_ = std::move(found.lists.kept);
    ranked_ = std::move(found.lists.ranked);
    shownExchange_ = std::move(found.lists.exchange);
    FillExchanges(found.lists.exchanges);
    // The choice and span the read asked with become the shown ones that PutBack returns to.
    shownChoice_ = found.choice;
    shownLast_ = found.last;
    if (tickChosenCounters)
        TickChartCounters(found.choice);
    FillReports();
    FillLines();
    ShowLine(found.lists.line,
             std::make_shared<const std::vector<TrendPoint>>(std::move(found.lists.trend)));
    FollowReading();
}

void HistoryWindow::FillExchanges(const std::vector<std::string>& exchanges) {
    // Blocked so that refilling the list doesn't fire Reread. setCurrentText selects
    // shownExchange_ if the list holds it. With one exchange or none the list stays hidden, and
    // renaming needs an exchange on screen.
    const QSignalBlocker quiet(exchange_);
    exchange_->clear();
    for (const std::string& name : exchanges)
        exchange_->addItem(Utf8(name));
    exchange_->setCurrentText(Utf8(shownExchange_));
    const bool several = exchanges.size() > 1;
    exchangeLabel_->setVisible(several);
    exchange_->setVisible(several);
    renameExchange_->setEnabled(!shownExchange_.empty());
}

void HistoryWindow::FillReports() {
    // Emptying first drops all old items before the new row count is set.
    reports_->setRowCount(0);
    reports_->setRowCount(static_cast<int>(kept_.size()));
    // Newest first: the report just added is the one the user looks for.
    for (int row = 0; row < reports_->rowCount(); ++row) {
        // Row 0 is the last of kept_, e.g. with three kept reports row 0 shows kept_[2] and row 2
        // shows kept_[0].
        const KeptReport& report = *ReportAt(row);
        auto* file = new QTableWidgetItem(Utf8(FileNameOf(report)));
        file->setToolTip(Utf8(report.facts.fileName));
        reports_->setItem(row, kDateColumn,
                          new QTableWidgetItem(Utf8(FormatTime(report.facts.takenAt))));
        reports_->setItem(row, kTakenFromColumn,
                          new QTableWidgetItem(Utf8(TakenFromText(report.facts.takenFrom))));
        reports_->setItem(row, kFileColumn, file);
        auto* count = new QTableWidgetItem(QString::number(report.lineCount));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        reports_->setItem(row, kLineCountColumn, count);
    }
    reports_->resizeColumnToContents(kDateColumn);
    reports_->resizeColumnToContents(kTakenFromColumn);
}

// Counts rows from the end of kept_. A row out of range, such as -1 when no row is current, gives
// nullptr, which the report buttons check for.
const KeptReport* HistoryWindow::ReportAt(int row) const {
    if (row < 0 || row >= static_cast<int>(kept_.size()))
        return nullptr;
    return &kept_[kept_.size() - 1 - static_cast<std::size_t>(row)];
}

void HistoryWindow::FillLines() {
    // quiet_ keeps the model's own changes from picking a line through currentRowChanged.
    quiet_ = true;
    linesModel_->removeRows(0, linesModel_->rowCount());
    for (std::size_t i = 0; i < ranked_.size(); ++i) {
        const RankedLine& line = ranked_[i];
        QStandardItem* direction = TextItem(Utf8(line.direction));
        // The rank index lets a sorted row find its line in ranked_ again.
        direction->setData(static_cast<int>(i), kRankRole);
        auto* ltg = TextItem(Utf8(LineName(line.key)));
        // Cells go in column order; the attention and mark cells start empty, and MarkAttention
        // and ShowMark fill them.
        const QList<QStandardItem*> row{direction,
                                        ltg,
                                        NumberItem(line.latest),
                                        NumberItem(line.growth),
                                        NumberItem(int64_t{line.reports}),
                                        new QStandardItem,
                                        new QStandardItem};
        MarkAttention(line, row);
        ShowMark(line, row);
        linesModel_->appendRow(row);
    }
    // The direction column stretches, so only the other columns are fitted to their contents.
    for (int column = kLtgColumn; column <= kMarkColumn; ++column)
        lines_->resizeColumnToContents(column);
    // A note shows whole as far as it leaves the direction room; its tooltip has it all.
    lines_->setColumnWidth(kMarkColumn, std::min(lines_->columnWidth(kMarkColumn), kMarkWidth));
    quiet_ = false;
}

void HistoryWindow::MarkAttention(const RankedLine& line, const QList<QStandardItem*>& row) {
    const Attention level = line.attention.level;
    QStandardItem* mark = row[kAttentionColumn];
    mark->setText(Utf8(AttentionName(level)));
    // Sorted by it, the worst come first in a descending order.
    mark->setData(static_cast<int>(level), kSortRole);
    // A line at level None keeps the default look and gets no tooltip.
    if (level == Attention::None)
        return;
    // Unacceptable gets one shade and every other level above None another; the whole row takes
    // the shade, and each cell carries the reasons as a tooltip.
    const QColor shade =
        level == Attention::Unacceptable ? QColor(255, 196, 196) : QColor(255, 232, 168);
    const QString why = Utf8(AttentionText(line.attention));
    for (QStandardItem* item : row) {
        item->setBackground(shade);
        item->setToolTip(why);
    }
}

void HistoryWindow::ShowMark(const RankedLine& line, const QList<QStandardItem*>& row) {
    QStandardItem* item = row[kMarkColumn];
    // Sort key: 0 for no mark, 1 for still known, 2 for grown since marked, so a descending sort
    // puts the marked lines that grew first.
    item->setData(line.mark ? (line.mark->Known() ? 1 : 2) : 0, kSortRole);
    if (!line.mark)
        return;
    // The text shows the note, and adds that the line grew once it no longer counts as known.
    item->setText(Utf8("известна: " + line.mark->mark.note +
                       (line.mark->Known() ? "" : "; выросла после отметки")));
    item->setToolTip(Utf8(MarkText(*line.mark)));
    // Still known: it needs no look, and is shown so.
    if (line.mark->Known())
        for (QStandardItem* cell : row)
            cell->setForeground(QColor(128, 128, 128));
}

// Finds the chosen line in ranked_ by its key; gives nullptr when no line is chosen or the current
// list lacks it.
const RankedLine* HistoryWindow::ChosenRanked() const {
    for (const RankedLine& line : ranked_)
        if (chosen_ && line.key == *chosen_)
            return &line;
    return nullptr;
}

// Marking needs the chosen line to be in the list; unmarking also needs it to be marked.
void HistoryWindow::FollowChosenMark() {
    const RankedLine* line = ChosenRanked();
    mark_->setEnabled(line != nullptr);
    unmark_->setEnabled(line && line->mark);
}

void HistoryWindow::MarkChosenLine() {
    const RankedLine* line = ChosenRanked();
    if (!line)
        return;
    // The line's current note, if it has one, prefills the dialog.
    auto* dialog = new MarkDialog(line->key, line->mark ? line->mark->mark.note : std::string(),
                                  dialogs_, this);
    // open() keeps the window usable while the dialog is up; the dialog deletes itself when it
    // closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // The mark takes the current time in seconds and the exchange shown at the moment the
        // dialog is accepted.
        const LineMark mark{dialog->Line(), dialog->Note(),
                            static_cast<int64_t>(std::time(nullptr)), shownExchange_};
        ChangeMark([mark](HistoryStore& store) { store.MarkLine(mark); });
    });
    dialog->open();
}

void HistoryWindow::UnmarkChosenLine() {
    const RankedLine* line = ChosenRanked();
    if (!line || !line->mark)
        return;
    // The key and exchange are copied because the change runs later on the reads' thread, by which
    // time a refresh may have replaced ranked_.
    const LineKey key = line->key;
    ChangeMark(
        [key, exchange = shownExchange_](HistoryStore& store) { store.UnmarkLine(exchange, key); });
}

void HistoryWindow::ChangeMark(std::function<void(HistoryStore&)> change) {
    // Marks run as changes, so Cancel never drops them. Their answer refreshes the lists and, when
    // the worse window is open, reads it again so the mark shows there too.
    reads_->Run(
        [this, change](HistoryStore& store) -> HistoryReads::Answer {
            change(store);
            return [this] {
                Refresh();
                if (worseWindow_ && worseWindow_->isVisible())
                    ShowWorse();
            };
        },
        [this](const std::string& message) { Failed(message); }, HistoryReads::Kind::Change);
    FollowReading();
}

void HistoryWindow::ChooseLine(int row) {
    // row is a row of the sorted proxy; kRankRole turns it into an index in ranked_.
    if (row < 0 || row >= sorted_->rowCount())
        return;
    const int rank = sorted_->index(row, 0).data(kRankRole).toInt();
    const LineKey line = ranked_.at(static_cast<std::size_t>(rank)).key;
    // The line already wanted needs no second read.
    if (line == wanted_)
        return;
    // Set before the answer comes, so a Reread started in the meantime asks for this line's trend.
    wanted_ = line;
    reads_->Run(
        [this, line, exchange = shownExchange_](HistoryStore& store) -> HistoryReads::Answer {
            auto trend =
                std::make_shared<const std::vector<TrendPoint>>(ReadTrend(store, exchange, line));
            return [this, line, trend] {
                ShowLine(line, trend);
                FollowReading();
            };
        },
        [this](const std::string& message) { Failed(message); });
    FollowReading();
}

void HistoryWindow::ShowLine(const std::optional<LineKey>& line,
                             std::shared_ptr<const std::vector<TrendPoint>> trend) {
    // The answered line becomes both chosen and wanted; with no line the trend is dropped and the
    // chart empties.
    chosen_ = line;
    wanted_ = line;
    trend_ = line ? std::move(trend) : nullptr;
    SelectChosenLine();
    FollowChosenMark();
    DrawTrend();
}

void HistoryWindow::SelectChosenLine() {
    // Rows are matched in the proxy's order, which a sort may have changed; quiet_ stops the
    // selection from reading the trend again.
    quiet_ = true;
    lines_->clearSelection();
    for (int r = 0; chosen_ && r < sorted_->rowCount(); ++r) {
        const int rank = sorted_->index(r, 0).data(kRankRole).toInt();
        if (ranked_[static_cast<std::size_t>(rank)].key == *chosen_)
            lines_->selectRow(r);
    }
    quiet_ = false;
}

void HistoryWindow::DrawTrend() {
    // Saving needs both a line and its trend; without them the chart is cleared.
    saveChart_->setEnabled(chosen_ && trend_);
    if (!chosen_ || !trend_) {
        chart_->SetChart(nullptr);
        return;
    }
    // The chart shares the held trend rather than copying it, and is built anew on each call with
    // the ticked counters and either the growth view or the plain values.
    chart_->SetChart(
        new TrendChart(trend_, history::ChartCounters(*trend_, ChartedCounters()), *chosen_,
                       growth_->isChecked() ? TrendView::Growth : TrendView::Values, rates_));
}

QChartView* HistoryWindow::Chart() const {
    return chart_->View();
}

void HistoryWindow::CancelReading() {
    // While a change is due nothing is cancelled, because its answer must come; otherwise the
    // reads are dropped and the controls return to what is shown.
    if (reads_->Changing())
        return;
    reads_->Cancel();
    PutBack();
    FollowReading();
}

void HistoryWindow::SetAttentionRates(const AttentionRates& rates) {
    // The chart redraws at once from the held trend, and the reread marks the list by the new
    // rates. This method emits nothing itself.
    rates_ = rates;
    DrawTrend();
    Reread(false);
}

void HistoryWindow::AskAttentionRates() {
    auto* dialog = new AttentionDialog(rates_, dialogs_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // Accepting with the rates unchanged does nothing.
        if (dialog->Rates() == rates_)
            return;
        SetAttentionRates(dialog->Rates());
        // Only a change made in this window's dialog is announced.
        emit AttentionRatesChanged(rates_);
    });
    dialog->open();
}

void HistoryWindow::ShowWorse() {
    const AttentionRates rates = rates_;
    reads_->Run(
        [this, rates, exchange = shownExchange_](HistoryStore& store) -> HistoryReads::Answer {
            auto worse = std::make_shared<WorseList>(ReadWorse(store, exchange, rates));
            return [this, worse] {
                // One worse window is made and then reused; later answers refill it and bring it
                // to the front.
                if (!worseWindow_)
                    worseWindow_ = new WorseWindow(dialogs_, this);
                worseWindow_->Show(std::move(*worse));
                worseWindow_->show();
                worseWindow_->raise();
                FollowReading();
            };
        },
        [this](const std::string& message) { Failed(message); });
    FollowReading();
}

void HistoryWindow::PutBack() {
    // The blockers keep the restored values from starting reads. wanted_ falls back to chosen_,
    // which drops a line pick whose read never answered.
    const QSignalBlocker quietChoice(choice_), quietLast(last_), quietExchange(exchange_);
    exchange_->setCurrentText(Utf8(shownExchange_));
    choice_->setCurrentIndex(shownChoice_);
    last_->setValue(shownLast_);
    wanted_ = chosen_;
    SelectChosenLine();
}

void HistoryWindow::Failed(const std::string& message) {
    // The controls go back first, so the error box appears over the window as it was.
    PutBack();
    FollowReading();
    dialogs_.MessageBox(message, {}, platform::MsgIcon::Error);
}

// Keeps the wait bar in step with HistoryReads. It is hidden once nothing is due. While a change
// is due, the text says so and the Cancel button is off, matching CancelReading.
void HistoryWindow::FollowReading() {
    if (!reads_->Waiting()) {
        waitShows_->stop();
        wait_->hide();
        return;
    }
    const bool changing = reads_->Changing();
    waitText_->setText(changing ? "Изменение истории…" : "Чтение истории…");
    cancel_->setEnabled(!changing);
    // Starting the timer only when the bar is hidden and the timer idle keeps a second request
    // from pushing the 300 ms delay further out.
    if (!wait_->isVisible() && !waitShows_->isActive())
        waitShows_->start();
}

// Ticks exactly the counters of the given choice and clears all the others.
void HistoryWindow::TickChartCounters(int choice) {
    const std::vector<int>& counters =
        CounterChoices().at(static_cast<std::size_t>(std::max(0, choice))).counters;
    // Blocked so that each tick doesn't redraw the chart.
    const QSignalBlocker quiet(chartCounters_);
    for (int n = 0; n < kCounterCount; ++n) {
        const bool ticked = std::find(counters.begin(), counters.end(), n) != counters.end();
        chartCounters_->item(n)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

std::vector<int> HistoryWindow::ChosenCounters() const {
    return CounterChoices()
        .at(static_cast<std::size_t>(std::max(0, choice_->currentIndex())))
        .counters;
}

// Gives the ticked counters in ascending number.
std::vector<int> HistoryWindow::ChartedCounters() const {
    std::vector<int> counters;
    for (int n = 0; n < kCounterCount; ++n)
        if (chartCounters_->item(n)->checkState() == Qt::Checked)
            counters.push_back(n);
    return counters;
}

void HistoryWindow::RemoveChosenReport() {
    const KeptReport* chosen = ReportAt(reports_->currentRow());
    if (!chosen)
        return;
    // chosen points into kept_, which the next Show replaces, so only the id goes into the change.
    const int64_t id = chosen->id;
    // Its lines go with it, and only adding the file again brings them back.
    if (!dialogs_.AskYesNo("Удалить отчет \"" + FileNameOf(*chosen) + "\" из истории?"))
        return;
    Change([id](HistoryStore& store) { store.RemoveReport(id); });
}

// Runs a change as Kind::Change off the window's thread; on success the optional done runs first
// and then a Refresh shows the changed history.
void HistoryWindow::Change(std::function<void(HistoryStore&)> change, std::function<void()> done) {
    reads_->Run(
        [this, change = std::move(change),
         done = std::move(done)](HistoryStore& store) -> HistoryReads::Answer {
            change(store);
            return [this, done] {
                if (done)
                    done();
                Refresh();
            };
        },
        [this](const std::string& message) { Failed(message); }, HistoryReads::Kind::Change);
    FollowReading();
}

void HistoryWindow::CorrectChosenDate() {
    const KeptReport* chosen = ReportAt(reports_->currentRow());
    if (!chosen)
        return;
    // The id is taken when the dialog opens, so the date goes to that report even if the list is
    // refilled meanwhile.
    auto* dialog = new DateDialog(FileNameOf(*chosen), chosen->facts.takenAt, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, dialog, id = chosen->id] { SetReportDate(id, dialog->Taken()); });
    dialog->open();
}

void HistoryWindow::SetReportDate(int64_t id, int64_t takenAt) {
    Change([id, takenAt](HistoryStore& store) {
        // SetTakenAt returns false when the report is gone; the throw fails the piece, so its
        // message reaches Failed in place of a refresh.
        if (!store.SetTakenAt(id, takenAt, TakenFrom::Corrected))
            throw std::runtime_error("Отчета уже нет в истории: его удалила другая программа.");
    });
}

void HistoryWindow::AskExchangeName() {
    // With no exchange shown there is nothing to rename.
    if (shownExchange_.empty())
        return;
    auto* dialog = new QInputDialog(this);
    dialog->setObjectName("ExchangeNameDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle("Переименовать станцию");
    dialog->setLabelText("Новое имя станции \"" + Utf8(shownExchange_) + "\":");
    dialog->setTextValue(Utf8(shownExchange_));
    connect(dialog, &QInputDialog::textValueSelected, this,
            [this](const QString& name) { RenameShownExchange(name.toStdString()); });
    dialog->open();
}

void HistoryWindow::RenameShownExchange(const std::string& typed) {
    // If ExchangeName leaves the name empty, or it matches the current name, nothing happens.
    const std::string from = shownExchange_, to = ExchangeName(typed);
    if (to.empty() || to == from)
        return;
    Change([from, to](HistoryStore& store) { store.RenameExchange(from, to); },
           // The window stays with the exchange under its new name.
           [this, to] {
               shownExchange_ = to;
               const QSignalBlocker quiet(exchange_);
               // Index -1 makes the next Reread fall back to shownExchange_, the new name that the
               // list doesn't hold yet.
               exchange_->setCurrentIndex(-1);
           });
}

void HistoryWindow::SaveChart() {
    // The filter lists labels and patterns in pairs, separated by bars.
    const std::optional<std::string> path = dialogs_.RunFileDialog(
        platform::FileDialogKind::SaveAskingToReplace, "PNG|*.png|PDF|*.pdf", "график.png");
    if (!path)
        return;
    Guarded([&] {
        // With no chart drawn nothing is written; a failed save shows as an error box.
        if (const TrendChart* chart = chart_->Chart())
            SaveChartPicture(*chart, Utf8(*path));
    });
}

void HistoryWindow::SaveList() {
    const std::optional<std::string> path = dialogs_.RunFileDialog(
        platform::FileDialogKind::SaveAskingToReplace, "Книга Excel|*.xlsx", "линии.xlsx");
    if (!path)
        return;
    Guarded([&] {
        // The saved list is ranked_ as shown, titled with the counter choice and the span the
        // controls hold now.
        SaveRankedList(ranked_, choice_->currentText().toStdString(), last_->value(), *path);
    });
}

} // namespace history::view
