// Opening journals in every format the engine reads, made by other writers (see
// tests/fixtures/journals/make_journals.py): values as the workbook shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "spreadsheet/engine/formats/reader_program.h"
#include "spreadsheet/engine/formats/workbook_reader.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/dispatch.h"
#include "tests/support/test_files.h"
#include "tests/support/variant_printer.h"

namespace {

using automation::AutomationError;
using automation::Object;
using automation::Variant;

std::string Journal(const std::string& name) {
    return std::string(PELVAR_FIXTURES) + "/journals/" + name;
}

struct Expected {
    const char* address; // column letter and row
    Variant value;
    // false: a formula whose result the file does not hold, which has no value to give
    bool stored = true;
};
const Expected NotComputed(const char* address) {
    return {address, {}, false};
}

Object CellAt(const Object& sheet, const std::string& address) {
    return sheet.get("Range", address);
}

void ExpectCells(const Object& sheet, const std::vector<Expected>& cells, const std::string& file) {
    for (const Expected& e : cells) {
        if (e.stored)
            EXPECT_EQ(CellAt(sheet, e.address).get("Value"), e.value) << file << " " << e.address;
        else
            EXPECT_THROW(CellAt(sheet, e.address).get("Value"), automation::ValueNotComputed)
                << file << " " << e.address;
    }
}

class WorkbookRead : public ::testing::Test {
protected:
    Object Open(const std::string& name) {
        excel.get("WorkBooks").call("add");
        return excel.get("WorkBooks").call("Open", Journal(name));
    }
    std::shared_ptr<engine::Application> app = engine::NewApplication();
    Object excel = engine::ApplicationObject(app);
};

// The same journal saved in four formats: formulas give their values, dates and times
// their text, numbers with text in their format stay numbers.
const std::vector<Expected> kJournal = {
    {"A1", "Журнал кроссировок"},
    {"D2", "Направление"},
    {"A3", Variant::Number(12)},
    {"D3", "Москва"}, // two runs of differently formatted text
    {"E3", "2024-03-15"},
    {"A4", Variant::Number(7)},
    {"C4", Variant::Number(2)}, // =A4-5
    {"D4", "Тула АМТС"},        // ="Тула "&"АМТС"
    {"E4", "2024-03-15 10:30:00"},
    {"A5", Variant::Number(14)}, // =A3+2
    {"D5", "#DIV/0!"},           // =1/0
    {"E5", "10:30:15"},
    {"B6", Variant::Number(1)}, // 0" ms"
    {"C6", Variant::Number(1)}, // [$-419]#,##0" шт."
    {"D6", "Калуга\nтранзит"},  // two paragraphs
    {"E6", Variant(true)},      // =1>0
    {"B7", Variant::Number(10)},
    {"C7", Variant::Number(-1)}, // 0;[RED]\-0
    {"D7", Variant::Number(42)}, // =E7
    {"A8", Variant()},
    {"B8", "за пустой строкой"},
    {"A9", Variant::Number(99)},
};

class SameJournal : public WorkbookRead, public ::testing::WithParamInterface<const char*> {};

TEST_P(SameJournal, ShowsWhatTheSpreadsheetShows) {
    const Object book = Open(GetParam());
    EXPECT_EQ(book.get("WorkSheets").get("Count"), Variant(2));
    const Object first = excel.get("WorkSheets", 1);
    EXPECT_EQ(first.get("Name"), Variant("Журнал"));
    ExpectCells(first, kJournal, GetParam());
    const Object second = book.get("WorkSheets", 2);
    EXPECT_EQ(second.get("Name"), Variant("Прочее"));
    ExpectCells(second, {{"D3", "второй лист"}}, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Formats, SameJournal,
                         ::testing::Values("journal.xls", "journal_biff5.xls", "journal.xlsx",
                                           "journal.ods"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name;
                         });

// LibreOffice 7.4 keeps no result for a text formula in an .xls file, only 0: the cell has
// no value to give. Number results are kept.
TEST_F(WorkbookRead, TextFormulaWithoutItsStoredResult) {
    Open("journal_libreoffice.xls");
    ExpectCells(excel.get("WorkSheets", 1),
                {{"C4", Variant::Number(2)}, NotComputed("D4"), {"A5", Variant::Number(14)}},
                "journal_libreoffice.xls");
}

// The same journal of formulas (A4 =A3+2, C4 =1-1, D5 a text formula, D6 =D3) from the
// writers that make such files: a result the file really holds is read, a stand-in is not
// taken for one. See tests/fixtures/journals/make_journal_cases.py.
struct FormulaCase {
    const char* file;
    std::vector<Expected> cells;
};

class StoredResults : public WorkbookRead, public ::testing::WithParamInterface<FormulaCase> {};

TEST_P(StoredResults, AreReadAndStandInsAreNot) {
    Open(GetParam().file);
    ExpectCells(excel.get("WorkSheets", 1), GetParam().cells, GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, StoredResults,
    ::testing::Values(
        FormulaCase{"formulas.ods",
                    {{"A4", Variant::Number(14)},
                     {"C4", Variant::Number(0)},
                     {"D5", "Калуга транзит"},
                     {"D6", "Москва"}}},
        FormulaCase{"formulas.xlsx",
                    {{"A4", Variant::Number(14)},
                     {"C4", Variant::Number(0)},
                     {"D5", "Калуга транзит"},
                     {"D6", "Москва"}}},
        // Saved as .xls from the .ods: each text result is 0 there, a number is itself.
        FormulaCase{"formulas_lo.xls",
                    {{"A4", Variant::Number(14)},
                     {"C4", Variant::Number(0)},
                     {"D4", "Тула"},
                     NotComputed("D5"),
                     NotComputed("D6")}},
        FormulaCase{"formulas_xlwt.xls",
                    {{"A3", Variant::Number(12)}, NotComputed("C4"), NotComputed("D5")}},
        FormulaCase{"formulas_xlsxwriter.xlsx",
                    {{"A3", Variant::Number(12)}, NotComputed("C4"), NotComputed("D5")}}),
    [](const auto& info) {
        std::string name = info.param.file;
        for (char& c : name)
            if (c == '.')
                c = '_';
        return name;
    });

// A sheet hidden from the tabs is read all the same, and says that it is hidden.
TEST_F(WorkbookRead, HiddenSheetsAreReadAndSaySo) {
    for (const char* file : {"hidden_first.xlsx", "hidden_first.xls", "hidden_first.ods"}) {
        const Object book = Open(file);
        const Object first = book.get("WorkSheets", 1);
        EXPECT_EQ(first.get("Name"), Variant("Старый")) << file;
        EXPECT_EQ(first.get("Visible"), Variant(0)) << file;
        ExpectCells(first, {{"A3", Variant::Number(12)}, {"D3", "Москва"}}, file);
        const Object second = book.get("WorkSheets", 2);
        EXPECT_EQ(second.get("Visible"), Variant(-1)) << file;
        ExpectCells(second, {{"A3", Variant::Number(7)}}, file);
    }
}

// A 1900 workbook counts a 29 February that never was: a date written out in the file
// shows as itself on either side of it.
TEST_F(WorkbookRead, DatesBeforeMarch1900ShowAsWritten) {
    Open("old_dates.ods");
    ExpectCells(
        excel.get("WorkSheets", 1),
        {{"D3", "1900-01-15"}, {"D4", "1900-02-28"}, {"D5", "1900-03-01"}, {"D6", "1899-12-31"}},
        "old_dates.ods");
}

// <v></v> is no value, whatever the cell's type: the cell is empty.
TEST_F(WorkbookRead, EmptyValueElementsAreEmptyCells) {
    Open("empty_values.xlsx");
    ExpectCells(excel.get("WorkSheets", 1),
                {{"D3", "Москва"},
                 {"E3", Variant()},
                 {"D4", Variant()},
                 {"E4", Variant()},
                 {"F4", Variant()},
                 {"A5", Variant()},
                 {"B5", Variant::Number(1)}},
                "empty_values.xlsx");
}

// Small files that unfold in memory: rows far down on a thousand sheets are refused
// before the model makes room for them; one long text in thousands of cells is kept once.
TEST_F(WorkbookRead, WhatUnfoldsInMemoryIsBoundedOrShared) {
    excel.get("WorkBooks").call("add");
    try {
        excel.get("WorkBooks").call("Open", Journal("many_sheets.xlsx"));
        ADD_FAILURE() << "opened many_sheets.xlsx";
    } catch (const AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "книга слишком велика: больше 16777216 строк на всех листах"),
                  std::string::npos)
            << e.what();
    }

    Open("one_long_text.xlsx");
    const std::string text = CellAt(excel.get("WorkSheets", 1), "F4").get("Value").AsText();
    EXPECT_EQ(text.size(), std::size_t{1} << 20);
    ExpectCells(excel.get("WorkSheets", 1), {{"D3", "Москва"}, {"F3003", text}},
                "one_long_text.xlsx");
    app->Read([](const engine::Application& a) {
        const engine::CellStore& cells = a.ActiveWorkbook()->Sheet(0).Cells();
        // The first cell keeps the text it came with; from the second on it is shared.
        const char* shared = cells.TextOf(*cells.Find({5, 6})).data();
        for (int row = 6; row <= 3003; ++row)
            ASSERT_EQ(cells.TextOf(*cells.Find({row, 6})).data(), shared) << row;
    });
}

class MergedJournal : public WorkbookRead, public ::testing::WithParamInterface<const char*> {};

TEST_P(MergedJournal, CoveredCellsAreEmpty) {
    Open(GetParam());
    ExpectCells(excel.get("WorkSheets", 1),
                {{"A3", Variant::Number(12)},
                 {"A4", Variant()},
                 {"B4", Variant::Number(3)},
                 {"D5", "Рязань"},
                 {"E5", Variant()}},
                GetParam());
}

INSTANTIATE_TEST_SUITE_P(Formats, MergedJournal,
                         ::testing::Values("merged.xls", "merged.xlsx", "merged.ods"));

TEST_F(WorkbookRead, FirstWorksheetByPositionWhateverItsPartIsCalled) {
    Open("openpyxl.xlsx");
    const Object first = excel.get("WorkSheets", 1);
    EXPECT_EQ(first.get("Name"), Variant("Журнал"));
    ExpectCells(first,
                {{"A3", Variant::Number(12)},
                 {"E3", "2024-03-15"},
                 {"E4", Variant::Number(10)}, // 0" ms"
                 {"B7", Variant::Number(10)},
                 {"D5", Variant(true)},
                 {"E5", Variant::Number(-3)}, // [Red]0;[Blue]-0
                 {"D6", Variant(false)},
                 {"E6", "10:30:00"},            // h:mm
                 {"E7", "2024-03-15 12:00:00"}, // built-in format 22
                 NotComputed("D7")},
                "openpyxl.xlsx");
}

TEST_F(WorkbookRead, BiffNumberFormatsWithTextColourAndLocale) {
    Open("xlwt.xls");
    ExpectCells(excel.get("WorkSheets", 1),
                {{"B3", Variant::Number(10)},    // 0" ms"
                 {"B4", Variant::Number(4)},     // 0\ "шт"
                 {"B5", Variant::Number(-3)},    // [Red]0;[Blue]-0
                 {"B6", Variant::Number(7)},     // [$-419]0
                 {"B7", Variant::Number(0.5)},   // # ?/?
                 {"B8", Variant::Number(12345)}, // 0.00E+00
                 {"B9", "2024-03-15"},
                 {"B10", "10:30:15"},
                 {"B11", "2024-03-15 10:30:00"}},
                "xlwt.xls");
}

// Counted from 1904, a date read as counted from 1900 would be four years and a day early.
TEST_F(WorkbookRead, BiffDatesOfA1904Workbook) {
    Open("xlwt_1904.xls");
    ExpectCells(excel.get("WorkSheets", 1),
                {{"A3", Variant::Number(12)},
                 {"D3", "Москва"},
                 {"E3", "2024-03-15"},
                 {"E4", "2024-02-29 23:59:59"}},
                "xlwt_1904.xls");
}

TEST_F(WorkbookRead, OfficeOpenXmlPartByPart) {
    Open("parts.xlsx");
    const Object first = excel.get("WorkSheets", 1);
    EXPECT_EQ(first.get("Name"), Variant("Части"));
    ExpectCells(first,
                {{"A3", "Воронеж"},                       // inline string in runs
                 {"B3", Variant::Number(2)},              // no address: the next column
                 {"C3", "Калуга"},                        // runs; the phonetic hint not shown
                 {"D3", "строка\rс возвратом и _x0041_"}, // escapes undone once
                 {"B4", "#DIV/0!"},
                 {"C4", "1904-01-01"}, // a 1904 workbook
                 {"E4", "2024-03-15 10:30:00"},
                 {"F4", "1904-01-02"},
                 NotComputed("A5"),
                 {"B5", Variant(false)},
                 {"C5", ""}},
                "parts.xlsx");
}

TEST_F(WorkbookRead, RepeatedRowsAndCellsTakeNoRoomWhileEmpty) {
    Open("repeats.ods");
    ExpectCells(excel.get("WorkSheets", 1),
                {{"A3", Variant::Number(12)},
                 {"D3", "Москва   центр"}, // the note is no value
                 {"A4", Variant::Number(12)},
                 {"D4", "Москва   центр"},
                 {"A5", Variant::Number(7)},
                 {"C5", Variant::Number(7)},
                 {"D5", "Тула"},
                 {"E5", Variant()},
                 {"A1048576", Variant::Number(99)}},
                "repeats.ods");
    app->Read([](const engine::Application& a) {
        const engine::CellStore& cells = a.ActiveWorkbook()->Sheet(0).Cells();
        EXPECT_EQ(cells.RowCount(), engine::kMaxRows);
        EXPECT_EQ(cells.ColumnCount(), 4);
        std::size_t touched = 0;
        for (int r = 1; r <= cells.RowCount(); ++r)
            touched += cells.Row(r).size();
        EXPECT_EQ(touched, 13u);
    });
}

TEST_F(WorkbookRead, WhatCannotBeReadSaysWhy) {
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"encrypted.xls", "книга защищена паролем"},
        {"encrypted.xlsx", "книга защищена паролем"},
        {"encrypted.ods", "книга защищена паролем"},
        {"bomb_zip.xlsx", "файл повреждён (после распаковки больше 256 МБ)"},
        {"bomb_entities.xlsx", "файл повреждён (xl/workbook.xml: объявление типа документа)"},
        {"bomb_depth.ods", "файл повреждён (content.xml: вложенность глубже 256)"},
        {"not_a_book.zip", "файл не является книгой"},
        {"text.odt", "файл не является книгой"},
        {"journal.fods", "файл не является книгой"},
    };
    excel.get("WorkBooks").call("add");
    for (const Case& c : cases) {
        try {
            excel.get("WorkBooks").call("Open", Journal(c.file));
            ADD_FAILURE() << "opened " << c.file;
        } catch (const AutomationError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(Journal(c.file) + "\": " + c.reason), std::string::npos)
                << message;
        }
        EXPECT_EQ(excel.get("WorkBooks").get("Count"), Variant(1)) << c.file;
    }
}

// Each format is read by the one reader program: what its containment does with a reader
// that crashes holds for all three.
TEST_F(WorkbookRead, EveryFormatIsReadByTheReaderProgram) {
    engine::SetReaderIsolation({.command = {PELVAR_FAKE_BOOK_READER, "crashes"}});
    excel.get("WorkBooks").call("add");
    for (const char* name : {"journal.xls", "journal.xlsx", "journal.ods"}) {
        try {
            excel.get("WorkBooks").call("Open", Journal(name));
            ADD_FAILURE() << "opened " << name;
        } catch (const AutomationError& e) {
            EXPECT_NE(std::string(e.what()).find(
                          "\": файл повреждён (процесс чтения аварийно завершился"),
                      std::string::npos)
                << e.what();
        }
    }
    engine::SetReaderIsolation({});
    EXPECT_EQ(excel.get("WorkBooks").get("Count"), Variant(1));
}

// This process's children, by /proc.
std::set<pid_t> Children() {
    std::set<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        char state = 0;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == ::getpid())
            children.insert(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
    }
    return children;
}

// A workbook read ahead is taken when its file is as it was, by place, size and time; a
// file changed meanwhile is read again; a failure is told by the opening.
TEST_F(WorkbookRead, ReadAheadIsTakenOnlyForTheFileAsItWas) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("pelvar_read_ahead_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path path = dir / "journal.xls";
    excel.get("WorkBooks").call("add");
    const auto open = [&] {
        return excel.get("WorkBooks").call("Open", path.string()).get("WorkSheets", 1);
    };

    fs::copy_file(Journal("journal.xls"), path);
    const auto written = fs::last_write_time(path);
    const std::set<pid_t> before = Children();
    engine::ReadWorkbookAhead(path.string());
    std::vector<pid_t> started;
    std::ranges::set_difference(Children(), before, std::back_inserter(started));
    ASSERT_EQ(started.size(), 1u) << "the reader read ahead is not the one new child";
    // Once the reader has ended, but is not yet waited for, its file changes its bytes alone.
    siginfo_t ended{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(started[0]), &ended, WEXITED | WNOWAIT), 0);
    testfiles::WriteFile(path, std::string(fs::file_size(path), 'x'));
    fs::last_write_time(path, written);
    ExpectCells(open(), {{"A3", Variant::Number(12)}, {"D3", "Москва"}}, "read ahead");

    engine::ReadWorkbookAhead(path.string());
    fs::copy_file(Journal("merged.xls"), dir / "other.xls");
    fs::rename(dir / "other.xls", path);
    ExpectCells(open(), {{"D5", "Рязань"}}, "put in its place");

    fs::copy_file(Journal("not_a_book.zip"), path, fs::copy_options::overwrite_existing);
    engine::ReadWorkbookAhead(path.string());
    try {
        open();
        ADD_FAILURE() << "opened a zip archive";
    } catch (const AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("\": файл не является книгой"), std::string::npos)
            << e.what();
    }
    fs::remove_all(dir);
}

} // namespace
