// The widths the table writer sizes cells by, against Qt's own reading of the font file.
#include <QBuffer>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <gtest/gtest.h>

#include "platform/sans_width.h"

namespace {

TEST(SansWidth, AgreesWithTheFontAsQtReadsIt) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter device(&buffer);
    device.setResolution(7200); // a hundredth of a point a pixel: no rounding to speak of
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    font.setPointSizeF(10);
    ASSERT_EQ(QFontInfo(font).family(), "Liberation Sans");
    QFont unkerned = font;
    unkerned.setKerning(false);
    const QFontMetricsF kerned(font, &device);
    const QFontMetricsF plain(unkerned, &device);
    for (const char* text : {"Направление 302", "Москва-Центр АМТС-2", "ЁЖЗЙШЩЪЫЬЭЮЯ ёжзйшщъыьэюя",
                             "12-50 MS", "COUNTER VALUE", "«Тула» — № 7, (резерв); ü"}) {
        SCOPED_TRACE(text);
        const QString shown = QString::fromUtf8(text);
        const double points = platform::BoldSansPoints(text, 10);
        const double each = plain.horizontalAdvance(shown) * 72 / 7200;
        EXPECT_NEAR(points, each, each * 0.001) << "letter by letter";
        // Kerned, these letters stand closer, if anything: the room is not short.
        EXPECT_GE(points, kerned.horizontalAdvance(shown) * 72 / 7200 - 0.01);
    }
}

} // namespace
