/*
 * Drives the main window through the GuiTest fixture. The fixture's scripted dialogs answer file
 * dialogs from a queue, where std::nullopt plays a cancel, and record every box and dialog in the
 * order shown. A fake journal reader supplies the rows for a journal path. Each test starts a job
 * with RunJob or BitBtn1Click and then checks the recorded boxes, the memo, the caption, the
 * progress bar's Tag and value, and the files written into dir_ or the data folder. A few tests
 * drive the progress bar and its ticker thread directly, and two close the window to check the
 * options file.
 */
#include <atomic>
#include <fstream>
#include <sstream>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "tests/gui/gui_fixture.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::ReadFile;
using testfiles::WriteFile;

// Reuses GuiTest's window, dialogs, journals and temporary folder dir_, and adds only the text a
// job shows for an empty report.
class MainWindow : public GuiTest {
protected:
    // These jobs read an empty report: the job says so once it has shown its empty table.
    std::string EmptyReportWarning() const {
        // The full path of dir_/report.txt is part of the text, so only tests that queue that
        // exact file can expect it. One test expects it alone, another joined by "\n" to the
        // journal's own warning.
        return "В отчете \"" + (dir_ / "report.txt").string() +
               "\" не найдено ни одного блока счетчиков. Таблица пуста.";
    }
};

// Pins the window as built, before any input: captions, geometry, menus, dialog filters, and both
// threads idle. The first item's text is compared byte for byte, with its double space.
TEST_F(MainWindow, StartsAsLaidOut) {
    EXPECT_EQ(form1->windowTitle(), "Form1");
    EXPECT_EQ(form1->Client->size(), QSize(381, 285));
    EXPECT_EQ(form1->RadioGroup1->title(), "Выберете вид задания");
    // ASSERT, not EXPECT, so that Item(1) is never asked of a group with fewer items.
    ASSERT_EQ(form1->RadioGroup1->ItemCount(), 2);
    EXPECT_EQ(form1->RadioGroup1->Item(0)->text(), "Обработка  *.txt");
    EXPECT_EQ(form1->RadioGroup1->Item(1)->text(), "Создание командного файла");
    EXPECT_EQ(form1->RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(form1->RadioGroup1->geometry(), QRect(16, 56, 185, 105));
    EXPECT_EQ(form1->BitBtn1->text(), "&Пуск");
    EXPECT_EQ(form1->BitBtn1->geometry(), QRect(256, 56, 75, 25));
    EXPECT_FALSE(form1->BitBtn1->icon().isNull());
    EXPECT_EQ(form1->Memo1->toPlainText(), "");
    EXPECT_EQ(form1->Memo1->geometry(), QRect(16, 168, 185, 89));
    EXPECT_EQ(form1->ProgressBar1->geometry(), QRect(184, 8, 150, 17));
    EXPECT_EQ(form1->ProgressBar1->minimum(), 0);
    EXPECT_EQ(form1->ProgressBar1->maximum(), 100);
    EXPECT_EQ(form1->ProgressBar1->Step(), 10);
    EXPECT_EQ(form1->ProgressBar1->value(), 0);
    EXPECT_EQ(form1->OpenDialog1.Filter(), "*.txt|*.txt|*.xls|*.xls");
    EXPECT_EQ(form1->SaveDialog1.Filter(), "*.cf|*.cf");
    EXPECT_FALSE(form1->Worker().Busy());
    EXPECT_FALSE(form1->Ticker().Busy());

    const QList<QAction*> menus = form1->menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "&File");
    EXPECT_EQ(menus[1]->text(), "&Настроички");
    EXPECT_EQ(menus[1], form1->N1);
    const QList<QAction*> fileItems = form1->FileMenu->actions();
    // The file menu has four entries: two actions, a separator, and the exit item.
    ASSERT_EQ(fileItems.size(), 4);
    EXPECT_EQ(fileItems[0], form1->N5);
    EXPECT_EQ(fileItems[1], form1->N6);
    EXPECT_TRUE(fileItems[2]->isSeparator());
    EXPECT_EQ(fileItems[2], form1->N3);
    EXPECT_EQ(fileItems[3]->text(), "&выход");
    EXPECT_EQ(form1->N1Menu->actions(), QList<QAction*>{form1->N2});
    EXPECT_EQ(form1->N2->text(), "Настройка таблици");
    // The global Form1 must point at the fixture's window, since code that reaches the window
    // through that global must see this instance.
    EXPECT_EQ(Form1, form1.data());
}

TEST_F(MainWindow, JobAsksForBothFilesAndShowsTheNote) {
    WriteFile(dir_ / "report.txt", "");
    // Two journal rows against an empty report. The memo's count follows the journal's row count:
    // 2 here, 1 in the next test, and 0 for an empty journal.
    journals.Add((dir_ / "journal.xls").string(), {{1, 2, 3, "Тверь"}, {4, 5, 6, "Псков"}});
    dialogs.QueueFile((dir_ / "report.txt").string());
    dialogs.QueueFile((dir_ / "journal.xls").string());
    ASSERT_TRUE(RunJob());

    // Each file dialog follows its box. The journal's open dialog gets the report's path as its
    // second argument.
    const std::vector<Shown> expected = {
        Box("Выберете путь к текстовому файлу"),
        Open("*.txt|*.txt"),
        Box("Путь к журналу кроссировок"),
        Open(kJournalFilter, (dir_ / "report.txt").string()),
        // The report is empty: said last, in front of the empty table.
        Box(EmptyReportWarning(), {}, platform::MsgIcon::Warning),
    };
    EXPECT_EQ(dialogs.History(), expected);
    EXPECT_EQ(form1->Memo1->toPlainText(), "В команднике не хватает 2  кол-ва записей");
    EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ЗАВЕРШЕН");
    // Tag 1 is the mark that stops the ticker, as the ticker test shows. Once the job ends the bar
    // is back at 0.
    EXPECT_EQ(form1->ProgressBar1->Tag(), 1);
    EXPECT_EQ(form1->ProgressBar1->value(), 0);
    // The note file holds the count 2 in the program's single-byte text, and its line ends in
    // CRLF.
    EXPECT_EQ(
        ReadFile(dir_ / "pelvar.AAG"),
        "\xC2 \xEA\xEE\xEC\xE0\xED\xE4\xED\xE8\xEA\xE5 \xED\xE5 \xF5\xE2\xE0\xF2\xE0\xE5\xF2 2"
        "  \xEA\xEE\xEB-\xE2\xE0 \xE7\xE0\xEF\xE8\xF1\xE5\xE9\r\n");
    // The dialogs leave the current directory at the folder of the last chosen file.
    EXPECT_EQ(std::filesystem::current_path(), dir_);
}

// An installed program's folder is not the user's to write: a path through a regular file
// holds root back too.
TEST_F(MainWindow, TheNoteGoesToTheDataFolderWhenTheProgramsFolderCannotTakeIt) {
    // A regular file where a folder should be makes the program's folder unwritable for any user.
    WriteFile(dir_ / "afile", "x");
    platform::OverrideProgramFileName((dir_ / "afile" / "pelvar").string());
    WriteFile(dir_ / "report.txt", "");
    journals.Add((dir_ / "journal.xls").string(), {{1, 2, 3, "Тверь"}});
    dialogs.QueueFile((dir_ / "report.txt").string());
    dialogs.QueueFile((dir_ / "journal.xls").string());
    ASSERT_TRUE(RunJob());

    EXPECT_EQ(dialogs.Messages(),
              (std::vector<std::string>{"Выберете путь к текстовому файлу",
                                        "Путь к журналу кроссировок", EmptyReportWarning()}));
    // With the program's folder refused, the same note lands in DataFolder(), here with the count
    // 1 for the one journal row.
    EXPECT_EQ(
        ReadFile(DataFolder() / "pelvar.AAG"),
        "\xC2 \xEA\xEE\xEC\xE0\xED\xE4\xED\xE8\xEA\xE5 \xED\xE5 \xF5\xE2\xE0\xF2\xE0\xE5\xF2 1"
        "  \xEA\xEE\xEB-\xE2\xE0 \xE7\xE0\xEF\xE8\xF1\xE5\xE9\r\n");
    EXPECT_EQ(form1->Memo1->toPlainText(), "В команднике не хватает 1  кол-ва записей");
    EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ЗАВЕРШЕН");
}

TEST_F(MainWindow, CancelPaths) {
    struct Case {
        const char* name;
        bool reportChosen;
        std::vector<std::string> messages;
    };
    // The two ways to cancel. With nothing queued before it, std::nullopt cancels the report
    // dialog. After a queued report it cancels the journal dialog. Each way ends in its own box.
    const Case cases[] = {
        {"report dialog cancelled", false, {"Выберете путь к текстовому файлу", "Полный гамбит1"}},
        {"journal dialog cancelled",
         true,
         {"Выберете путь к текстовому файлу", "Путь к журналу кроссировок", "Полный гамбит2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset the state a case can leave behind. The memo gets "earlier" so the test can prove a
        // cancel never touches it. The note file is removed so its absence belongs to this case
        // alone.
        dialogs.Clear();
        form1->Memo1->setPlainText("earlier");
        form1->DrawText("");
        std::filesystem::remove(dir_ / "pelvar.AAG");
        WriteFile(dir_ / "report.txt", "");
        if (c.reportChosen)
            dialogs.QueueFile((dir_ / "report.txt").string());
        dialogs.QueueFile(std::nullopt);
        ASSERT_TRUE(RunJob());
        EXPECT_EQ(dialogs.Messages(), c.messages);
        EXPECT_EQ(form1->Memo1->toPlainText(), "earlier");
        // The start caption stays, because a cancelled job never reaches the "ПРОЦЕСС ЗАВЕРШЕН"
        // text.
        EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ПОШЕЛ");
        EXPECT_FALSE(std::filesystem::exists(dir_ / "pelvar.AAG"));
        // Even a cancelled job leaves the ticker stopped and the bar reset, and the worker idle
        // for the next start.
        EXPECT_EQ(form1->ProgressBar1->Tag(), 1);
        EXPECT_EQ(form1->ProgressBar1->value(), 0);
        EXPECT_FALSE(form1->Worker().Busy());
    }
}

TEST_F(MainWindow, PressesDuringAJobStartNothingNewAndSaySo) {
    WriteFile(dir_ / "report.txt", "");
    bool pressed = false;
    bool settingsShown = false;
    // The callback runs while the first box shows, so the job is still running. The pressed flag
    // keeps it to one pass, because the boxes shown by the extra presses call it again.
    dialogs.SetOnShown([&](const Shown& shown) {
        if (pressed || shown.text != "Выберете путь к текстовому файлу")
            return;
        pressed = true;
        // Were the settings dialog opened, this would close it again.
        form2->CheckBox1->setChecked(true);
        QTimer::singleShot(0, [&] {
            settingsShown = form2->isVisible();
            if (settingsShown)
                form2->reject();
        });
        // Each press, for either task, must answer with "Ждем завершения первой задачи" and start
        // nothing. The index goes back to 0 so the window ends as it began.
        form1->BitBtn1Click(); // the first task again
        form1->RadioGroup1->SetItemIndex(1);
        form1->BitBtn1Click(); // the command-file task
        form1->RadioGroup1->SetItemIndex(0);
    });
    dialogs.QueueFile(std::nullopt);
    ASSERT_TRUE(RunJob());
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(settingsShown);
    EXPECT_EQ(dialogs.Messages(),
              (std::vector<std::string>{"Выберете путь к текстовому файлу",
                                        "Ждем завершения первой задачи",
                                        "Ждем завершения первой задачи", "Полный гамбит1"}));
    // One job only: one report dialog was shown.
    int openDialogs = 0;
    for (const Shown& s : dialogs.History())
        openDialogs += s.kind == Shown::OpenDialog;
    EXPECT_EQ(openDialogs, 1);
}

TEST_F(MainWindow, SecondJobAsksAgainAfterACancelledFirst) {
    WriteFile(dir_ / "report.txt", "");
    journals.Add((dir_ / "journal.xls").string(), {});
    dialogs.QueueFile(std::nullopt);
    ASSERT_TRUE(RunJob());
    ASSERT_EQ(dialogs.Messages(),
              (std::vector<std::string>{"Выберете путь к текстовому файлу", "Полный гамбит1"}));

    dialogs.Clear();
    dialogs.QueueFile((dir_ / "report.txt").string());
    dialogs.QueueFile((dir_ / "journal.xls").string());
    // The spy connects before the second job starts so that it records every step of that job.
    QSignalSpy steps(form1->ProgressBar1, &QProgressBar::valueChanged);
    // The ticker starts after the worker, and a scripted job may end before its first step:
    // the job waits in its first box until the bar has stepped.
    bool steppedDuringTheJob = false;
    dialogs.SetOnShown([&](const Shown& shown) {
        if (shown.text == "Выберете путь к текстовому файлу")
            steppedDuringTheJob = testwait::WaitFor([&] { return steps.count() >= 1; });
    });
    ASSERT_TRUE(RunJob());
    EXPECT_TRUE(steppedDuringTheJob);
    EXPECT_EQ(dialogs.Messages(),
              (std::vector<std::string>{
                  "Выберете путь к текстовому файлу", "Путь к журналу кроссировок",
                  EmptyReportWarning() + "\n" +
                      "В журнале \"journal.xls\" не прочитано ни одной строки: ячейка A3 пуста."}));
    EXPECT_EQ(form1->Memo1->toPlainText(), "В команднике не хватает 0  кол-ва записей");
    // The first step goes from 0 to the Step of 10, and the job's end resets the bar to 0.
    ASSERT_GE(steps.count(), 2);
    EXPECT_EQ(steps.first().at(0).toInt(), 10);
    EXPECT_EQ(steps.last().at(0).toInt(), 0);
}

TEST_F(MainWindow, SettingsDialogShowsFirstWhileItsBoxIsTicked) {
    form2->CheckBox1->setChecked(true);
    bool dialogSeen = false;
    // A zero timer fires inside the modal settings dialog's event loop. An empty history there
    // proves the dialog comes before any box of the job. Clicking BitBtn1 closes the dialog and
    // lets the job go on.
    QTimer::singleShot(0, [&] {
        dialogSeen = form2->isVisible();
        EXPECT_TRUE(dialogs.History().empty()); // nothing of the job yet
        form2->BitBtn1->click();
    });
    dialogs.QueueFile(std::nullopt);
    ASSERT_TRUE(RunJob());
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(dialogs.Messages(),
              (std::vector<std::string>{"Выберете путь к текстовому файлу", "Полный гамбит1"}));

    // Unticked, the next start skips it.
    form2->CheckBox1->setChecked(false);
    dialogs.Clear();
    dialogs.QueueFile(std::nullopt);
    bool shownAgain = false;
    // If the dialog shows when it should not, reject it so RunJob can return and the EXPECT below
    // reports the fault.
    QTimer::singleShot(0, [&] {
        shownAgain = form2->isVisible();
        if (shownAgain)
            form2->reject();
    });
    ASSERT_TRUE(RunJob());
    EXPECT_FALSE(shownAgain);
}

TEST_F(MainWindow, F1AsksForTheHelpTopicAndOtherKeysDoNot) {
    form1->show();
    form1->activateWindow();
    // Neither F2 nor a letter may ask for help.
    QTest::keyClick(form1.data(), Qt::Key_F2);
    QTest::keyClick(form1.data(), Qt::Key_A);
    EXPECT_TRUE(help.requests.empty());
    EXPECT_EQ(Application().HelpFile, "C:\\Kemrat\\2005_06_16\\Rovel.HLP");
    form1->BitBtn1->setFocus();
    // F1 sent to a focused child still reaches the window's help handling.
    QTest::keyClick(form1->BitBtn1, Qt::Key_F1);
    ASSERT_EQ(help.requests.size(), 1u);
    EXPECT_EQ(help.requests[0],
              (fake::RecordingHelp::Request{"Rovel.hlp", "TApplication_HelpJump"}));
    // After the request, HelpFile holds the short name the request used.
    EXPECT_EQ(Application().HelpFile, "Rovel.hlp");
}

TEST_F(MainWindow, ClosingWithThreadsNeverStartedWritesTheOptionsFile) {
    // Destroying the window before any job means neither the worker nor the ticker was ever
    // started.
    DestroyMainWindow();
    std::string expected;
    // One "1\r\n" line for each of the 44 options, with the first line's digit turned to "0". The
    // file starts "0\r\n1\r\n" and holds 44 lines in all.
    for (int i = 0; i < 44; ++i)
        expected += "1\r\n";
    expected.replace(0, 1, "0"); // CheckBox1 was unticked by the fixture
    EXPECT_EQ(ReadFile(dir_ / "save_option.txt"), expected);
}

// The bar works apart from any window: Step 10 and maximum 100. After 100 the next step wraps to
// 10, not to 110 or 0, so twelve steps end at 10 and then 20.
TEST(ProgressBar, StepsAndWrapsPastTheMaximum) {
    std::atomic<int> tag{0};
    // The atomic tag is shared with the bar as its Tag, and the parent is null.
    TProgressBar bar(tag, nullptr);
    std::vector<int> seen;
    for (int i = 0; i < 12; ++i) {
        bar.StepIt();
        seen.push_back(bar.value());
    }
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 10, 20}));
}

// The ticker resumes with Tag 0 and steps at once and repeatedly. Waiting for 12 changes takes it
// past a wrap. Tag 1 then ends it, and it resets the bar.
TEST_F(MainWindow, TickerStepsAtOnceUntilTheEndMarkThenResets) {
    QSignalSpy steps(form1->ProgressBar1, &QProgressBar::valueChanged);
    form1->ProgressBar1->SetTag(0);
    form1->Ticker().Resume();
    const bool wrapped = testwait::WaitFor([&] { return steps.count() >= 12; });
    form1->ProgressBar1->SetTag(1);
    ASSERT_TRUE(wrapped);
    ASSERT_TRUE(testwait::WaitFor([&] { return !form1->Ticker().Busy(); }));
    // Pending events run before the spy is read, so the last change is in it.
    QCoreApplication::processEvents();
    std::vector<int> values;
    for (const QList<QVariant>& args : steps)
        values.push_back(args.at(0).toInt());
    ASSERT_GE(values.size(), 12u);
    // Only the first 11 values are fixed: how many steps land before the ticker sees Tag 1 varies.
    // The last value is always the reset to 0.
    EXPECT_EQ(std::vector<int>(values.begin(), values.begin() + 11),
              (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 10}));
    EXPECT_EQ(values.back(), 0);
    EXPECT_FALSE(form1->Ticker().Busy());
}

} // namespace

namespace {

TEST_F(MainWindow, ClosingDuringAJobLetsItFinishWhileServingItsSteps) {
    WriteFile(dir_ / "report.txt", "");
    dialogs.QueueFile((dir_ / "report.txt").string());
    dialogs.QueueFile(std::nullopt);
    // BitBtn1Click starts the job and returns without waiting for it, unlike RunJob.
    form1->BitBtn1Click();
    // No wait: the window goes at once, while the worker is about to ask for its dialogs.
    DestroyMainWindow();
    // The job still shows every box after the window is gone: report chosen, journal cancelled,
    // "Полный гамбит2". Closing still writes the options file.
    EXPECT_EQ(dialogs.Messages(),
              (std::vector<std::string>{"Выберете путь к текстовому файлу",
                                        "Путь к журналу кроссировок", "Полный гамбит2"}));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "save_option.txt"));
}

} // namespace
