/*
 * Drives the main window's two-report comparison through its menu item, with scripted dialogs and
 * a fake automation server, and in the last fixture with the embedded engine. Each test queues its
 * file choices with dialogs.QueueFile before RunComparison, in the order the job asks for them:
 * older report, newer report, journal. A queued std::nullopt cancels that dialog. The tests then
 * check the dialog history, the memo, the status text, the progress bar and the server's call log.
 * Report builds the report files in dir_ from fake report blocks. ComparisonOnEngine routes the
 * job to a real engine so that the result workbook can be read cell by cell.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>

#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/embedded_server.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/report_builder.h"
#include "tests/support/test_files.h"

// The comparison of two reports from the main window's menu.
namespace {

using testfiles::WriteFile;

// These are the prompts the comparison shows before each of its three open dialogs, in the order
// it asks for the files.
const char* const kOlder = "Выберите старый отчёт";
const char* const kNewer = "Выберите новый отчёт";
const char* const kJournal = "Путь к журналу кроссировок";

// The fixture uses GuiTest's scripted dialogs, fake server, journals and temporary directory dir_.
// The job takes the queued answers in turn, so every choice must be queued before RunComparison.
class ComparisonTask : public GuiTest {
protected:
    // Chooses "Сравнить два отчёта…"; true once the comparison and the ticker have ended.
    [[nodiscard]] bool RunComparison() {
        form1->N5->trigger();
        return WaitJobEnd();
    }

    // Joins the blocks' lines in the given order, adds four empty lines and writes the text to
    // dir_/name, then returns that path. For example, two blocks of three lines each give a file
    // of ten lines.
    std::string Report(const std::string& name, const std::vector<fake::ReportBlock>& blocks) {
        std::vector<std::string> lines;
        for (const fake::ReportBlock& block : blocks)
            lines.insert(lines.end(), block.lines.begin(), block.lines.end());
        for (int i = 0; i < 4; ++i)
            lines.push_back("");
        const std::string path = (dir_ / name).string();
        WriteFile(path, fake::JoinLines(lines));
        return path;
    }
};

// The File menu must hold exactly four actions: the comparison item first with its text, then N6,
// then the separator N3, then N4.
TEST_F(ComparisonTask, MenuItemStandsAboveTheSeparator) {
    const QList<QAction*> items = form1->FileMenu->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], form1->N5);
    EXPECT_EQ(items[0]->text(), "Сравнить два отчёта…");
    EXPECT_EQ(items[1], form1->N6);
    EXPECT_EQ(items[2], form1->N3);
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3], form1->N4);
}

TEST_F(ComparisonTask, AsksForBothReportsAndTheJournalAndShowsTheResult) {
    const std::string older = Report("старый.txt", {fake::ReportBlock::Tgrp(1, 2, 3, 0)});
    const std::string newer = Report("новый.txt", {fake::ReportBlock::Tgrp(1, 2, 3, 5)});
    const std::string journal = (dir_ / "journal.xls").string();
    journals.Add(journal, {{1, 2, 3, "Тверь"}});
    // The memo is filled beforehand so that the check below proves the result replaces its text.
    form1->Memo1->setPlainText("earlier");
    dialogs.QueueFile(older);
    dialogs.QueueFile(newer);
    dialogs.QueueFile(journal);
    ASSERT_TRUE(RunComparison());

    // Each prompt box comes before its open dialog. The second open dialog is expected with the
    // older report's path and the journal's dialog with the newer report's path, which is the file
    // chosen just before each.
    const std::vector<Shown> expected = {
        Box(kOlder),   Open("*.txt|*.txt"),         Box(kNewer), Open("*.txt|*.txt", older),
        Box(kJournal), Open(kJournalFilter, newer),
    };
    EXPECT_EQ(dialogs.History(), expected);
    EXPECT_EQ(form1->Memo1->toPlainText(), "Линий, у которых выросли счетчики: 1");
    EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ЗАВЕРШЕН");
    // After the job the progress bar must be back at value 0, with Tag 1.
    EXPECT_EQ(form1->ProgressBar1->Tag(), 1);
    EXPECT_EQ(form1->ProgressBar1->value(), 0);
    // One result workbook, named "Итог" on its third sheet, shown; the journal closed.
    EXPECT_EQ(server.LogOf("add").size(), 1u);
    EXPECT_EQ(server.LogOf("Close").size(), 1u);
    const std::vector<std::string> log = server.Log();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "app.WorkBooks().add().WorkSheets().Item(3) put Name(\"Итог\")"),
              log.end());
    // Shown once; the journal's sheet is only asked whether it is hidden.
    const std::vector<std::string> visible = server.LogOf("Visible");
    // Of all the Visible calls, exactly one may be a property set; the rest are reads.
    EXPECT_EQ(std::count_if(
                  visible.begin(), visible.end(),
                  [](const std::string& call) { return call.find(" put ") != std::string::npos; }),
              1);
    // The job's shortfall note is the job's own.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "pelvar.AAG"));
}

TEST_F(ComparisonTask, SaysWhenTheOlderReportWasSavedAfterTheNewerAndComparesAllTheSame) {
    const std::string older = Report("старый.txt", {fake::ReportBlock::Tgrp(1, 2, 3, 0)});
    const std::string newer = Report("новый.txt", {fake::ReportBlock::Tgrp(1, 2, 3, 5)});
    // Sets the older report's write time to one hour after the newer one's, which is what makes
    // the job warn.
    std::filesystem::last_write_time(older, std::filesystem::last_write_time(newer) +
                                                std::chrono::hours(1));
    const std::string journal = (dir_ / "journal.xls").string();
    journals.Add(journal, {{1, 2, 3, "Тверь"}});
    dialogs.QueueFile(older);
    dialogs.QueueFile(newer);
    dialogs.QueueFile(journal);
    ASSERT_TRUE(RunComparison());

    const std::string warning =
        "Отчет \"" + older + "\" новее отчета \"" + newer + "\": возможно, они перепутаны.";
    // The warning comes right after the newer report's open dialog and before the journal prompt.
    // The comparison still goes on to the same result and one workbook.
    const std::vector<Shown> expected = {
        Box(kOlder),
        Open("*.txt|*.txt"),
        Box(kNewer),
        Open("*.txt|*.txt", older),
        Box(warning, {}, platform::MsgIcon::Warning),
        Box(kJournal),
        Open(kJournalFilter, newer),
    };
    EXPECT_EQ(dialogs.History(), expected);
    EXPECT_EQ(form1->Memo1->toPlainText(), "Линий, у которых выросли счетчики: 1");
    EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ЗАВЕРШЕН");
    EXPECT_EQ(server.LogOf("add").size(), 1u);
}

TEST_F(ComparisonTask, EveryCancelEndsWithoutAWorkbook) {
    const std::string report = Report("отчет.txt", {fake::ReportBlock::Tgrp(1, 2, 3, 0)});
    // chosen counts the files picked before the cancel, so the three cases cancel the first,
    // second and third dialog in turn. messages lists every prompt expected up to and including
    // the cancelled one.
    struct Case {
        const char* name;
        int chosen; // files chosen before the cancelled dialog
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"older report", 0, {kOlder}},
        {"newer report", 1, {kOlder, kNewer}},
        {"journal", 2, {kOlder, kNewer, kJournal}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty dialog history and server log, so the checks see only
        // that case's calls.
        dialogs.Clear();
        server.ClearLog();
        form1->Memo1->setPlainText("earlier");
        for (int i = 0; i < c.chosen; ++i)
            dialogs.QueueFile(report);
        // std::nullopt is the scripted dialogs' cancel.
        dialogs.QueueFile(std::nullopt);
        ASSERT_TRUE(RunComparison());
        EXPECT_EQ(dialogs.Messages(), c.messages);
        EXPECT_EQ(form1->Client->Text(), "СРАВНЕНИЕ ОТМЕНЕНО");
        EXPECT_EQ(form1->Memo1->toPlainText(), "earlier");
        // A cancel at any step must leave no automation call and no live server object behind.
        EXPECT_TRUE(server.Log().empty()) << server.Log().front();
        EXPECT_EQ(server.LiveObjects(), 0);
        EXPECT_EQ(form1->ProgressBar1->Tag(), 1);
        EXPECT_EQ(form1->ProgressBar1->value(), 0);
    }
}

TEST_F(ComparisonTask, RefusedWhileAJobRunsAndRefusesOthersWhileItRuns) {
    // While the table job waits in its first dialog, the comparison is refused.
    bool pressed = false;
    // The callback runs on every shown dialog. The pressed flag limits the nested trigger to the
    // first time the table job's text-file prompt appears.
    dialogs.SetOnShown([&](const Shown& shown) {
        if (pressed || shown.text != "Выберете путь к текстовому файлу")
            return;
        pressed = true;
        form1->N5->trigger();
    });
    dialogs.QueueFile(std::nullopt);
    ASSERT_TRUE(RunJob());
    EXPECT_TRUE(pressed);
    // The nested trigger adds only the refusal message, between the job's prompt and its last
    // message.
    EXPECT_EQ(dialogs.Messages(),
              (std::vector<std::string>{"Выберете путь к текстовому файлу",
                                        "Ждем завершения первой задачи", "Полный гамбит1"}));

    // While the comparison waits in its first dialog, neither task nor a second comparison
    // starts.
    dialogs.Clear();
    pressed = false;
    // Inside the comparison's first prompt the test tries a second comparison, then BitBtn1Click
    // with the radio group at 1 and then at 0. Each attempt must be refused with the same message,
    // and the index is left at 0 afterwards.
    dialogs.SetOnShown([&](const Shown& shown) {
        if (pressed || shown.text != kOlder)
            return;
        pressed = true;
        form1->N5->trigger();
        form1->BitBtn1Click();
        form1->RadioGroup1->SetItemIndex(1);
        form1->BitBtn1Click();
        form1->RadioGroup1->SetItemIndex(0);
    });
    dialogs.QueueFile(std::nullopt);
    ASSERT_TRUE(RunComparison());
    EXPECT_EQ(dialogs.Messages(), (std::vector<std::string>{kOlder, "Ждем завершения первой задачи",
                                                            "Ждем завершения первой задачи",
                                                            "Ждем завершения первой задачи"}));
    // Only the comparison's own first open dialog may appear; none of the refused starts reaches a
    // dialog.
    int openDialogs = 0;
    for (const Shown& s : dialogs.History())
        openDialogs += s.kind == Shown::OpenDialog;
    EXPECT_EQ(openDialogs, 1);
}

// The older report's path does not exist, yet all three files are still asked for. So the error
// box is the seventh entry, after three prompts and three open dialogs.
TEST_F(ComparisonTask, AReportThatCannotBeReadEndsItWithTheErrorAndNoWorkbook) {
    const std::string report = Report("отчет.txt", {fake::ReportBlock::Tgrp(1, 2, 3, 0)});
    const std::string journal = (dir_ / "journal.xls").string();
    journals.Add(journal, {{1, 2, 3, "Тверь"}});
    dialogs.QueueFile((dir_ / "нет такого.txt").string());
    dialogs.QueueFile(report);
    dialogs.QueueFile(journal);
    ASSERT_TRUE(RunComparison());
    const std::vector<Shown> history = dialogs.History();
    ASSERT_EQ(history.size(), 7u);
    EXPECT_NE(history[6].text.find("нет такого.txt"), std::string::npos) << history[6].text;
    EXPECT_EQ(history[6].caption, "Pelvar");
    EXPECT_EQ(history[6].icon, platform::MsgIcon::Error);
    EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ПРЕРВАН");
    // The book made for the comparison is closed again: nothing was written into it.
    EXPECT_EQ(server.LogOf("add").size(), 1u);
    EXPECT_EQ(server.LogOf("Close"),
              std::vector<std::string>{"app.WorkBooks().add() call Close()"});
    EXPECT_EQ(form1->ProgressBar1->Tag(), 1);
}

// On the embedded engine with real files, as the user gets it.
class ComparisonOnEngine : public ComparisonTask {
protected:
    // Sends the job to the embedded engine instead of the fake server, so the result is a real
    // workbook that can be read back.
    automation::ServerRegistry& JobRegistry() override { return engineRegistry; }
    engine::EmbeddedServerRegistry engineRegistry;
};

TEST_F(ComparisonOnEngine, TheComparisonIsShownWithItsSummary) {
    const std::string older = Report(
        "старый.txt", {fake::ReportBlock::Tgrp(12, 3, 5, 0), fake::ReportBlock::Dlu(7, 1, 2, 100)});
    const std::string newer = Report(
        "новый.txt", {fake::ReportBlock::Tgrp(12, 3, 5, 2), fake::ReportBlock::Tgrp(1, 1, 1, 0)});
    const std::filesystem::path journal = dir_ / "журнал.xls";
    // A journal file from the fixtures is copied under a Cyrillic name, and the job must open it
    // by that path.
    std::filesystem::copy_file(std::string(PELVAR_FIXTURES) + "/job_journal.xls", journal);
    dialogs.QueueFile(older);
    dialogs.QueueFile(newer);
    dialogs.QueueFile(journal.string());
    ASSERT_TRUE(RunComparison());
    EXPECT_EQ(dialogs.Messages(), (std::vector<std::string>{kOlder, kNewer, kJournal}));

    const auto app = engineRegistry.Running();
    ASSERT_TRUE(app);
    // Read hands the engine's application to the lambda; the ASSERTs inside return from the lambda
    // only.
    app->Read([](const engine::Application& a) {
        ASSERT_EQ(a.Workbooks().size(), 1u);
        const engine::Workbook& book = *a.Workbooks()[0];
        ASSERT_EQ(book.SheetCount(), 3);
        EXPECT_EQ(book.ActiveSheet().Name(), "Итог");
        EXPECT_TRUE(a.Visible());
        const engine::Worksheet& tgrp = book.Sheet(0);
        // Every counter of the first line grew by 2: seed 2 against seed 0.
        EXPECT_EQ(tgrp.ValueTextAt({3, 1}), "Москва");
        EXPECT_EQ(tgrp.ValueTextAt({3, 3}), "2");
        EXPECT_EQ(tgrp.StyleAt({3, 3}).colorIndex, 3);
        EXPECT_EQ(tgrp.ValueTextAt({4, 1}), "(новая)"); // a line the journal does not name
        // The second sheet shows the line found only in the older report, marked as missing from
        // the newer one.
        EXPECT_EQ(book.Sheet(1).ValueTextAt({3, 1}), "Псков (нет в новом отчёте)");
        const engine::Worksheet& summary = book.Sheet(2);
        EXPECT_TRUE(
            summary.ValueTextAt({1, 1}).starts_with("Сравнение отчетов: старый \"старый.txt\" от "))
            << summary.ValueTextAt({1, 1});
        EXPECT_EQ(summary.ValueTextAt({3, 1}), "Москва");
        EXPECT_EQ(summary.ValueTextAt({3, 3}), "86"); // 43 counters, each 2 more
    });
}

} // namespace
