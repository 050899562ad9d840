/*
 * Tests the command-file task chosen by item 1 of RadioGroup1: BitBtn1Click asks for the journal,
 * opens it through the automation server, then asks where to save and writes the command file. The
 * fixture queues dialog answers, consumed in order, journal path first and target second, and
 * registers a two-row journal. Each test checks the dialogs shown, the bytes written, the status
 * text and, where it matters, the server log of created and closed workbooks.
 */
#include <fstream>
#include <sstream>

#include "tests/gui/gui_fixture.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::ReadFile;

class CommandFileTask : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        form1->RadioGroup1->SetItemIndex(1);
        journal_ = (dir_ / "journal.xls").string();
        target_ = (dir_ / "out" / "pcm").string();
        std::filesystem::create_directories(dir_ / "out");
        // The two rows reach the file as the two DISPPCMAC lines of kExpected, in this order: the
        // first three values give the LTG pair and PDCLNK, so -1 and 2 give "LTG=-1-2".
        journals.Add(journal_, {{10, 3, 7, "Тверь"}, {-1, 2, 0, ""}});
    }

    // A fixed header and footer with CRLF line ends around one DISPPCMAC line per journal row,
    // with four empty lines on each side.
    const std::string kExpected = "<CMDFILE;\r\n<SETCFOPT:ACKCFS=ALL;\r\n"
                                  "<ACTOUTDIV:FILE=PT.PCMAC,MODE=OVWR,ACKCF=ALL,VSN=VSN001;\r\n"
                                  "\r\n\r\n\r\n\r\n"
                                  "<DISPPCMAC:LTG=10-3,PDCLNK=7;\r\n"
                                  "<DISPPCMAC:LTG=-1-2,PDCLNK=0;\r\n"
                                  "\r\n\r\n\r\n\r\n"
                                  "<DECOUTDIV;\r\n<RESETCFOPT;\r\n<ENDFILE;\r\n";
    std::string journal_;
    std::string target_;
};

TEST_F(CommandFileTask, WritesTheFileAndConfirms) {
    dialogs.QueueFile(journal_);
    dialogs.QueueFile(target_);
    form1->BitBtn1Click();
    const std::vector<Shown> expected = {
        Box("Путь к журналу кроссировок"),
        Open(kJournalFilter),
        Shown{Shown::SaveDialog, {}, {}, platform::MsgIcon::None, "*.cf|*.cf"},
        Box("Сохранение завершено\n" + target_ + ".cf"),
    };
    EXPECT_EQ(dialogs.History(), expected);
    // The bare name typed gets the command file's extension.
    EXPECT_EQ(ReadFile(target_ + ".cf"), kExpected);
    EXPECT_FALSE(std::filesystem::exists(target_));
    EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ЗАВЕРШЕН");
    // The session created its result workbook and closed the journal through its handle;
    // the result workbook, never written, goes too.
    EXPECT_EQ(server.LogOf("add").size(), 1u);
    // The journal is closed through the handle its Open returned, before the result workbook made
    // by add().
    EXPECT_EQ(server.LogOf("Close"),
              (std::vector<std::string>{"app.WorkBooks().Open(\"" + journal_ + "\") call Close()",
                                        "app.WorkBooks().add() call Close()"}));
    // Every automation object the task took has been released by the time the click returns.
    EXPECT_EQ(server.LiveObjects(), 0);
}

// Rows after an empty one are not in the file: a warning follows the confirmation.
TEST_F(CommandFileTask, WarnsOfRowsAfterAnEmptyOneOnceSaved) {
    // Row 6 gets a value while row 5 stays empty, so the warning names row 5, and the unchanged
    // kExpected shows row 6 was not read.
    journals.SetCell(journal_, 6, 1, automation::Variant::Number(20));
    dialogs.QueueFile(journal_);
    dialogs.QueueFile(target_);
    form1->BitBtn1Click();
    const std::vector<Shown> expected = {
        Box("Путь к журналу кроссировок"),
        Open(kJournalFilter),
        Shown{Shown::SaveDialog, {}, {}, platform::MsgIcon::None, "*.cf|*.cf"},
        Box("Сохранение завершено\n" + target_ + ".cf"),
        Box("В журнале \"journal.xls\" после пустой строки 5 есть заполненные строки: они не "
            "прочитаны.",
            {}, platform::MsgIcon::Warning),
    };
    EXPECT_EQ(dialogs.History(), expected);
    EXPECT_EQ(ReadFile(target_ + ".cf"), kExpected);
}

TEST_F(CommandFileTask, CancelsEndQuietly) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> answers;
        std::vector<std::string> messages;
        bool connected;
    };
    // Cancelling the journal dialog ends before any connection; cancelling the save dialog comes
    // after the journal is opened, so one add and both Close calls are still logged.
    const Case cases[] = {
        {"journal dialog", {std::nullopt}, {"Путь к журналу кроссировок"}, false},
        {"save dialog", {journal_, std::nullopt}, {"Путь к журналу кроссировок"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        server.ClearLog();
        for (const auto& answer : c.answers)
            dialogs.QueueFile(answer);
        form1->BitBtn1Click();
        EXPECT_EQ(dialogs.Messages(), c.messages);
        EXPECT_EQ(server.LogOf("add").size(), c.connected ? 1u : 0u);
        EXPECT_EQ(server.LogOf("Close").size(), c.connected ? 2u : 0u);
        EXPECT_FALSE(std::filesystem::exists(target_));
        EXPECT_FALSE(std::filesystem::exists(target_ + ".cf"));
        EXPECT_EQ(form1->Client->Text(), ""); // nothing ended, nothing to tell
    }
}

TEST_F(CommandFileTask, AJournalThatCannotBeOpenedEndsTheTaskWithOneBoxThatSaysWhy) {
    dialogs.QueueFile((dir_ / "missing.xls").string());
    dialogs.QueueFile(target_);
    form1->BitBtn1Click();
    const std::vector<Shown> history = dialogs.History();
    // The prompt, the open dialog and the error box: the journal is opened before the save dialog,
    // so the queued target stays unanswered.
    ASSERT_EQ(history.size(), 3u); // no second box about closing it
    EXPECT_EQ(history[2],
              Box("Не могу открыть файл\nфайл не найден: " + (dir_ / "missing.xls").string()));
    EXPECT_EQ(dialogs.PendingAnswers(), 1); // the save dialog never came
    EXPECT_FALSE(std::filesystem::exists(target_));
    EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ПРЕРВАН");
}

// The save dialog's answer as written: only a name without any extension gets ".cf".
TEST_F(CommandFileTask, ANameWithoutExtensionGetsCf) {
    // A folder with a dot in its name checks that only the file name's own extension counts:
    // "v1.2/pcm" still gets ".cf".
    std::filesystem::create_directories(dir_ / "v1.2");
    struct Case {
        std::string typed;
        std::string written;
    } cases[] = {
        {(dir_ / "out" / "pcm").string(), (dir_ / "out" / "pcm.cf").string()},
        {(dir_ / "out" / "pcm.cf").string(), (dir_ / "out" / "pcm.cf").string()},
        {(dir_ / "out" / "pcm.txt").string(), (dir_ / "out" / "pcm.txt").string()},
        {(dir_ / "v1.2" / "pcm").string(), (dir_ / "v1.2" / "pcm.cf").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The first two cases write the same path, so removing it first makes each case read the
        // file it wrote itself.
        std::filesystem::remove(c.written);
        dialogs.QueueFile(journal_);
        dialogs.QueueFile(c.typed);
        form1->BitBtn1Click();
        EXPECT_EQ(ReadFile(c.written), kExpected);
        // The dialog's FileName is updated to the path actually written, extension included.
        EXPECT_EQ(form1->SaveDialog1.FileName(), c.written);
    }
}

// A file that cannot be written ends the task as a failed job ends, even after a task that
// ended well.
TEST_F(CommandFileTask, AFileThatCannotBeWrittenEndsWithProcessAborted) {
    dialogs.QueueFile(journal_);
    dialogs.QueueFile(target_);
    form1->BitBtn1Click();
    ASSERT_EQ(form1->Client->Text(), "ПРОЦЕСС ЗАВЕРШЕН");

    // A plain file named "afile" as the parent folder makes "afile/pcm.cf" impossible to create;
    // the first run proves the status changes to aborted rather than keeping an earlier text.
    testfiles::WriteFile(dir_ / "afile", "not a folder");
    dialogs.Clear();
    dialogs.QueueFile(journal_);
    dialogs.QueueFile((dir_ / "afile" / "pcm.cf").string());
    form1->BitBtn1Click();
    const std::vector<Shown> history = dialogs.History();
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history[3].caption, "Pelvar");
    EXPECT_EQ(history[3].icon, platform::MsgIcon::Error);
    EXPECT_NE(history[3].text.find("afile/pcm.cf"), std::string::npos) << history[3].text;
    EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ПРЕРВАН");
}

// The save dialog pointed at the journal itself, by its name or by a link: refused, and the
// journal kept.
TEST_F(CommandFileTask, ASaveOverTheJournalIsRefused) {
    testfiles::WriteFile(journal_, "the journal's bytes");
    const std::string link = (dir_ / "link.xls").string();
    // The link resolves to the journal, so the refusal must compare the files the paths point to,
    // not the path strings.
    std::filesystem::create_symlink(journal_, link);
    for (const std::string& target : {journal_, link}) {
        SCOPED_TRACE(target);
        dialogs.Clear();
        dialogs.QueueFile(journal_);
        dialogs.QueueFile(target);
        form1->BitBtn1Click();
        const std::vector<Shown> history = dialogs.History();
        ASSERT_EQ(history.size(), 4u);
        EXPECT_EQ(history[3].text,
                  "Файл результата совпадает с входным файлом \"" + journal_ + "\"");
        EXPECT_EQ(history[3].caption, form1->ErrorCaption());
        EXPECT_EQ(history[3].icon, platform::MsgIcon::Error);
        EXPECT_EQ(ReadFile(journal_), "the journal's bytes");
    }
}

TEST_F(CommandFileTask, RunsAfterAJobHasEnded) {
    // A job run under item 0, with a cancel answer queued for it, must leave nothing that stops
    // the command-file task run next.
    form1->RadioGroup1->SetItemIndex(0);
    dialogs.QueueFile(std::nullopt);
    ASSERT_TRUE(RunJob());
    form1->RadioGroup1->SetItemIndex(1);
    dialogs.Clear();
    dialogs.QueueFile(journal_);
    dialogs.QueueFile(target_);
    form1->BitBtn1Click();
    EXPECT_EQ(dialogs.Messages(),
              (std::vector<std::string>{"Путь к журналу кроссировок",
                                        "Сохранение завершено\n" + target_ + ".cf"}));
    EXPECT_EQ(ReadFile(target_ + ".cf"), kExpected);
}

} // namespace
