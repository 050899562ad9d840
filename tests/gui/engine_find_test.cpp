// Finding and taking things out of the engine's window: the find bar across both sheets,
// the filter of the faulty lines, copying to the clipboard, the menu on the cells and the
// status bar. None of it changes the workbook.
#include <optional>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include "spreadsheet/engine/view/cell_search.h"
#include "spreadsheet/engine/view/find_bar.h"
#include "tests/gui/engine_window_fixture.h"

namespace {

using namespace enginetest;

// The job's table shown in an active window, saved once so that any change would show.
class WindowAtWork : public EngineWindowTest {
protected:
    void SetUp() override {
        EngineWindowTest::SetUp();
        book = ShowTable();
        Window().ShowSheet(0);
        Window().resize(900, 600);
        Window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    }

    // Saved, so that the book is unmodified until something changes it.
    void Save() {
        // SaveAs takes its file name from the queued dialog answer. Once saved, the book must be
        // unmodified, which is the baseline that later IsModified checks compare against. An
        // ASSERT failing here returns from Save only.
        dialogs.QueueFile((dir_ / "saved.xlsx").string());
        ASSERT_TRUE(Window().SaveAs(book));
        ASSERT_FALSE(IsModified(book));
    }

    void Press(QWidget* to, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(to, key, modifiers);
        // Runs the queued events, so that whatever the key started is done before the test checks
        // it.
        QCoreApplication::processEvents();
    }

    // Typed key by key, as QTest::keyClicks would for ASCII.
    static void Type(QWidget* to, const QString& text) {
        // Each character is sent as a key event carrying its own text, so Cyrillic letters arrive
        // as typed.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, to, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    std::string CurrentAddress() {
        const std::optional<engine::CellPos> at = Sheets().CurrentCell();
        // Gives the current cell as an A1-style address, for example row 3, column 5 as E3, or
        // "none" when there is no current cell.
        return at ? engine::AddressText(CellRange::Cell(at->row, at->column)) : "none";
    }

    std::shared_ptr<Workbook> book;
};

// ---------------------------------------------------------------- find

TEST_F(WindowAtWork, CtrlFFindsTextWithoutRegardToCaseAcrossBothSheetsAndRound) {
    // The bar starts hidden. Ctrl+F on the grid must show it and put the focus in its field.
    engine::FindBar* bar = Window().Finder();
    ASSERT_FALSE(bar->isVisible());
    Sheets().MainPane()->setFocus();
    Press(Sheets().MainPane(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), bar->Field());

    // Each step either types new text or, when text is null, presses Enter again with the given
    // modifiers. It also names the sheet and the cell the search must land on.
    struct Step {
        const char* text; // typed anew when not null
        Qt::KeyboardModifiers modifiers;
        int sheet;
        const char* found;
    };
    // From A3, "Err" first matches E3. Enter goes on to B4, then past every match on the second
    // sheet back to E3. Shift+Enter goes back from E3 to B4.
    const Step steps[] = {
        {"МОСКВА", Qt::NoModifier, 0, "A3"},   // Cyrillic, typed in capitals
        {"Err", Qt::NoModifier, 0, "E3"},      // from the current cell on, row by row
        {nullptr, Qt::NoModifier, 0, "B4"},    // Enter: the next one
        {nullptr, Qt::NoModifier, 0, "E3"},    // past the second sheet and round
        {nullptr, Qt::ShiftModifier, 0, "B4"}, // Shift+Enter: back, round the start
        {"ЛИСТ", Qt::NoModifier, 1, "A1"},     // on the other sheet, which comes to the front
        {"50-100", Qt::NoModifier, 0, "C2"},   // round to the first sheet's frozen titles
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.found);
        if (step.text) {
            bar->Field()->clear();
            Type(bar->Field(), QString::fromUtf8(step.text));
        }
        // After every step the same checks follow: the sheet in front, the cell found, that cell
        // selected, an empty outcome and the focus still in the field.
        Press(bar->Field(), Qt::Key_Return, step.modifiers);
        EXPECT_EQ(Window().ShownSheet(), step.sheet);
        EXPECT_EQ(CurrentAddress(), step.found);
        EXPECT_TRUE(
            Sheets().MainPane()->selectionModel()->isSelected(Sheets().MainPane()->currentIndex()));
        EXPECT_TRUE(bar->Outcome()->text().isEmpty());
        EXPECT_EQ(QApplication::focusWidget(), bar->Field()) << "the next Enter finds again";
    }

    // A text found nowhere leaves the current cell where it was and says so in the outcome label.
    bar->Field()->clear();
    Type(bar->Field(), QStringLiteral("Самара"));
    Press(bar->Field(), Qt::Key_Return);
    EXPECT_EQ(bar->Outcome()->text(), "не найдено");
    EXPECT_EQ(CurrentAddress(), "C2") << "the current cell stays";
    // QTest::keyClicks is enough here because "x" is ASCII. Any edit of the field clears the
    // outcome.
    QTest::keyClicks(bar->Field(), QStringLiteral("x"));
    EXPECT_TRUE(bar->Outcome()->text().isEmpty()) << "a new text clears it";

    Press(bar->Field(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(WindowAtWork, AFoundCellFarDownIsScrolledIntoView) {
    // Modify changes the book through the engine, and Refresh follows so that the window reads the
    // change.
    app->Modify([&](engine::Application&) {
        book->Sheet(0).SetValue(At("AH900"), std::string("Тверь АМТС"));
    });
    Window().Refresh();
    Window().FindAction()->trigger();
    // The lower-case search text must match the capitalised cell.
    Type(Window().Finder()->Field(), QStringLiteral("тверь"));
    Press(Window().Finder()->Field(), Qt::Key_Return);
    ASSERT_EQ(CurrentAddress(), "AH900");
    engine::SheetPane* pane = Sheets().MainPane();
    // The found cell's rectangle must lie inside the viewport, so the view must have scrolled to
    // row 900 and column AH.
    EXPECT_TRUE(pane->viewport()->rect().contains(pane->visualRect(pane->currentIndex())));
}

// ---------------------------------------------------------------- the fault filter

TEST_F(WindowAtWork, TheFilterShowsOnlyTheTitlesAndTheLinesWithAFault) {
    // Rows 5 to 12 get a name and zero counters. Only F7 and H10 get a fault, and the "err" in B11
    // is in a frozen column.
    app->Modify([&](engine::Application&) {
        Worksheet& s = book->Sheet(0);
        for (int r = 5; r <= 12; ++r) {
            s.SetValue(CellRange::Cell(r, 1), "линия " + std::to_string(r));
            for (int c = 3; c <= 8; ++c)
                s.SetValue(CellRange::Cell(r, c), std::string("0"));
        }
        s.SetValue(At("F7"), std::string("7"));
        s.SetValue(At("H10"), std::string("err"));
        s.SetValue(At("B11"), std::string("err")); // in a frozen column: no counter
    });
    Window().Refresh();
    // The book is saved first so that the last check can prove the filter leaves it unmodified.
    Save();
    const int allRows = Model().rowCount();
    Sheets().GoToCell(At("C7").TopLeft());

    Window().FaultFilterAction()->trigger();
    ASSERT_TRUE(Sheets().FaultFilter());
    // Row 3 has 15 in C3 and "err" in E3; row 4 only texts and an "err" in column B.
    const std::vector<QString> shown = {"1", "2", "3", "7", "10"};
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(Model().headerData(static_cast<int>(i), Qt::Vertical).toString(), shown[i]);
    // Model rows follow the filtered order, so model row 3 is sheet row 7 and model row 4 is sheet
    // row 10. Columns are 0-based, so column 5 is F and column 7 is H.
    EXPECT_EQ(Model().index(3, 5).data().toString(), "7");
    EXPECT_EQ(Model().index(4, 7).data().toString(), "err");
    EXPECT_EQ(Model().index(4, 0).data().toString(), "линия 10");
    EXPECT_LT(Model().rowCount(), allRows);
    EXPECT_EQ(CurrentAddress(), "C7") << "the current line stays current";
    // The titles stay frozen. The main pane hides model row 1, a title row, but not model row 2,
    // which is sheet row 3.
    EXPECT_EQ(Sheets().FrozenRows(), 2);
    EXPECT_TRUE(Sheets().MainPane()->isRowHidden(1));
    EXPECT_FALSE(Sheets().MainPane()->isRowHidden(2));

    // Find passes over the hidden lines.
    Window().FindAction()->trigger();
    Type(Window().Finder()->Field(), QStringLiteral("линия"));
    // From C7 the search goes on row by row. A7 lies before C7, and rows 8 and 9 are hidden, so
    // the next match is A10.
    Press(Window().Finder()->Field(), Qt::Key_Return);
    EXPECT_EQ(CurrentAddress(), "A10");

    // With the filter off, every row comes back and model row 6 is sheet row 7 again. The current
    // cell stays where it was and the book stays unmodified.
    Window().FaultFilterAction()->trigger();
    EXPECT_EQ(Model().rowCount(), allRows);
    EXPECT_EQ(Model().headerData(6, Qt::Vertical).toString(), "7");
    EXPECT_EQ(CurrentAddress(), "A10");
    EXPECT_FALSE(IsModified(book)) << "the filter is the view's alone";
}

TEST_F(WindowAtWork, TheFilterSaysItIsOnAndHoldsForTheBookItWasSetOn) {
    // A second book whose only counter is zero, so the filter would show none of its lines.
    auto other = app->Modify([](engine::Application& a) { return a.AddWorkbook(); });
    Change(other, "A3", "линия без ошибок");
    Change(other, "C3", "0");
    Window().Refresh();
    QTabBar* books = Window().BookTabs();
    // Switches books as a user would, with a click on the centre of the tab.
    const auto clickBook = [&](int index) {
        QTest::mouseClick(books, Qt::LeftButton, Qt::NoModifier, books->tabRect(index).center());
        QCoreApplication::processEvents();
    };
    clickBook(0);
    ASSERT_EQ(Window().ShownBook(), book);
    // The filter's status label stays hidden until the filter is on.
    EXPECT_TRUE(Window().FilterStatus()->isHidden());

    Window().FaultFilterAction()->trigger();
    EXPECT_TRUE(Sheets().FaultFilter());
    EXPECT_TRUE(Window().FaultFilterAction()->isChecked());
    EXPECT_FALSE(Window().FilterStatus()->isHidden());
    EXPECT_EQ(Window().FilterStatus()->text(), "Фильтр: только линии с ошибками");

    // The filter, the checked action and the label follow the book being shown: off for the other
    // book, and back on when the first book returns.
    clickBook(1);
    ASSERT_EQ(Window().ShownBook(), other);
    EXPECT_FALSE(Sheets().FaultFilter()) << "the other book shows all its lines";
    EXPECT_FALSE(Window().FaultFilterAction()->isChecked());
    EXPECT_TRUE(Window().FilterStatus()->isHidden());
    EXPECT_EQ(Model().index(2, 0).data().toString(), "линия без ошибок");

    clickBook(0);
    EXPECT_TRUE(Sheets().FaultFilter()) << "and the first keeps its filter";
    EXPECT_TRUE(Window().FaultFilterAction()->isChecked());
    EXPECT_FALSE(Window().FilterStatus()->isHidden());
}

// ---------------------------------------------------------------- copy

TEST_F(WindowAtWork, CtrlCPutsTheSelectedRangeOnTheClipboardAsTextAndAsATable) {
    // Selects A3:E4, which is model rows 2 and 3 and columns 0 to 4, with A3 as the current cell.
    Sheets().GoToCell(At("A3").TopLeft());
    Sheets().MainPane()->selectionModel()->select(
        QItemSelection(Model().index(2, 0), Model().index(3, 4)), QItemSelectionModel::Select);
    Sheets().MainPane()->setFocus();
    Press(Sheets().MainPane(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    // In the plain text, tabs separate the cells and a newline ends each row, with empty cells as
    // empty fields. The HTML carries each cell's bold, colour and alignment inline, in two rows of
    // five cells.
    EXPECT_EQ(copied->text(), "Москва\t12-3-5\t15\t0\terr\n\terr\t\t\t\n");
    const QString html = copied->html();
    EXPECT_TRUE(
        html.contains("<td style=\"font-weight:bold;color:#FF0000;text-align:center;\">15</td>"))
        << html.toStdString();
    EXPECT_TRUE(
        html.contains("<td style=\"font-weight:bold;color:#0000FF;text-align:right;\">err</td>"));
    EXPECT_TRUE(html.contains(">Москва</td>"));
    EXPECT_EQ(html.count("<tr>"), 2);
    EXPECT_EQ(html.count("<td"), 10);

    // The merged titles keep their shape.
    Sheets().MainPane()->selectionModel()->select(
        QItemSelection(Model().index(0, 0), Model().index(1, 5)),
        QItemSelectionModel::ClearAndSelect);
    // A1:F2 holds the merged titles. The HTML keeps their spans, and the text gives each merged
    // value once, with empty fields for the rest.
    Window().CopyAction()->trigger();
    const QString titles = QApplication::clipboard()->mimeData()->html();
    EXPECT_TRUE(titles.contains("rowspan=\"2\"")) << titles.toStdString();
    EXPECT_TRUE(
        titles.contains("<td colspan=\"4\" style=\"font-weight:bold;text-align:center;\">AIS</td>"))
        << titles.toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(),
              "Направление\tLTG\tAIS\t\t\t\n\t\t50-100 MS\t\t\t\n");

    // Ctrl+A, Ctrl+C: the whole used part, one line per row.
    Press(Sheets().MainPane(), Qt::Key_A, Qt::ControlModifier);
    Press(Sheets().MainPane(), Qt::Key_C, Qt::ControlModifier);
    // With empty parts dropped, five lines remain, each with seven tabs for the eight columns A to
    // H.
    const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0].count('\t'), 7) << "A to H";
}

TEST_F(WindowAtWork, TheMenuOnTheCellsCopiesFindsAndFilters) {
    // A context-menu event at the centre of C3, sent straight to the viewport, opens the window's
    // cell menu.
    const QPoint at = Sheets().MainPane()->visualRect(Model().index(2, 2)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                            Sheets().MainPane()->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(Sheets().MainPane()->viewport(), &event);
    QMenu* menu = Window().CellMenu();
    ASSERT_TRUE(menu->isVisible());
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{"Копировать", "Найти…", "Только линии с ошибками"}));
    // The menu's third action sets the same filter and checks the same action as the window's own.
    menu->actions()[2]->trigger();
    menu->close();
    EXPECT_TRUE(Sheets().FaultFilter());
    EXPECT_TRUE(Window().FaultFilterAction()->isChecked());
}

// ---------------------------------------------------------------- the status bar

// What counts as a number in a sum: a table's counters are texts of digits.
TEST(CellNumbers, DigitsWithASignAndADecimalPartAreNumbersAndNothingElse) {
    // A number here is an optional sign, digits and an optional decimal part after a dot or a
    // comma, with spaces allowed around it. The decimal separator needs digits on both sides.
    // Exponents, hex, a lone sign, several separators and empty text give no number.
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    const Case cases[] = {{"15", 15},
                          {" 7 ", 7},
                          {"-3", -3},
                          {"+2", 2},
                          {"1,5", 1.5},
                          {"0.25", 0.25},
                          {"007", 7},
                          {"err", std::nullopt},
                          {"12-3-5", std::nullopt},
                          {"", std::nullopt},
                          {"-", std::nullopt},
                          {"5.", std::nullopt},
                          {",5", std::nullopt},
                          {"1e5", std::nullopt},
                          {"1.2.3", std::nullopt},
                          {"0x1F", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(engine::NumberIn(c.text), c.number) << '"' << c.text << '"';
}

TEST_F(WindowAtWork, TheStatusBarTellsTheCellAndWhatTheSelectedNumbersComeTo) {
    // C4 and D4 get numbers, so the selection below mixes numbers, "err" and an empty cell.
    app->Modify([&](engine::Application&) {
        Worksheet& s = book->Sheet(0);
        s.SetValue(At("C4"), std::string("7"));
        s.SetValue(At("D4"), std::string("30"));
    });
    Window().Refresh();
    Sheets().GoToCell(At("A3").TopLeft());
    // The cell status is the address, two spaces and the value.
    EXPECT_EQ(Window().CellStatus()->text(), "A3  Москва");
    EXPECT_TRUE(Window().SelectionStatus()->text().isEmpty()) << "one cell has no sum";

    // C3:E4 holds 15, 0, "err", 7, 30 and an empty cell; G3 42.5 as a number.
    Sheets().GoToCell(At("C3").TopLeft());
    Sheets().MainPane()->setFocus();
    // From C3, one Shift+Down and two Shift+Right select C3:E4, with E4 current. Of its six cells
    // only 15, 0, 7 and 30 count: 4 numbers, sum 52, maximum 30.
    Press(Sheets().MainPane(), Qt::Key_Down, Qt::ShiftModifier);
    Press(Sheets().MainPane(), Qt::Key_Right, Qt::ShiftModifier);
    Press(Sheets().MainPane(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(Window().SelectionStatus()->text(), "Чисел: 4   Сумма: 52   Максимум: 30");
    // E4 is empty, so the cell status ends after the two spaces.
    EXPECT_EQ(Window().CellStatus()->text(), "E4  ");

    // Two more columns reach G4. G3's 42.5 makes 5 numbers, and 52 + 42.5 = 94.5, shown with a
    // decimal comma.
    Press(Sheets().MainPane(), Qt::Key_Right, Qt::ShiftModifier);
    Press(Sheets().MainPane(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(Window().SelectionStatus()->text(), "Чисел: 5   Сумма: 94,5   Максимум: 42,5");
}

} // namespace
