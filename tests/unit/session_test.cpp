/*
 * Drives Excel_Class against a recording automation server and scripted dialog boxes, then
 * compares the exact calls it sent, the boxes it showed and the files it wrote. The fixture's Env
 * ties each session to a registry and to the shared dialogs; the registry's mode decides whether a
 * server is already running, can only be started, or cannot be had. The server logs every call as
 * its target path, a verb and the member with its arguments, so expectations compare whole ordered
 * sequences, and ClearLog narrows them to one step. Tests that open a book call Connect first. The
 * ShortfallNote tests point the program's own file name into a temporary folder to check where the
 * note file lands.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/cp1251.h"
#include "platform/program_path.h"
#include "session/excel_class.h"
#include "tests/support/recording_server.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using automation::CallKind;
using automation::Variant;
using Lines = std::vector<std::string>;

// Shared by most tests: running is built over server in Running mode, so a session's attach
// request finds that server. Members are built in declaration order, which puts server before
// running, the registry that refers to it.
class SessionTest : public ::testing::Test {
protected:
    // Fills only the registry and the dialogs; dataFolder and any other field keep their defaults,
    // and the data-folder cases set it on the returned copy.
    SessionEnv Env(automation::ServerRegistry& registry) {
        SessionEnv env;
        env.registry = &registry;
        env.dialogs = &dialogs;
        return env;
    }

    fake::ScriptedDialogs dialogs;
    fake::RecordingServer server;
    fake::Registry running{server, fake::Registry::Mode::Running};
};

// The ten calls a successful Connect makes, in order. It adds a workbook and sets
// SheetsInNewWorkbook to 2. It then fetches WorkSheets afresh before naming sheet 1 "TGRP" and
// sheet 2 "DLU", and once more at the end. Each target spells the chain of calls that produced the
// object.
const Lines kConnectCalls = {
    "app get WorkBooks()",
    "app.WorkBooks() call add()",
    "app put SheetsInNewWorkbook(2)",
    "app get WorkSheets()",
    "app.WorkSheets() get Item(1)",
    "app.WorkSheets().Item(1) put Name(\"TGRP\")",
    "app get WorkSheets()",
    "app.WorkSheets() get Item(2)",
    "app.WorkSheets().Item(2) put Name(\"DLU\")",
    "app get WorkSheets()",
};

// With a running server Connect only attaches and never creates one, shows nothing, and leaves all
// three handles filled.
TEST_F(SessionTest, ConnectAttachesAndCreatesTheResultWorkbook) {
    Excel_Class session(Env(running));
    session.Connect();
    EXPECT_EQ(running.requests, Lines{"GetActiveObject Excel.Application"});
    EXPECT_EQ(server.Log(), kConnectCalls);
    EXPECT_TRUE(dialogs.History().empty());
    EXPECT_FALSE(session.app.Empty());
    EXPECT_FALSE(session.resultBook.Empty());
    EXPECT_FALSE(session.sheet.Empty());
}

// In StartOnly mode attaching fails, so Connect falls back to creating the server and then sends
// the same ten calls.
TEST_F(SessionTest, ConnectStartsAServerWhenNoneRuns) {
    fake::Registry startOnly(server, fake::Registry::Mode::StartOnly);
    Excel_Class session(Env(startOnly));
    session.Connect();
    EXPECT_EQ(startOnly.requests,
              (Lines{"GetActiveObject Excel.Application", "CreateObject Excel.Application"}));
    EXPECT_EQ(server.Log(), kConnectCalls);
    EXPECT_TRUE(dialogs.History().empty());
}

// With neither attaching nor creating possible, Connect does not throw. It shows the box about
// Excel and then the box about the workbook, both with the error icon and the same caption, and
// sends no call at all.
TEST_F(SessionTest, ConnectWithoutAnyServerShowsBothBoxesInOrder) {
    fake::Registry nothing(server, fake::Registry::Mode::Nothing);
    Excel_Class session(Env(nothing));
    session.Connect();
    using Shown = fake::ScriptedDialogs::Shown;
    const std::vector<Shown> expected = {
        {Shown::Message,
         "Невозможно открыть Microsoft Excel! Возможно этого приложения на компьютере не "
         "установлено.",
         "Ошибка",
         platform::MsgIcon::Error,
         {}},
        {Shown::Message,
         "Ошибка открытия книги Microsoft Excel!",
         "Ошибка",
         platform::MsgIcon::Error,
         {}},
    };
    EXPECT_EQ(dialogs.History(), expected);
    EXPECT_TRUE(session.app.Empty());
    EXPECT_TRUE(server.Log().empty());
}

TEST_F(SessionTest, ConnectStopsAtTheFirstFailingCall) {
    // A server whose new workbooks have one worksheet: naming the second fails.
    server.SetResponder([](const fake::Call& call) -> std::optional<Variant> {
        if (call.member == "Item" && call.args.at(0) == Variant(2))
            throw automation::AutomationError("Item", "нет такого листа");
        return std::nullopt;
    });
    Excel_Class session(Env(running));
    session.Connect();
    // Item(2) is the eighth call and is still logged although it throws; nothing follows it, and
    // only the workbook box is shown, not the one about Excel.
    const Lines log = server.Log();
    EXPECT_EQ(Lines(log.begin(), log.end()),
              Lines(kConnectCalls.begin(), kConnectCalls.begin() + 8));
    EXPECT_EQ(dialogs.Messages(), Lines{"Ошибка открытия книги Microsoft Excel!"});
}

TEST_F(SessionTest, OpenBookKeepsTheJournalOrSaysItCannot) {
    server.SetResponder([](const fake::Call& call) -> std::optional<Variant> {
        if (call.member == "Open" && call.args.at(0) == Variant("missing.xls"))
            throw automation::AutomationError("Open", "файл не найден");
        return std::nullopt;
    });
    Excel_Class session(Env(running));
    session.Connect();
    // Cleared so the checks below see only OpenBook's calls, not Connect's.
    server.ClearLog();

    // A failed Open shows one box and leaves journalBook empty, so CloseJournalBook throws
    // JournalNotOpen instead of calling the server.
    session.OpenBook("missing.xls");
    // The server's reason goes on the second line, without the member's name.
    const auto shown = dialogs.History();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Не могу открыть файл\nфайл не найден");
    EXPECT_EQ(shown[0].caption, "");
    EXPECT_EQ(shown[0].icon, platform::MsgIcon::None);
    EXPECT_TRUE(session.journalBook.Empty());
    EXPECT_THROW(session.CloseJournalBook(), JournalNotOpen);

    server.ClearLog();
    // A successful Open goes through a fresh WorkBooks fetch; closing then sends Close to the
    // object Open returned and empties the handle again, and no second box appears.
    session.OpenBook("journal.xls");
    EXPECT_EQ(server.Log(),
              (Lines{"app get WorkBooks()", "app.WorkBooks() call Open(\"journal.xls\")"}));
    server.ClearLog();
    session.CloseJournalBook();
    EXPECT_EQ(server.Log(), Lines{"app.WorkBooks().Open(\"journal.xls\") call Close()"});
    EXPECT_TRUE(session.journalBook.Empty());
    EXPECT_EQ(dialogs.Messages().size(), 1u);
}

TEST_F(SessionTest, FirstEmptyRowLooksForExactlyEmptyTextFromRowThree) {
    struct Case {
        const char* name;
        std::vector<Variant> columnA; // rows 3, 4, ...
        int expected;
    };
    // Column A is read from row 3 down until a value is empty: an absent value or "" stops the
    // search, while a number or a blank " " counts as filled. Trace of the second case: rows 3, 4
    // and 5 hold 12, "x" and 0.5, and row 6 answers Variant(), so the result is 6.
    const Case cases[] = {
        {"row 3 empty", {}, 3},
        {"numbers and text", {Variant::Number(12), Variant("x"), Variant::Number(0.5)}, 6},
        {"blanks count as filled", {Variant(" "), Variant("")}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server so the responder can capture that case's column; the
        // fixture's server is left alone.
        fake::RecordingServer local;
        local.SetResponder([&](const fake::Call& call) -> std::optional<Variant> {
            const std::string prefix = "app.WorkBooks().Open(\"j.xls\").WorkSheets(1).Cells(";
            if (call.member != "Value" || call.target.rfind(prefix, 0) != 0)
                return std::nullopt;
            // The row is the leading number after "Cells(": "Cells(5, 1)" gives 5 and index 2.
            // Rows past the list answer an empty Variant.
            const int row = std::stoi(call.target.substr(prefix.size()));
            const std::size_t at = static_cast<std::size_t>(row - 3);
            return at < c.columnA.size() ? c.columnA[at] : Variant();
        });
        fake::Registry registry(local, fake::Registry::Mode::Running);
        Excel_Class session(Env(registry));
        session.Connect();
        session.OpenBook("j.xls");
        local.ClearLog();
        EXPECT_EQ(session.FirstEmptyRow(), c.expected);
        const Lines log = local.Log();
        // Whatever the answer, the search opens with the first worksheet of the opened book and
        // its cell in row 3, column 1.
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.front(), "app.WorkBooks().Open(\"j.xls\") get WorkSheets(1)");
        EXPECT_EQ(log[1], "app.WorkBooks().Open(\"j.xls\").WorkSheets(1) get Cells(3, 1)");
    }
}

// Leaving the scope destroys the session, which releases every object it held, so the server's
// live count returns to zero without any call being sent.
TEST_F(SessionTest, DestructionReleasesEveryHandleAndClosesNothing) {
    {
        Excel_Class session(Env(running));
        session.Connect();
        session.OpenBook("j.xls");
        EXPECT_GT(server.LiveObjects(), 0);
        server.ClearLog();
    }
    EXPECT_EQ(server.LiveObjects(), 0);
    EXPECT_TRUE(server.Log().empty()); // no Close, no Quit, no save
}

// Gives each test process its own folder and sets the program's file name to "pelvar" inside it,
// so the note's path, dir_/pelvar.AAG, falls in that folder. TearDown clears the override before
// removing the folder.
class ShortfallNote : public SessionTest {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("pelvar_note_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        platform::OverrideProgramFileName((dir_ / "pelvar").string());
    }
    void TearDown() override {
        platform::OverrideProgramFileName({});
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

TEST_F(ShortfallNote, CountsJournalRowsMinusRecords) {
    struct Case {
        int journalRows;
        int records;
        const char* number;
    };
    // The number in the note is journal rows minus records, written with its sign: 120 − 117 gives
    // 3, 3 − 5 gives -2, and no rows and no records give 0. Each case reads back exactly one line,
    // so every write replaces the file rather than adding to it.
    for (Case c : {Case{120, 117, "3"}, {5, 5, "0"}, {3, 5, "-2"}, {0, 0, "0"}}) {
        Excel_Class session(Env(running));
        for (int i = 0; i < c.journalRows; ++i)
            session.journalRows.Push(Small_tApoint{});
        for (int i = 0; i < c.records; ++i)
            session.counterRecords.Push(tApoint{});
        session.WriteShortfallNote();
        std::ifstream in(dir_ / "pelvar.AAG", std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // "В команднике не хватает " N "  кол-ва записей", Windows-1251, CR LF
        EXPECT_EQ(bytes.str(), std::string("\xC2 \xEA\xEE\xEC\xE0\xED\xE4\xED\xE8\xEA\xE5 \xED\xE5 "
                                           "\xF5\xE2\xE0\xF2\xE0\xE5\xF2 ") +
                                   c.number +
                                   "  \xEA\xEE\xEB-\xE2\xE0 \xE7\xE0\xEF\xE8\xF1\xE5\xE9\r\n");
    }
    // The static name matches where the writes went, beside the overridden program file.
    EXPECT_EQ(Excel_Class::ShortfallNoteFileName(), (dir_ / "pelvar.AAG").string());
}

// Where the note goes when the program's folder, or the data folder too, cannot take it.
// A folder that is a regular file stops root as well.
TEST_F(ShortfallNote, GoesToTheDataFolderWhenTheProgramsFolderCannotTakeIt) {
    struct Case {
        const char* name;
        bool programFolderWritable;
        const char* dataFolder; // under the test's folder; "" for none
        bool dataFolderIsAFile;
        const char* writtenTo; // under the test's folder; "" when the write fails
        std::vector<std::string> inError;
    };
    // When the program's folder is writable, the note goes there even with a data folder set.
    // Otherwise it goes into the data folder, which is created when missing, as "data/Pelvar"
    // shows. When both fail, the error names each attempt: the program path under "afile", the
    // failed folder creation, and the data folder itself. Without a data folder, only the first
    // reason appears.
    const Case cases[] = {
        {"beside the program", true, "data", false, "pelvar.AAG", {}},
        {"in the data folder, made for it",
         false,
         "data/Pelvar",
         false,
         "data/Pelvar/pelvar.AAG",
         {}},
        {"nowhere: the data folder is a file",
         false,
         "data",
         true,
         "",
         {"afile/pelvar.AAG\": часть пути не является папкой", "Не удалось создать папку",
          "data\": часть пути не является папкой"}},
        {"nowhere: no data folder", false, "", false, "", {"часть пути не является папкой"}},
    };
    // Each case starts from a fresh folder holding the regular file "afile". Putting the program
    // under it makes the program's folder a path through a file, which cannot be written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "afile") << "x";
        platform::OverrideProgramFileName(
            ((c.programFolderWritable ? dir_ : dir_ / "afile") / "pelvar").string());
        SessionEnv env = Env(running);
        if (*c.dataFolder)
            env.dataFolder = (dir_ / c.dataFolder).string();
        // Made after dataFolder is set, so the session finds a file where the folder should be.
        if (c.dataFolderIsAFile)
            std::ofstream(dir_ / c.dataFolder) << "x";
        Excel_Class session(env);
        session.journalRows.Push(Small_tApoint{});
        // A case either gets back the path it wrote, holding the one-line note in Windows-1251
        // with CR LF, or a runtime_error. Reaching the catch is right only for cases with no
        // writtenTo, and the message must then hold every listed part.
        try {
            const std::string written = session.WriteShortfallNote();
            EXPECT_EQ(written, (dir_ / c.writtenTo).string());
            std::ifstream in(written, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            EXPECT_EQ(bytes.str(),
                      platform::Utf8ToCp1251("В команднике не хватает 1  кол-ва записей") + "\r\n");
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(c.writtenTo, "") << error.what();
            for (const std::string& part : c.inError)
                EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
        }
    }
}

} // namespace
