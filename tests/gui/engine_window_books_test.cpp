// The engine's window and its workbooks: shown and hidden by the automation, saved,
// closed, and never dropped without asking when the program ends.
#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include "spreadsheet/engine/formats/workbook_reader.h"
#include "tests/gui/engine_window_fixture.h"
#include "tests/gui/wait_for.h"
#include "tests/support/test_files.h"

namespace {

using namespace enginetest;

// Help starts disabled, SetHelp hands the window a callback that enables the action bound to F1,
// and pressing F1 on the sheets widget calls that callback exactly once. The counter staying at 1
// after F2 shows that only the F1 shortcut reaches it, and the empty history shows that help opens
// no dialog.
TEST_F(EngineWindowTest, F1OpensTheProgramsHelp) {
    ShowTable();
    EXPECT_FALSE(Window().HelpAction()->isEnabled()) << "no help to open yet";
    int opened = 0;
    Window().SetHelp([&] { ++opened; });
    EXPECT_TRUE(Window().HelpAction()->isEnabled());
    EXPECT_EQ(Window().HelpAction()->shortcut(), QKeySequence(Qt::Key_F1));
    Window().activateWindow();
    // The window has to be active before the key click, because a window's shortcuts fire only
    // while that window is active. Without the wait, the F1 press could be lost.
    ASSERT_TRUE(testwait::WaitFor([&] { return Window().isActiveWindow(); }));
    QTest::keyClick(Window().Sheets(), Qt::Key_F1);
    EXPECT_EQ(opened, 1);
    QTest::keyClick(Window().Sheets(), Qt::Key_F2);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(dialogs.History().empty());
}

// The book added before ShowTable takes the first tab as "Книга1", and the table becomes "Книга2".
// The table is changed, so it carries the " *" mark on its tab and a leading "*" in the title, and
// it is shown because the engine made it active.
TEST_F(EngineWindowTest, VisibleShowsAndHidesTheWindowWithTheActiveBookAndSheetInFront) {
    EXPECT_FALSE(Window().isVisible());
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
    // DLU is the table's active sheet, so it is the tab in front and its first cell is the one
    // shown.
    EXPECT_EQ(sheets->currentIndex(), 1) << "the active sheet is shown";
    EXPECT_EQ(Model().index(0, 0).data().toString(), "второй лист");
    EXPECT_TRUE(Window().windowTitle().startsWith("*Книга2 — "));

    // Choosing a tab shows another book or sheet without activating it in the engine.
    sheets->setCurrentIndex(0);
    // TGRP is the sheet with the merged title and two frozen rows.
    EXPECT_EQ(Model().index(0, 0).data().toString(), "Направление");
    EXPECT_EQ(Sheets().FrozenRows(), 2);
    Window().BookTabs()->setCurrentIndex(0);
    // Switching the shown book must also clear the frozen layout, or the hidden rows and columns
    // of TGRP's panes would be left on the empty book.
    EXPECT_EQ(Window().ShownBook(), other);
    // The other book freezes nothing: no row stays hidden from the first sheet's panes.
    EXPECT_EQ(Sheets().FrozenRows(), 0);
    EXPECT_FALSE(Sheets().MainPane()->isRowHidden(0));
    EXPECT_FALSE(Sheets().MainPane()->isColumnHidden(1));
    EXPECT_FALSE(Sheets().TopPane()->isVisible());
    // Showing a book through its tab changes only the window. The engine's active workbook is
    // still the table.
    EXPECT_EQ(app->Read([](const engine::Application& a) { return a.ActiveWorkbook(); }), book);

    // SetVisible is the automation's switch: hiding only hides the window, and showing brings it
    // back.
    SetVisible(false);
    EXPECT_FALSE(Window().isVisible());
    SetVisible(true);
    EXPECT_TRUE(Window().isVisible());
}

// A second thread makes 2000 separate Modify calls, each writing the row number into column J.
// After the join, the window may not have taken every change yet, so the check polls until the
// last one shows.
TEST_F(EngineWindowTest, ChangesFromAnotherThreadReachTheWindow) {
    auto book = ShowTable();
    Window().ShowSheet(0);
    std::thread writer([&] {
        for (int r = 1; r <= 2000; ++r)
            app->Modify([&](engine::Application&) {
                // CellRange::Cell takes a 1-based row and column, so the last write lands at model
                // index (1999, 9), which is J2000.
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

// The journal is copied into the test's folder so that the fixture file itself is never touched.
// The tab keeps the file's own name, extension included, and the wait is there because the cells
// show up only after opening.
TEST_F(EngineWindowTest, JournalOpenedFromOdsShowsAndSavesAsXlsxBesideIt) {
    const fs::path journal = dir_ / "журнал.ods";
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

    // A nullopt answer cancels the save dialog, so SaveAs returns false. The history still records
    // what the dialog proposed: the same folder and name with .xlsx in place of .ods.
    dialogs.QueueFile(std::nullopt);
    EXPECT_FALSE(Window().SaveAs(book));
    EXPECT_EQ(dialogs.History(), std::vector<Shown>{SaveDialog((dir_ / "журнал.xlsx").string())});

    dialogs.Clear();
    dialogs.QueueFile((dir_ / "журнал.xlsx").string());
    ASSERT_TRUE(Window().SaveAs(book));
    // ReadBack returns a map of facts read from the saved file. Values are prefixed "n:" for
    // numbers and "s:" for strings, so A5 stayed a number and D4 stayed text.
    auto facts = testfiles::ReadBack(dir_ / "журнал.xlsx");
    EXPECT_EQ(facts["sheets"], "Журнал|Прочее");
    EXPECT_EQ(facts["Журнал!A5.value"], "n:14");
    EXPECT_EQ(facts["Журнал!D4.value"], "s:Тула АМТС");
    // Saving under a new format leaves the .ods beside it in place.
    EXPECT_TRUE(fs::exists(journal));
}

// The book has no file yet, so the dialog proposes only its name with .xlsx. The answer "итог" has
// no extension and the file appears as итог.xlsx, so the extension is added to the answer.
TEST_F(EngineWindowTest, SaveAsWritesAWorkbookThatAnotherReaderReadsBack) {
    auto book = ShowTable();
    dialogs.QueueFile((dir_ / "итог").string());
    Window().SaveAsAction()->trigger();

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
    EXPECT_EQ(facts["TGRP!merges"], "A1:A2 B1:B2 C1:F1");
    EXPECT_EQ(facts["TGRP!freeze"], "C3");
    // C3 was written as the string "15", and it is read back as a string, not a number.
    EXPECT_EQ(facts["TGRP!C3.value"], "s:15");
    EXPECT_EQ(facts["TGRP!C3.font"], "size=10 bold=1 color=FF0000");
    EXPECT_EQ(facts["DLU!A1.value"], "s:второй лист");

    // The next save starts from the file saved to.
    dialogs.Clear();
    dialogs.QueueFile(std::nullopt);
    EXPECT_FALSE(Window().SaveAs(book));
    EXPECT_EQ(dialogs.History(), std::vector<Shown>{SaveDialog(saved.string())});

    // A PDF made from it takes the file's name without its extension.
    dialogs.Clear();
    dialogs.QueueFile(std::nullopt);
    EXPECT_FALSE(Window().ExportPdf(book));
    ASSERT_EQ(dialogs.History().size(), 1u);
    EXPECT_EQ(dialogs.History()[0].text, "итог.pdf");
}

// Focus goes to the main pane so that the key clicks go to QApplication::focusWidget() inside the
// active window. The first Ctrl+S opens the save dialog because the book has no file, and after a
// change the second one writes straight over that file.
TEST_F(EngineWindowTest, CtrlSSavesAsTheFirstTimeAndOverTheSameFileAfter) {
    auto book = ShowTable();
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    Window().Sheets()->MainPane()->setFocus();
    const auto ctrlS = [&] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QCoreApplication::processEvents();
    };
    dialogs.QueueFile((dir_ / "итог").string());
    ctrlS();
    EXPECT_EQ(dialogs.History(), std::vector<Shown>{SaveDialog("Книга1.xlsx")});
    const fs::path saved = dir_ / "итог.xlsx";
    ASSERT_TRUE(fs::exists(saved));

    dialogs.Clear();
    // Change makes the book modified again, so the second save really has something to write.
    Change(book, "A3", "Тула");
    ctrlS();
    EXPECT_TRUE(dialogs.History().empty()) << "a book with its file is saved without asking";
    EXPECT_FALSE(IsModified(book));
    EXPECT_EQ(testfiles::ReadBack(saved)["TGRP!A3.value"], "s:Тула");
}

// The chosen path puts the file under /etc/passwd, which is an existing file and not a folder, so
// writing fails. Two entries are expected: the save dialog, then the error message.
TEST_F(EngineWindowTest, AFailedSaveIsShownAndTheBookStaysUnsaved) {
    auto book = ShowTable();
    dialogs.QueueFile("/etc/passwd/итог.xlsx");
    EXPECT_FALSE(Window().SaveAs(book));
    const std::vector<Shown> shown = dialogs.History();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].kind, Shown::Message);
    EXPECT_EQ(shown[1].caption, "Ошибка");
    // The error message has to name the path that failed. The book stays open and modified because
    // nothing was written.
    EXPECT_NE(shown[1].text.find("/etc/passwd/итог.xlsx"), std::string::npos) << shown[1].text;
    EXPECT_TRUE(IsModified(book));
    EXPECT_TRUE(IsOpen(book));
}

// closed and saved are the expected outcomes; saved means книга.xlsx exists in the test's folder
// afterwards.
struct CloseCase {
    const char* name;
    SaveAnswer answer;
    std::optional<std::string> file; // the save dialog's answer, under the test's folder
    bool closed;
    bool saved;
};

class ClosingABook : public EngineWindowTest, public ::testing::WithParamInterface<CloseCase> {};

// A file answer is queued only for Save, since no other answer opens the save dialog. A nullopt
// file makes the case SaveCancelled, where cancelling the dialog also cancels the close.
TEST_P(ClosingABook, AsksOnceAndDoesWhatTheAnswerSays) {
    const CloseCase& c = GetParam();
    auto book = ShowTable();
    dialogs.QueueSaveAnswer(c.answer);
    if (c.answer == SaveAnswer::Save)
        dialogs.QueueFile(c.file ? std::optional((dir_ / *c.file).string()) : std::nullopt);
    Window().CloseBookAction()->trigger();

    std::vector<Shown> expected{Ask("Книга1")};
    if (c.answer == SaveAnswer::Save)
        expected.push_back(SaveDialog("Книга1.xlsx"));
    EXPECT_EQ(dialogs.History(), expected);
    EXPECT_EQ(IsOpen(book), !c.closed);
    EXPECT_EQ(fs::exists(dir_ / "книга.xlsx"), c.saved);
    // A closed book leaves no tabs and nothing shown. A book kept open stays in front and still
    // unsaved.
    if (c.closed) {
        EXPECT_EQ(Window().BookTabs()->count(), 0);
        EXPECT_EQ(Window().ShownBook(), nullptr);
    } else {
        EXPECT_EQ(Window().ShownBook(), book);
        EXPECT_TRUE(IsModified(book));
    }
}

// The name callback turns each case's name into the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    EngineWindow, ClosingABook,
    ::testing::Values(CloseCase{"Save", SaveAnswer::Save, "книга.xlsx", true, true},
                      CloseCase{"SaveCancelled", SaveAnswer::Save, std::nullopt, false, false},
                      CloseCase{"Discard", SaveAnswer::Discard, std::nullopt, true, false},
                      CloseCase{"Cancel", SaveAnswer::Cancel, std::nullopt, false, false}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

// SaveAs clears the modified flag, so CloseBook succeeds with an empty history.
TEST_F(EngineWindowTest, ASavedOrUnchangedBookClosesWithoutAsking) {
    auto book = ShowTable();
    dialogs.QueueFile((dir_ / "a.xlsx").string());
    ASSERT_TRUE(Window().SaveAs(book));
    dialogs.Clear();
    EXPECT_TRUE(Window().CloseBook(book));
    EXPECT_TRUE(dialogs.History().empty());
    EXPECT_FALSE(IsOpen(book));
}

// savedFiles lists the names of the .xlsx files expected in the test's folder after leaving.
struct LeaveCase {
    const char* name;
    bool byEndingTheProgram; // else by closing the window
    SaveAnswer answer;
    bool leaves;
    std::vector<const char*> savedFiles;
};

class LeavingWithManyBooks : public EngineWindowTest,
                             public ::testing::WithParamInterface<LeaveCase> {};

// A day's work, three changed books and one saved: one question names the three.
TEST_P(LeavingWithManyBooks, AsksOnceListingTheUnsavedBooks) {
    // Four books are made: the table plus three added ones, and each added one gets a value. The
    // fourth is saved before leaving, so only Книга1 to Книга3 stay unsaved. The three queued
    // files answer their save dialogs in the order the books are saved.
    const LeaveCase& c = GetParam();
    auto first = ShowTable();
    auto second = app->Modify([](engine::Application& a) { return a.AddWorkbook(); });
    Change(second, "A1", "новое");
    auto third = app->Modify([](engine::Application& a) { return a.AddWorkbook(); });
    Change(third, "A1", "ещё");
    auto kept = app->Modify([](engine::Application& a) { return a.AddWorkbook(); });
    Change(kept, "A1", "сохранённое");
    Window().Refresh();
    dialogs.QueueFile((dir_ / "сохранённое").string());
    ASSERT_TRUE(Window().SaveAs(kept));
    dialogs.Clear();
    dialogs.QueueSaveAnswer(c.answer);
    for (const char* file : {"первая", "вторая", "третья"})
        dialogs.QueueFile((dir_ / file).string());

    bool left;
    if (c.byEndingTheProgram) {
        // The window is hidden first because ReadyToEnd returns false while the window is open
        // (see EndingWhileTheWindowIsOpenWaitsForIt).
        SetVisible(false);
        left = host->ReadyToEnd();
    } else {
        left = Window().close();
    }
    EXPECT_EQ(left, c.leaves);
    const std::vector<Shown> shown = dialogs.History();
    ASSERT_FALSE(shown.empty());
    // A single AskSaveAll question comes first, naming the unsaved books one per line. The saved
    // book is not among them.
    EXPECT_EQ(shown[0], (Shown{Shown::AskSaveAll, "Книга1\nКнига2\nКнига3", {}, {}, {}}));
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const Shown& s) { return s.kind == Shown::AskSave; }),
              0)
        << "no question book by book";
    for (const char* file : c.savedFiles)
        EXPECT_TRUE(fs::exists(dir_ / (std::string(file) + ".xlsx"))) << file;
    // When nothing is to be saved, checking the first name alone shows that the queued file
    // answers went unused.
    if (c.savedFiles.empty()) {
        EXPECT_FALSE(fs::exists(dir_ / "первая.xlsx"));
    }
    // The three unsaved books, like the window, stay open exactly when leaving is refused.
    for (const auto& book : {first, second, third})
        EXPECT_EQ(IsOpen(book), !c.leaves);
    EXPECT_EQ(Window().isVisible(), !c.leaves);
}

INSTANTIATE_TEST_SUITE_P(
    EngineWindow, LeavingWithManyBooks,
    ::testing::Values(
        LeaveCase{"CloseSaveAll", false, SaveAnswer::Save, true, {"первая", "вторая", "третья"}},
        LeaveCase{"CloseDiscard", false, SaveAnswer::Discard, true, {}},
        LeaveCase{"CloseCancel", false, SaveAnswer::Cancel, false, {}},
        LeaveCase{"ExitSaveAll", true, SaveAnswer::Save, true, {"первая", "вторая", "третья"}},
        LeaveCase{"ExitDiscard", true, SaveAnswer::Discard, true, {}},
        LeaveCase{"ExitCancel", true, SaveAnswer::Cancel, false, {}}),
    [](const ::testing::TestParamInfo<LeaveCase>& info) { return info.param.name; });

// Saving them all stops at a save dialog cancelled: that book and those after it stay open.
TEST_F(EngineWindowTest, ACancelledSaveAmongManyKeepsTheWindowOpen) {
    // Both books are changed and the single Save answer covers both. The first save dialog gets a
    // file and the second is cancelled, which stops the close after the first book has been
    // written.
    auto first = ShowTable();
    auto second = app->Modify([](engine::Application& a) { return a.AddWorkbook(); });
    Change(second, "A1", "новое");
    Window().Refresh();
    dialogs.QueueSaveAnswer(SaveAnswer::Save);
    dialogs.QueueFile((dir_ / "первая").string());
    dialogs.QueueFile(std::nullopt);
    EXPECT_FALSE(Window().close());
    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(fs::exists(dir_ / "первая.xlsx"));
    EXPECT_FALSE(IsModified(first));
    EXPECT_TRUE(IsOpen(second));
    EXPECT_TRUE(IsModified(second));
}

// ---------------------------------------------------------------- the end of the program

TEST_F(EngineWindowTest, EndingWhileTheWindowIsOpenWaitsForIt) {
    // While the window is shown, the program may not end, and it asks nothing.
    ShowTable();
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

// The automation has hidden the window, but the book is still the one it shows. Ending must
// therefore still ask about Книга1, and Cancel makes the window visible again with the book open.
TEST_P(EndingWithAnUnsavedBook, AsksAndCancelBringsTheWindowBack) {
    const EndCase& c = GetParam();
    auto book = ShowTable();
    SetVisible(false); // hidden by the automation, the book still shown before
    dialogs.QueueSaveAnswer(c.answer);
    // The file is queued in every case, but only the Save answer uses it, which is why конец.xlsx
    // exists only then.
    dialogs.QueueFile((dir_ / "конец.xlsx").string());

    EXPECT_EQ(host->ReadyToEnd(), c.ends);
    const std::vector<Shown> shown = dialogs.History();
    ASSERT_FALSE(shown.empty()) << "nothing was asked";
    EXPECT_EQ(shown.front(), Ask("Книга1"));
    EXPECT_EQ(fs::exists(dir_ / "конец.xlsx"), c.saved);
    EXPECT_EQ(Window().isVisible(), !c.ends);
    EXPECT_EQ(IsOpen(book), !c.ends);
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
    // The book has a renamed sheet, a freeze and a column width but no cell values. It counts as
    // modified, yet closing the window asks nothing and closes it.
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

    // The same holds when the program ends after the window has been shown and hidden, and the
    // history is empty across both steps.
    auto second = app->Modify(makeEmpty);
    SetVisible(true);
    SetVisible(false);
    EXPECT_TRUE(host->ReadyToEnd());
    EXPECT_TRUE(dialogs.History().empty());
}

TEST_F(EngineWindowTest, BooksNeverShownEndSilently) {
    // MakeTable builds the table inside the engine without ever showing the window, so the book is
    // modified. Ending asks nothing and the window stays hidden.
    auto book = app->Modify([](engine::Application& a) { return MakeTable(a); });
    ASSERT_TRUE(IsModified(book));
    EXPECT_TRUE(host->ReadyToEnd());
    EXPECT_TRUE(dialogs.History().empty());
    EXPECT_FALSE(Window().isVisible());
}

} // namespace
