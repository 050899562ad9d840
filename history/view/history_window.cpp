#include "history/view/history_window.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include "history/chart/trend_chart.h"
#include "history/counter_choice.h"
#include "history/line_names.h"
#include "history/lines_workbook.h"
#include "history/times.h"
#include "platform/dialogs.h"
#include "platform/error_text.h"

namespace history::view {

namespace {

// Where the ranked list keeps its own order and its numbers for sorting.
constexpr int kRankRole = Qt::UserRole + 1;
constexpr int kSortRole = Qt::UserRole;

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

QStandardItem* NumberItem(std::optional<int64_t> value) {
    auto* item = new QStandardItem(value ? QString::number(*value) : QStringLiteral("err"));
    item->setData(static_cast<qlonglong>(value.value_or(-1)), kSortRole);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QStandardItem* TextItem(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setData(text, kSortRole);
    return item;
}

} // namespace

HistoryWindow::HistoryWindow(std::unique_ptr<HistoryStore> store, platform::UserDialogs& dialogs,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), store_(std::move(store)), dialogs_(dialogs) {
    setObjectName("HistoryWindow");
    setWindowTitle("История отчетов — " + Utf8(store_->Location()));
    BuildLayout();
    resize(1200, 720);
    Refresh();
}

HistoryWindow::~HistoryWindow() = default;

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

    TickChartCounters();
    connect(choice_, &QComboBox::currentIndexChanged, this, [this] {
        TickChartCounters();
        Guarded([this] { FillLines(); });
    });
    connect(last_, &QSpinBox::valueChanged, this, [this] { Guarded([this] { FillLines(); }); });
    connect(lines_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    ChooseLine(current.row());
            });
    connect(chartCounters_, &QListWidget::itemChanged, this,
            [this] { Guarded([this] { ShowTrend(); }); });
}

QGroupBox* HistoryWindow::BuildReportsBox() {
    reports_ = new QTableWidget(0, 3);
    reports_->setObjectName("Reports");
    reports_->setHorizontalHeaderLabels({"Дата", "Файл", "Линий"});
    reports_->setSelectionBehavior(QAbstractItemView::SelectRows);
    reports_->setSelectionMode(QAbstractItemView::SingleSelection);
    reports_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    reports_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    reports_->verticalHeader()->hide();
    remove_ = new QPushButton("Удалить отчет из истории");
    remove_->setObjectName("RemoveReport");
    connect(remove_, &QPushButton::clicked, this, [this] { RemoveChosenReport(); });
    // A job that ends while the window is open adds to the history behind its back.
    auto* refresh = new QPushButton("Обновить");
    refresh->setObjectName("Refresh");
    connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    auto* reportButtons = new QHBoxLayout;
    reportButtons->addWidget(remove_);
    reportButtons->addWidget(refresh);
    reportButtons->addStretch();
    auto* reportsBox = new QGroupBox("Отчеты");
    auto* reportsLayout = new QVBoxLayout(reportsBox);
    reportsLayout->addWidget(reports_);
    reportsLayout->addLayout(reportButtons);
    return reportsBox;
}

QGroupBox* HistoryWindow::BuildLinesBox() {
    choice_ = new QComboBox;
    choice_->setObjectName("CounterChoice");
    for (const history::CounterChoice& c : CounterChoices())
        choice_->addItem(Utf8(c.name));
    last_ = new QSpinBox;
    last_->setObjectName("LastReports");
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
    linesModel_->setHorizontalHeaderLabels({"Направление", "LTG", "Последнее", "Рост", "Отчетов"});
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(linesModel_);
    sorted_->setSortRole(kSortRole);
    lines_ = new QTableView;
    lines_->setObjectName("Lines");
    lines_->setModel(sorted_);
    lines_->setSortingEnabled(true);
    lines_->sortByColumn(-1, Qt::DescendingOrder);
    lines_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lines_->setSelectionMode(QAbstractItemView::SingleSelection);
    lines_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lines_->horizontalHeader()->setSectionResizeMode(kDirectionColumn, QHeaderView::Stretch);
    lines_->verticalHeader()->hide();
    auto* linesBox = new QGroupBox("Линии");
    auto* linesLayout = new QVBoxLayout(linesBox);
    linesLayout->addLayout(controls);
    linesLayout->addWidget(lines_);
    return linesBox;
}

QGroupBox* HistoryWindow::BuildChartBox() {
    chart_ = new QChartView;
    chart_->setObjectName("Chart");
    chart_->setRenderHint(QPainter::Antialiasing);
    chart_->setMinimumSize(480, 320);
    chartCounters_ = new QListWidget;
    chartCounters_->setObjectName("ChartCounters");
    for (int n = 0; n < kCounterCount; ++n) {
        auto* item = new QListWidgetItem(Utf8(CounterName(n)), chartCounters_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    chartCounters_->setMaximumHeight(120);
    saveChart_ = new QPushButton("Сохранить график…");
    saveChart_->setObjectName("SaveChart");
    connect(saveChart_, &QPushButton::clicked, this, [this] { SaveChart(); });
    auto* chartBox = new QGroupBox("График линии");
    auto* chartLayout = new QVBoxLayout(chartBox);
    chartLayout->addWidget(chart_, 1);
    chartLayout->addWidget(chartCounters_);
    chartLayout->addWidget(saveChart_, 0, Qt::AlignLeft);
    return chartBox;
}

bool HistoryWindow::Guarded(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        dialogs_.MessageBox(platform::ErrorText(error), {}, platform::MsgIcon::Error);
        return false;
    }
}

void HistoryWindow::Refresh() {
    Guarded([this] {
        FillReports();
        FillLines();
    });
}

void HistoryWindow::FillReports() {
    kept_ = store_->Reports();
    reports_->setRowCount(0);
    reports_->setRowCount(static_cast<int>(kept_.size()));
    // Newest first: the report just added is the one the user looks for.
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        const KeptReport& report = kept_[kept_.size() - 1 - i];
        const int row = static_cast<int>(i);
        auto* file = new QTableWidgetItem(
            Utf8(std::filesystem::path(report.facts.fileName).filename().string()));
        file->setToolTip(Utf8(report.facts.fileName));
        reports_->setItem(row, 0, new QTableWidgetItem(Utf8(FormatTime(report.facts.takenAt))));
        reports_->setItem(row, 1, file);
        auto* count = new QTableWidgetItem(QString::number(report.lineCount));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        reports_->setItem(row, 2, count);
    }
    reports_->resizeColumnToContents(0);
}

void HistoryWindow::FillLines() {
    ranked_ = RankLines(*store_, last_->value(), ChosenCounters());
    linesModel_->removeRows(0, linesModel_->rowCount());
    for (std::size_t i = 0; i < ranked_.size(); ++i) {
        const RankedLine& line = ranked_[i];
        QStandardItem* direction = TextItem(Utf8(line.direction));
        direction->setData(static_cast<int>(i), kRankRole);
        auto* ltg = TextItem(Utf8(LineName(line.key)));
        linesModel_->appendRow({direction, ltg, NumberItem(line.latest), NumberItem(line.growth),
                                NumberItem(int64_t{line.reports})});
    }
    lines_->resizeColumnToContents(kLtgColumn);
    // The line looked at stays chosen; else the one that grew most.
    int row = 0;
    for (int r = 0; chosen_ && r < sorted_->rowCount(); ++r) {
        const int rank = sorted_->index(r, 0).data(kRankRole).toInt();
        if (ranked_[static_cast<std::size_t>(rank)].key == *chosen_)
            row = r;
    }
    if (ranked_.empty()) {
        chosen_.reset();
        ShowTrend();
    } else {
        lines_->selectRow(row);
        ChooseLine(row);
    }
}

void HistoryWindow::ChooseLine(int row) {
    if (row < 0 || row >= sorted_->rowCount())
        return;
    const int rank = sorted_->index(row, 0).data(kRankRole).toInt();
    chosen_ = ranked_.at(static_cast<std::size_t>(rank)).key;
    Guarded([this] { ShowTrend(); });
}

void HistoryWindow::ShowTrend() {
    QChart* previous = chart_->chart();
    std::vector<TrendPoint> trend;
    if (chosen_)
        trend = ReadTrend(*store_, *chosen_);
    QChart* chart =
        chosen_ ? MakeTrendChart(trend, history::ChartCounters(trend, ChartedCounters()), *chosen_)
                : new QChart;
    chart_->setChart(chart);
    // The view does not own a chart that it is no longer showing.
    delete previous;
}

void HistoryWindow::TickChartCounters() {
    const std::vector<int>& counters =
        CounterChoices()
            .at(static_cast<std::size_t>(std::max(0, choice_->currentIndex())))
            .counters;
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

std::vector<int> HistoryWindow::ChartedCounters() const {
    std::vector<int> counters;
    for (int n = 0; n < kCounterCount; ++n)
        if (chartCounters_->item(n)->checkState() == Qt::Checked)
            counters.push_back(n);
    return counters;
}

void HistoryWindow::RemoveChosenReport() {
    const int row = reports_->currentRow();
    if (row < 0 || row >= static_cast<int>(kept_.size()))
        return;
    const KeptReport& chosen = kept_[kept_.size() - 1 - static_cast<std::size_t>(row)];
    const int64_t id = chosen.id;
    // Its lines go with it, and only adding the file again brings them back.
    if (!dialogs_.AskYesNo("Удалить отчет \"" +
                           std::filesystem::path(chosen.facts.fileName).filename().string() +
                           "\" из истории?"))
        return;
    if (Guarded([&] { store_->RemoveReport(id); }))
        Refresh();
}

void HistoryWindow::SaveChart() {
    const std::optional<std::string> path = dialogs_.RunFileDialog(
        platform::FileDialogKind::SaveAskingToReplace, "PNG|*.png|PDF|*.pdf", "график.png");
    if (!path)
        return;
    Guarded([&] { SaveChartPicture(*chart_, Utf8(*path)); });
}

void HistoryWindow::SaveList() {
    const std::optional<std::string> path = dialogs_.RunFileDialog(
        platform::FileDialogKind::SaveAskingToReplace, "Книга Excel|*.xlsx", "линии.xlsx");
    if (!path)
        return;
    Guarded([&] {
        SaveRankedList(ranked_, choice_->currentText().toStdString(), last_->value(), *path);
    });
}

} // namespace history::view
