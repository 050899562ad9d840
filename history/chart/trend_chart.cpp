/*
 * Draws a line's chosen counters across its reports as a QChart with a date axis and a value axis.
 * Each counter becomes one or more line series, broken wherever a report did not read it, with
 * resets marked in red. When rates are given, attention bands lie behind the lines. Any change of
 * the date range runs FollowDates, which picks the date labels, rebases growth to the first
 * visible report in the growth view, and fits the value axis and bands to the visible points.
 * Hovering a point or a band shows its details in a tooltip.
 */
#include "history/chart/trend_chart.h"

#include <algorithm>
#include <cmath>

#include <QCursor>
#include <QDateTime>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QToolTip>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include "history/counter_choice.h"
#include "history/line_names.h"
#include "history/times.h"

namespace history::view {

namespace {

const QColor kResetColour(200, 0, 0);
// A day in milliseconds, the date axis's unit, since report times in seconds are multiplied by
// 1000.
constexpr qreal kDay = 86400.0 * 1000.0;
// Room between two dates on the axis, beyond their own widths; the axis itself keeps a
// little room on either side of each.
constexpr int kDateGap = 16;
constexpr int kLabelRoom = 10;

// Twelve colours that stay apart on white and from the reset's red.
const QColor kColours[] = {QColor(31, 119, 180),  QColor(255, 127, 14), QColor(44, 160, 44),
                           QColor(148, 103, 189), QColor(140, 86, 75),  QColor(227, 119, 194),
                           QColor(127, 127, 127), QColor(188, 189, 34), QColor(23, 190, 207),
                           QColor(0, 0, 128),     QColor(0, 100, 0),    QColor(184, 134, 11)};
// Past a dozen, dashes, in pen widths: long ones, since every dash is drawn on its own and a
// year of reports in dots would take the chart long to draw.
const QList<qreal> kDashes[] = {{}, {5, 2.5}, {12, 3}, {6, 2.5, 1.5, 2.5}};

QColor BandColour(Attention level) {
    // Translucent, so the lines show through the band; any level but Unacceptable gets the orange.
    return level == Attention::Unacceptable ? QColor(220, 0, 0, 56) : QColor(255, 170, 0, 64);
}

qreal TimeOf(const TrendPoint& point) {
    return static_cast<qreal>(point.report.facts.takenAt) * 1000.0;
}

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

QString DateText(qreal time, qreal span) {
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(time));
    // Within a few days the day alone would say the same for every report.
    return date.toString(span < 3 * kDay ? "dd.MM.yy HH:mm" : "dd.MM.yy");
}

// The trend's whole span, a day at least, with room for the first and last points.
std::pair<qreal, qreal> WholeSpan(const std::vector<TrendPoint>& trend) {
    // With no reports, the axis shows one day from the epoch.
    if (trend.empty())
        return {0, kDay};
    qreal first = TimeOf(trend.front()), last = TimeOf(trend.back());
    // A short trend is widened to a day: a single report at t spans t − 12 h to t + 12 h, and then
    // 3% of that is added on each side.
    if (last - first < kDay) {
        first -= kDay / 2;
        last += kDay / 2;
    }
    const qreal margin = (last - first) * 0.03;
    return {first - margin, last + margin};
}

// The points of counter n that were read, each run of them a piece of its own, as the
// trend's indices.
std::vector<std::vector<std::size_t>> ReadRuns(const std::vector<TrendPoint>& trend, int n) {
    std::vector<std::vector<std::size_t>> runs;
    bool inRun = false;
    for (std::size_t i = 0; i < trend.size(); ++i) {
        // An unread counter ends the run, so no line is drawn across it: reads at reports 0, 1 and
        // 3 give the runs {0, 1} and {3}.
        if (trend[i].line.counters[static_cast<std::size_t>(n)] == kUnknown) {
            inRun = false;
            continue;
        }
        if (!inRun)
            runs.emplace_back();
        inRun = true;
        runs.back().push_back(i);
    }
    return runs;
}

} // namespace

QPen SeriesPen(std::size_t index) {
    // The colour goes by index modulo twelve and the dash pattern by dozens: index 13 gets the
    // second colour with the first dash pattern, and from index 48 on the pens repeat.
    QPen pen(kColours[index % std::size(kColours)]);
    pen.setWidthF(2.0);
    const QList<qreal>& dashes = kDashes[(index / std::size(kColours)) % std::size(kDashes)];
    if (!dashes.isEmpty())
        pen.setDashPattern(dashes);
    return pen;
}

TrendChart::TrendChart(std::shared_ptr<const std::vector<TrendPoint>> trend,
                       std::vector<int> counters, const LineKey& line, TrendView view,
                       std::optional<AttentionRates> rates)
    : trend_(std::move(trend)), counters_(std::move(counters)), line_(line), view_(view),
      rates_(std::move(rates)), dates_(new QCategoryAxis), values_(new QValueAxis) {
    QString title = "Линия " + Utf8(LineName(line));
    // The direction is taken from the newest report.
    if (!trend_->empty() && !trend_->back().line.direction.empty())
        title += " (" + Utf8(trend_->back().line.direction) + ")";
    setTitle(title);
    legend()->hide();
    // The legend under the chart is a widget of its own: the two read as one picture.
    setBackgroundRoundness(0);
    layout()->setContentsMargins(0, 0, 0, 0);
    dates_->setTitleText("Дата отчета");
    dates_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Whole numbers on the value axis.
    values_->setLabelFormat("%d");
    values_->setTitleText(view_ == TrendView::Growth ? "Рост с первого отчета на графике"
                                                     : "Значение счетчика");
    addAxis(dates_, Qt::AlignBottom);
    addAxis(values_, Qt::AlignLeft);
    // Behind the lines: they are drawn in the order they were added.
    AddBands();
    for (std::size_t k = 0; k < counters_.size(); ++k)
        AddCounter(k);
    const auto [first, last] = WholeSpan(*trend_);
    // The labels, the values and the bands follow every change of the date range; a change of the
    // plot area needs only new labels, since their spacing depends on its width.
    connect(dates_, &QValueAxis::rangeChanged, this, [this] { FollowDates(); });
    connect(this, &QChart::plotAreaChanged, this, [this] { MarkDates(); });
    dates_->setRange(first, last);
    FollowDates();
}

TrendChart* TrendChart::Copy() const {
    // The copy shares the same trend data and starts at this chart's current date range, not at
    // the whole span.
    auto* copy = new TrendChart(trend_, counters_, line_, view_, rates_);
    copy->dates_->setRange(dates_->min(), dates_->max());
    return copy;
}

void TrendChart::AddCounter(std::size_t index) {
    const int counter = counters_[index];
    const QPen pen = SeriesPen(index);
    // One entry per counter even when it has no reads, which keeps pieces_[index] aligned with
    // counters_[index].
    pieces_.emplace_back();
    for (const std::vector<std::size_t>& run : ReadRuns(*trend_, counter)) {
        auto* piece = new QLineSeries;
        piece->setName(Utf8(CounterName(counter)));
        piece->setProperty(kCounterProperty, counter);
        piece->setPen(pen);
        piece->setPointsVisible(true);
        for (std::size_t i : run)
            piece->append(TimeOf((*trend_)[i]),
                          (*trend_)[i].line.counters[static_cast<std::size_t>(counter)]);
        addSeries(piece);
        piece->attachAxis(dates_);
        piece->attachAxis(values_);
        connect(piece, &QXYSeries::hovered, piece,
                [this, index](const QPointF& at, bool entered) { ShowPoint(index, at, entered); });
        // The run's trend indices are kept beside the series, so the p-th point maps back to
        // report at[p].
        pieces_.back().push_back({piece, run});
    }
    MarkResets(index);
}

void TrendChart::MarkResets(std::size_t index) {
    for (const Piece& piece : pieces_[index])
        for (std::size_t p = 0; p < piece.at.size(); ++p)
            if (IsReset(*trend_, piece.at[p], counters_[index])) {
                const int at = static_cast<int>(p);
                piece.series->setPointConfiguration(at, QXYSeries::PointConfiguration::Color,
                                                    kResetColour);
                piece.series->setPointConfiguration(at, QXYSeries::PointConfiguration::Size, 6.0);
            }
}

std::vector<LegendEntry> TrendChart::Legend() const {
    std::vector<LegendEntry> entries;
    for (std::size_t k = 0; k < counters_.size(); ++k)
        entries.push_back({Utf8(CounterName(counters_[k])), SeriesPen(k)});
    // Band entries follow the counters, one for each level that has a band, degraded before
    // unacceptable; their brush makes the legend draw a box.
    for (const Attention level : {Attention::Degraded, Attention::Unacceptable})
        if (std::any_of(bands_.begin(), bands_.end(),
                        [&](const Band& band) { return band.attention.level == level; }))
            entries.push_back({"требует внимания: " + Utf8(AttentionName(level)),
                               QPen(BandColour(level).darker(150)), BandColour(level)});
    return entries;
}

std::vector<std::pair<std::size_t, Attention>> TrendChart::Bands() const {
    std::vector<std::pair<std::size_t, Attention>> bands;
    for (const Band& band : bands_)
        bands.emplace_back(band.at, band.attention.level);
    return bands;
}

void TrendChart::AddBands() {
    if (!rates_)
        return;
    const std::vector<TrendPoint>& trend = *trend_;
    // Each band covers the gap between reports i − 1 and i when their attention is above None.
    for (std::size_t i = 1; i < trend.size(); ++i) {
        LineAttention attention = AttentionBetween(trend[i - 1], trend[i], *rates_);
        if (attention.level == Attention::None)
            continue;
        // The band's edges are set whenever the value axis changes.
        auto* area = new QAreaSeries(new QLineSeries(this), new QLineSeries(this));
        area->setPen(Qt::NoPen);
        area->setBrush(BandColour(attention.level));
        addSeries(area);
        area->attachAxis(dates_);
        area->attachAxis(values_);
        connect(area, &QAreaSeries::hovered, area,
                [this, index = bands_.size()](const QPointF&, bool entered) {
                    ShowBand(index, entered);
                });
        bands_.push_back({area, i, std::move(attention)});
    }
}

void TrendChart::FitBands() {
    for (const Band& band : bands_) {
        // Spans from the earlier report's time to the later one's, across the whole visible value
        // range; FitValues reruns this whenever that range changes.
        const qreal from = TimeOf((*trend_)[band.at - 1]), to = TimeOf((*trend_)[band.at]);
        band.area->upperSeries()->replace(
            {QPointF(from, values_->max()), QPointF(to, values_->max())});
        band.area->lowerSeries()->replace(
            {QPointF(from, values_->min()), QPointF(to, values_->min())});
    }
}

void TrendChart::ShowBand(std::size_t index, bool entered) {
    if (!entered) {
        QToolTip::hideText();
        return;
    }
    const Band& band = bands_[index];
    QToolTip::showText(QCursor::pos(),
                       "Требует внимания с " +
                           Utf8(FormatTime((*trend_)[band.at - 1].report.facts.takenAt)) + " по " +
                           Utf8(FormatTime((*trend_)[band.at].report.facts.takenAt)) + ":\n" +
                           Utf8(AttentionText(band.attention)));
}

void TrendChart::FollowDates() {
    // Guards against reentry while the axes are being changed below.
    if (following_)
        return;
    following_ = true;
    MarkDates();
    // Growth is rebased before the values are fitted, because the fit uses the rebased points.
    if (view_ == TrendView::Growth)
        Rebase();
    FitValues();
    following_ = false;
}

std::vector<std::pair<qreal, QString>> TrendChart::DateMarks() const {
    const qreal from = dates_->min(), to = dates_->max();
    const qreal width = plotArea().width() > 0 ? plotArea().width() : 600;
    const QFontMetrics metrics(dates_->labelsFont());
    const qreal label = metrics.horizontalAdvance(DateText(to, to - from));
    // The axis gives each date an even share of its width and cuts a text longer than that:
    // the dates drawn are so few that each has room, and at least that far apart.
    const int most = std::max(1, static_cast<int>(width / (label + kLabelRoom)) - 1);
    const qreal apart = std::max(label + kDateGap, width / most);
    // The newest first: it is the one the staff look for, and it always has its date.
    std::vector<std::pair<qreal, QString>> marks;
    qreal lastX = 0;
    for (std::size_t i = trend_->size(); i-- > 0 && static_cast<int>(marks.size()) < most;) {
        const qreal time = TimeOf((*trend_)[i]);
        const qreal x = (time - from) / (to - from) * width;
        const QString text = DateText(time, to - from);
        // Walking back in time makes x fall, so lastX − x is the distance to the mark after this
        // one. A date is skipped if it lies outside the range, repeats that mark's text, or comes
        // too close to it.
        if (time < from || time > to ||
            (!marks.empty() && (text == marks.back().second || lastX - x < apart)))
            continue;
        marks.emplace_back(time, text);
        lastX = x;
    }
    // Reversed into time order for the axis.
    std::reverse(marks.begin(), marks.end());
    return marks;
}

void TrendChart::MarkDates() {
    const std::vector<std::pair<qreal, QString>> marks = DateMarks();
    std::vector<std::pair<qreal, QString>> shown;
    for (const QString& label : dates_->categoriesLabels())
        shown.emplace_back(dates_->endValue(label), label);
    // Each change lays the whole chart out again: the marks change only when they differ.
    if (shown == marks && dates_->startValue() == dates_->min())
        return;
    // Every old category is removed and the marks are appended fresh, with the first category
    // starting at the axis minimum.
    for (const auto& [time, label] : shown)
        dates_->remove(label);
    dates_->setStartValue(dates_->min());
    for (const auto& [time, label] : marks)
        dates_->append(label, time);
}

void TrendChart::Rebase() {
    // Growth since the first report is computed once per chart and kept; only the base changes
    // with the range.
    if (grown_.empty())
        for (int counter : counters_)
            grown_.push_back(GrowthSinceFirst(*trend_, counter));
    bases_.assign(counters_.size(), 0);
    for (std::size_t k = 0; k < counters_.size(); ++k) {
        const std::vector<std::optional<int64_t>>& grown = grown_[k];
        for (std::size_t i = 0; i < trend_->size(); ++i)
            if (grown[i] && TimeOf((*trend_)[i]) >= dates_->min()) {
                bases_[k] = *grown[i];
                break;
            }
        for (const Piece& piece : pieces_[k]) {
            QList<QPointF> points;
            for (std::size_t i : piece.at)
                points.append(
                    QPointF(TimeOf((*trend_)[i]), static_cast<qreal>(*grown[i] - bases_[k])));
            piece.series->replace(points);
        }
        // Reset marks are set again on the replaced points.
        MarkResets(k);
    }
}

void TrendChart::FitValues() {
    // Starting at 0 keeps zero on the axis; only points inside the date range count.
    qreal low = 0, high = 0;
    for (const std::vector<Piece>& pieces : pieces_)
        for (const Piece& piece : pieces)
            for (const QPointF& point : piece.series->points())
                if (point.x() >= dates_->min() && point.x() <= dates_->max()) {
                    low = std::min(low, point.y());
                    high = std::max(high, point.y());
                }
    // With nothing above low, the range is one unit high; otherwise the top gets 5% headroom over
    // the highest point.
    values_->setRange(low, high <= low ? low + 1 : high * 1.05);
    values_->applyNiceNumbers();
    // The bands are stretched to the new value range.
    FitBands();
}

void TrendChart::ShowPoint(std::size_t index, const QPointF& at, bool entered) {
    if (!entered) {
        QToolTip::hideText();
        return;
    }
    // The nearest report in time is the one under the cursor.
    const std::vector<TrendPoint>& trend = *trend_;
    // The trend must be in time order: lower_bound finds the first report at or after the cursor's
    // time.
    auto after = std::lower_bound(trend.begin(), trend.end(), at.x(),
                                  [](const TrendPoint& p, qreal x) { return TimeOf(p) < x; });
    if (after == trend.end() ||
        (after != trend.begin() && at.x() - TimeOf(*(after - 1)) < TimeOf(*after) - at.x()))
        --after;
    const auto i = static_cast<std::size_t>(after - trend.begin());
    const int counter = counters_[index];
    const int32_t value = trend[i].line.counters[static_cast<std::size_t>(counter)];
    QString text = Utf8(CounterName(counter)) + ": " +
                   (value == kUnknown ? QStringLiteral("err") : QString::number(value));
    // The growth is shown only once Rebase has filled grown_, which happens only in the growth
    // view, and only where that report has a growth.
    if (index < grown_.size() && grown_[index][i])
        text += " (рост с первого отчета на графике: " +
                QString::number(*grown_[index][i] - bases_[index]) + ")";
    text += "\n" + Utf8(FormatTime(trend[i].report.facts.takenAt)) + "  " +
            Utf8(trend[i].report.facts.fileName);
    // Resets are named here as the chart's red points mark them.
    if (IsReset(trend, i, counter))
        text += "\nсброс счетчика";
    QToolTip::showText(QCursor::pos(), text);
}

} // namespace history::view
