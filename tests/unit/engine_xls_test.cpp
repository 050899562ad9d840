// Opening .xls workbooks that other writers made (see tests/fixtures/make_xls_fixtures.py).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "platform/child_process.h"
#include "spreadsheet/engine/formats/reader_program.h"
#include "spreadsheet/engine/formats/workbook_reader.h"
#include "spreadsheet/engine/formats/xls_formula.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/dispatch.h"
#include "tests/support/variant_printer.h"

namespace {

using automation::AutomationError;
using automation::Object;
using automation::Variant;

std::string Fixture(const std::string& name) {
    return std::string(PELVAR_FIXTURES) + "/" + name;
}

class EngineXls : public ::testing::TestWithParam<const char*> {
protected:
    std::shared_ptr<engine::Application> app = engine::NewApplication();
    Object excel = engine::ApplicationObject(app);
};

TEST_P(EngineXls, OpensEverySheetWithItsValues) {
    const Object result = excel.get("WorkBooks").call("add");
    const Object journal = excel.get("WorkBooks").call("Open", Fixture(GetParam()));
    EXPECT_EQ(journal.get("Name"), Variant(GetParam()));
    EXPECT_EQ(excel.get("WorkBooks", 2).get("Name"), Variant(GetParam()));
    EXPECT_EQ(journal.get("WorkSheets").get("Count"), Variant(2));

    // The application reaches the journal, now the active workbook.
    const Object first = excel.get("WorkSheets", 1);
    EXPECT_EQ(first.get("Name"), Variant("Журнал"));
    struct Case {
        int row;
        int column;
        Variant value;
        const char* text;
    };
    const Case cases[] = {
        {1, 1, Variant("Кросс-журнал"), "Кросс-журнал"},
        {2, 4, Variant("Направление"), "Направление"},
        {3, 1, Variant::Number(12), "12"},
        {3, 2, Variant::Number(3), "3"},
        {3, 4, Variant("Москва"), "Москва"},
        {4, 4, Variant("Санкт-Петербург"), "Санкт-Петербург"},
        {5, 1, Variant("14"), "14"}, // digits stored as text stay text
        {6, 1, Variant::Number(12.5), "12.5"},
        {6, 2, Variant::Number(-4), "-4"},
        {6, 4, Variant(), ""},
        {7, 1, Variant("2024-03-15"), "2024-03-15"}, // a date comes as text
        {7, 5, Variant("за пустой строкой"), "за пустой строкой"},
        {8, 1, Variant(), ""},
    };
    for (const Case& c : cases) {
        const Variant v = first.get("Cells", c.row, c.column).get("Value");
        EXPECT_EQ(v, c.value) << "row " << c.row << ", column " << c.column;
        EXPECT_EQ(v.ToText(), c.text) << "row " << c.row << ", column " << c.column;
    }

    const Object second = journal.get("WorkSheets", 2);
    EXPECT_EQ(second.get("Name"), Variant("Второй лист"));
    EXPECT_EQ(second.get("Cells", 1, 1).get("Value"), Variant("B-лист"));
    EXPECT_EQ(second.get("Cells", 3, 2).get("Value").ToText(), "1000000");
    EXPECT_EQ(second.get("Cells", 4, 3).get("Value").ToText(), "0.25");

    app->Read([](const engine::Application& a) {
        const auto& book = *a.ActiveWorkbook();
        EXPECT_FALSE(book.Modified());
        EXPECT_EQ(book.Sheet(0).UsedExtent(), (engine::CellPos{7, 5}));
    });

    // Closing the journal makes the result workbook active again.
    excel.get("WorkBooks", 2).call("Close");
    EXPECT_EQ(excel.get("WorkSheets", 1).get("Name"), Variant("Лист1"));
    (void)result;
}

INSTANTIATE_TEST_SUITE_P(Biff, EngineXls,
                         ::testing::Values("journal_small.xls", "journal_small_biff5.xls"),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "Biff8" : "Biff5");
                         });

// What a formula's tokens say of its result, by the operator or operand that gives it;
// the tokens are written here as Excel writes them.
TEST(XlsFormula, ResultKindByTheLastOperatorOrOperand) {
    using engine::FormulaResult;
    struct Case {
        const char* formula;
        std::string tokens;
        bool biff8;
        FormulaResult result;
    };
    const std::string refA3("\x44\x02\x00\x00\xC0", 5); // BIFF8 A3, relative
    const std::string one("\x1E\x01\x00", 3);
    // Hex escapes run on over the letters a to f: a text's letters are literals of their own.
    const std::string str_a = std::string("\x17\x01\x00", 3) + "a";
    const std::string str_b = std::string("\x17\x01\x00", 3) + "b";
    const Case cases[] = {
        {"=A3+1", refA3 + one + "\x03", true, FormulaResult::Number},
        {"=1-1", one + one + "\x04", true, FormulaResult::Number},
        {"=(A3*1)", refA3 + one + "\x05\x15", true, FormulaResult::Number},
        {"=A3", refA3, true, FormulaResult::Either},
        {"=+A3", refA3 + "\x12", true, FormulaResult::Either},
        {"=\"a\"&A3", str_a + refA3 + "\x08", true, FormulaResult::Text},
        {"=\"Ж\" (wide)", std::string("\x17\x01\x01\x16\x04", 5), true, FormulaResult::Text},
        {"=LEFT(A3;2)", refA3 + std::string("\x1E\x02\x00\x42\x02\x73\x00", 7), true,
         FormulaResult::Text},
        // A function with a count of its own, its number with the top bit that marks a
        // macro command.
        {"=LEFT(A3;2) marked", refA3 + std::string("\x1E\x02\x00\x42\x02\x73\x80", 7), true,
         FormulaResult::Text},
        {"=ROUND(A3;0)", refA3 + std::string("\x1E\x00\x00\x41\x1B\x00", 6), true,
         FormulaResult::Number},
        {"=VLOOKUP(A3;A3;2)", refA3 + refA3 + std::string("\x1E\x02\x00\x42\x03\x66\x00", 7), true,
         FormulaResult::Either},
        {"=SUM(A3) and a space", refA3 + std::string("\x19\x10\x00\x00\x19\x40\x00\x01", 8), true,
         FormulaResult::Number},
        {"=IF(A3;\"a\";\"b\")",
         refA3 + std::string("\x19\x02\x08\x00", 4) + str_a + std::string("\x19\x08\x0B\x00", 4) +
             str_b + std::string("\x19\x08\x03\x00", 4) + std::string("\x42\x03\x01\x00", 4),
         true, FormulaResult::Either},
        {"=A3+1 in BIFF5", std::string("\x44\x02\xC0\x00", 4) + one + "\x03", false,
         FormulaResult::Number},
        {"=\"ab\" in BIFF5", std::string("\x17\x02", 2) + "ab", false, FormulaResult::Text},
        {"a token not known here", one + "\x18\x01", true, FormulaResult::Either},
        {"cut short", one + std::string("\x1F\x00\x00", 3), true, FormulaResult::Either},
        {"nothing", "", true, FormulaResult::Either},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::ResultOf(c.tokens, c.biff8), c.result) << c.formula;
    EXPECT_EQ(engine::SharedFormulaAt(std::string("\x01\x02\x00\x03\x00", 5)),
              (std::pair<uint16_t, uint16_t>{2, 3}));
    EXPECT_EQ(engine::SharedFormulaAt(refA3), std::nullopt);
}

TEST(EngineXlsOpen, SamePathTwiceGivesTwoWorkbooks) {
    const auto app = engine::NewApplication();
    const Object excel = engine::ApplicationObject(app);
    const Object a = excel.get("WorkBooks").call("Open", Fixture("journal_small.xls"));
    const Object b = excel.get("WorkBooks").call("Open", Fixture("journal_small.xls"));
    a.get("WorkSheets", 1).get("Cells", 3, 1).put("Value", "изменено");
    EXPECT_EQ(b.get("WorkSheets", 1).get("Cells", 3, 1).get("Value"), Variant::Number(12));
    EXPECT_EQ(excel.get("WorkBooks").get("Count"), Variant(2));
}

TEST(EngineXlsOpen, WhatIsNoWorkbookFailsAndChangesNothing) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("pelvar_engine_xls_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "empty.xls").close();
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {(dir / "missing.xls").string(), "не найден"},
        {Fixture("not_a_workbook.xls"), "не является книгой"},
        {Fixture("truncated.xls"), "файл повреждён"},
        {(dir / "empty.xls").string(), "файл пуст"},
        {dir.string(), "не файл"},
        {"", "не найден"},
    };
    const auto app = engine::NewApplication();
    const Object excel = engine::ApplicationObject(app);
    excel.get("WorkBooks").call("add");
    for (const Case& c : cases) {
        try {
            excel.get("WorkBooks").call("Open", c.path);
            ADD_FAILURE() << "opened " << c.path;
        } catch (const AutomationError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("\"Open\""), std::string::npos) << message;
            EXPECT_NE(message.find(c.path), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        EXPECT_EQ(excel.get("WorkBooks").get("Count"), Variant(1)) << c.path;
        EXPECT_EQ(excel.get("WorkSheets", 1).get("Name"), Variant("Лист1")) << c.path;
    }
    std::filesystem::remove_all(dir);
}

// The reader program misbehaving in the ways a library tripped up by a file makes it
// misbehave: each becomes the damaged-file error with its reason, and the engine is as it
// was. The fake reader (tests/support/programs) reads the file, then hands its answer over
// as told.
struct ReaderFault {
    const char* name;
    const char* how;
    const char* reason; // nothing: the workbook opens
    // Only a reader that hangs waits for it.
    std::chrono::milliseconds limit = std::chrono::seconds(60);
};

void PrintTo(const ReaderFault& c, std::ostream* os) {
    *os << c.name;
}

constexpr std::chrono::milliseconds kHangLimit{2000};
constexpr int64_t kMemory = int64_t(64) << 20;

const ReaderFault kReaderFaults[] = {
    {"WholeAnswer", "whole", nullptr},
    {"Crashes", "crashes", "процесс чтения аварийно завершился"},
    {"Hangs", "hangs", "процесс чтения не уложился в 2 с", kHangLimit},
    {"HangsBeforeItIsReady", "hangs-before-ready", "процесс чтения не уложился в 2 с", kHangLimit},
    {"WritesTruncatedBytes", "truncated", "процесс чтения передал неполные данные"},
    {"WritesNothing", "nothing", "процесс чтения передал неполные данные"},
    {"FailsAfterItsAnswer", "fails", "процесс чтения завершился с кодом 3"},
    {"WritesPastItsEnd", "past-end", "процесс чтения передал неполные данные"},
    // Stopped by the memory limit: were it not there, the whole answer would follow.
    {"HogsMemory", "hogs-memory", "файл повреждён (процесс чтения "},
};

class ReaderContainment : public ::testing::TestWithParam<ReaderFault> {
protected:
    void SetUp() override {
        engine::SetReaderIsolation({.limit = GetParam().limit,
                                    .command = {PELVAR_FAKE_BOOK_READER, GetParam().how},
                                    .memory = kMemory});
    }
    void TearDown() override { engine::SetReaderIsolation({}); }

    void OpenThroughTheReader(bool ahead);

    struct State {
        std::vector<std::string> books;
        std::string active;
        std::string activeSheet;
        uint64_t changes = 0;
        bool operator==(const State&) const = default;
    };
    State Now() const {
        return app->Read([](const engine::Application& a) {
            State state;
            for (const auto& book : a.Workbooks())
                state.books.push_back(book->Name());
            state.active = a.ActiveWorkbook()->Name();
            state.activeSheet = a.ActiveWorkbook()->ActiveSheet().Name();
            state.changes = a.ChangeCount();
            return state;
        });
    }

    std::shared_ptr<engine::Application> app = engine::NewApplication();
    Object excel = engine::ApplicationObject(app);
};

// The same, with the reader started ahead of the opening.
TEST_P(ReaderContainment, ABadReaderIsADamagedFileAndTheEngineIsAsItWas) {
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "started ahead" : "started by the opening");
        OpenThroughTheReader(ahead);
    }
}

void ReaderContainment::OpenThroughTheReader(bool ahead) {
    excel.get("WorkBooks").call("add");
    const State before = Now();
    const std::string path = Fixture("journal_small.xls");
    if (ahead)
        engine::ReadWorkbookAhead(path);
    if (!GetParam().reason) {
        const Object journal = excel.get("WorkBooks").call("Open", path);
        EXPECT_EQ(journal.get("WorkSheets", 1).get("Cells", 3, 4).get("Value"), Variant("Москва"));
        journal.call("Close");
        return;
    }
    try {
        excel.get("WorkBooks").call("Open", path);
        ADD_FAILURE() << "opened";
        return;
    } catch (const AutomationError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(path + "\": файл повреждён ("), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
    }
    EXPECT_EQ(Now(), before);
    EXPECT_EQ(excel.get("WorkSheets", 1).get("Cells", 3, 4).get("Value"), Variant());
}

INSTANTIATE_TEST_SUITE_P(Faults, ReaderContainment, ::testing::ValuesIn(kReaderFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A workbook past the limits on cells or sheets: the reader program stops there and says
// why, and what receives its answer holds to the same limits whatever it is handed.
struct LimitCase {
    const char* file;
    const char* reason;
};
const LimitCase kOverTheLimits[] = {
    // Each row takes room up to its last cell: 245 rows of one cell in column 16,384.
    {"journals/too_wide.ods", "книга слишком велика: больше 4000000 ячеек"},
    {"journals/many_sheets.ods", "в книге больше 1024 листов"},
};

TEST(ReaderLimits, TheReaderProgramStopsAtThemAndSaysWhy) {
    for (const LimitCase& c : kOverTheLimits) {
        const std::string answer = platform::RunProgram(
            {platform::ProgramBeside(engine::kBookReaderProgram), Fixture(c.file)}, {});
        EXPECT_NE(answer.find(c.reason), std::string::npos)
            << c.file << ": the answer ends with " << answer.substr(answer.size() - 8);
        const auto app = engine::NewApplication();
        try {
            engine::ApplicationObject(app).get("WorkBooks").call("Open", Fixture(c.file));
            ADD_FAILURE() << "opened " << c.file;
        } catch (const AutomationError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// A reader that holds to no limit: the fake hands over the sheets of its answer again and
// again, just past a limit (were that not kept, the workbook would be loaded whole).
class ReceivingSide : public ::testing::Test {
protected:
    void TearDown() override { engine::SetReaderIsolation({}); }
};

TEST_F(ReceivingSide, HoldsToTheLimitsWhateverTheReaderHandsOver) {
    struct Case {
        const char* file;
        const char* times;
        const char* reason;
    } cases[] = {
        // 513 times the journal's two sheets.
        {"journal_small.xls", "sheets-times-513", "в книге больше 1024 листов"},
        // Twice 200 rows that count 16,384 cells each.
        {"journals/wide.ods", "sheets-times-2", "книга слишком велика: больше 4000000 ячеек"},
    };
    for (const Case& c : cases) {
        engine::SetReaderIsolation({.command = {PELVAR_FAKE_BOOK_READER, c.times}});
        const auto app = engine::NewApplication();
        try {
            engine::ApplicationObject(app).get("WorkBooks").call("Open", Fixture(c.file));
            ADD_FAILURE() << "opened " << c.file;
        } catch (const AutomationError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// The real reader program, found beside the running one, reads in a process of its own.
TEST(ReaderProgram, ReadsInAProcessOfItsOwnAndSaysWhenItIsMissing) {
    const auto app = engine::NewApplication();
    const Object excel = engine::ApplicationObject(app);
    const Object journal = excel.get("WorkBooks").call("Open", Fixture("journal_small.xls"));
    EXPECT_EQ(journal.get("WorkSheets", 1).get("Cells", 3, 4).get("Value"), Variant("Москва"));

    const std::string missing = std::string(PELVAR_FIXTURES) + "/no-such-reader";
    engine::SetReaderIsolation({.command = {missing}});
    try {
        excel.get("WorkBooks").call("Open", Fixture("journal_small.xls"));
        ADD_FAILURE() << "opened";
    } catch (const AutomationError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("не удалось запустить \"" + missing + "\""), std::string::npos)
            << message;
        EXPECT_EQ(message.find("повреждён"), std::string::npos) << message;
    }
    engine::SetReaderIsolation({});
    EXPECT_EQ(excel.get("WorkBooks").get("Count"), Variant(1));
}

} // namespace
