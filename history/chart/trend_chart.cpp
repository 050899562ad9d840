#include "history/chart/trend_chart.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QPainter>
#include <QPdfWriter>
#include <QToolTip>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include "history/counter_choice.h"
#include "history/line_names.h"
#include "history/times.h"
#include "platform/atomic_file.h"
#include "platform/input_files.h"

namespace history::view {

namespace {

constexpr QSize kPictureSize(1000, 600);
const QColor kResetColour(200, 0, 0);

qreal TimeOf(const TrendPoint& point) {
    return static_cast<qreal>(point.report.facts.takenAt) * 1000.0;
}

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

// The text shown over a hovered point: the report that gave it, and what it says.
QString PointText(const std::vector<TrendPoint>& trend, std::size_t i, int counter) {
    const TrendPoint& point = trend[i];
    QString text = Utf8(CounterName(counter)) + ": " +
                   QString::number(point.line.counters[static_cast<std::size_t>(counter)]) + "\n" +
                   Utf8(FormatTime(point.report.facts.takenAt)) + "  " +
                   Utf8(point.report.facts.fileName);
    if (IsReset(trend, i, counter))
        text += "\nсброс счетчика";
    return text;
}

void ShowPointOnHover(QLineSeries* series, const std::vector<TrendPoint>& trend, int counter) {
    QObject::connect(
        series, &QXYSeries::hovered, series, [trend, counter](const QPointF& at, bool entered) {
            if (!entered) {
                QToolTip::hideText();
                return;
            }
            // The nearest point in time is the one under the cursor.
            std::size_t nearest = 0;
            for (std::size_t i = 1; i < trend.size(); ++i)
                if (std::abs(TimeOf(trend[i]) - at.x()) < std::abs(TimeOf(trend[nearest]) - at.x()))
                    nearest = i;
            QToolTip::showText(QCursor::pos(), PointText(trend, nearest, counter));
        });
}

// The runs of read values of one counter, each a series of its own.
std::vector<QLineSeries*> CounterPieces(const std::vector<TrendPoint>& trend, int counter) {
    std::vector<QLineSeries*> pieces;
    QLineSeries* piece = nullptr;
    for (std::size_t i = 0; i < trend.size(); ++i) {
        const int32_t value = trend[i].line.counters[static_cast<std::size_t>(counter)];
        if (value == kUnknown) {
            piece = nullptr;
            continue;
        }
        if (!piece) {
            piece = new QLineSeries;
            piece->setName(Utf8(CounterName(counter)));
            piece->setProperty(kCounterProperty, counter);
            piece->setPointsVisible(true);
            pieces.push_back(piece);
        }
        piece->append(TimeOf(trend[i]), value);
        if (IsReset(trend, i, counter)) {
            const int index = static_cast<int>(piece->count() - 1);
            piece->setPointConfiguration(index, QXYSeries::PointConfiguration::Color, kResetColour);
            piece->setPointConfiguration(index, QXYSeries::PointConfiguration::Size, 6.0);
        }
    }
    return pieces;
}

QDateTimeAxis* DateAxis(const std::vector<TrendPoint>& trend) {
    auto* axis = new QDateTimeAxis;
    axis->setFormat("dd.MM.yy");
    axis->setTitleText("Дата отчета");
    if (!trend.empty()) {
        QDateTime first =
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(TimeOf(trend.front())));
        QDateTime last = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(TimeOf(trend.back())));
        // A single report, or reports of one day, still get a day's width.
        if (first.secsTo(last) < 86400) {
            first = first.addSecs(-43200);
            last = last.addSecs(43200);
        }
        axis->setRange(first, last);
    }
    axis->setTickCount(std::min<int>(6, std::max<int>(2, static_cast<int>(trend.size()))));
    return axis;
}

QValueAxis* ValueAxis(const std::vector<TrendPoint>& trend, const std::vector<int>& counters) {
    int32_t top = 0;
    for (const TrendPoint& point : trend)
        for (int n : counters)
            top = std::max(top, point.line.counters[static_cast<std::size_t>(n)]);
    auto* axis = new QValueAxis;
    axis->setRange(0, top == 0 ? 1 : top * 1.1);
    axis->setLabelFormat("%d");
    axis->applyNiceNumbers();
    return axis;
}

void Render(QChartView& view, QPaintDevice& device, const QRectF& target) {
    QPainter painter(&device);
    painter.setRenderHint(QPainter::Antialiasing);
    view.render(&painter, target);
}

[[noreturn]] void NotWritten(const QString& path) {
    throw std::runtime_error("Не удалось записать файл \"" + path.toStdString() + "\"");
}

void SaveChartPng(QChartView& view, const QString& path) {
    QImage image(view.size().isEmpty() ? kPictureSize : view.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    Render(view, image, QRectF(QPointF(0, 0), image.size()));
    const std::string temporary = platform::TemporaryPathBeside(path.toStdString());
    if (!image.save(QString::fromStdString(temporary), "PNG")) {
        std::remove(temporary.c_str());
        NotWritten(path);
    }
    platform::CommitTemporary(temporary, path.toStdString());
}

void SaveChartPdf(QChartView& view, const QString& path) {
    const std::string temporary = platform::TemporaryPathBeside(path.toStdString());
    {
        QPdfWriter writer(QString::fromStdString(temporary));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setTitle(view.chart()->title());
        QPainter painter;
        if (!painter.begin(&writer)) {
            std::remove(temporary.c_str());
            NotWritten(path);
        }
        painter.setRenderHint(QPainter::Antialiasing);
        view.render(&painter, painter.viewport());
    }
    platform::CommitTemporary(temporary, path.toStdString());
}

} // namespace

QChart* MakeTrendChart(const std::vector<TrendPoint>& trend, const std::vector<int>& counters,
                       const LineKey& line) {
    auto* chart = new QChart;
    QString title = "Линия " + Utf8(LineName(line));
    if (!trend.empty() && !trend.back().line.direction.empty())
        title += " (" + Utf8(trend.back().line.direction) + ")";
    chart->setTitle(title);
    QDateTimeAxis* dates = DateAxis(trend);
    QValueAxis* values = ValueAxis(trend, counters);
    chart->addAxis(dates, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    for (int counter : counters) {
        std::optional<QColor> colour;
        for (QLineSeries* piece : CounterPieces(trend, counter)) {
            chart->addSeries(piece);
            piece->attachAxis(dates);
            piece->attachAxis(values);
            if (colour) {
                piece->setColor(*colour);
                for (QLegendMarker* marker : chart->legend()->markers(piece))
                    marker->setVisible(false);
            } else {
                colour = piece->color();
            }
            ShowPointOnHover(piece, trend, counter);
        }
    }
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

std::optional<PictureKind> PictureKindOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return PictureKind::Png;
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png")
        return PictureKind::Png;
    if (extension == ".pdf")
        return PictureKind::Pdf;
    return std::nullopt;
}

void SaveChartPicture(QChartView& view, const QString& path) {
    const std::string target = path.toStdString();
    const std::optional<PictureKind> kind = PictureKindOf(target);
    if (!kind)
        throw std::runtime_error("Не удалось записать файл \"" + target +
                                 "\": " + kKnownPictureKinds);
    platform::RefuseInputAsOutput(target);
    if (*kind == PictureKind::Pdf)
        SaveChartPdf(view, path);
    else
        SaveChartPng(view, path);
}

void WriteTrendPicture(const std::vector<TrendPoint>& trend, const std::vector<int>& counters,
                       const LineKey& line, const std::string& path) {
    std::unique_ptr<QApplication> app;
    if (!QApplication::instance()) {
        // A picture needs no screen, and the toolkit's chatter is not for the user.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        static int argc = 1;
        static char name[] = "pelvar-batch";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    QChartView view(MakeTrendChart(trend, counters, line));
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(kPictureSize);
    // The chart lays itself out for the view's size only once the view is shown.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QCoreApplication::processEvents();
    SaveChartPicture(view, QString::fromStdString(path));
}

} // namespace history::view
