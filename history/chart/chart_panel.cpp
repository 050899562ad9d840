/*
 * Fits a trend chart and its legend, laid out as a grid under it, into one panel. The legend picks
 * its column count from its width and reports the height this needs through heightForWidth. The
 * panel reads that height whenever it is resized or given a new chart, and caps the scroll area
 * holding the legend unless the whole legend was asked for. The panel owns the chart it shows and
 * deletes the previous one when another is set.
 */
#include "history/chart/chart_panel.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtCharts/QChartView>

namespace history::view {

namespace {

constexpr int kSwatchWidth = 30;
constexpr int kSwatchGap = 6;
constexpr int kColumnGap = 18;
constexpr int kMargin = 12;

} // namespace

ChartLegend::ChartLegend(QWidget* parent) : QWidget(parent) {
    setObjectName("ChartLegend");
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChartLegend::SetEntries(std::vector<LegendEntry> entries) {
    entries_ = std::move(entries);
    updateGeometry();
    update();
}

int ChartLegend::RowHeight() const {
    return fontMetrics().height() + 4;
}

int ChartLegend::ColumnWidth() const {
    int text = 0;
    for (const LegendEntry& entry : entries_)
        text = std::max(text, fontMetrics().horizontalAdvance(entry.text));
    // Every column is as wide as the widest text, so the entries line up; the trailing gap
    // separates one column from the next.
    return kSwatchWidth + kSwatchGap + text + kColumnGap;
}

int ChartLegend::Columns(int width) const {
    // One column gap is added back because the last column needs none: at width 600 with columns
    // of 150, (600 − 24 + 18) / 150 = 3.
    const int fit = (width - 2 * kMargin + kColumnGap) / ColumnWidth();
    // At least one column, even when one does not fit, and never more columns than there are
    // entries.
    return std::clamp(fit, 1, std::max<int>(1, static_cast<int>(entries_.size())));
}

int ChartLegend::heightForWidth(int width) const {
    if (entries_.empty())
        return 0;
    const int columns = Columns(width);
    // Rounded up: 7 entries in 3 columns take 3 rows.
    const int rows = (static_cast<int>(entries_.size()) + columns - 1) / columns;
    return rows * RowHeight() + 2 * kMargin;
}

QSize ChartLegend::sizeHint() const {
    // Three columns' worth, or 300 at the least.
    const int width = std::max(ColumnWidth() * 3, 300);
    return {width, heightForWidth(width)};
}

QSize ChartLegend::minimumSizeHint() const {
    // One column at the least: a text is never cut.
    return {ColumnWidth() + 2 * kMargin, heightForWidth(ColumnWidth() + 2 * kMargin)};
}

QRect ChartLegend::EntryRect(std::size_t i) const {
    const int columns = Columns(width());
    // Entries fill rows left to right, so entry 4 in 3 columns sits in row 1, column 1.
    const int column = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
    return {kMargin + column * ColumnWidth(), kMargin + row * RowHeight(),
            ColumnWidth() - kColumnGap, RowHeight()};
}

void ChartLegend::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const LegendEntry& entry = entries_[i];
        const QRect place = EntryRect(i);
        const int middle = place.center().y();
        // A brush marks a band entry, drawn as a filled box; any other entry is a series, drawn as
        // its pen's line with a dot like the chart's points.
        if (entry.brush.style() != Qt::NoBrush) {
            painter.setPen(entry.pen);
            painter.setBrush(entry.brush);
            painter.drawRect(place.left() + 4, middle - 5, kSwatchWidth - 8, 10);
        } else {
            painter.setPen(entry.pen);
            painter.drawLine(place.left(), middle, place.left() + kSwatchWidth, middle);
            painter.setBrush(entry.pen.color());
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPointF(place.left() + kSwatchWidth / 2.0, middle), 3.0, 3.0);
        }
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(place.adjusted(kSwatchWidth + kSwatchGap, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, entry.text);
    }
}

ChartPanel::ChartPanel(QWidget* parent)
    : QWidget(parent), view_(new QChartView), legend_(new ChartLegend),
      legendArea_(new QScrollArea) {
    setObjectName("ChartPanel");
    view_->setObjectName("Chart");
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMinimumSize(320, 240);
    // The dates are what the staff narrow down; the values fit whatever dates are in view.
    view_->setRubberBand(QChartView::HorizontalRubberBand);
    legendArea_->setWidget(legend_);
    legendArea_->setWidgetResizable(true);
    legendArea_->setFrameShape(QFrame::NoFrame);
    legendArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    legendArea_->setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_, 1);
    layout->addWidget(legendArea_);
    // Starts on an empty chart with an empty legend.
    SetChart(nullptr);
}

void ChartPanel::SetChart(TrendChart* chart) {
    // Taken before setChart replaces it, so that it can be deleted afterwards.
    QChart* previous = view_->chart();
    trend_ = chart;
    view_->setChart(chart ? static_cast<QChart*>(chart) : new QChart);
    // The view does not own a chart that it is no longer showing.
    delete previous;
    legend_->SetEntries(chart ? chart->Legend() : std::vector<LegendEntry>{});
    FitLegend();
}

void ChartPanel::ShowWholeLegend() {
    wholeLegend_ = true;
    FitLegend();
}

void ChartPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width changes the number of columns and a new height changes the cap, so the legend is
    // fitted again on either.
    FitLegend();
}

void ChartPanel::FitLegend() {
    // The legend spans the panel; its area's own width follows only once laid out again.
    const int width = std::max(1, contentsRect().width());
    const int wanted = legend_->heightForWidth(width);
    // At most a third of the panel's height and never under 60: a panel 600 high caps a legend
    // that wants 260 at 200, and the legend then scrolls.
    const int most = wholeLegend_ ? wanted : std::max(60, height() / 3);
    legendArea_->setFixedHeight(std::min(wanted, most));
    legendArea_->setVerticalScrollBarPolicy(wanted > most ? Qt::ScrollBarAsNeeded
                                                          : Qt::ScrollBarAlwaysOff);
}

} // namespace history::view
