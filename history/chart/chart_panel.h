#pragma once

#include <vector>

#include <QWidget>

#include "history/chart/trend_chart.h"

QT_BEGIN_NAMESPACE
class QChartView;
class QScrollArea;
QT_END_NAMESPACE

namespace history::view {

// A chart's legend, drawn in as many columns as its width holds and never cut: each text
// is whole, and the rows are as many as the entries need.
class ChartLegend : public QWidget {
    Q_OBJECT
public:
    explicit ChartLegend(QWidget* parent = nullptr);

    void SetEntries(std::vector<LegendEntry> entries);
    const std::vector<LegendEntry>& Entries() const { return entries_; }
    // Where entry i is drawn at the legend's present width.
    QRect EntryRect(std::size_t i) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int ColumnWidth() const;
    int Columns(int width) const;
    int RowHeight() const;

    std::vector<LegendEntry> entries_;
};

// A line's chart with its legend under it. The legend takes up to a third of the height
// and scrolls beyond that; a picture of the chart always shows it whole.
class ChartPanel : public QWidget {
    Q_OBJECT
public:
    explicit ChartPanel(QWidget* parent = nullptr);

    QChartView* View() const { return view_; }
    ChartLegend* Legend() const { return legend_; }
    // The trend's chart shown now; nothing when no line is.
    TrendChart* Chart() const { return trend_; }

    // Shows chart, which the panel then owns, and deletes the one before; nothing shows an
    // empty chart.
    void SetChart(TrendChart* chart);
    // For a picture: the legend as tall as its entries need, never scrolled.
    void ShowWholeLegend();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitLegend();

    QChartView* view_;
    ChartLegend* legend_;
    QScrollArea* legendArea_;
    TrendChart* trend_ = nullptr;
    bool wholeLegend_ = false;
};

} // namespace history::view
