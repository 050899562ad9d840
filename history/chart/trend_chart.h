#pragma once

#include <memory>
#include <vector>

#include <QBrush>
#include <QPen>
#include <QString>
#include <QtCharts/QChart>

#include "history/attention.h"
#include "history/trend.h"

QT_BEGIN_NAMESPACE
class QAreaSeries;
class QCategoryAxis;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace history::view {

// The property on each line series that names its counter's number.
inline constexpr const char* kCounterProperty = "pelvarCounter";

// What the value axis shows: the counters as read, or what each grew by since the first
// report in view, which keeps a small counter that grows visible beside large flat ones.
enum class TrendView { Values, Growth };

// One entry of a chart's legend: a counter's line, or a kind of mark.
struct LegendEntry {
    QString text;
    QPen pen;
    QBrush brush = Qt::NoBrush; // a filled box rather than a line
};

// A line's chosen counters over time, one series each, with a colour of its own (and,
// past a dozen, a dash), the reports' dates on the axis. A value that was not read is a
// gap in its series: the line stops before it and goes on after it in a piece of its own,
// which shares the series' name and pen. A fall (a reset) is a point of its own colour.
// Hovering a point tells its value and report. The date axis marks the reports' own dates,
// as many as fit; the value axis fits the points in view whenever the dates in view change.
// With rates, each stretch between two reports in which the line needed attention (over
// all its counters, shown or not) is a band behind the lines in the level's colour, and
// hovering it tells why.
class TrendChart : public QChart {
    Q_OBJECT
public:
    TrendChart(std::shared_ptr<const std::vector<TrendPoint>> trend, std::vector<int> counters,
               const LineKey& line, TrendView view,
               std::optional<AttentionRates> rates = std::nullopt);

    // The same chart anew, with the same dates in view.
    TrendChart* Copy() const;

    TrendView View() const { return view_; }
    const std::vector<int>& Counters() const { return counters_; }
    // One entry per counter, in the order of Counters(), then one per level of attention
    // that a band shows.
    std::vector<LegendEntry> Legend() const;
    // The bands, as the trend's indices of the report each ends at, and their levels.
    std::vector<std::pair<std::size_t, Attention>> Bands() const;
    QCategoryAxis* DateAxis() const { return dates_; }
    QValueAxis* ValueAxis() const { return values_; }

private:
    struct Piece {
        QLineSeries* series;
        std::vector<std::size_t> at; // the trend's index of each point
    };
    struct Band {
        QAreaSeries* area;
        std::size_t at; // the later report's index
        LineAttention attention;
    };
    void AddBands();
    void FitBands();
    void AddCounter(std::size_t index);
    void MarkResets(std::size_t index);
    // The dates in view changed: marks, values in growth view and the value axis follow.
    void FollowDates();
    void MarkDates();
    std::vector<std::pair<qreal, QString>> DateMarks() const;
    void Rebase();
    void FitValues();
    void ShowPoint(std::size_t index, const QPointF& at, bool entered);
    void ShowBand(std::size_t index, bool entered);

    std::shared_ptr<const std::vector<TrendPoint>> trend_;
    std::vector<int> counters_;
    LineKey line_;
    TrendView view_;
    std::optional<AttentionRates> rates_;
    QCategoryAxis* dates_;
    QValueAxis* values_;
    // Each counter's pieces, in the order of counters_.
    std::vector<std::vector<Piece>> pieces_;
    std::vector<Band> bands_;
    // In growth view: each counter's growth since the trend's first point, and its value at
    // the first point in view.
    std::vector<std::vector<std::optional<int64_t>>> grown_;
    std::vector<int64_t> bases_;
    bool following_ = false;
};

// The pen of the index-th series of a chart: twelve colours, then the same with dashes.
QPen SeriesPen(std::size_t index);

} // namespace history::view
