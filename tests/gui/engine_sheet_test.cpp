// What the engine's window draws of a sheet: values, fonts, colours, edges, merged ranges,
// sizes, the frozen panes and the tooltip of a cell that cuts its text off.
#include <utility>

#include <QHelpEvent>
#include <QImage>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "tests/gui/engine_window_fixture.h"

namespace {

using namespace enginetest;

struct CellCase {
    const char* address;
    QString text;
    qreal pointSize;
    bool bold;
    QColor color;
    Qt::Alignment alignment;
    bool wrap;
    Border left, right, top, bottom;
};

const Border kNone{};
const Border kMedium{LineStyle::Continuous, LineWeight::Medium};

class SheetCells : public EngineWindowTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(SheetCells, ModelGivesTextFontColourAlignmentAndEdges) {
    ShowTable();
    Window().ShowSheet(0);
    const CellCase& c = GetParam();
    const CellRange at = At(c.address);
    const QModelIndex index = Model().index(at.top - 1, at.left - 1);
    EXPECT_EQ(index.data(Qt::DisplayRole).toString(), c.text);
    const QFont font = index.data(Qt::FontRole).value<QFont>();
    EXPECT_EQ(font.pointSizeF(), c.pointSize);
    EXPECT_EQ(font.bold(), c.bold);
    EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(), c.color);
    EXPECT_EQ(Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()), c.alignment);
    EXPECT_EQ(index.data(SheetModel::WrapRole).toBool(), c.wrap);
    EXPECT_EQ(index.data(SheetModel::LeftEdgeRole).value<Border>(), c.left);
    EXPECT_EQ(index.data(SheetModel::RightEdgeRole).value<Border>(), c.right);
    EXPECT_EQ(index.data(SheetModel::TopEdgeRole).value<Border>(), c.top);
    EXPECT_EQ(index.data(SheetModel::BottomEdgeRole).value<Border>(), c.bottom);
}

const Qt::Alignment kCentred = Qt::AlignHCenter | Qt::AlignVCenter;

INSTANTIATE_TEST_SUITE_P(
    EngineWindow, SheetCells,
    ::testing::Values(
        // The merged title shows in its top-left cell with the style it was written with.
        CellCase{"A1", "Направление", 10, true, Qt::black, kCentred, true, kMedium, kMedium,
                 kMedium, kMedium},
        CellCase{"C1", "AIS", 10, true, Qt::black, kCentred, true, kMedium, kMedium, kMedium,
                 kMedium},
        CellCase{"C2", "50-100 MS", 8, true, Qt::black, kCentred, true, kMedium, kMedium, kMedium,
                 kMedium},
        CellCase{"C3", "15", 10, true, QColor(0xFF, 0, 0), Qt::AlignHCenter | Qt::AlignBottom,
                 false, kNone, kNone, kNone, kNone},
        CellCase{"D3", "0", 10, false, Qt::black, Qt::AlignLeft | Qt::AlignBottom, false, kNone,
                 kNone, kNone, kNone},
        CellCase{"E3", "err", 11, true, QColor(0, 0, 0xFF), Qt::AlignRight | Qt::AlignTop, false,
                 kNone, kNone, kNone, kNone},
        CellCase{"B4", "err", 11, false, QColor(0xFF, 0, 0), Qt::AlignLeft | Qt::AlignBottom, false,
                 kNone, kNone, kNone, kNone},
        // "General" puts numbers right and text left.
        CellCase{"G3", "42.5", 11, false, Qt::black, Qt::AlignRight | Qt::AlignBottom, false, kNone,
                 kNone, kNone, kNone},
        CellCase{"G4", "текст", 11, false, Qt::black, Qt::AlignLeft | Qt::AlignBottom, false, kNone,
                 kNone, kNone, kNone},
        CellCase{"D5", "", 11, false, Qt::black, Qt::AlignLeft | Qt::AlignBottom, false,
                 Border{LineStyle::Double, LineWeight::Thick}, kNone, kNone,
                 Border{LineStyle::Dash, LineWeight::Thin}},
        CellCase{"Z40", "", 11, false, Qt::black, Qt::AlignLeft | Qt::AlignBottom, false, kNone,
                 kNone, kNone, kNone}));

TEST_F(EngineWindowTest, MergedRangesSpanInTheModelAndInEveryPane) {
    ShowTable();
    Window().ShowSheet(0);
    struct SpanCase {
        const char* address;
        QSize span; // columns by rows
    };
    for (const SpanCase& c :
         {SpanCase{"A1", {1, 2}}, SpanCase{"B1", {1, 2}}, SpanCase{"C1", {4, 1}},
          SpanCase{"D1", {1, 1}}, SpanCase{"C3", {1, 1}}}) {
        const CellRange at = At(c.address);
        EXPECT_EQ(Model().span(Model().index(at.top - 1, at.left - 1)), c.span) << c.address;
        for (QTableView* pane : {static_cast<QTableView*>(Sheets().CornerPane()),
                                 static_cast<QTableView*>(Sheets().TopPane())}) {
            if (c.span == QSize(1, 1))
                continue; // a pane tells a covered cell's span as its range's
            EXPECT_EQ(pane->columnSpan(at.top - 1, at.left - 1), c.span.width()) << c.address;
            EXPECT_EQ(pane->rowSpan(at.top - 1, at.left - 1), c.span.height()) << c.address;
        }
    }
    // Orientation and shrinking reach the painter too.
    EXPECT_EQ(Model().index(2, 7).data(SheetModel::OrientationRole).toInt(), 90);
    EXPECT_TRUE(Model().index(3, 7).data(SheetModel::ShrinkRole).toBool());
    EXPECT_EQ(Model().headerData(0, Qt::Horizontal).toString(), "A");
    EXPECT_EQ(Model().headerData(27, Qt::Horizontal).toString(), "AB");
    EXPECT_EQ(Model().headerData(9, Qt::Vertical).toString(), "10");
}

// How many pixels of the cell's inside (grid lines and edges left out) are mostly red,
// mostly blue, or dark.
struct Ink {
    int red = 0;
    int blue = 0;
    int dark = 0;
};
Ink InkIn(const QImage& image, const QRect& cell) {
    Ink ink;
    for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
        for (int x = cell.left() + 2; x < cell.right() - 1; ++x) {
            const QColor c = image.pixelColor(x, y);
            ink.red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            ink.blue += c.blue() > 150 && c.red() < 100 && c.green() < 100;
            ink.dark += c.red() < 80 && c.green() < 80 && c.blue() < 80;
        }
    return ink;
}

TEST_F(EngineWindowTest, PaintsEdgesColoursAndTheGrid) {
    ShowTable();
    Window().ShowSheet(0);
    Window().resize(900, 600);
    QCoreApplication::processEvents();
    engine::SheetView& view = Sheets();
    const QColor black(Qt::black);

    // A1:A2 is one cell framed with medium lines: two pixels wide, inside the frozen pane.
    QTableView* corner = view.CornerPane();
    const QImage frozen = corner->viewport()->grab().toImage();
    const QRect title = corner->visualRect(Model().index(0, 0));
    EXPECT_EQ(title.height(), corner->rowHeight(0) + corner->rowHeight(1));
    const QPoint mid = title.center();
    for (int y : {title.bottom() - 1, title.bottom()})
        EXPECT_EQ(frozen.pixelColor(mid.x(), y), black) << "bottom edge at " << y;
    for (int x : {title.right() - 1, title.right()})
        EXPECT_EQ(frozen.pixelColor(x, mid.y()), black) << "right edge at " << x;
    EXPECT_NE(frozen.pixelColor(mid.x(), title.bottom() - 2), black) << "no wider than medium";
    EXPECT_GT(InkIn(frozen, title).dark, 0) << "the title's text";

    QTableView* pane = view.MainPane();
    const QImage shown = pane->viewport()->grab().toImage();
    auto rect = [&](const char* address) {
        const CellRange at = At(address);
        return pane->visualRect(Model().index(at.top - 1, at.left - 1));
    };
    // Plain cells get only the light grid on their right and bottom.
    const QRect plain = rect("E7");
    EXPECT_EQ(shown.pixelColor(plain.center().x(), plain.bottom()), QColor(218, 220, 224));
    EXPECT_EQ(shown.pixelColor(plain.right(), plain.center().y()), QColor(218, 220, 224));
    const Ink red = InkIn(shown, rect("C3"));
    EXPECT_GT(red.red, 0);
    EXPECT_EQ(red.blue, 0);
    const Ink blue = InkIn(shown, rect("E3"));
    EXPECT_GT(blue.blue, 0);
    EXPECT_EQ(blue.red, 0);
    const Ink zero = InkIn(shown, rect("D3"));
    EXPECT_GT(zero.dark, 0);
    EXPECT_EQ(zero.red + zero.blue, 0);
    // D5's dashed bottom edge: some pixels of its grid line are black, some are not.
    const QRect dashed = rect("D5");
    int on = 0;
    for (int x = dashed.left(); x <= dashed.right(); ++x)
        on += shown.pixelColor(x, dashed.bottom()) == black;
    EXPECT_GT(on, 0);
    EXPECT_LT(on, dashed.width() - 2);
}

TEST(EngineWindowSizes, CharactersAndPointsBecomePixelsAsInSpreadsheets) {
    struct Case {
        float characters;
        int pixels;
    };
    // Column widths of a 7-pixel digit, as spreadsheet applications show them.
    for (const Case& c : {Case{8.43f, 64}, Case{13, 96}, Case{6.14f, 48}, Case{9.14f, 69},
                          Case{9.71f, 73}, Case{0, 0}})
        EXPECT_EQ(engine::ColumnPixels(c.characters, 7), c.pixels) << c.characters;
    struct RowCase {
        float points;
        int dpi;
        int pixels;
    };
    for (const RowCase& c : {RowCase{15, 96, 20}, RowCase{24.75f, 96, 33}, RowCase{13.75f, 96, 18},
                             RowCase{12.57f, 96, 17}, RowCase{15, 120, 25}, RowCase{0, 96, 0}})
        EXPECT_EQ(engine::RowPixels(c.points, c.dpi), c.pixels) << c.points << " at " << c.dpi;
}

// Column widths in pixels for the cell font's digit width: a 7-pixel digit is the
// standard 10-point sans, 8 pixels the 11-point one that the cells' default size gives. For
// 8 pixels, worked out by hand from the width a saved file keeps (6.14 characters are 43 + 5
// pixels of 7-pixel digits, 1755/256 of a digit) and the spreadsheet applications' rule
// for turning it into pixels (trunc((1755 + 16) / 256 * 8) = 55).
struct ColumnPixelCase {
    int digit;
    int standard; // 8.43 characters
    int a;        // 13
    int c;        // 6.14
    int b;        // 20
};
const ColumnPixelCase kColumnPixels[] = {{7, 64, 96, 48, 145}, {8, 73, 110, 55, 166}};

// Every pane's rows and columns have the sheet's sizes, in fixed pixels at 96 dpi, also
// after the sheet grows with rows of another height and its titles are no longer frozen.
TEST_F(EngineWindowTest, PanesTakeTheSheetsSizesAsTheSheetChanges) {
    auto book = ShowTable();
    app->Modify([&](engine::Application&) {
        Worksheet& s = book->Sheet(0);
        s.SetValue(At("A3:A300"), std::string("x"));
        s.SetRowHeight(At("3:300"), 13.75f);
    });
    Window().ShowSheet(0);
    engine::SheetView& view = Sheets();
    ASSERT_EQ(view.MainPane()->logicalDpiY(), 96) << "the figures below are for 96 dpi";
    const QFont cellFont = Model().index(39, 25).data(Qt::FontRole).value<QFont>();
    const int digit = QFontMetrics(cellFont, view.MainPane()).horizontalAdvance(u'0');
    const ColumnPixelCase* columns = nullptr;
    for (const ColumnPixelCase& c : kColumnPixels)
        if (c.digit == digit)
            columns = &c;
    ASSERT_NE(columns, nullptr) << "no figures for a digit of " << digit << " pixels";

    bool grown = false;
    // Rows 1 and 2 are 13.75 and 24.75 points, 3 to 300 13.75, then 24.75 to 1000 once grown,
    // the rest 15; columns A and C are 13 and 6.14 characters, B 20 once grown.
    auto rowPixels = [&](int row) {
        if (row == 2 || (grown && row > 300 && row <= 1000))
            return 33;
        return row <= 300 ? 18 : 20;
    };
    auto columnPixels = [&](int column) {
        if (column == 1)
            return columns->a;
        if (column == 3)
            return columns->c;
        return grown && column == 2 ? columns->b : columns->standard;
    };
    auto check = [&](const char* when) {
        for (QTableView* pane :
             {static_cast<QTableView*>(view.MainPane()),
              static_cast<QTableView*>(view.CornerPane()), static_cast<QTableView*>(view.TopPane()),
              static_cast<QTableView*>(view.LeftPane())}) {
            for (int r = 0; r < Model().rowCount(); ++r) {
                if (!pane->isRowHidden(r)) {
                    ASSERT_EQ(pane->rowHeight(r), rowPixels(r + 1))
                        << when << ": row " << r + 1 << " of " << pane->objectName().toStdString();
                }
            }
            for (int c = 0; c < Model().columnCount(); ++c) {
                if (!pane->isColumnHidden(c)) {
                    ASSERT_EQ(pane->columnWidth(c), columnPixels(c + 1))
                        << when << ": column " << c + 1 << " of "
                        << pane->objectName().toStdString();
                }
            }
        }
    };
    ASSERT_GE(Model().rowCount(), 300);
    check("shown");
    EXPECT_EQ(view.MainPane()->rowHeight(10), 18);
    EXPECT_EQ(view.MainPane()->columnWidth(0), 0) << "A is frozen: the left pane shows it";
    EXPECT_EQ(view.LeftPane()->columnWidth(0), columns->a);

    app->Modify([&](engine::Application&) {
        Worksheet& s = book->Sheet(0);
        s.SetValue(At("A301:A1000"), std::string("y"));
        s.SetRowHeight(At("301:1000"), 24.75f);
        s.SetColumnWidth(At("B:B"), 20);
        s.Unfreeze();
    });
    Window().Refresh();
    grown = true;
    ASSERT_GE(Model().rowCount(), 1000);
    check("grown and unfrozen");
    EXPECT_EQ(view.MainPane()->rowHeight(0), 18);
    EXPECT_EQ(view.MainPane()->rowHeight(1), 33);
    EXPECT_EQ(view.MainPane()->rowHeight(600), 33);
    EXPECT_FALSE(view.TopPane()->isVisible());
    EXPECT_FALSE(view.LeftPane()->isVisible());
}

// ---------------------------------------------------------------- frozen panes

QPoint CellCentre(QTableView* pane, int row, int column, QWidget* in) {
    const QRect cell = pane->visualRect(pane->model()->index(row, column));
    return pane->viewport()->mapTo(in, cell.center());
}

// Which cell of the sheet is drawn at a point of the sheet view.
std::pair<int, int> CellAt(engine::SheetView& view, QPoint point) {
    QWidget* child = view.childAt(point);
    for (QTableView* pane :
         {static_cast<QTableView*>(view.MainPane()), static_cast<QTableView*>(view.CornerPane()),
          static_cast<QTableView*>(view.TopPane()), static_cast<QTableView*>(view.LeftPane())}) {
        if (child == pane->viewport()) {
            const QModelIndex index = pane->indexAt(pane->viewport()->mapFrom(&view, point));
            return {index.row(), index.column()};
        }
    }
    return {-1, -1};
}

TEST_F(EngineWindowTest, FrozenRowsAndColumnsStayInViewWhileTheRestScrolls) {
    auto book = ShowTable();
    app->Modify([&](engine::Application&) {
        Worksheet& s = book->Sheet(0);
        for (int r = 3; r <= 600; ++r)
            s.SetValue(CellRange::Cell(r, 40), std::to_string(r));
    });
    Window().ShowSheet(0);
    Window().resize(900, 600);
    QCoreApplication::processEvents();
    engine::SheetView& view = Sheets();
    ASSERT_EQ(view.FrozenRows(), 2);
    ASSERT_EQ(view.FrozenColumns(), 2);
    ASSERT_TRUE(view.CornerPane()->isVisible());

    // Points where A1, B2, row 1 of column D, row 10 of column A and row 10 of column D sit.
    const QPoint a1 = CellCentre(view.CornerPane(), 0, 0, &view);
    const QPoint b2 = CellCentre(view.CornerPane(), 1, 1, &view);
    const QPoint d1 = CellCentre(view.TopPane(), 0, 3, &view);
    const QPoint a10 = CellCentre(view.LeftPane(), 9, 0, &view);
    const QPoint d10 = CellCentre(view.MainPane(), 9, 3, &view);
    EXPECT_EQ(CellAt(view, a1), std::make_pair(0, 0));
    EXPECT_EQ(CellAt(view, d10), std::make_pair(9, 3));
    // The first scrolling row follows the frozen ones at once.
    EXPECT_EQ(CellAt(view, view.MainPane()->viewport()->mapTo(&view, QPoint(5, 1))).first, 2);
    const QRect frozenCorner(QPoint(0, 0), view.CornerPane()->geometry().bottomRight());
    const QImage before = view.grab().toImage();

    view.VerticalBar()->setValue(300);
    view.HorizontalBar()->setValue(20);
    QCoreApplication::processEvents();

    EXPECT_EQ(CellAt(view, a1), std::make_pair(0, 0));
    EXPECT_EQ(CellAt(view, b2), std::make_pair(0, 1)) << "B1:B2 is one merged cell";
    const auto [topRow, topColumn] = CellAt(view, d1);
    EXPECT_EQ(topRow, 0);
    EXPECT_GE(topColumn, 20);
    const auto [leftRow, leftColumn] = CellAt(view, a10);
    EXPECT_GE(leftRow, 300);
    EXPECT_EQ(leftColumn, 0);
    const auto [mainRow, mainColumn] = CellAt(view, d10);
    EXPECT_EQ(mainRow, leftRow) << "the left pane scrolls with the main one";
    EXPECT_EQ(mainColumn, topColumn) << "the top pane scrolls with the main one";

    // The frozen corner is painted the same, pixel for pixel; the rest has moved.
    const QImage after = view.grab().toImage();
    EXPECT_EQ(before.copy(frozenCorner), after.copy(frozenCorner));
    EXPECT_NE(before.copy(view.MainPane()->geometry()), after.copy(view.MainPane()->geometry()));

    // The wheel over the frozen rows scrolls the sheet, not the frozen rows.
    const int wasAt = view.VerticalBar()->value();
    QWheelEvent wheel(QPointF(d1), view.mapToGlobal(QPointF(d1)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.TopPane()->viewport(), &wheel);
    QCoreApplication::processEvents();
    EXPECT_GT(view.VerticalBar()->value(), wasAt);
    EXPECT_EQ(CellAt(view, d1).first, 0);
    EXPECT_EQ(CellAt(view, a10).first, CellAt(view, d10).first);
}

// A direction name longer than its cell is read in the cell's tooltip; one that fits has
// none. The sheet's sizes stay as the table writer made them.
TEST_F(EngineWindowTest, ACellThatCutsItsTextOffShowsItWholeAsTheTooltip) {
    const std::string longName = "Нижний Новгород АМТС-2";
    auto book = app->Modify([&](engine::Application& a) {
        auto b = a.AddWorkbook();
        Worksheet& s = b->Sheet(0);
        const auto direction = [](Style& st) {
            st.fontSize = 10;
            st.bold = true;
            st.wrap = true;
            st.vAlign = engine::VAlign::Center;
        };
        Put(s, "A3", longName, direction);
        Put(s, "A4", std::string("Тверь"), direction);
        Put(s, "C3", std::string("AIS"));
        s.SetColumnWidth(At("A:A"), 13);
        s.SetRowHeight(At("3:4"), 12.57f);
        s.Freeze({3, 3});
        return b;
    });
    SetVisible(true);
    ASSERT_EQ(Window().ShownBook(), book);
    engine::SheetPane* pane = Sheets().LeftPane(); // column A stays in view
    const auto hover = [&](int row) {
        const QRect cell = pane->visualRect(Model().index(row, 0));
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        pane->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(pane->viewport(), &help);
    };

    hover(3);
    EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
    hover(2);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QString::fromStdString(longName));
    QToolTip::hideText();
    EXPECT_EQ(app->Read([&](const engine::Application&) { return book->Sheet(0).RowHeight(3); }),
              12.57f);
}

} // namespace
