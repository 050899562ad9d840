#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "history/chart/trend_chart.h"
#include "history/trend.h"

namespace history::view {

// A chart is saved as the extension of its file's name says, in any case: ".png" or none
// for a PNG, ".pdf" for a PDF; nothing for another one.
enum class PictureKind { Png, Pdf };
std::optional<PictureKind> PictureKindOf(const std::string& path);
// Why a name with another extension is refused.
inline constexpr const char* kKnownPictureKinds = "известны расширения .png и .pdf";

// The chart as a picture of its own, whatever the window's size: laid out 1000 points wide
// with its whole legend under it, the PNG at twice that in pixels, the PDF as lines and
// text on a landscape A4 page. Throws std::runtime_error naming the file, for another
// extension too. Refuses a file that is one of the run's inputs.
void SaveChartPicture(const TrendChart& chart, const QString& path);

// The chart drawn straight to a file as SaveChartPicture would, for a program without a
// window. Starts the toolkit on the off-screen platform when nothing has started it.
void WriteTrendPicture(const std::vector<TrendPoint>& trend, const std::vector<int>& counters,
                       const LineKey& line, TrendView view, const AttentionRates& rates,
                       const std::string& path);

} // namespace history::view
