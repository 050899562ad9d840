// Journals as other writers make them (tests/fixtures/journals/make_journal_cases.py),
// read by pelvar-batch and by a session on the engine: the values the spreadsheet shows,
// or a message that says which file and cell and what to do; warnings for what was not
// read.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "readers/int_conversion.h"
#include "session/excel_class.h"
#include "spreadsheet/engine/model/application.h"
#include "tests/support/own_engine.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

std::string Journal(const std::string& name) {
    return (fs::path(PELVAR_FIXTURES) / "journals" / name).string();
}

// The exchange commands of a command file, one per line, without their line ends.
std::vector<std::string> Commands(const std::string& file) {
    std::vector<std::string> commands;
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("<DISPPCMAC"))
            commands.push_back(line.substr(0, line.find('\r')));
    return commands;
}

std::string NotComputed(const std::string& file, const std::string& cell) {
    return "В журнале \"" + file + "\" ячейка " + cell +
           " содержит формулу без сохраненного значения. Откройте журнал в табличном "
           "редакторе и сохраните его заново.";
}

struct CommandFileCase {
    const char* journal;
    int status;
    std::vector<std::string> commands; // of a command file written
    std::vector<std::string> err;      // lines on standard error, after "pelvar-batch: "
};

class JournalFile : public ::testing::TestWithParam<CommandFileCase> {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("pelvar_journal_files_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_P(JournalFile, GivesTheCommandsOrSaysWhy) {
    const CommandFileCase& c = GetParam();
    const fs::path output = dir / "out.cf";
    const testfiles::Outcome run =
        testfiles::Shell(testfiles::ShellQuote(PELVAR_BATCH) + " cmdfile " +
                             testfiles::ShellQuote(Journal(c.journal)) + " " +
                             testfiles::ShellQuote(output.string()),
                         dir);
    EXPECT_EQ(run.status, c.status) << run.err;
    std::string err;
    for (const std::string& line : c.err)
        err += "pelvar-batch: " + line + "\n";
    EXPECT_EQ(run.err, err);
    if (c.status == 0)
        EXPECT_EQ(Commands(testfiles::ReadFile(output)), c.commands);
    else
        EXPECT_FALSE(fs::exists(output));
}

const std::vector<std::string> kFormulaCommands = {
    "<DISPPCMAC:LTG=12-3,PDCLNK=5;", "<DISPPCMAC:LTG=14-1,PDCLNK=0;",
    "<DISPPCMAC:LTG=20-1,PDCLNK=1;", "<DISPPCMAC:LTG=7-1,PDCLNK=2;"};

INSTANTIATE_TEST_SUITE_P(
    Journals, JournalFile,
    ::testing::Values(
        // Results stored by LibreOffice in its own formats are read.
        CommandFileCase{"formulas.ods", 0, kFormulaCommands, {}},
        CommandFileCase{"formulas.xlsx", 0, kFormulaCommands, {}},
        // Stand-ins for results are refused at the first journal cell that holds one.
        CommandFileCase{"formulas_lo.xls", 1, {}, {NotComputed("formulas_lo.xls", "D5")}},
        CommandFileCase{
            "journal_libreoffice.xls", 1, {}, {NotComputed("journal_libreoffice.xls", "D4")}},
        CommandFileCase{"formulas_xlwt.xls", 1, {}, {NotComputed("formulas_xlwt.xls", "C4")}},
        CommandFileCase{
            "formulas_xlsxwriter.xlsx", 1, {}, {NotComputed("formulas_xlsxwriter.xlsx", "C4")}},
        CommandFileCase{
            "formulas_unstored.ods", 1, {}, {NotComputed("formulas_unstored.ods", "C4")}},
        // Rows after an empty one are not read, and the user is told.
        CommandFileCase{"gap.xlsx",
                        0,
                        {"<DISPPCMAC:LTG=12-3,PDCLNK=5;", "<DISPPCMAC:LTG=7-1,PDCLNK=2;"},
                        {"В журнале \"gap.xlsx\" после пустой строки 5 есть заполненные строки: "
                         "они не прочитаны."}},
        CommandFileCase{"gap_last_row.xlsx",
                        0,
                        {"<DISPPCMAC:LTG=12-3,PDCLNK=5;", "<DISPPCMAC:LTG=7-1,PDCLNK=2;"},
                        {"В журнале \"gap_last_row.xlsx\" после пустой строки 5 есть заполненные "
                         "строки: они не прочитаны."}},
        CommandFileCase{"gap_row3.xls",
                        0,
                        {},
                        {"В журнале \"gap_row3.xls\" не прочитано ни одной строки: ячейка A3 "
                         "пуста.\nВ журнале \"gap_row3.xls\" после пустой строки 3 есть "
                         "заполненные строки: они не прочитаны."}},
        // The first sheet by position is read, hidden or not.
        CommandFileCase{"hidden_first.xlsx",
                        0,
                        {"<DISPPCMAC:LTG=12-3,PDCLNK=5;"},
                        {"В журнале \"hidden_first.xlsx\" прочитан первый лист \"Старый\", "
                         "хотя он скрыт."}},
        CommandFileCase{"empty_values.xlsx",
                        0,
                        {"<DISPPCMAC:LTG=12-3,PDCLNK=5;", "<DISPPCMAC:LTG=7-1,PDCLNK=2;"},
                        {}},
        CommandFileCase{"one_long_text.xlsx", 0, {"<DISPPCMAC:LTG=12-3,PDCLNK=5;"}, {}}),
    [](const auto& info) {
        std::string name = info.param.journal;
        for (char& ch : name)
            if (ch == '.')
                ch = '_';
        return name;
    });

// Numbers are compared as the spreadsheet shows them, to 15 significant digits:
// 0.1*3*30 is the whole number 9, and 0.1+0.2 reads as "0.3". 2.5 is still no whole
// number.
TEST(JournalNumbers, AreTakenAsTheSpreadsheetShowsThem) {
    const auto app = engine::NewApplication();
    fake::OwnEngine registry(app);
    fake::ScriptedDialogs dialogs;
    Excel_Class session(SessionEnv{&registry, &dialogs, {}});
    session.Connect();
    try {
        session.ReadJournal(Journal("noise.xlsx"));
        ADD_FAILURE() << "2.5 read as a whole number";
    } catch (const ConversionError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Журнал \"noise.xlsx\", строка 4, столбец C: \"2.5\" не является целым числом");
    }
    ASSERT_EQ(session.journalRows.Count(), 1);
    EXPECT_EQ(session.journalRows.At(0), (Small_tApoint{"0.3", 12, 9, 5}));
}

} // namespace
