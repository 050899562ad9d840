#include "spreadsheet/engine/view/cell_painter.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QTextOption>

#include "spreadsheet/engine/view/sheet_model.h"

namespace engine {

namespace {
const QColor kEdgeColor(Qt::black);
// A spreadsheet application keeps text a point from the cell's sides; a screen pixel is
// near enough.
constexpr int kTextMargin = 1;
// Stacked letters: one per line.
constexpr int16_t kStacked = 255;

Qt::PenStyle PenStyleOf(LineStyle style) {
    switch (style) {
    case LineStyle::Dash:
        return Qt::DashLine;
    case LineStyle::Dot:
        return Qt::DotLine;
    case LineStyle::DashDot:
    case LineStyle::SlantDashDot:
        return Qt::DashDotLine;
    case LineStyle::DashDotDot:
        return Qt::DashDotDotLine;
    default:
        return Qt::SolidLine;
    }
}

// A line along the grid line and, when thicker, the pixels before it: the cell that owns
// the grid line keeps the whole line even where a frozen pane cuts the next cell off.
void PaintEdge(QPainter& painter, const Border& border, QPoint from, QPoint to, bool vertical,
               int unit) {
    if (border.style == LineStyle::None)
        return;
    const QPoint across = vertical ? QPoint(unit, 0) : QPoint(0, unit);
    const QPoint rest = across - (vertical ? QPoint(1, 0) : QPoint(0, 1));
    if (border.style == LineStyle::Double) {
        // Two thin lines with a pixel between them.
        painter.fillRect(QRect(from - 2 * across, to - 2 * across + rest), kEdgeColor);
        painter.fillRect(QRect(from, to + rest), kEdgeColor);
        return;
    }
    const int thickness = EdgeThickness(border);
    const QPoint first = -(thickness / 2) * across;
    if (border.style == LineStyle::Continuous) {
        painter.fillRect(QRect(from + first, to + first + (thickness - 1) * across + rest),
                         kEdgeColor);
        return;
    }
    QPen pen(border.weight == LineWeight::Hair ? QColor(Qt::darkGray) : kEdgeColor);
    pen.setWidth(unit);
    pen.setStyle(PenStyleOf(border.style));
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    for (int i = 0; i < thickness; ++i)
        painter.drawLine(from + first + i * across, to + first + i * across);
}

QString StackedText(const QString& text) {
    QString stacked;
    for (const QChar c : text) {
        if (!stacked.isEmpty())
            stacked += u'\n';
        stacked += c;
    }
    return stacked;
}

// Shrinks the font until one line of text fits the width.
QFont ShrunkToFit(QFont font, const QString& text, int width, const QPaintDevice* device) {
    const qreal wide = QFontMetricsF(font, device).horizontalAdvance(text);
    if (wide > width && width > 0)
        font.setPointSizeF(std::max<qreal>(1.0, font.pointSizeF() * width / wide));
    return font;
}

QTextOption TextOption(const Style& style, Qt::Alignment alignment) {
    // Between words where it can; a word wider than the cell goes on in the next line, as
    // spreadsheets break it, rather than being cut off.
    QTextOption option(alignment);
    option.setWrapMode(style.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                  : QTextOption::NoWrap);
    return option;
}

// Where a line breaks is decided at the font's own size. A screen draws letters at a whole
// number of pixels, a few hundredths larger or smaller than on paper, and a title would
// break in other places on the screen than in print and in a spreadsheet application.
constexpr qreal kPaperDpi = 1200;

const QPaintDevice& Paper() {
    static const QImage paper = [] {
        QImage image(1, 1, QImage::Format_Mono);
        const int dotsPerMeter = qRound(kPaperDpi / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return paper;
}

// Paper pixels for one pixel of device; a null device is the screen.
qreal PaperScale(const QPaintDevice* device) {
    const qreal dpi =
        device ? device->logicalDpiX() : QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    return Paper().logicalDpiX() / dpi;
}

// How wide text is on paper, in pixels of device.
qreal PaperWidth(const QString& text, const QFont& font, const QPaintDevice* device) {
    return QFontMetricsF(font, &Paper()).horizontalAdvance(text) / PaperScale(device);
}

// text with a line separator wherever it breaks, in lines width pixels of device wide laid
// out on paper; its own line breaks too. The blanks a line breaks at are left out.
QString BrokenAsOnPaper(const QString& text, const QFont& font, const QTextOption& option,
                        qreal width, const QPaintDevice* device) {
    QString lines = text;
    lines.replace(u'\n', QChar::LineSeparator);
    if (option.wrapMode() == QTextOption::NoWrap)
        return lines;
    QTextLayout layout(lines, font, &Paper());
    layout.setTextOption(option);
    QString broken;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width * PaperScale(device));
        if (!broken.isEmpty() && !broken.endsWith(QChar::LineSeparator))
            broken += QChar::LineSeparator;
        QString part = lines.mid(line.textStart(), line.textLength());
        if (!part.endsWith(QChar::LineSeparator))
            while (part.endsWith(u' '))
                part.chop(1);
        broken += part;
    }
    layout.endLayout();
    return broken;
}

// Whether text shows in one line of width on painter's device. Wrapped text breaks where it
// would on paper: letters a little wider on a screen spill into the margin.
bool FitsOneLine(QPainter& painter, const QString& text, const QFont& font, bool wrap, int width) {
    if (text.contains(u'\n'))
        return false;
    const qreal shown = painter.fontMetrics().horizontalAdvance(text);
    if (!wrap)
        return shown < width;
    // Whole pixels make letters a tenth narrower than on paper at most: a text
    // well within the line fits there too.
    if (shown < width * 0.9)
        return true;
    return shown < width + 1 && PaperWidth(text, font, painter.device()) < width;
}

QTextOption Unwrapped(QTextOption option) {
    option.setWrapMode(QTextOption::NoWrap);
    return option;
}

QFont ZoomedFont(const Style& style, qreal zoom) {
    QFont font = CellFont(style);
    if (zoom != 1)
        font.setPointSizeF(font.pointSizeF() * zoom);
    return font;
}

// Lines laid out in box as the alignment says; a line wider than the box starts at its
// left edge, so that the start of the word shows.
void DrawLines(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
               const QTextOption& option) {
    const QString lines = BrokenAsOnPaper(text, font, option, box.width(), painter.device());
    QTextLayout layout(lines, font, painter.device());
    QTextOption leftAligned = Unwrapped(option);
    leftAligned.setAlignment(Qt::AlignLeft);
    layout.setTextOption(leftAligned);
    const qreal leading = QFontMetricsF(font, painter.device()).leading();
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        if (height > 0)
            height += leading;
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    const Qt::Alignment alignment = option.alignment();
    qreal top = box.top();
    if (alignment & Qt::AlignBottom)
        top = box.bottom() - height;
    else if (alignment & Qt::AlignVCenter)
        top = box.top() + (box.height() - height) / 2;
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        const qreal spare = box.width() - line.naturalTextWidth();
        qreal x = box.left();
        if (spare > 0 && (alignment & Qt::AlignRight))
            x += spare;
        else if (spare > 0 && (alignment & Qt::AlignHCenter))
            x += spare / 2;
        line.draw(&painter, QPointF(x, top));
    }
}

QRect TextBox(const QRect& cell, int unit) {
    return cell.adjusted(kTextMargin * unit, unit, -kTextMargin * unit, -unit);
}

// The size text takes on the screen when laid out in lines of width, as drawing it would:
// as wide as its lines are on paper, as high as the screen's lines are.
QSizeF LaidOutSize(const QString& text, const QFont& font, const QTextOption& option, qreal width) {
    const QString lines = BrokenAsOnPaper(text, font, option, width, nullptr);
    QTextLayout layout(lines, font);
    layout.setTextOption(Unwrapped(option));
    const qreal leading = QFontMetricsF(font).leading();
    qreal height = 0;
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height() + (height > 0 ? leading : 0);
        const QString part = lines.mid(line.textStart(), line.textLength());
        widest = std::max(widest, PaperWidth(part, font, nullptr));
    }
    layout.endLayout();
    return {widest, height};
}
} // namespace

int EdgeThickness(const Border& border) {
    if (border.style == LineStyle::Double)
        return 3;
    switch (border.weight) {
    case LineWeight::Medium:
        return 2;
    case LineWeight::Thick:
        return 3;
    default:
        return 1;
    }
}

void PaintVerticalEdge(QPainter& painter, const Border& border, int x, int top, int bottom,
                       int unit) {
    PaintEdge(painter, border, QPoint(x, top), QPoint(x, bottom), true, unit);
}

void PaintHorizontalEdge(QPainter& painter, const Border& border, int y, int left, int right,
                         int unit) {
    PaintEdge(painter, border, QPoint(left, y), QPoint(right, y), false, unit);
}

void PaintCellText(QPainter& painter, const QRect& cell, const CellLook& look, int unit,
                   qreal zoom) {
    if (look.text.isEmpty())
        return;
    const Style& style = look.style;
    const QRect box = TextBox(cell, unit);
    QFont font = ZoomedFont(style, zoom);
    const Qt::Alignment alignment = CellAlignment(style, look.number);
    const QTextOption option = TextOption(style, alignment);
    painter.save();
    painter.setClipRect(cell, Qt::IntersectClip);
    painter.setPen(CellColor(style));
    if (style.orientation == kStacked) {
        const int flags =
            (static_cast<int>(alignment) & ~Qt::AlignHorizontal_Mask) | Qt::AlignHCenter;
        painter.setFont(font);
        painter.drawText(box, flags, StackedText(look.text));
    } else if (style.orientation != 0) {
        const bool upright = std::abs(style.orientation) >= 45;
        QRect turned(0, 0, upright ? box.height() : box.width(),
                     upright ? box.width() : box.height());
        turned.moveCenter(QPoint(0, 0));
        if (style.shrink && !style.wrap)
            font = ShrunkToFit(font, look.text, turned.width(), painter.device());
        painter.setFont(font);
        painter.translate(box.center());
        painter.rotate(-style.orientation);
        painter.drawText(QRectF(turned), look.text, option);
    } else {
        if (style.shrink && !style.wrap)
            font = ShrunkToFit(font, look.text, box.width(), painter.device());
        painter.setFont(font);
        // Most cells of a table hold a short number that fits in one line: drawn directly,
        // which a printout of a thousand lines feels.
        if (FitsOneLine(painter, look.text, font, style.wrap, box.width()))
            painter.drawText(box, static_cast<int>(alignment) | Qt::TextSingleLine, look.text);
        else
            DrawLines(painter, QRectF(box), look.text, font, option);
    }
    painter.restore();
}

bool CellTextFits(const QRect& cell, const CellLook& look, qreal zoom) {
    const Style& style = look.style;
    if (look.text.isEmpty() || (style.shrink && !style.wrap))
        return true;
    const QRect box = TextBox(cell, 1);
    QString text = look.text;
    qreal across = box.width();
    qreal along = box.height();
    if (style.orientation == kStacked)
        text = StackedText(text);
    else if (std::abs(style.orientation) >= 45)
        std::swap(across, along);
    const QSizeF needed = LaidOutSize(text, ZoomedFont(style, zoom),
                                      TextOption(style, CellAlignment(style, look.number)), across);
    // Half a pixel for rounding: text that just touches the margin shows whole.
    return needed.width() <= across + 0.5 && needed.height() <= along + 0.5;
}

int CellTextWidth(const CellLook& look) {
    if (look.text.isEmpty())
        return 0;
    const QFontMetricsF metrics(CellFont(look.style));
    qreal widest = 0;
    for (const QString& line : look.text.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // The margins, and the grid line that the cell's last pixel column is.
    return static_cast<int>(std::ceil(widest)) + 2 * kTextMargin + 1;
}

int CellTextHeight(const CellLook& look, int width) {
    if (look.text.isEmpty())
        return 0;
    const Style& style = look.style;
    const QSizeF needed = LaidOutSize(look.text, CellFont(style),
                                      TextOption(style, CellAlignment(style, look.number)),
                                      std::max(1, width - 2 * kTextMargin));
    return static_cast<int>(std::ceil(needed.height())) + 3;
}

} // namespace engine
