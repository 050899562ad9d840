// Working in the engine's window for an hour: keys that keep the current cell in view
// beside the frozen titles, sizes dragged and fitted and saved with the book, the zoom,
// and wrapped text that breaks between words only.
#include <utility>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "platform/column_letters.h"
#include "spreadsheet/engine/view/cell_painter.h"
#include "tests/gui/engine_window_fixture.h"
#include "tests/support/test_files.h"

namespace {

using namespace enginetest;

// These are the last filled row and column of the block that SetUp fills.
constexpr int kLastRow = 600;
constexpr int kLastColumn = 40; // AN

// The table with counters in every row down to 600 and every column across to AN.
class SheetAtWork : public EngineWindowTest {
protected:
    // Fills rows 5 to 600 and columns C to AN with (row + column) mod 3 as text, so every counter
    // is 0, 1 or 2; C5, for example, gets (5 + 3) mod 3 = 2. The window is then shown and made
    // active so that key presses reach a focused pane.
    void SetUp() override {
        EngineWindowTest::SetUp();
        book = ShowTable();
        app->Modify([&](engine::Application&) {
            Worksheet& s = book->Sheet(0);
            for (int r = 5; r <= kLastRow; ++r)
                for (int c = 3; c <= kLastColumn; ++c)
                    s.SetValue(CellRange::Cell(r, c), std::to_string((r + c) % 3));
        });
        Window().ShowSheet(0);
        Window().resize(900, 600);
        Window().show();
        Window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
        QCoreApplication::processEvents();
    }

    engine::SheetPane* Main() { return Sheets().MainPane(); }
    // Turns the 1-based top-left of a range into a 0-based model index; E40 gives row 39, column
    // 4.
    QModelIndex Index(CellRange at) { return Model().index(at.top - 1, at.left - 1); }
    QModelIndex Current() { return Main()->currentIndex(); }

    // The frozen rows and columns split the grid into four panes. A cell in both frozen parts is
    // in the corner pane, one only in the frozen rows is in the top pane, one only in the frozen
    // columns is in the left pane, and any other is in the main pane.
    QTableView* PaneOf(const QModelIndex& index) {
        engine::SheetView& view = Sheets();
        const bool frozenRow = index.row() < view.FrozenRows();
        const bool frozenColumn = index.column() < view.FrozenColumns();
        if (frozenRow)
            return frozenColumn ? view.CornerPane() : view.TopPane();
        return frozenColumn ? view.LeftPane() : view.MainPane();
    }

    // The pane that shows a cell draws it whole inside its viewport.
    bool ShowsWhole(const QModelIndex& index) {
        QTableView* pane = PaneOf(index);
        const QRect cell = pane->visualRect(index);
        // An empty rectangle means the pane does not draw the cell at all.
        return !cell.isEmpty() && pane->viewport()->rect().contains(cell);
    }

    // Each press goes to whichever widget has the focus at that moment, so after a press moves the
    // focus to another pane, the next press goes there. Events are processed once, after all the
    // presses.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QCoreApplication::processEvents();
    }

    std::shared_ptr<Workbook> book;
};

// One key test: the key is pressed times times starting from cell from, and the current cell must
// end at to. An empty to checks only how far the key went.
struct KeyCase {
    const char* name;
    const char* from;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int times;
    const char* to;
};

class KeysKeepTheCellInView : public SheetAtWork, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeysKeepTheCellInView, BesideTheFrozenTitles) {
    const KeyCase& c = GetParam();
    Sheets().GoToCell(At(c.from).TopLeft());
    Main()->setFocus();
    Press(c.key, c.modifiers, c.times);
    // An empty to string switches to the distance check below.
    if (*c.to) {
        ASSERT_EQ(Current(), Index(At(c.to)))
            << "at row " << Current().row() + 1 << ", column " << Current().column() + 1;
    } else {
        // Three pages of rows further down, in the same column.
        ASSERT_EQ(Current().column(), At(c.from).left - 1);
        // The cell must be at least 45 rows (three times 15) below the starting row.
        ASSERT_GE(Current().row() - (At(c.from).top - 1), 3 * 15);
    }
    EXPECT_TRUE(ShowsWhole(Current())) << c.to << " is out of sight";
    // The frozen titles stay where they were.
    EXPECT_TRUE(Sheets().CornerPane()->isVisible());
    // rowAt(1) giving row 0 means the top pane has not scrolled, and the main pane still hides row
    // 0.
    EXPECT_EQ(Sheets().TopPane()->rowAt(1), 0);
    EXPECT_TRUE(Main()->isRowHidden(0));
    // The pane that shows the cell has the focus and so draws its frame.
    EXPECT_EQ(QApplication::focusWidget(), PaneOf(Current()));
}

// Thirty steps right from C3 reach column 33, which is AG. Ctrl+End and Ctrl+Down end at the last
// filled corner or row. Home and Ctrl+Home end in column C, not A. Left twice from C400 enters the
// frozen columns at A400. Right from C1 leaves the merged title for G1.
INSTANTIATE_TEST_SUITE_P(
    EngineWindow, KeysKeepTheCellInView,
    ::testing::Values(KeyCase{"ThirtyTimesDown", "E3", Qt::Key_Down, Qt::NoModifier, 30, "E33"},
                      KeyCase{"PageDownThrice", "E3", Qt::Key_PageDown, Qt::NoModifier, 3, ""},
                      KeyCase{"RightAcross", "C3", Qt::Key_Right, Qt::NoModifier, 30, "AG3"},
                      KeyCase{"CtrlEnd", "C3", Qt::Key_End, Qt::ControlModifier, 1, "AN600"},
                      KeyCase{"End", "E300", Qt::Key_End, Qt::NoModifier, 1, "AN300"},
                      KeyCase{"Home", "AN300", Qt::Key_Home, Qt::NoModifier, 1, "C300"},
                      KeyCase{"CtrlHome", "AN600", Qt::Key_Home, Qt::ControlModifier, 1, "C3"},
                      KeyCase{"CtrlDown", "E3", Qt::Key_Down, Qt::ControlModifier, 1, "E600"},
                      KeyCase{"IntoTheFrozenColumns", "C400", Qt::Key_Left, Qt::NoModifier, 2,
                              "A400"},
                      KeyCase{"IntoTheFrozenRows", "AG3", Qt::Key_Up, Qt::NoModifier, 1, "AG2"},
                      KeyCase{"OutOfAMergedTitle", "C1", Qt::Key_Right, Qt::NoModifier, 1, "G1"}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// Forty Shift+Down from C3 reach C43 and two Shift+Right reach E43, so C3:E43 is selected and F43
// is not.
TEST_F(SheetAtWork, ShiftWithTheKeysSelectsAndCtrlASelectsTheUsedCells) {
    Sheets().GoToCell(At("C3").TopLeft());
    Main()->setFocus();
    Press(Qt::Key_Down, Qt::ShiftModifier, 40);
    Press(Qt::Key_Right, Qt::ShiftModifier, 2);
    EXPECT_TRUE(ShowsWhole(Current()));
    QItemSelectionModel* selection = Main()->selectionModel();
    EXPECT_TRUE(selection->isSelected(Index(At("E43"))));
    EXPECT_TRUE(selection->isSelected(Index(At("C3"))));
    EXPECT_FALSE(selection->isSelected(Index(At("F43"))));

    // Ctrl+A selects the used cells, A1 to AN600, and nothing beyond them.
    Press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(selection->isSelected(Index(At("A1"))));
    EXPECT_TRUE(selection->isSelected(Index(At("AN600"))));
    EXPECT_FALSE(selection->isSelected(Index(At("AO600")))) << "past the used cells";
    EXPECT_FALSE(selection->isSelected(Index(At("A601"))));
}

// A selection started in the frozen columns and carried into the scrolling ones keeps its
// start, by the keys as by Shift and a click.
struct ExtendCase {
    const char* name;
    const char* start;
    Qt::Key key; // Qt::Key_unknown: Shift and a click on `to`
    int times;
    const char* to;
    const char* copied; // the clipboard's text after Ctrl+C
};

class SelectionAcrossPanes : public SheetAtWork,
                             public ::testing::WithParamInterface<ExtendCase> {};

TEST_P(SelectionAcrossPanes, KeepsTheCellItStartedOn) {
    const ExtendCase& c = GetParam();
    // Clicks the centre of the cell in whichever pane shows it, with the given modifiers.
    const auto clickOn = [&](const char* address, Qt::KeyboardModifiers modifiers) {
        const QModelIndex index = Index(At(address));
        QTableView* pane = PaneOf(index);
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, modifiers,
                          pane->visualRect(index).center());
        QCoreApplication::processEvents();
    };
    // A plain click sets where the selection starts. The selection is then extended by Shift with
    // the key, or by a Shift-click.
    clickOn(c.start, Qt::NoModifier);
    ASSERT_EQ(Current(), Index(At(c.start)));
    if (c.key == Qt::Key_unknown)
        clickOn(c.to, Qt::ShiftModifier);
    else
        Press(c.key, Qt::ShiftModifier, c.times);
    EXPECT_EQ(Current(), Index(At(c.to)));
    // The copied text shows the selected rectangle, so a start lost on crossing panes would change
    // it.
    Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.copied);
}

// ShiftUpIntoTheFrozenRows, from D4 to D2, copies the single column D2:D4 (empty, 0, empty), hence
// "\n0\n\n".
INSTANTIATE_TEST_SUITE_P(
    EngineWindow, SelectionAcrossPanes,
    ::testing::Values(ExtendCase{"ShiftRightOutOfTheFrozenColumns", "A3", Qt::Key_Right, 3, "D3",
                                 "Москва\t12-3-5\t15\t0\n"},
                      ExtendCase{"ShiftLeftIntoTheFrozenColumns", "D3", Qt::Key_Left, 2, "B3",
                                 "12-3-5\t15\t0\n"},
                      ExtendCase{"ShiftUpIntoTheFrozenRows", "D4", Qt::Key_Up, 2, "D2", "\n0\n\n"},
                      ExtendCase{"ShiftClickInTheScrollingPane", "B3", Qt::Key_unknown, 0, "D4",
                                 "12-3-5\t15\t0\nerr\t\t\n"},
                      ExtendCase{"ShiftClickBackInTheFrozenPane", "D4", Qt::Key_unknown, 0, "A3",
                                 "Москва\t12-3-5\t15\t0\n\terr\t\t\n"}),
    [](const ::testing::TestParamInfo<ExtendCase>& info) { return info.param.name; });

TEST_F(SheetAtWork, AClickOnASheetTabLeavesTheKeysInTheGrid) {
    QTabBar* tabs = Sheets().SheetTabs();
    const auto clickTab = [&](int index) {
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(index).center());
        QCoreApplication::processEvents();
    };
    // After visiting the second sheet's tab and coming back, the keys must still reach the main
    // pane: Ctrl+End lands on AN600 and Up moves to AN599.
    clickTab(1);
    ASSERT_EQ(Window().ShownSheet(), 1);
    clickTab(0);
    ASSERT_EQ(Window().ShownSheet(), 0);
    Press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Current(), Index(At("AN600")));
    EXPECT_EQ(QApplication::focusWidget(), Main());
    Press(Qt::Key_Up);
    EXPECT_EQ(Current(), Index(At("AN599")));
}

// ---------------------------------------------------------------- sizes

// Where the edge after a section lies in a header's own coordinates.
QPoint EdgeAfter(QHeaderView* header, int section) {
    // Gives the last pixel of the section along the header, taken at the middle across it; a
    // section at 100 that is 64 wide has its edge at 163.
    const int edge = header->sectionViewportPosition(section) + header->sectionSize(section) - 1;
    return header->orientation() == Qt::Horizontal ? QPoint(edge, header->height() / 2)
                                                   : QPoint(header->width() / 2, edge);
}

// A press, one move and a release. The move is built by hand so that its buttons state carries the
// held left button, which makes the header treat it as a drag of the edge.
void Drag(QHeaderView* header, QPoint from, QPoint by) {
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, from + by, header->viewport()->mapToGlobal(from + by),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(header->viewport(), &move);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, from + by);
}

TEST_F(SheetAtWork, DraggedSizesAreEveryPanesAndTheSheetsAndAreSaved) {
    // Reads column E's width and row 40's height from the sheet itself, in the sheet's own units.
    const auto sizes = [&] {
        return app->Read([&](const engine::Application&) {
            return std::pair(book->Sheet(0).ColumnWidth(5), book->Sheet(0).RowHeight(40));
        });
    };
    dialogs.QueueFile((dir_ / "before.xlsx").string());
    ASSERT_TRUE(Window().SaveAs(book));
    // Saved before the drag, so before.xlsx keeps the book as it was.
    const int before = Sheets().TopPane()->columnWidth(4);

    // Column E in the top pane's letters, row 40 in the left pane's numbers.
    QHeaderView* letters = Sheets().TopPane()->horizontalHeader();
    // Makes section 4, column E, 37 pixels wider at its right edge.
    Drag(letters, EdgeAfter(letters, 4), QPoint(37, 0));
    QHeaderView* numbers = Sheets().LeftPane()->verticalHeader();
    // Row 40 is scrolled into view first so that its edge in the left pane can be dragged 20
    // pixels down.
    Main()->scrollTo(Index(At("E40")));
    Drag(numbers, EdgeAfter(numbers, 39), QPoint(0, 20));
    QCoreApplication::processEvents();

    const int wide = Sheets().TopPane()->columnWidth(4);
    // Every pane takes the size given to the dragged pane.
    EXPECT_EQ(wide, before + 37);
    EXPECT_EQ(Main()->columnWidth(4), wide);
    EXPECT_EQ(Sheets().LeftPane()->rowHeight(39), Main()->rowHeight(39));
    const auto [width, height] = sizes();
    // The sheet keeps width in characters and height in points, and converted back they give the
    // panes' pixels. 20 pixels add 20 × 0.75 = 15 points to the expected 15, making 30.
    EXPECT_EQ(Sheets().ColumnPixelsHere(width), wide) << width << " characters";
    EXPECT_EQ(Sheets().RowPixelsHere(height), Main()->rowHeight(39)) << height << " points";
    EXPECT_NEAR(height, 15 + 20 * 0.75, 0.01);
    EXPECT_TRUE(IsModified(book)) << "a size is the sheet's: the book has changed";

    // A refresh reads the sheet's sizes back without a jump.
    Window().Refresh();
    EXPECT_EQ(Main()->columnWidth(4), wide);

    dialogs.QueueFile((dir_ / "after.xlsx").string());
    ASSERT_TRUE(Window().SaveAs(book));
    // ReadBack gives the saved file's facts by key, such as TGRP!col.E for column E's width.
    auto facts = testfiles::ReadBack(dir_ / "after.xlsx");
    // A file keeps a width with the padding that spreadsheet applications add.
    const double saved = testfiles::Number(facts["TGRP!col.E"]);
    EXPECT_GT(saved, width + 0.6);
    EXPECT_LT(saved, width + 0.8);
    // The file saved before the drag has no width for E, and A3 holds the same value in both
    // files.
    EXPECT_EQ(testfiles::ReadBack(dir_ / "before.xlsx").count("TGRP!col.E"), 0u);
    EXPECT_NEAR(testfiles::Number(facts["TGRP!row.40"]), height, 0.01);
    EXPECT_EQ(testfiles::ReadBack(dir_ / "before.xlsx")["TGRP!A3.value"], facts["TGRP!A3.value"]);
}

TEST_F(SheetAtWork, ADoubleClickOnAnEdgeFitsTheColumnToItsLongestText) {
    // The bold long name in A200 is the text the fit must allow for.
    const std::string longName = "Нижний Новгород АМТС-2";
    app->Modify([&](engine::Application&) {
        book->Sheet(0).SetValue(At("A200"), longName);
        book->Sheet(0).ChangeStyle(At("A200"), [](Style& st) { st.bold = true; });
    });
    Window().Refresh();
    QHeaderView* letters = Sheets().CornerPane()->horizontalHeader();
    // A double-click on the edge after column A, in the corner pane's letters, fits column A.
    QTest::mouseDClick(letters->viewport(), Qt::LeftButton, Qt::NoModifier, EdgeAfter(letters, 0));
    QCoreApplication::processEvents();
    Window().Refresh();

    engine::CellLook look = Model().Look(199, 0);
    ASSERT_EQ(look.text, QString::fromStdString(longName));
    const int fitted = Sheets().LeftPane()->columnWidth(0);
    // The fitted width equals CellTextWidth for that cell, and the text fits inside it.
    EXPECT_EQ(fitted, engine::CellTextWidth(look)) << "as wide as the longest text, no wider";
    EXPECT_TRUE(engine::CellTextFits(QRect(0, 0, fitted, 40), look));
    // ColumnWidth(1) is column A in the sheet's 1-based columns, measured in characters.
    EXPECT_GT(app->Read([&](const engine::Application&) { return book->Sheet(0).ColumnWidth(1); }),
              13.0f);
    // The frozen panes widen with it.
    EXPECT_EQ(Sheets().CornerPane()->width(), Sheets().CornerPane()->verticalHeader()->width() +
                                                  fitted + Sheets().CornerPane()->columnWidth(1));
}

// ---------------------------------------------------------------- zoom

TEST_F(SheetAtWork, CtrlWheelAndTheKeysZoomEveryPaneWithinItsLimits) {
    // The sizes at 100 % are kept so that each zoom level can be compared against them.
    QLabel* status = Window().ZoomStatus();
    EXPECT_EQ(status->text(), "100 %");
    const int row = Main()->rowHeight(10);
    const int column = Main()->columnWidth(10);
    const int frozenWidth = Sheets().LeftPane()->columnWidth(0);
    const int titleHeight = Sheets().TopPane()->rowHeight(1);
    const QSize corner = Sheets().CornerPane()->size();

    const QPoint at = Main()->viewport()->rect().center();
    // One wheel notch (an angle delta of 120) with Ctrl held.
    QWheelEvent wheel(at, Main()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(Main()->viewport(), &wheel);
    // One notch raises the zoom by 10, and the vertical scroll bar stays at the top.
    EXPECT_EQ(Sheets().Zoom(), 110);
    EXPECT_EQ(Sheets().VerticalBar()->value(), 0) << "Ctrl+wheel zooms instead of scrolling";

    Main()->setFocus();
    // Nine Ctrl+Plus from 110 reach 200, where every pane's rows and columns are about twice their
    // size and the corner pane grows too.
    Press(Qt::Key_Plus, Qt::ControlModifier, 9);
    EXPECT_EQ(Sheets().Zoom(), 200);
    EXPECT_EQ(status->text(), "200 %");
    EXPECT_NEAR(Main()->rowHeight(10), 2 * row, 1);
    EXPECT_NEAR(Main()->columnWidth(10), 2 * column, 1);
    EXPECT_NEAR(Sheets().LeftPane()->columnWidth(0), 2 * frozenWidth, 1);
    EXPECT_NEAR(Sheets().TopPane()->rowHeight(1), 2 * titleHeight, 1);
    EXPECT_GT(Sheets().CornerPane()->height(), corner.height() * 3 / 2);

    // Twenty Ctrl+Minus from 200 end at 50 and go no lower.
    Press(Qt::Key_Minus, Qt::ControlModifier, 20);
    EXPECT_EQ(Sheets().Zoom(), 50);
    EXPECT_NEAR(Main()->rowHeight(10), row / 2, 1);
    // Ctrl+0 brings back 100 % and with it the exact row height and corner pane size.
    Press(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(Sheets().Zoom(), 100);
    EXPECT_EQ(Main()->rowHeight(10), row);
    EXPECT_EQ(Sheets().CornerPane()->size(), corner);
    EXPECT_EQ(status->text(), "100 %");
}

// ---------------------------------------------------------------- wrapped text

// How many bands of rows with dark ink a cell's inside holds: its lines of text.
int InkLines(const QImage& image, const QRect& cell) {
    int lines = 0;
    bool inLine = false;
    // Scans the cell's inside without its one-pixel border. A pixel row has ink when any of its
    // pixels is darker than grey 110, and each inked run that starts after a clear row counts as a
    // line. Rows clear, ink, ink, clear, ink give 2.
    for (int y = cell.top() + 1; y < cell.bottom(); ++y) {
        bool ink = false;
        for (int x = cell.left() + 1; x < cell.right() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 110;
        lines += ink && !inLine;
        inLine = ink;
    }
    return lines;
}

TEST_F(EngineWindowTest, WrappedTextBreaksBetweenWordsAndInsideAWordTooLongForItsCell) {
    app->Modify([](engine::Application& a) {
        auto b = a.AddWorkbook();
        Worksheet& s = b->Sheet(0);
        const auto title = [](Style& st) {
            st.fontSize = 10;
            st.bold = true;
            st.wrap = true;
            st.hAlign = engine::HAlign::Center;
            st.vAlign = engine::VAlign::Center;
        };
        Put(s, "A1", std::string("SECONDS"), title);
        Put(s, "B1", std::string("Нижний Новгород"), title);
        // Both columns get 6.14 characters, then B is widened to 10; row 1 is 40 points high.
        s.SetColumnWidth(At("A:B"), 6.14f);
        s.SetColumnWidth(At("B:B"), 10);
        s.SetRowHeight(At("1:1"), 40);
        return b;
    });
    SetVisible(true);
    QCoreApplication::processEvents();
    engine::SheetPane* pane = Sheets().MainPane();
    // The current cell's frame would read as ink: it stands elsewhere.
    Sheets().GoToCell(At("E5").TopLeft());
    // Grabs the viewport as drawn, so the counts read the painted pixels.
    const QImage shown = pane->viewport()->grab().toImage();
    const QRect seconds = pane->visualRect(Model().index(0, 0));
    const QRect city = pane->visualRect(Model().index(0, 1));
    // As a spreadsheet shows it: "SECON" over "DS", nothing of the word cut off.
    EXPECT_EQ(InkLines(shown, seconds), 2) << "\"SECONDS\" is wider than its cell";
    EXPECT_EQ(InkLines(shown, city), 2) << "two words, two lines";
    // CellTextFits confirms that the broken text stays inside each cell.
    EXPECT_TRUE(engine::CellTextFits(seconds, Model().Look(0, 0)));
    EXPECT_TRUE(engine::CellTextFits(city, Model().Look(0, 1)));
}

// The counter columns' titles at the width the data rows give them (6.14), broken into
// lines as LibreOffice shows the saved table (its PDF of the sample, read by pdftotext):
// "50-100 MS" whole, "MINUTES" as "MINUTE" and "S", and so on.
TEST_F(EngineWindowTest, TitlesBreakWhereASpreadsheetApplicationBreaksThem) {
    // Each case gives a title, its font size and the number of lines it must break into.
    struct Case {
        const char* text;
        int size;
        int lines;
    };
    const Case cases[] = {
        {"12-50 MS", 8, 1},    {"50-100 MS", 8, 1}, {">2000 MS", 8, 1},
        {"100- 2000MS", 8, 2}, {"SECONDS", 10, 2},  {"MINUTES", 10, 2},
        {"BLOCKING", 10, 2},   {"RELEASE", 10, 2},  {"SLIP", 10, 1},
    };
    const int count = static_cast<int>(std::size(cases));
    app->Modify([&](engine::Application& a) {
        auto b = a.AddWorkbook();
        Worksheet& s = b->Sheet(0);
        // The titles go into row 2 from column A on, one per column, so the ninth case lands in
        // I2.
        for (int i = 0; i < count; ++i) {
            const int size = cases[i].size;
            const std::string address = platform::ColumnLetters(i + 1) + "2";
            Put(s, address.c_str(), std::string(cases[i].text), [size](Style& st) {
                st.fontSize = size;
                st.bold = true;
                st.wrap = true;
                st.hAlign = engine::HAlign::Center;
                st.vAlign = engine::VAlign::Center;
            });
        }
        // Every column the titles use gets 6.14 characters, and row 2 gets 24.75 points.
        s.SetColumnWidth(*engine::ParseAddress("A:" + platform::ColumnLetters(count)), 6.14f);
        s.SetRowHeight(At("2:2"), 24.75f);
        return b;
    });
    SetVisible(true);
    QCoreApplication::processEvents();
    engine::SheetPane* pane = Sheets().MainPane();
    // The current cell is moved to L9, away from the titles, so its frame adds no ink.
    Sheets().GoToCell(At("L9").TopLeft());
    const QImage shown = pane->viewport()->grab().toImage();
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].text);
        // Model row 1 is sheet row 2, and column i holds the i-th title.
        const QRect cell = pane->visualRect(Model().index(1, i));
        EXPECT_EQ(InkLines(shown, cell), cases[i].lines);
        EXPECT_TRUE(engine::CellTextFits(cell, Model().Look(1, i)));
    }
}

} // namespace
