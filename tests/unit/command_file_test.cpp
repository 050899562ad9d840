/*
 * Tests Excel_Class::WriteCommandFile against a fake automation server, scripted dialogs and fake
 * journal files. The method turns the journal's rows into a command file and writes it under the
 * name chosen in a save dialog. The fixture gives each test a fresh temporary directory, records
 * whether the journal was already closed when the save dialog appeared, and restores the working
 * directory afterwards. The tests cover the full layout compared with a fixture file, an empty
 * journal, cancelling, names taken as typed, failed writes that leave existing files untouched,
 * and journal errors that stop before any dialog.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/dialogs.h"
#include "readers/int_conversion.h"
#include "session/excel_class.h"
#include "tests/support/fake_journal.h"
#include "tests/support/recording_server.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using automation::Variant;
using fake::ScriptedDialogs;

using testfiles::FilesIn;
using testfiles::ReadFile;
using testfiles::WriteFile;

// The fake journals serve this path. JournalClosed expects exactly one Close, on the workbook
// opened from it.
const std::string kJournal = "/data/Журнал.xls";

// Journal rows mix numeric cells made here with text cells given as string literals.
Variant N(double v) {
    return Variant::Number(v);
}

class CommandFileTest : public testing::Test {
protected:
    void SetUp() override {
        // A confirmed dialog moves the current directory; put it back afterwards.
        previousDir_ = fs::current_path();
        // The process id and test name keep the directories of separate runs and separate tests
        // apart.
        dir_ = fs::path(testing::TempDir()) /
               ("pelvar_cf_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run under the same name, so each test starts with an
        // empty directory.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Connecting talks to the server, and clearing the log afterwards keeps those calls out of
        // what the tests check.
        session.Connect();
        server.ClearLog();
        // Whether the journal was closed by the time the save dialog came up.
        dialogs.SetOnShown([this](const ScriptedDialogs::Shown& shown) {
            // Only the save dialog matters here: the flag records whether any Close call was
            // logged before it showed.
            if (shown.kind == ScriptedDialogs::Shown::SaveDialog)
                closedBeforeDialog_ = !server.LogOf("Close").empty();
        });
    }
    void TearDown() override {
        fs::current_path(previousDir_);
        fs::remove_all(dir_);
    }

    // Filters the dialog history down to save dialogs, in the order they were shown. Message boxes
    // are dropped.
    std::vector<ScriptedDialogs::Shown> SaveDialogs() const {
        std::vector<ScriptedDialogs::Shown> shown;
        for (const auto& s : dialogs.History())
            if (s.kind == ScriptedDialogs::Shown::SaveDialog)
                shown.push_back(s);
        return shown;
    }

    // True only when the log holds exactly one Close, on the workbook opened from kJournal. No
    // Close, or a second one, gives false.
    bool JournalClosed() const {
        const auto closes = server.LogOf("Close");
        return closes ==
               std::vector<std::string>{"app.WorkBooks().Open(\"" + kJournal + "\") call Close()"};
    }

    fake::RecordingServer server;
    fake::Registry registry{server, fake::Registry::Mode::Running};
    ScriptedDialogs dialogs;
    fake::JournalFiles journals{server};
    // Declared after registry and dialogs because it is built from their addresses, and members
    // initialize in declaration order.
    Excel_Class session{SessionEnv{&registry, &dialogs, {}}};
    // Starts without the filter so that the test sees the operation set it.
    platform::FileDialog saveDialog{platform::FileDialogKind::Save, ""};
    fs::path dir_;
    fs::path previousDir_;
    bool closedBeforeDialog_ = false;
};

// The rows include negative numbers given as text, a duplicate of the first row, unusual number
// text and an empty last cell. The full expected output is the fixture file.
TEST_F(CommandFileTest, WritesOneCommandPerJournalRowBetweenTheFixedOnes) {
    journals.Add(kJournal, {
                               {N(10), N(3), N(7), "Москва"},
                               {"-5", "0", N(-12), "Тверь"},
                               {N(10), N(3), N(7), "дубль"},
                               {"$FF", "x11", "2147483647", {}},
                           });
    const fs::path target = dir_ / "pcm.cf";
    dialogs.QueueFile(target.string());

    EXPECT_TRUE(session.WriteCommandFile(kJournal, saveDialog));

    EXPECT_EQ(ReadFile(target), ReadFile(fs::path(PELVAR_FIXTURES) / "command_file_four_rows.cf"));
    ASSERT_EQ(SaveDialogs().size(), 1u);
    EXPECT_EQ(SaveDialogs()[0].filter, "*.cf|*.cf");
    // The journal must already be closed when the save dialog opens, not merely by the time the
    // call returns.
    EXPECT_TRUE(closedBeforeDialog_);
    EXPECT_TRUE(JournalClosed());
    // All four rows are read, the duplicate included.
    EXPECT_EQ(session.journalRows.Count(), 4);
    // Only the chosen file is created, with nothing written beside it.
    EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"pcm.cf"});
}

TEST_F(CommandFileTest, EmptyJournalGivesTheFixedCommandsOnly) {
    // The first row has no value in its first cell. The expected output has no row commands, so
    // the complete second row after it is not written either.
    journals.Add(kJournal, {{{}, N(1), N(2), "row 3 has no A"}, {N(1), N(2), N(3), "x"}});
    const fs::path target = dir_ / "empty.cf";
    dialogs.QueueFile(target.string());

    EXPECT_TRUE(session.WriteCommandFile(kJournal, saveDialog));

    // Fixed commands only, with eight empty lines between the opening three and the closing three.
    // Every line ends in CRLF.
    EXPECT_EQ(ReadFile(target), "<CMDFILE;\r\n"
                                "<SETCFOPT:ACKCFS=ALL;\r\n"
                                "<ACTOUTDIV:FILE=PT.PCMAC,MODE=OVWR,ACKCF=ALL,VSN=VSN001;\r\n"
                                "\r\n\r\n\r\n\r\n"
                                "\r\n\r\n\r\n\r\n"
                                "<DECOUTDIV;\r\n"
                                "<RESETCFOPT;\r\n"
                                "<ENDFILE;\r\n");
    EXPECT_TRUE(JournalClosed());
}

TEST_F(CommandFileTest, CancelWritesNothingButClosesTheJournal) {
    journals.Add(kJournal, {{N(10), N(3), N(7), "Москва"}});
    // A nullopt answer makes the save dialog report a cancel.
    dialogs.QueueFile(std::nullopt);

    // A cancel returns false rather than throwing.
    EXPECT_FALSE(session.WriteCommandFile(kJournal, saveDialog));

    EXPECT_EQ(SaveDialogs().size(), 1u);
    EXPECT_TRUE(JournalClosed());
    EXPECT_TRUE(FilesIn(dir_).empty());
}

TEST_F(CommandFileTest, NameIsTakenExactlyAsChosen) {
    journals.Add(kJournal, {{N(10), N(3), N(7), "Москва"}});
    struct Case {
        std::string name;
        std::string oldContent; // empty: no file there before
    };
    // A name with no extension, a name ending in .txt, and an existing file much longer than the
    // new output. The last case shows the old content is replaced entirely, because the written
    // file must end with ENDFILE.
    for (const Case& c : {Case{"команды", ""}, Case{"pcm.txt", ""},
                          Case{"old.cf", std::string(5000, 'x') + "\r\n"}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (!c.oldContent.empty())
            WriteFile(dir_ / c.name, c.oldContent);
        // A fresh session for each case, connected to the same fake registry, so each pass starts
        // from a newly connected session.
        Excel_Class fresh{SessionEnv{&registry, &dialogs, {}}};
        fresh.Connect();
        dialogs.QueueFile((dir_ / c.name).string());

        EXPECT_TRUE(fresh.WriteCommandFile(kJournal, saveDialog));

        EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{c.name});
        const std::string written = ReadFile(dir_ / c.name);
        // 11 is the length of both "<CMDFILE;\r\n" and "<ENDFILE;\r\n".
        EXPECT_EQ(written.substr(0, 11), "<CMDFILE;\r\n");
        // The journal row 10, 3, 7 appears as a DISPPCMAC command with LTG=10-3 and PDCLNK=7.
        EXPECT_NE(written.find("\r\n<DISPPCMAC:LTG=10-3,PDCLNK=7;\r\n"), std::string::npos);
        EXPECT_EQ(written.substr(written.size() - 11), "<ENDFILE;\r\n");
    }
}

TEST_F(CommandFileTest, FailedWriteLeavesWhatWasThere) {
    journals.Add(kJournal, {{N(10), N(3), N(7), "Москва"}});
    const std::string old = "old command file\r\n";
    // A name too long for the file system.
    const std::string longName = std::string(256, 'c');
    WriteFile(dir_ / "plain", old);
    fs::create_directories(dir_ / "folder.cf");
    WriteFile(dir_ / "folder.cf" / "inside", old);
    const std::vector<std::string> before = FilesIn(dir_);

    // Each target fails in a different way: a name over the length limit, a path beneath a plain
    // file, and a path that is an existing directory.
    const fs::path targets[] = {dir_ / longName, dir_ / "plain" / "x.cf", dir_ / "folder.cf"};
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target.filename().string().substr(0, 20));
        Excel_Class fresh{SessionEnv{&registry, &dialogs, {}}};
        fresh.Connect();
        dialogs.QueueFile(target.string());
        try {
            fresh.WriteCommandFile(kJournal, saveDialog);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            // The error message must contain the full target path.
            EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
        }
        // After each failure, the directory listing and both old files must be unchanged.
        EXPECT_EQ(FilesIn(dir_), before);
        EXPECT_EQ(ReadFile(dir_ / "plain"), old);
        EXPECT_EQ(ReadFile(dir_ / "folder.cf" / "inside"), old);
    }
}

TEST_F(CommandFileTest, JournalFailureShowsNoSaveDialog) {
    // The second cell holds a word rather than a number, so converting it fails.
    journals.Add(kJournal, {{N(10), "три", N(7), "Москва"}});
    struct Case {
        const char* what;
        std::string journal;
        bool conversionError;
    };
    for (const Case& c :
         {Case{"missing journal", "/data/нет.xls", false}, Case{"bad cell", kJournal, true}}) {
        SCOPED_TRACE(c.what);
        // Resets the dialog history and messages for this pass. The queued file answers are
        // expected to remain, as the final count shows.
        dialogs.Clear();
        Excel_Class fresh{SessionEnv{&registry, &dialogs, {}}};
        fresh.Connect();
        dialogs.QueueFile((dir_ / "never.cf").string());
        if (c.conversionError) {
            EXPECT_THROW(fresh.WriteCommandFile(c.journal, saveDialog), ConversionError);
            // A bad cell throws without showing any message box.
            EXPECT_TRUE(dialogs.Messages().empty());
        } else {
            // Nothing to close: the journal never opened, and its box said why.
            EXPECT_THROW(fresh.WriteCommandFile(c.journal, saveDialog), JournalNotOpen);
            EXPECT_EQ(
                dialogs.Messages(),
                std::vector<std::string>{"Не могу открыть файл\nфайл не найден: /data/нет.xls"});
        }
        // Neither failure reaches the save dialog or creates a file.
        EXPECT_TRUE(SaveDialogs().empty());
        EXPECT_TRUE(FilesIn(dir_).empty());
    }
    // Both queued answers are still unused, because neither pass showed the save dialog.
    EXPECT_EQ(dialogs.PendingAnswers(), 2);
}

} // namespace
