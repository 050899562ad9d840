/*
 * Saves a trend chart as a PNG or PDF file of a fixed size, whatever any window looks like. A copy
 * of the chart goes into an off-screen ChartPanel sized to the picture's layout, with its legend
 * shown whole. The panel is rendered into an image or onto a PDF page. The result is written to a
 * temporary file beside the target and only then committed in its place. WriteTrendPicture first
 * starts a QApplication when none exists.
 */
#include "history/chart/chart_pictures.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include "history/chart/chart_panel.h"
#include "platform/atomic_file.h"
#include "platform/input_files.h"

namespace history::view {

namespace {

// The picture's own layout, in points: the chart above, its legend whole under it.
constexpr int kPictureWidth = 1000;
constexpr int kPictureChartHeight = 600;
// A PNG has this many pixels to a point, so that its text stays sharp when it is shown large.
constexpr int kPixelsPerPoint = 2;

[[noreturn]] void NotWritten(const QString& path) {
    throw std::runtime_error("Не удалось записать файл \"" + path.toStdString() + "\"");
}

std::unique_ptr<ChartPanel> PicturePanel(const TrendChart& chart) {
    auto panel = std::make_unique<ChartPanel>();
    // A copy, since the panel owns and deletes whatever it shows; the copy keeps the chart's
    // present date range.
    panel->SetChart(chart.Copy());
    panel->ShowWholeLegend();
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    // The height includes the whole legend at the picture's width, so nothing under the chart
    // scrolls or is cut.
    panel->resize(kPictureWidth,
                  kPictureChartHeight + panel->Legend()->heightForWidth(kPictureWidth));
    // The chart lays itself out for its view's size only once the view is shown.
    panel->show();
    QCoreApplication::sendPostedEvents();
    return panel;
}

void SavePng(ChartPanel& panel, const QString& path) {
    // Twice the points in pixels, while the device pixel ratio lets the painter keep working in
    // points; the image is filled white because a new image's pixels are not set.
    QImage image(panel.size() * kPixelsPerPoint, QImage::Format_ARGB32);
    image.setDevicePixelRatio(kPixelsPerPoint);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        panel.render(&painter);
    }
    const std::string temporary = platform::TemporaryPathBeside(path.toStdString());
    if (!image.save(QString::fromStdString(temporary), "PNG")) {
        // A failed save leaves no temporary file behind and the target untouched.
        std::remove(temporary.c_str());
        NotWritten(path);
    }
    platform::CommitTemporary(temporary, path.toStdString());
}

void SavePdf(ChartPanel& panel, const QString& path) {
    const std::string temporary = platform::TemporaryPathBeside(path.toStdString());
    {
        QPdfWriter writer(QString::fromStdString(temporary));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setTitle(panel.Chart()->title());
        QPainter painter;
        if (!painter.begin(&writer)) {
            std::remove(temporary.c_str());
            NotWritten(path);
        }
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect page = painter.viewport();
        // The smaller ratio keeps the panel's shape and fits the whole panel on the page: if the
        // width allows 9 times and the height 7.5, both use 7.5.
        const qreal scale = std::min(static_cast<qreal>(page.width()) / panel.width(),
                                     static_cast<qreal>(page.height()) / panel.height());
        painter.scale(scale, scale);
        panel.render(&painter);
    }
    platform::CommitTemporary(temporary, path.toStdString());
}

} // namespace

std::optional<PictureKind> PictureKindOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // A name with no dot, or with only a leading one as in ".png", counts as having no extension
    // and so gives a PNG.
    if (dot == std::string::npos || dot == 0)
        return PictureKind::Png;
    std::string extension = name.substr(dot);
    // Compared in any case: "Chart.PDF" gives a PDF, and "chart.txt" is refused.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png")
        return PictureKind::Png;
    if (extension == ".pdf")
        return PictureKind::Pdf;
    return std::nullopt;
}

void SaveChartPicture(const TrendChart& chart, const QString& path) {
    const std::string target = path.toStdString();
    const std::optional<PictureKind> kind = PictureKindOf(target);
    // Checked before anything is built, so a wrong name fails at once.
    if (!kind)
        throw std::runtime_error("Не удалось записать файл \"" + target +
                                 "\": " + kKnownPictureKinds);
    platform::RefuseInputAsOutput(target);
    const std::unique_ptr<ChartPanel> panel = PicturePanel(chart);
    if (*kind == PictureKind::Pdf)
        SavePdf(*panel, path);
    else
        SavePng(*panel, path);
}

void WriteTrendPicture(const std::vector<TrendPoint>& trend, const std::vector<int>& counters,
                       const LineKey& line, TrendView view, const AttentionRates& rates,
                       const std::string& path) {
    std::unique_ptr<QApplication> app;
    if (!QApplication::instance()) {
        // A picture needs no screen, and the toolkit's chatter is not for the user.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        static int argc = 1;
        static char name[] = "pelvar-batch";
        static char* argv[] = {name, nullptr};
        // argc and argv are static because the application keeps referring to them; the
        // application is destroyed last, after the chart declared below it.
        app = std::make_unique<QApplication>(argc, argv);
    }
    const TrendChart chart(std::make_shared<const std::vector<TrendPoint>>(trend), counters, line,
                           view, rates);
    SaveChartPicture(chart, QString::fromStdString(path));
}

} // namespace history::view
