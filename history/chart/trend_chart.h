#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "history/trend.h"

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
QT_END_NAMESPACE

namespace history::view {

// The property on each line series that names its counter's number.
inline constexpr const char* kCounterProperty = "pelvarCounter";

// A line's chosen counters over time, one series each, the reports' dates on the axis. A
// value that was not read is a gap in its series: the line stops before it and goes on
// after it in a piece of its own, which shares the series' name and colour but has no
// entry in the legend. A fall (a reset) is a point of its own colour. Hovering a point
// tells its value and report.
QChart* MakeTrendChart(const std::vector<TrendPoint>& trend, const std::vector<int>& counters,
                       const LineKey& line);

// A chart is saved as the extension of its file's name says, in any case: ".png" or none
// for a PNG, ".pdf" for a PDF; nothing for another one.
enum class PictureKind { Png, Pdf };
std::optional<PictureKind> PictureKindOf(const std::string& path);
// Why a name with another extension is refused.
inline constexpr const char* kKnownPictureKinds = "известны расширения .png и .pdf";

// Throws std::runtime_error naming the file, for another extension too. Refuses a file
// that is one of the run's inputs.
void SaveChartPicture(QChartView& view, const QString& path);

// The chart drawn straight to a file as SaveChartPicture would, for a program without a
// window. Starts the toolkit on the off-screen platform when nothing has started it.
void WriteTrendPicture(const std::vector<TrendPoint>& trend, const std::vector<int>& counters,
                       const LineKey& line, const std::string& path);

} // namespace history::view
