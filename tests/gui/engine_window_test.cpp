// The engine's window: what it draws, its frozen panes, saving, and that no shown workbook
// is dropped without asking.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/main_window.h"
#include "app/message_loop.h"
#include "app/settings_dialog.h"
#include "jobs/ticker.h"
#include "jobs/worker.h"
#include "platform/program_path.h"
#include "spreadsheet/engine/formats/workbook_reader.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/embedded_server.h"
#include "spreadsheet/engine/view/sheet_model.h"
#include "spreadsheet/engine/view/sheet_view.h"
#include "spreadsheet/engine/view/window.h"
#include "spreadsheet/engine/view/window_host.h"
#include "tests/gui/gui_fixture.h"
#include "tests/gui/wait_for.h"
#include "tests/support/report_builder.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/scripted_opener.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using engine::Border;
using engine::CellRange;
using engine::LineStyle;
using engine::LineWeight;
using engine::SheetModel;
using engine::Style;
using engine::Workbook;
using engine::Worksheet;
using platform::SaveAnswer;

// Parses an A1-style cell, range, column or row address and dereferences the result unchecked, so
// only addresses that parse may be passed.
CellRange At(const char* address) {
    return *engine::ParseAddress(address);
}

// Sets the value, then runs the style callable when one is given; with none, the cell keeps its
// style.
void Put(Worksheet& sheet, const char* address, engine::CellValue value,
         const std::function<void(Style&)>& style = {}) {
    sheet.SetValue(At(address), value);
    if (style)
        sheet.ChangeStyle(At(address), style);
}

// A table as the job leaves it: merged and framed titles, values stored as text in red and
// blue, and frozen titles; besides it a few cells in the other styles a sheet may hold.
std::shared_ptr<Workbook> MakeTable(engine::Application& a) {
    auto book = a.AddWorkbook();
    book->RenameSheet(book->Sheet(0), "TGRP");
    book->RenameSheet(book->Sheet(1), "DLU");
    Worksheet& s = book->Sheet(0);
    // Gives each edge in st.edges a continuous medium line.
    const auto title = [](Style& st) {
        st.fontSize = 10;
        st.bold = true;
        st.hAlign = engine::HAlign::Center;
        st.vAlign = engine::VAlign::Center;
        st.wrap = true;
        for (Border& edge : st.edges)
            edge = Border{LineStyle::Continuous, LineWeight::Medium};
    };
    Put(s, "A2", std::string("Направление"), title);
    Put(s, "B2", std::string("LTG"), title);
    // Frames the whole of C1:F1 ahead of the merge, so each of its four columns is styled.
    s.ChangeStyle(At("C1:F1"), title);
    Put(s, "C1", std::string("AIS"));
    Put(s, "C2", std::string("50-100 MS"), [&](Style& st) {
        title(st);
        st.fontSize = 8;
    });
    // Written bottom to top; the tests below still find the merged cell's value and span at A1.
    s.Merge(At("A2:A1"));
    s.Merge(At("B2:B1"));
    s.Merge(At("C1:F1"));
    Put(s, "A3", std::string("Москва"), title);
    Put(s, "B3", std::string("12-3-5"), title);
    // Only hAlign is set, so vertical alignment keeps its default: the cell cases expect centred
    // and bottom, not centred both ways.
    Put(s, "C3", std::string("15"), [](Style& st) {
        st.fontSize = 10;
        st.bold = true;
        st.colorIndex = 3;
        st.hAlign = engine::HAlign::Center;
    });
    Put(s, "D3", std::string("0"), [](Style& st) { st.fontSize = 10; });
    Put(s, "E3", std::string("err"), [](Style& st) {
        st.bold = true;
        st.colorIndex = 5;
        st.hAlign = engine::HAlign::Right;
        st.vAlign = engine::VAlign::Top;
    });
    Put(s, "B4", std::string("err"), [](Style& st) { st.colorIndex = 3; });
    Put(s, "G3", 42.5);
    Put(s, "G4", std::string("текст"));
    Put(s, "H3", std::string("вверх"), [](Style& st) { st.orientation = 90; });
    Put(s, "H4", std::string("сжатый"), [](Style& st) { st.shrink = true; });
    s.ChangeStyle(At("D5"), [](Style& st) {
        st.edge(engine::Edge::Bottom) = Border{LineStyle::Dash, LineWeight::Thin};
        st.edge(engine::Edge::Left) = Border{LineStyle::Double, LineWeight::Thick};
    });
    s.SetColumnWidth(At("A:A"), 13);
    s.SetColumnWidth(At("C:C"), 6.14f);
    s.SetRowHeight(At("1:1"), 13.75f);
    s.SetRowHeight(At("2:2"), 24.75f);
    // Leaves rows 1–2 and columns A–B frozen; the saved file reports the freeze as C3.
    s.Freeze({3, 3});
    book->Sheet(1).SetValue(At("A1"), std::string("второй лист"));
    // Activating the second sheet makes the window open this book on "DLU".
    book->ActivateSheet(book->Sheet(1));
    return book;
}

// The expected log entry for the save-or-not question about a book.
Shown Ask(const std::string& book) {
    return Shown{Shown::AskSave, book, {}, platform::MsgIcon::None, {}};
}

// The expected log entry for the save dialog: its start name, replace confirmation and the xlsx
// filter.
Shown SaveDialog(const std::string& startName) {
    return Shown{Shown::SaveDialogAskingToReplace,
                 startName,
                 {},
                 platform::MsgIcon::None,
                 "Книга Excel|*.xlsx"};
}

// An engine with its window, in a private working folder.
class EngineWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder name made unique by process id plus a per-process counter; it is emptied and
        // recreated before each test.
        dir_ = fs::temp_directory_path() /
               ("pelvar_window_" + std::to_string(::getpid()) + "_" + std::to_string(++counter_));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        host = std::make_unique<engine::EngineWindowHost>(dialogs, desktop);
        host->Attach(app);
    }

    void TearDown() override {
        // Destroys the host and its window before removing the folder the window may have written
        // to.
        host.reset();
        fs::remove_all(dir_);
    }

    // Each accessor dereferences the previous one without a check and is valid only after SetUp.
    engine::EngineWindow& Window() { return *host->Window(); }
    engine::SheetView& Sheets() { return *Window().Sheets(); }
    SheetModel& Model() { return *Sheets().Model(); }

    std::shared_ptr<Workbook> ShowTable() {
        auto book = app->Modify([](engine::Application& a) { return MakeTable(a); });
        SetVisible(true);
        return book;
    }

    // As a put of "Visible" from the job's thread would.
    void SetVisible(bool visible) {
        // Runs Modify on its own thread and joins it, then lets the GUI thread process what that
        // change queued.
        std::thread([this, visible] {
            app->Modify([visible](engine::Application& a) { a.SetVisible(visible); });
        }).join();
        QCoreApplication::processEvents();
    }

    bool IsOpen(const std::shared_ptr<Workbook>& book) {
        return app->Read([&](const engine::Application&) { return !book->Closed(); });
    }
    bool IsModified(const std::shared_ptr<Workbook>& book) {
        return app->Read([&](const engine::Application&) { return book->Modified(); });
    }
    void Change(const std::shared_ptr<Workbook>& book, const char* address, std::string text) {
        app->Modify([&](engine::Application&) { book->Sheet(0).SetValue(At(address), text); });
    }

    fs::path dir_;
    std::shared_ptr<engine::Application> app = engine::NewApplication(2);
    fake::ScriptedDialogs dialogs;
    fake::ScriptedOpener desktop;
    std::unique_ptr<engine::EngineWindowHost> host;
    // One counter for all tests of the process, incremented in SetUp.
    static inline int counter_ = 0;
};

// ---------------------------------------------------------------- what a sheet shows

struct CellCase {
    // The expected state of a single cell: address in A1 form, then what the model should return
    // for its display, font, colour, alignment, wrap and edge roles.
    const char* address;
    QString text;
    qreal pointSize;
    bool bold;
    QColor color;
    Qt::Alignment alignment;
    bool wrap;
    Border left, right, top, bottom;
};

// A default Border stands for no edge at all.
const Border kNone{};
const Border kMedium{LineStyle::Continuous, LineWeight::Medium};

class SheetCells : public EngineWindowTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(SheetCells, ModelGivesTextFontColourAlignmentAndEdges) {
    ShowTable();
    // The table's active sheet is "DLU", so sheet 0 must be shown explicitly before the table's
    // cells can be read.
    Window().ShowSheet(0);
    const CellCase& c = GetParam();
    const CellRange at = At(c.address);
    // Ranges count from 1 and model indexes from 0: "C3" gives top 3 and left 3, so it is read at
    // index(2, 2).
    const QModelIndex index = Model().index(at.top - 1, at.left - 1);
    EXPECT_EQ(index.data(Qt::DisplayRole).toString(), c.text);
    const QFont font = index.data(Qt::FontRole).value<QFont>();
    EXPECT_EQ(font.pointSizeF(), c.pointSize);
    EXPECT_EQ(font.bold(), c.bold);
    EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(), c.color);
    // The alignment role comes back as an int and is turned back into flags before comparing.
    EXPECT_EQ(Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()), c.alignment);
    EXPECT_EQ(index.data(SheetModel::WrapRole).toBool(), c.wrap);
    EXPECT_EQ(index.data(SheetModel::LeftEdgeRole).value<Border>(), c.left);
    EXPECT_EQ(index.data(SheetModel::RightEdgeRole).value<Border>(), c.right);
    EXPECT_EQ(index.data(SheetModel::TopEdgeRole).value<Border>(), c.top);
    EXPECT_EQ(index.data(SheetModel::BottomEdgeRole).value<Border>(), c.bottom);
}

const Qt::Alignment kCentred = Qt::AlignHCenter | Qt::AlignVCenter;

// Cells whose style never sets a size are expected at 11 points, and unset vertical alignment at
// bottom. C3 therefore reads centred-bottom and D3 left-bottom. E3 keeps its explicit right-top.
// Z40 lies outside everything written and must give every default, with an empty text.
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
    // Spans are columns by rows. A1 and B1 cover two rows, C1 covers four columns, and D1, inside
    // C1:F1, is covered and so reports 1×1 from the model. C3 is a plain cell.
    for (const SpanCase& c :
         {SpanCase{"A1", {1, 2}}, SpanCase{"B1", {1, 2}}, SpanCase{"C1", {4, 1}},
          SpanCase{"D1", {1, 1}}, SpanCase{"C3", {1, 1}}}) {
        const CellRange at = At(c.address);
        EXPECT_EQ(Model().span(Model().index(at.top - 1, at.left - 1)), c.span) << c.address;
        // Only the corner and top panes are checked because every merge lies in the frozen rows
        // 1–2.
        for (QTableView* pane : {static_cast<QTableView*>(Sheets().CornerPane()),
                                 static_cast<QTableView*>(Sheets().TopPane())}) {
            // Covered and plain cells report 1×1 in the model, but a pane gives a covered cell its
            // range's span, so those cases are skipped here.
            if (c.span == QSize(1, 1))
                continue; // a pane tells a covered cell's span as its range's
            EXPECT_EQ(pane->columnSpan(at.top - 1, at.left - 1), c.span.width()) << c.address;
            EXPECT_EQ(pane->rowSpan(at.top - 1, at.left - 1), c.span.height()) << c.address;
        }
    }
    // Orientation and shrinking reach the painter too.
    EXPECT_EQ(Model().index(2, 7).data(SheetModel::OrientationRole).toInt(), 90);
    // H4 is index(3, 7) and carries the shrink flag; H3 at index(2, 7) carries the 90-degree
    // orientation.
    EXPECT_TRUE(Model().index(3, 7).data(SheetModel::ShrinkRole).toBool());
    // Column index 27 is the 28th column: after A–Z comes AA at 26, then AB. Row index 9 is headed
    // "10".
    EXPECT_EQ(Model().headerData(0, Qt::Horizontal).toString(), "A");
    EXPECT_EQ(Model().headerData(27, Qt::Horizontal).toString(), "AB");
    EXPECT_EQ(Model().headerData(9, Qt::Vertical).toString(), "10");
}

// How many pixels of the cell's inside (grid lines and edges left out) are mostly red,
// mostly blue, or dark.
struct Ink {
    // Counts of pixels in each class. The classes use separate thresholds, so a pixel that meets
    // none, such as a light anti-aliased one, adds to no count.
    int red = 0;
    int blue = 0;
    int dark = 0;
};
// Starts two pixels in from the left and top and stops before right()−1 and bottom()−1, where
// right() is left + width − 1. For a cell 64 pixels wide starting at x = 0, x runs from 2 to 61,
// which leaves out the grid line and a two-pixel medium edge.
Ink InkIn(const QImage& image, const QRect& cell) {
    Ink ink;
    for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
        for (int x = cell.left() + 2; x < cell.right() - 1; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each comparison adds 0 or 1.
            ink.red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            ink.blue += c.blue() > 150 && c.red() < 100 && c.green() < 100;
            ink.dark += c.red() < 80 && c.green() < 80 && c.blue() < 80;
        }
    return ink;
}

TEST_F(EngineWindowTest, PaintsEdgesColoursAndTheGrid) {
    ShowTable();
    Window().ShowSheet(0);
    // The fixed size and the event pass give the panes a laid-out geometry before anything is
    // grabbed.
    Window().resize(900, 600);
    QCoreApplication::processEvents();
    engine::SheetView& view = Sheets();
    const QColor black(Qt::black);

    // A1:A2 is one cell framed with medium lines: two pixels wide, inside the frozen pane.
    QTableView* corner = view.CornerPane();
    const QImage frozen = corner->viewport()->grab().toImage();
    const QRect title = corner->visualRect(Model().index(0, 0));
    // The merged title's rectangle is as tall as rows 1 and 2 together.
    EXPECT_EQ(title.height(), corner->rowHeight(0) + corner->rowHeight(1));
    const QPoint mid = title.center();
    // A medium edge is expected to be exactly two pixels wide: the last two pixel rows and columns
    // are black, and the pixel just inside them, checked next, is not.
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
    // E7 lies past the frozen rows and columns, so it is drawn in the main pane, and its grid
    // pixels are expected in exactly this light grey.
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
// spreadsheet applications' own font, 8 pixels the fallback that the test machines have.
struct ColumnPixelCase {
    int digit;
    int standard; // 8.43 characters
    int a;        // 13
    int c;        // 6.14
    int b;        // 20
};
// One row per digit width that a test machine may produce, looked up by the measured digit in the
// test below.
const ColumnPixelCase kColumnPixels[] = {{7, 64, 96, 48, 145}, {8, 72, 109, 54, 165}};

// Every pane's rows and columns have the sheet's sizes, in fixed pixels at 96 dpi, also
// after the sheet grows with rows of another height and its titles are no longer frozen.
TEST_F(EngineWindowTest, PanesTakeTheSheetsSizesAsTheSheetChanges) {
    auto book = ShowTable();
    app->Modify([&](engine::Application&) {
        Worksheet& s = book->Sheet(0);
        // Filling A3:A300 makes the model at least 300 rows long, so the row heights set below can
        // be checked over all of those rows.
        s.SetValue(At("A3:A300"), std::string("x"));
        s.SetRowHeight(At("3:300"), 13.75f);
    });
    Window().ShowSheet(0);
    engine::SheetView& view = Sheets();
    // The expected pixel figures hold only at 96 dpi, so a different screen stops the test here.
    ASSERT_EQ(view.MainPane()->logicalDpiY(), 96) << "the figures below are for 96 dpi";
    // index(39, 25) is Z40, which nothing writes to, so its font is the sheet's default cell font;
    // the advance of '0' in that font selects the row of expected column widths.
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
        // Row 2 is 24.75 points, or 33 pixels, and row 1 and rows 3–300 are 13.75 points, or 18
        // pixels. Beyond 300 the default is 20 pixels until growth makes rows 301–1000 33 pixels
        // too. Row 301, for example, is 20 before growth and 33 after.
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
    // Each pane hides the rows and columns another pane shows, so only what a pane leaves visible
    // is compared. ASSERT ends the lambda at the first mismatch.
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
    // The main pane hides frozen column A, so its width there reads 0, while the left pane gives
    // it the sheet's width.
    EXPECT_EQ(view.MainPane()->columnWidth(0), 0) << "A is frozen: the left pane shows it";
    EXPECT_EQ(view.LeftPane()->columnWidth(0), columns->a);

    app->Modify([&](engine::Application&) {
        Worksheet& s = book->Sheet(0);
        s.SetValue(At("A301:A1000"), std::string("y"));
        s.SetRowHeight(At("301:1000"), 24.75f);
        s.SetColumnWidth(At("B:B"), 20);
        s.Unfreeze();
    });
    // Refresh makes the window take up the grown, unfrozen sheet before the sizes are checked
    // again.
    Window().Refresh();
    grown = true;
    ASSERT_GE(Model().rowCount(), 1000);
    check("grown and unfrozen");
    EXPECT_EQ(view.MainPane()->rowHeight(0), 18);
    EXPECT_EQ(view.MainPane()->rowHeight(1), 33);
    EXPECT_EQ(view.MainPane()->rowHeight(600), 33);
    // Once the titles are no longer frozen, the top and left panes are no longer shown.
    EXPECT_FALSE(view.TopPane()->isVisible());
    EXPECT_FALSE(view.LeftPane()->isVisible());
}

// ---------------------------------------------------------------- frozen panes

QPoint CellCentre(QTableView* pane, int row, int column, QWidget* in) {
    // Maps a cell's centre from the pane's viewport into the coordinates of `in`, so that
    // different panes can be compared at one point of the view.
    const QRect cell = pane->visualRect(pane->model()->index(row, column));
    return pane->viewport()->mapTo(in, cell.center());
}

// Which cell of the sheet is drawn at a point of the sheet view.
std::pair<int, int> CellAt(engine::SheetView& view, QPoint point) {
    // childAt returns the innermost widget at the point. Only a pane's viewport counts, and any
    // other child, such as a header or scroll bar, gives (−1, −1).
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
        // Column 40, AN, gets rows 3 to 600, so the sheet is long enough to scroll 300 rows down.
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
    // The rectangle from the view's origin to the corner pane's bottom-right, which must not
    // change when the sheet scrolls.
    const QRect frozenCorner(QPoint(0, 0), view.CornerPane()->geometry().bottomRight());
    const QImage before = view.grab().toImage();

    view.VerticalBar()->setValue(300);
    view.HorizontalBar()->setValue(20);
    QCoreApplication::processEvents();

    EXPECT_EQ(CellAt(view, a1), std::make_pair(0, 0));
    // B2 lies inside the merged B1:B2, so the pane reports the merge's top-left cell.
    EXPECT_EQ(CellAt(view, b2), std::make_pair(0, 1)) << "B1:B2 is one merged cell";
    const auto [topRow, topColumn] = CellAt(view, d1);
    EXPECT_EQ(topRow, 0);
    EXPECT_GE(topColumn, 20);
    const auto [leftRow, leftColumn] = CellAt(view, a10);
    EXPECT_GE(leftRow, 300);
    EXPECT_EQ(leftColumn, 0);
    const auto [mainRow, mainColumn] = CellAt(view, d10);
    // Both pairs share a scroll position, so cells at the same height or column in different panes
    // always match.
    EXPECT_EQ(mainRow, leftRow) << "the left pane scrolls with the main one";
    EXPECT_EQ(mainColumn, topColumn) << "the top pane scrolls with the main one";

    // The frozen corner is painted the same, pixel for pixel; the rest has moved.
    const QImage after = view.grab().toImage();
    EXPECT_EQ(before.copy(frozenCorner), after.copy(frozenCorner));
    EXPECT_NE(before.copy(view.MainPane()->geometry()), after.copy(view.MainPane()->geometry()));

    // The wheel over the frozen rows scrolls the sheet, not the frozen rows.
    const int wasAt = view.VerticalBar()->value();
    // An angle delta of −120 on y is one wheel step downwards. It is sent straight to the top
    // pane's viewport to check that the frozen rows pass it on to the sheet's own scrolling.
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
        // A wrapping, bold 10-point style for the direction cells.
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
        // 12.57 points is 17 pixels at 96 dpi, a single line, so wrapping cannot reveal the long
        // name and only the tooltip can show it whole.
        s.SetRowHeight(At("3:4"), 12.57f);
        s.Freeze({3, 3});
        return b;
    });
    SetVisible(true);
    ASSERT_EQ(Window().ShownBook(), book);
    engine::SheetPane* pane = Sheets().LeftPane(); // column A stays in view
    // Sends the help event a hovering mouse would raise, at the centre of row `row` of column A in
    // the left pane.
    const auto hover = [&](int row) {
        const QRect cell = pane->visualRect(Model().index(row, 0));
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        pane->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(pane->viewport(), &help);
    };

    // Row index 3 is A4, whose short name fits, so no tooltip is expected there.
    hover(3);
    EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
    hover(2);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QString::fromStdString(longName));
    // Hidden here so the tooltip does not remain visible into later tests.
    QToolTip::hideText();
    // The row keeps its 12.57 points: showing the tooltip does not enlarge the row to fit its
    // text.
    EXPECT_EQ(app->Read([&](const engine::Application&) { return book->Sheet(0).RowHeight(3); }),
              12.57f);
}

// ---------------------------------------------------------------- the window

TEST_F(EngineWindowTest, F1OpensTheProgramsHelp) {
    ShowTable();
    // Help stays disabled until a handler has been given to SetHelp.
    EXPECT_FALSE(Window().HelpAction()->isEnabled()) << "no help to open yet";
    int opened = 0;
    Window().SetHelp([&] { ++opened; });
    EXPECT_TRUE(Window().HelpAction()->isEnabled());
    EXPECT_EQ(Window().HelpAction()->shortcut(), QKeySequence(Qt::Key_F1));
    Window().activateWindow();
    // The key press is sent only once the window is active, waiting for it rather than assuming
    // it.
    ASSERT_TRUE(testwait::WaitFor([&] { return Window().isActiveWindow(); }));
    QTest::keyClick(Window().Sheets(), Qt::Key_F1);
    EXPECT_EQ(opened, 1);
    // Another function key reaches no handler, and neither key opens a dialog.
    QTest::keyClick(Window().Sheets(), Qt::Key_F2);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(dialogs.History().empty());
}

TEST_F(EngineWindowTest, VisibleShowsAndHidesTheWindowWithTheActiveBookAndSheetInFront) {
    EXPECT_FALSE(Window().isVisible());
    // The empty book is added first, so it is "Книга1" and the table becomes "Книга2". Only the
    // table's tab and the title carry the changed mark.
    auto other = app->Modify([](engine::Application& a) { return a.AddWorkbook(); });
    auto book = ShowTable();
    ASSERT_TRUE(Window().isVisible());
    EXPECT_EQ(Window().ShownBook(), book);
    EXPECT_EQ(Window().BookTabs()->count(), 2);
    EXPECT_EQ(Window().BookTabs()->currentIndex(), 1);
    EXPECT_EQ(Window().BookTabs()->tabText(0), "Книга1");
    EXPECT_EQ(Window().BookTabs()->tabText(1), "Книга2 *");
    QTabBar* sheets = Sheets().SheetTabs();
    ASSERT_EQ(sheets->count(), 2);
    EXPECT_EQ(sheets->tabText(0), "TGRP");
    EXPECT_EQ(sheets->tabText(1), "DLU");
    EXPECT_EQ(sheets->currentIndex(), 1) << "the active sheet is shown";
    EXPECT_EQ(Model().index(0, 0).data().toString(), "второй лист");
    EXPECT_TRUE(Window().windowTitle().startsWith("*Книга2 — "));

    // Choosing a tab shows another book or sheet without activating it in the engine.
    sheets->setCurrentIndex(0);
    EXPECT_EQ(Model().index(0, 0).data().toString(), "Направление");
    EXPECT_EQ(Sheets().FrozenRows(), 2);
    Window().BookTabs()->setCurrentIndex(0);
    EXPECT_EQ(Window().ShownBook(), other);
    // The other book freezes nothing: no row stays hidden from the first sheet's panes.
    EXPECT_EQ(Sheets().FrozenRows(), 0);
    EXPECT_FALSE(Sheets().MainPane()->isRowHidden(0));
    EXPECT_FALSE(Sheets().MainPane()->isColumnHidden(1));
    EXPECT_FALSE(Sheets().TopPane()->isVisible());
    EXPECT_EQ(app->Read([](const engine::Application& a) { return a.ActiveWorkbook(); }), book);

    SetVisible(false);
    EXPECT_FALSE(Window().isVisible());
    SetVisible(true);
    EXPECT_TRUE(Window().isVisible());
}

TEST_F(EngineWindowTest, ChangesFromAnotherThreadReachTheWindow) {
    auto book = ShowTable();
    Window().ShowSheet(0);
    // Two thousand separate Modify calls from another thread. The model catches up asynchronously,
    // so the check below polls with WaitFor until J2000, index (1999, 9), shows its value.
    std::thread writer([&] {
        for (int r = 1; r <= 2000; ++r)
            app->Modify([&](engine::Application&) {
                book->Sheet(0).SetValue(CellRange::Cell(r, 10), std::to_string(r));
            });
    });
    writer.join();
    ASSERT_TRUE(testwait::WaitFor([&] {
        return Model().index(1999, 9).data().toString() == "2000";
    })) << "J2000 shows "
        << Model().index(1999, 9).data().toString().toStdString();
    EXPECT_GE(Model().rowCount(), 2000);
}

TEST_F(EngineWindowTest, JournalOpenedFromOdsShowsAndSavesAsXlsxBesideIt) {
    const fs::path journal = dir_ / "журнал.ods";
    // The test works on a copy in its own folder, so opening and saving touch only that copy.
    fs::copy_file(std::string(PELVAR_FIXTURES) + "/journals/journal.ods", journal);
    const auto book = app->Modify(
        [&](engine::Application& a) { return engine::OpenWorkbook(a, journal.string()); });
    SetVisible(true);
    EXPECT_EQ(Window().BookTabs()->tabText(0), "журнал.ods");
    ASSERT_TRUE(testwait::WaitFor([&] {
        return Model().index(3, 3).data().toString() == QString("Тула АМТС");
    })) << "D4 shows "
        << Model().index(3, 3).data().toString().toStdString();
    EXPECT_EQ(Model().index(2, 4).data().toString(), QString("2024-03-15"));

    // A cancelled save dialog makes SaveAs return false. The dialog was offered the .ods file's
    // name with .xlsx, in the same folder.
    dialogs.QueueFile(std::nullopt);
    EXPECT_FALSE(Window().SaveAs(book));
    EXPECT_EQ(dialogs.History(), std::vector<Shown>{SaveDialog((dir_ / "журнал.xlsx").string())});

    dialogs.Clear();
    dialogs.QueueFile((dir_ / "журнал.xlsx").string());
    ASSERT_TRUE(Window().SaveAs(book));
    // ReadBack reports the file as keys such as "sheets" and "Sheet!Cell.value", with values
    // prefixed "n:" for numbers and "s:" for text.
    auto facts = testfiles::ReadBack(dir_ / "журнал.xlsx");
    EXPECT_EQ(facts["sheets"], "Журнал|Прочее");
    EXPECT_EQ(facts["Журнал!A5.value"], "n:14");
    EXPECT_EQ(facts["Журнал!D4.value"], "s:Тула АМТС");
    // Saving as .xlsx writes a second file and leaves the .ods source in place.
    EXPECT_TRUE(fs::exists(journal));
}

TEST_F(EngineWindowTest, SaveAsWritesAWorkbookThatAnotherReaderReadsBack) {
    auto book = ShowTable();
    // The answer has no extension; the saved file is expected to get .xlsx.
    dialogs.QueueFile((dir_ / "итог").string());
    Window().SaveAsAction()->trigger();

    // Before its first save, the dialog starts from the book's name plus .xlsx.
    EXPECT_EQ(dialogs.History(), std::vector<Shown>{SaveDialog("Книга1.xlsx")});
    const fs::path saved = dir_ / "итог.xlsx";
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_FALSE(IsModified(book));
    // The book is named after its file from now on, on its tab and in the title.
    EXPECT_EQ(Window().BookTabs()->tabText(0), "итог.xlsx");
    EXPECT_TRUE(Window().windowTitle().startsWith("итог.xlsx — "))
        << Window().windowTitle().toStdString();
    EXPECT_EQ(app->Read([&](const engine::Application&) { return book->Name(); }), "итог.xlsx");

    auto facts = testfiles::ReadBack(saved);
    EXPECT_EQ(facts["sheets"], "TGRP|DLU");
    EXPECT_EQ(facts["active"], "DLU");
    EXPECT_EQ(facts["TGRP!A1.value"], "s:Направление");
    // The merge written as "A2:A1" comes back in top-left-first form.
    EXPECT_EQ(facts["TGRP!merges"], "A1:A2 B1:B2 C1:F1");
    EXPECT_EQ(facts["TGRP!freeze"], "C3");
    EXPECT_EQ(facts["TGRP!C3.value"], "s:15");
    // Colour index 3 is written to the file as FF0000.
    EXPECT_EQ(facts["TGRP!C3.font"], "size=10 bold=1 color=FF0000");
    EXPECT_EQ(facts["DLU!A1.value"], "s:второй лист");

    // The next save starts from the file saved to.
    dialogs.Clear();
    dialogs.QueueFile(std::nullopt);
    EXPECT_FALSE(Window().SaveAs(book));
    // Once saved, the dialog starts from the full path of the saved file.
    EXPECT_EQ(dialogs.History(), std::vector<Shown>{SaveDialog(saved.string())});

    // A PDF made from it takes the file's name without its extension.
    dialogs.Clear();
    dialogs.QueueFile(std::nullopt);
    EXPECT_FALSE(Window().ExportPdf(book));
    ASSERT_EQ(dialogs.History().size(), 1u);
    EXPECT_EQ(dialogs.History()[0].text, "итог.pdf");
}

// /etc/passwd is an existing regular file, so no file can be created under it and the save must
// fail. The user sees the save dialog, then an error message that names the path.
TEST_F(EngineWindowTest, AFailedSaveIsShownAndTheBookStaysUnsaved) {
    auto book = ShowTable();
    dialogs.QueueFile("/etc/passwd/итог.xlsx");
    EXPECT_FALSE(Window().SaveAs(book));
    const std::vector<Shown> shown = dialogs.History();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].kind, Shown::Message);
    EXPECT_EQ(shown[1].caption, "Ошибка");
    EXPECT_NE(shown[1].text.find("/etc/passwd/итог.xlsx"), std::string::npos) << shown[1].text;
    EXPECT_TRUE(IsModified(book));
    EXPECT_TRUE(IsOpen(book));
}

struct CloseCase {
    const char* name;
    SaveAnswer answer;
    // Empty in every case except "Save", where it is the file the save dialog returns.
    std::optional<std::string> file; // the save dialog's answer, under the test's folder
    bool closed;
    bool saved;
};

class ClosingABook : public EngineWindowTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingABook, AsksOnceAndDoesWhatTheAnswerSays) {
    const CloseCase& c = GetParam();
    auto book = ShowTable();
    dialogs.QueueSaveAnswer(c.answer);
    // Only a Save answer leads to the file dialog; a queued nullopt cancels that dialog.
    if (c.answer == SaveAnswer::Save)
        dialogs.QueueFile(c.file ? std::optional((dir_ / *c.file).string()) : std::nullopt);
    Window().CloseBookAction()->trigger();

    // Exactly one question about the book, followed by the save dialog only when the answer was
    // Save.
    std::vector<Shown> expected{Ask("Книга1")};
    if (c.answer == SaveAnswer::Save)
        expected.push_back(SaveDialog("Книга1.xlsx"));
    EXPECT_EQ(dialogs.History(), expected);
    EXPECT_EQ(IsOpen(book), !c.closed);
    // Only the "Save" case writes книга.xlsx.
    EXPECT_EQ(fs::exists(dir_ / "книга.xlsx"), c.saved);
    if (c.closed) {
        EXPECT_EQ(Window().BookTabs()->count(), 0);
        EXPECT_EQ(Window().ShownBook(), nullptr);
    } else {
        EXPECT_EQ(Window().ShownBook(), book);
        EXPECT_TRUE(IsModified(book));
    }
}

// "SaveCancelled" answers Save but then cancels the file dialog, and so ends like Cancel: the book
// stays open and unsaved.
INSTANTIATE_TEST_SUITE_P(
    EngineWindow, ClosingABook,
    ::testing::Values(CloseCase{"Save", SaveAnswer::Save, "книга.xlsx", true, true},
                      CloseCase{"SaveCancelled", SaveAnswer::Save, std::nullopt, false, false},
                      CloseCase{"Discard", SaveAnswer::Discard, std::nullopt, true, false},
                      CloseCase{"Cancel", SaveAnswer::Cancel, std::nullopt, false, false}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

TEST_F(EngineWindowTest, ASavedOrUnchangedBookClosesWithoutAsking) {
    auto book = ShowTable();
    dialogs.QueueFile((dir_ / "a.xlsx").string());
    // A successful SaveAs clears the modified state, so CloseBook closes without asking anything.
    ASSERT_TRUE(Window().SaveAs(book));
    dialogs.Clear();
    EXPECT_TRUE(Window().CloseBook(book));
    EXPECT_TRUE(dialogs.History().empty());
    EXPECT_FALSE(IsOpen(book));
}

TEST_F(EngineWindowTest, ClosingTheWindowAsksForEachChangedBookAndCancelKeepsItOpen) {
    auto first = ShowTable();
    auto second = app->Modify([](engine::Application& a) { return a.AddWorkbook(); });
    Change(second, "A1", "новое");
    // Refresh makes the window take up the second book and its change before it is closed.
    Window().Refresh();

    // The questions come in tab order. Discard closes Книга1 at once, and Cancel on Книга2 stops
    // the close, so close() returns false with Книга1 already gone.
    dialogs.QueueSaveAnswer(SaveAnswer::Discard);
    dialogs.QueueSaveAnswer(SaveAnswer::Cancel);
    EXPECT_FALSE(Window().close());
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(dialogs.History(), (std::vector<Shown>{Ask("Книга1"), Ask("Книга2")}));
    EXPECT_FALSE(IsOpen(first)) << "the book answered before the cancel is closed";
    EXPECT_TRUE(IsOpen(second));

    dialogs.Clear();
    dialogs.QueueSaveAnswer(SaveAnswer::Discard);
    // The second attempt asks only about the book that is left. Once it is discarded, the window
    // hides and the engine's Visible becomes false.
    EXPECT_TRUE(Window().close());
    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(dialogs.History(), std::vector<Shown>{Ask("Книга2")});
    EXPECT_FALSE(IsOpen(second));
    EXPECT_FALSE(app->Read([](const engine::Application& a) { return a.Visible(); }));
}

// ---------------------------------------------------------------- the end of the program

TEST_F(EngineWindowTest, EndingWhileTheWindowIsOpenWaitsForIt) {
    ShowTable();
    // While a shown window is open, ReadyToEnd refuses without asking anything.
    EXPECT_FALSE(host->ReadyToEnd());
    EXPECT_TRUE(dialogs.History().empty());
}

struct EndCase {
    const char* name;
    SaveAnswer answer;
    bool ends;
    bool saved;
};

class EndingWithAnUnsavedBook : public EngineWindowTest,
                                public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndingWithAnUnsavedBook, AsksAndCancelBringsTheWindowBack) {
    const EndCase& c = GetParam();
    auto book = ShowTable();
    // The window is hidden but the unsaved book was shown, so ending still asks about it.
    SetVisible(false); // hidden by the automation, the book still shown before
    dialogs.QueueSaveAnswer(c.answer);
    // The file is queued in every case but is used only when the answer is Save.
    dialogs.QueueFile((dir_ / "конец.xlsx").string());

    EXPECT_EQ(host->ReadyToEnd(), c.ends);
    const std::vector<Shown> shown = dialogs.History();
    ASSERT_FALSE(shown.empty()) << "nothing was asked";
    EXPECT_EQ(shown.front(), Ask("Книга1"));
    EXPECT_EQ(fs::exists(dir_ / "конец.xlsx"), c.saved);
    EXPECT_EQ(Window().isVisible(), !c.ends);
    EXPECT_EQ(IsOpen(book), !c.ends);
    // After Cancel, the window is back with its book. Closing it with Discard lets ReadyToEnd
    // succeed.
    if (!c.ends) {
        // Once the user has dealt with it, the program may end.
        dialogs.QueueSaveAnswer(SaveAnswer::Discard);
        ASSERT_TRUE(Window().close());
        EXPECT_TRUE(host->ReadyToEnd());
    }
}

INSTANTIATE_TEST_SUITE_P(EngineWindow, EndingWithAnUnsavedBook,
                         ::testing::Values(EndCase{"Save", SaveAnswer::Save, true, true},
                                           EndCase{"Discard", SaveAnswer::Discard, true, false},
                                           EndCase{"Cancel", SaveAnswer::Cancel, false, false}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             return info.param.name;
                         });

// A book whose sheets hold no values, the kind a task makes before it writes anything, has
// nothing to lose: closing it, the window or the program asks nothing about it.
TEST_F(EngineWindowTest, ABookWithoutValuesIsNeverOfferedForSaving) {
    // Renames, freezes and sizes a sheet but writes no value. The book counts as modified, yet
    // nothing is asked about it.
    const auto makeEmpty = [](engine::Application& a) {
        auto book = a.AddWorkbook();
        book->RenameSheet(book->Sheet(0), "TGRP");
        book->Sheet(0).Freeze({3, 3});
        book->Sheet(0).SetColumnWidth(At("A:A"), 13);
        return book;
    };
    auto first = app->Modify(makeEmpty);
    SetVisible(true);
    ASSERT_TRUE(IsModified(first));
    EXPECT_TRUE(Window().close());
    EXPECT_FALSE(IsOpen(first));

    // The second book is shown and then hidden, then ending is tried; neither book produced a
    // question.
    auto second = app->Modify(makeEmpty);
    SetVisible(true);
    SetVisible(false);
    EXPECT_TRUE(host->ReadyToEnd());
    EXPECT_TRUE(dialogs.History().empty());
}

TEST_F(EngineWindowTest, BooksNeverShownEndSilently) {
    // Never made visible: the book is modified and still ends without a question, and the window
    // is never shown.
    auto book = app->Modify([](engine::Application& a) { return MakeTable(a); });
    ASSERT_TRUE(IsModified(book));
    EXPECT_TRUE(host->ReadyToEnd());
    EXPECT_TRUE(dialogs.History().empty());
    EXPECT_FALSE(Window().isVisible());
}

// ---------------------------------------------------------------- with the main window

// The program as it starts: the main window, the settings dialog and the engine behind a
// registry that hands it to the window's host.
class EngineWithMainWindow : public GuiTest {
protected:
    // GuiTest takes the job's registry from here, so a job's engine is reached through the
    // registry that hands it to the host.
    automation::ServerRegistry& JobRegistry() override { return windowed; }

    void SetUp() override {
        GuiTest::SetUp();
        // With this attribute, closing the main window deletes it, which the tests see through
        // form1.isNull().
        form1->setAttribute(Qt::WA_DeleteOnClose);
        form1->show();
    }

    void TearDown() override {
        // The hook is cleared before anything else is torn down. The main window goes next, then
        // the host, then the base fixture.
        dialogs.SetOnShown({}); // a test's hook sees its locals, gone when it ended early
        DestroyMainWindow();
        host.reset();
        GuiTest::TearDown();
    }

    // The program's own loop; false when it had to be ended from outside.
    [[nodiscard]] bool RunProgramLoop() {
        bool timedOut = false;
        QTimer failsafe;
        failsafe.setSingleShot(true);
        // After 30 seconds the failsafe queues Discard answers so any pending question can close,
        // closes both windows, and quits the loop; RunProgramLoop then reports false.
        QObject::connect(&failsafe, &QTimer::timeout, qApp, [&] {
            timedOut = true;
            for (int i = 0; i < 3; ++i)
                dialogs.QueueSaveAnswer(SaveAnswer::Discard);
            if (form1)
                form1->close();
            if (host->Window())
                host->Window()->close();
            QCoreApplication::quit();
        });
        failsafe.start(30000);
        RunMessageLoop(*host);
        return !timedOut;
    }

    // A report of two ordinary lines and one DLU line, found in the journal fixture.
    std::string WriteReport() {
        std::vector<std::string> lines;
        for (const fake::ReportBlock& b :
             {fake::ReportBlock::Tgrp(12, 3, 5, 0), fake::ReportBlock::Dlu(7, 1, 2, 3),
              fake::ReportBlock::Tgrp(7, 1, 2, 1)})
            lines.insert(lines.end(), b.lines.begin(), b.lines.end());
        const fs::path path = dir_ / "report.txt";
        // Binary mode writes the lines exactly as JoinLines joined them.
        std::ofstream(path, std::ios::binary) << fake::JoinLines(lines);
        return path.string();
    }

    // Beside the report: a chosen file moves the working folder, where the options file goes.
    std::string CopyJournal() {
        const fs::path path = dir_ / "journal.xls";
        fs::copy_file(std::string(PELVAR_FIXTURES) + "/job_journal.xls", path);
        return path.string();
    }

    // Runs a whole job; its result is then shown.
    void RunJobToItsResult() {
        // The job's two file dialogs are answered in order: the report first, then the journal.
        dialogs.QueueFile(WriteReport());
        dialogs.QueueFile(CopyJournal());
        ASSERT_TRUE(RunJob());
        ASSERT_NE(host->Window(), nullptr);
        ASSERT_TRUE(testwait::WaitFor([&] { return host->Window()->isVisible(); }));
        // Cleared so later assertions see only the dialogs of their own steps.
        dialogs.Clear();
    }

    std::shared_ptr<Workbook> ResultBook() {
        // The first workbook of the running engine; at() throws if there is none.
        return engines.Running()->Read(
            [](const engine::Application& a) { return a.Workbooks().at(0); });
    }

    engine::EmbeddedServerRegistry engines;
    std::unique_ptr<engine::EngineWindowHost> host =
        std::make_unique<engine::EngineWindowHost>(dialogs, desktop);
    // Initialised in declaration order and holding references to engines and *host, so both of
    // those must be declared above it.
    engine::WindowedRegistry windowed{engines, [this] { return engines.Running(); }, *host};
};

TEST_F(EngineWithMainWindow, AJobShowsItsResultAndTheWindowOutlivesTheMainWindow) {
    dialogs.QueueFile(WriteReport());
    dialogs.QueueFile(CopyJournal());
    ASSERT_TRUE(RunJob());
    // Messages gives the titles of the dialogs shown, in the order they appeared.
    EXPECT_EQ(dialogs.Messages(), (std::vector<std::string>{"Выберете путь к текстовому файлу",
                                                            "Путь к журналу кроссировок"}));

    engine::EngineWindow* window = host->Window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(testwait::WaitFor([&] { return window->isVisible(); }));
    EXPECT_TRUE(window->windowTitle().startsWith("*Книга1 — "));
    ASSERT_EQ(window->BookTabs()->count(), 1) << "the journal was closed";
    QTabBar* sheets = window->Sheets()->SheetTabs();
    // A fresh engine makes its first workbook with three sheets; the third stays as it was.
    ASSERT_EQ(sheets->count(), 3);
    EXPECT_EQ(sheets->tabText(0), "TGRP");
    EXPECT_EQ(sheets->tabText(1), "DLU");
    EXPECT_EQ(sheets->tabText(2), "Лист3");
    EXPECT_EQ(sheets->currentIndex(), 1);
    SheetModel* model = window->Sheets()->Model();
    EXPECT_EQ(model->index(0, 0).data().toString(), "Направление");
    EXPECT_EQ(model->index(2, 1).data().toString(), "7-1-2");
    EXPECT_EQ(window->Sheets()->FrozenRows(), 2);
    EXPECT_EQ(window->Sheets()->FrozenColumns(), 2);
    // The same model then shows sheet 0, where the table's rows 3 and 4 are expected to hold the
    // two ordinary lines.
    sheets->setCurrentIndex(0);
    EXPECT_EQ(model->index(2, 1).data().toString(), "12-3-5");
    EXPECT_EQ(model->index(3, 1).data().toString(), "7-1-2");

    // The main window goes as it always did; the engine's window stays and the program
    // goes on until that is closed too.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    bool engineWindowStayed = false;
    // Runs inside the program's loop. The inner call runs one turn later, after N4Click has had
    // effect, and records that the engine window is still visible and no last-window signal has
    // been sent. It then closes that window with Discard queued.
    QTimer::singleShot(0, qApp, [&] {
        form1->N4Click();
        QTimer::singleShot(0, qApp, [&] {
            engineWindowStayed = window->isVisible() && lastClosed.isEmpty();
            dialogs.Clear();
            dialogs.QueueSaveAnswer(SaveAnswer::Discard);
            window->close();
        });
    });
    EXPECT_TRUE(RunProgramLoop()) << "the program did not end with its last window";

    EXPECT_TRUE(engineWindowStayed);
    // The signal comes once, when the engine window, the last one left, closes.
    EXPECT_EQ(lastClosed.count(), 1);
    EXPECT_TRUE(form1.isNull());
    // The options file is written beside the chosen journal, in the folder the file dialog moved
    // to.
    EXPECT_TRUE(fs::exists(dir_ / "save_option.txt"));
    EXPECT_EQ(dialogs.History(), std::vector<Shown>{Ask("Книга1")});
    EXPECT_TRUE(host->ReadyToEnd());
}

// The result hidden by the automation while unsaved: the question comes when the program
// would end.
struct ExitCase {
    const char* name;
    SaveAnswer answer;
    std::optional<std::string> saveTo; // the save dialog's answer
    // The kinds of dialog expected before the user's later close, which adds one more AskSave.
    std::vector<Shown::Kind> firstRound;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class EndingTheProgram : public EngineWithMainWindow,
                         public ::testing::WithParamInterface<ExitCase> {};

TEST_P(EndingTheProgram, KeepsItRunningWithTheBookUntilTheUserHasDealtWithIt) {
    const ExitCase& c = GetParam();
    RunJobToItsResult();
    const std::shared_ptr<Workbook> book = ResultBook();
    // Hidden through the engine itself; the window follows asynchronously, so the test waits for
    // it.
    engines.Running()->Modify([](engine::Application& a) { a.SetVisible(false); });
    ASSERT_TRUE(testwait::WaitFor([&] { return !host->Window()->isVisible(); }));

    dialogs.QueueSaveAnswer(c.answer);
    if (c.saveTo)
        dialogs.QueueFile(*c.saveTo);
    struct Seen {
        bool mainWindowGone = false;
        bool windowBack = false;
        bool bookOpen = false;
        bool bookModified = false;
    };
    std::optional<Seen> afterFirstRound;
    bool asked = false;
    // The timers below see this test's locals: they go with it if it ends early.
    QObject timers;
    dialogs.SetOnShown([&](const Shown& shown) {
        // Only the first save question triggers the user's next move; later questions, such as the
        // one raised by the close queued below, pass through unchanged.
        if (shown.kind != Shown::AskSave || asked)
            return;
        asked = true;
        // The user's next move, once the loop has taken over again and served what the
        // window had queued: a timer, not a posted call, which would come first.
        QTimer::singleShot(std::chrono::milliseconds(10), &timers, [&] {
            // A snapshot of what the user sees after the first round, before the close queued next
            // ends the program.
            afterFirstRound = Seen{form1.isNull(), host->Window()->isVisible(),
                                   engines.Running()->Read(
                                       [&](const engine::Application&) { return !book->Closed(); }),
                                   engines.Running()->Read([&](const engine::Application&) {
                                       return book->Modified();
                                   })};
            dialogs.QueueSaveAnswer(SaveAnswer::Discard);
            host->Window()->close();
        });
    });
    // Runs once the program loop has started.
    QTimer::singleShot(0, &timers, [&] { form1->N4Click(); });
    ASSERT_TRUE(RunProgramLoop()) << "the program did not end";

    // Empty when the loop ended before the hook's timer ran.
    ASSERT_TRUE(afterFirstRound.has_value()) << "the loop ended at the first question";
    EXPECT_TRUE(afterFirstRound->mainWindowGone);
    EXPECT_TRUE(afterFirstRound->windowBack);
    EXPECT_TRUE(afterFirstRound->bookOpen);
    EXPECT_TRUE(afterFirstRound->bookModified);

    std::vector<Shown::Kind> kinds;
    for (const Shown& s : dialogs.History())
        kinds.push_back(s.kind);
    std::vector<Shown::Kind> expected = c.firstRound;
    expected.push_back(Shown::AskSave); // the later close
    EXPECT_EQ(kinds, expected);
    // In the failed-save case, the one message must be the error that names the path.
    for (const Shown& s : dialogs.History())
        if (s.kind == Shown::Message) {
            EXPECT_EQ(s.caption, "Ошибка");
            EXPECT_NE(s.text.find("/etc/passwd/итог.xlsx"), std::string::npos) << s.text;
        }
    EXPECT_TRUE(
        engines.Running()->Read([&](const engine::Application&) { return book->Closed(); }));
    EXPECT_FALSE(host->Window()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    EngineWindow, EndingTheProgram,
    ::testing::Values(
        ExitCase{"CancelBringsTheWindowBack", SaveAnswer::Cancel, std::nullopt, {Shown::AskSave}},
        ExitCase{"AFailedSaveKeepsTheBook",
                 SaveAnswer::Save,
                 "/etc/passwd/итог.xlsx",
                 {Shown::AskSave, Shown::SaveDialogAskingToReplace, Shown::Message}}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

// Cancelling the first file dialog ends the job. The job did reach the engine, but it left no
// workbook and the window stays hidden, so ending asks nothing.
TEST_F(EngineWithMainWindow, ACancelledJobLeavesNothingToAskAbout) {
    dialogs.QueueFile(std::nullopt);
    ASSERT_TRUE(RunJob());
    ASSERT_NE(engines.Running(), nullptr) << "the job did reach the engine";
    EXPECT_TRUE(engines.Running()->Read([](const engine::Application& a) {
        return a.Workbooks().empty();
    })) << "the job's empty workbook stayed";
    ASSERT_NE(host->Window(), nullptr);
    EXPECT_FALSE(host->Window()->isVisible());
    DestroyMainWindow();
    dialogs.Clear();
    EXPECT_TRUE(host->ReadyToEnd());
    EXPECT_TRUE(dialogs.History().empty());
}

// The command-file task connects as the job does, and so makes a workbook it never writes:
// it is gone when the task ends, with the result of the job before it still shown.
TEST_F(EngineWithMainWindow, TheCommandFileTaskLeavesNoWorkbookBehind) {
    RunJobToItsResult();
    engine::EngineWindow* window = host->Window();
    // Selects item 1 before BitBtn1Click; the two queued files answer the journal dialog and then
    // the command file's destination.
    form1->RadioGroup1->SetItemIndex(1);
    dialogs.QueueFile((dir_ / "journal.xls").string());
    dialogs.QueueFile((dir_ / "pcm.cf").string());
    form1->BitBtn1Click();
    EXPECT_EQ(dialogs.Messages(),
              (std::vector<std::string>{"Путь к журналу кроссировок", "Сохранение завершено"}));
    EXPECT_TRUE(fs::exists(dir_ / "pcm.cf"));
    // Only the earlier job's result remains in the engine; the task's own workbook is gone.
    EXPECT_EQ(
        engines.Running()->Read([](const engine::Application& a) { return a.Workbooks().size(); }),
        1u);
    // The window drops the task's tab asynchronously, so the test waits until one tab is left.
    ASSERT_TRUE(testwait::WaitFor([&] { return window->BookTabs()->count() == 1; }));
    EXPECT_EQ(window->BookTabs()->tabText(0), "Книга1 *");
    EXPECT_EQ(window->ShownBook(), ResultBook());

    dialogs.Clear();
    dialogs.QueueSaveAnswer(SaveAnswer::Discard);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(dialogs.History(), std::vector<Shown>{Ask("Книга1")});
    EXPECT_TRUE(host->ReadyToEnd());
}

TEST_F(EngineWithMainWindow, TheMainWindowClosedDuringAJobLetsItFinishAndShowItsResult) {
    dialogs.QueueFile(WriteReport());
    dialogs.QueueFile(CopyJournal());
    form1->BitBtn1Click();
    // At once, while the job runs: the window's destruction waits for the job.
    DestroyMainWindow();
    EXPECT_EQ(dialogs.Messages(), (std::vector<std::string>{"Выберете путь к текстовому файлу",
                                                            "Путь к журналу кроссировок"}));
    // The job's result is visible and unsaved, so the program may not end yet.
    EXPECT_FALSE(host->ReadyToEnd()) << "the result is shown and waits for the user";
    EXPECT_TRUE(host->Window()->isVisible());
    EXPECT_TRUE(host->Window()->windowTitle().startsWith("*Книга1"));
}

} // namespace
