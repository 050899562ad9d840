// The engine's window in the program as it starts: beside the main window, with a job's
// result, and when the program ends.
#include <fstream>
#include <optional>
#include <ostream>
#include <vector>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTabBar>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/message_loop.h"
#include "spreadsheet/engine/server/embedded_server.h"
#include "tests/gui/engine_window_fixture.h"
#include "tests/gui/gui_fixture.h"
#include "tests/gui/wait_for.h"
#include "tests/support/report_builder.h"

namespace {

using namespace enginetest;

// The program as it starts: the main window, the settings dialog and the engine behind a
// registry that hands it to the window's host.
class EngineWithMainWindow : public GuiTest {
protected:
    automation::ServerRegistry& JobRegistry() override { return windowed; }

    void SetUp() override {
        GuiTest::SetUp();
        form1->setAttribute(Qt::WA_DeleteOnClose);
        form1->show();
    }

    void TearDown() override {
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
        dialogs.QueueFile(WriteReport());
        dialogs.QueueFile(CopyJournal());
        ASSERT_TRUE(RunJob());
        ASSERT_NE(host->Window(), nullptr);
        ASSERT_TRUE(testwait::WaitFor([&] { return host->Window()->isVisible(); }));
        dialogs.Clear();
    }

    std::shared_ptr<Workbook> ResultBook() {
        return engines.Running()->Read(
            [](const engine::Application& a) { return a.Workbooks().at(0); });
    }

    engine::EmbeddedServerRegistry engines;
    std::unique_ptr<engine::EngineWindowHost> host =
        std::make_unique<engine::EngineWindowHost>(dialogs, desktop);
    engine::WindowedRegistry windowed{engines, [this] { return engines.Running(); }, *host};
};

TEST_F(EngineWithMainWindow, AJobShowsItsResultAndTheWindowOutlivesTheMainWindow) {
    dialogs.QueueFile(WriteReport());
    dialogs.QueueFile(CopyJournal());
    ASSERT_TRUE(RunJob());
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
    sheets->setCurrentIndex(0);
    EXPECT_EQ(model->index(2, 1).data().toString(), "12-3-5");
    EXPECT_EQ(model->index(3, 1).data().toString(), "7-1-2");

    // The main window goes as it always did; the engine's window stays and the program
    // goes on until that is closed too.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    bool engineWindowStayed = false;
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
    EXPECT_EQ(lastClosed.count(), 1);
    EXPECT_TRUE(form1.isNull());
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
    std::vector<Shown::Kind> firstRound;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class EndingTheProgram : public EngineWithMainWindow,
                         public ::testing::WithParamInterface<ExitCase> {};

TEST_P(EndingTheProgram, KeepsItRunningWithTheBookUntilTheUserHasDealtWithIt) {
    const ExitCase& c = GetParam();
    RunJobToItsResult();
    const std::shared_ptr<Workbook> book = ResultBook();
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
        if (shown.kind != Shown::AskSave || asked)
            return;
        asked = true;
        // The user's next move, once the loop has taken over again and served what the
        // window had queued: a timer, not a posted call, which would come first.
        QTimer::singleShot(std::chrono::milliseconds(10), &timers, [&] {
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
    QTimer::singleShot(0, &timers, [&] { form1->N4Click(); });
    ASSERT_TRUE(RunProgramLoop()) << "the program did not end";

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
    form1->RadioGroup1->SetItemIndex(1);
    dialogs.QueueFile((dir_ / "journal.xls").string());
    dialogs.QueueFile((dir_ / "pcm.cf").string());
    form1->BitBtn1Click();
    EXPECT_EQ(dialogs.Messages(),
              (std::vector<std::string>{"Путь к журналу кроссировок",
                                        "Сохранение завершено\n" + (dir_ / "pcm.cf").string()}));
    EXPECT_TRUE(fs::exists(dir_ / "pcm.cf"));
    EXPECT_EQ(
        engines.Running()->Read([](const engine::Application& a) { return a.Workbooks().size(); }),
        1u);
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
    EXPECT_FALSE(host->ReadyToEnd()) << "the result is shown and waits for the user";
    EXPECT_TRUE(host->Window()->isVisible());
    EXPECT_TRUE(host->Window()->windowTitle().startsWith("*Книга1"));
}

} // namespace
