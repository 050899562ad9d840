/*
 * Runs the built batch program through a shell, in a work folder made for each test, and checks
 * its exit status, standard output and error, the files it leaves and the .xlsx it writes. Each
 * .xlsx is read back by testfiles::ReadBack into a map from keys such as "TGRP!C3.value" to text.
 * BatchRun makes the work folder and a history folder beside it in SetUp and removes both in
 * TearDown. Its Batch points the program at that history, so reports kept by other tests count as
 * new. Helpers build report variants from the fixture: a CR LF splitter and joiner, a
 * terminal-capture wrapper and a copy with changed counters. The tests cover the table, compare
 * and cmdfile commands, print setup, encodings and damaged reports, refused inputs and outputs,
 * failed saves and a SIGTERM during a save.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "records/records.h"
#include "table/table_writer.h"
#include "tests/support/test_files.h"

// pelvar-batch run as a script would run it, on fixtures made by other writers, its .xlsx
// read back by openpyxl.
namespace {

using testfiles::ReadFile;

namespace fs = std::filesystem;

// The batch fixtures, resolved by Fixture and by the "@x" arguments of BatchFailure.
const fs::path kFixtures = fs::path(PELVAR_FIXTURES) / "batch";
using testfiles::Outcome;
using testfiles::ReadBack;

// The folder name holds the process id and the test name, so two runs of the binary and the cases
// of one parameterized test never share a folder.
class BatchRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Parameterized test names contain '/', which would otherwise turn the folder name into a
        // path with a subfolder.
        std::replace(name.begin(), name.end(), '/', '_');
        dir =
            fs::temp_directory_path() / ("pelvar_batch_" + std::to_string(::getpid()) + "_" + name);
        // A folder left by an earlier run with the same pid and name is cleared before use.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The history lives in a sibling folder, not inside dir, so Leftovers never lists the
        // history file.
        history = dir.string() + "_history";
        fs::create_directories(history);
        history /= "h.sqlite";
    }
    void TearDown() override {
        fs::remove_all(dir);
        fs::remove_all(history.parent_path());
    }

    // A history of the test's own: a report the run's other tests kept is no duplicate here.
    Outcome Batch(const std::vector<std::string>& args) const {
        // The PELVAR_HISTORY assignment applies to this one command. Each argument is
        // shell-quoted, so Cyrillic names, spaces and leading dashes reach the program as single
        // arguments.
        std::string command = "PELVAR_HISTORY=" + testfiles::ShellQuote(history.string()) + " " +
                              testfiles::ShellQuote(PELVAR_BATCH);
        for (const std::string& arg : args)
            command += " " + testfiles::ShellQuote(arg);
        return Shell(command);
    }

    // Every command runs with dir as its folder.
    Outcome Shell(const std::string& command) const { return testfiles::Shell(command, dir); }

    // The files in the work folder besides the ones a test put there.
    std::vector<std::string> Leftovers(const std::vector<std::string>& keep = {}) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            // Only names not in keep are collected, so a test can ignore the inputs it placed
            // itself.
            if (std::find(keep.begin(), keep.end(), name) == keep.end())
                names.push_back(name);
        }
        return names;
    }

    std::string Fixture(const std::string& name) const { return (kFixtures / name).string(); }

    fs::path dir;
    fs::path history; // in a folder beside dir
};

// A column width as the file stores it (with the cell padding of a 7-pixel digit) back in
// characters, to two places.
double Characters(const std::string& stored) {
    // A stored width of 96/7, about 13.714, gives 96 − 5 = 91 pixels, which is 13 characters.
    const double pixels = std::stod(stored) * 7 - 5;
    return std::round(pixels / 7 * 100) / 100;
}

// The standard output of a table made from the fixture report and journal.
const std::string kShortfall = "В команднике не хватает 1  кол-ва записей\n";

TEST_F(BatchRun, TableWithEveryCounter) {
    const fs::path output = dir / "table.xlsx";
    const Outcome run =
        Batch({"table", Fixture("report.txt"), Fixture("journal.xls"), output.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kShortfall);
    EXPECT_EQ(run.err, "");
    // Only the table remains, with no temporary file beside it.
    EXPECT_EQ(Leftovers(), std::vector<std::string>{"table.xlsx"});

    const auto facts = ReadBack(output);
    // Only the first two sheet names are pinned.
    EXPECT_TRUE(facts.at("sheets").starts_with("TGRP|DLU")) << facts.at("sheets");
    EXPECT_EQ(facts.at("active"), "DLU");
    // A plain table writes counters as text ("s:" with format "@"), where a comparison writes
    // numbers ("n:"). Column C holds counter 0, so D3 is counter 1 and AS is counter 42, SLIP. On
    // DLU, counters 16 to 23 are left out, so counter 24 sits at column 3 + 24 − 8 = 19, which is
    // S, and SLIP sits at AK.
    const std::map<std::string, std::string> expected = {
        {"TGRP!freeze", "C3"},
        {"DLU!freeze", "C3"},
        {"TGRP!A1.value", "s:Направление"}, // the merged A1:A2 shows it at its top
        {"TGRP!C1.value", "s:AIS"},
        {"TGRP!AS1.value", "s:SLIP"},
        {"TGRP!AS2.value", "s:COUNTER VALUE"},
        {"DLU!K1.value", "s:DAIS"},
        {"DLU!AK1.value", "s:SLIP"},
        // First block, matched to "Москва".
        {"TGRP!A3.value", "s:Москва"},
        {"TGRP!B3.value", "s:12-3-5"},
        {"TGRP!B3.font", "size=10 bold=1 color=auto"},
        {"TGRP!B3.border", "left=medium right=medium top=medium bottom=medium"},
        {"TGRP!C3.value", "s:0"},
        {"TGRP!C3.format", "@"},
        {"TGRP!C3.font", "size=10 bold=0 color=auto"},
        {"TGRP!C3.border", "left=thin right=thin top=thin bottom=thin"},
        {"TGRP!D3.value", "s:1"},
        {"TGRP!D3.font", "size=10 bold=1 color=FF0000"},
        {"TGRP!AS3.value", "s:2"},
        // The misprinted block.
        {"TGRP!A4.value", "s:err"},
        {"TGRP!B4.value", "s:err"},
        {"TGRP!B4.font", "size=11 bold=0 color=FF0000"},
        {"TGRP!C4.value", "s:err"},
        {"TGRP!C4.font", "size=10 bold=1 color=0000FF"},
        // Second TGRP block, after the error record.
        {"TGRP!A5.value", "s:Тверь"},
        {"TGRP!B5.value", "s:14-0-1"},
        {"TGRP!F5.value", "s:err"},
        {"TGRP!H5.value", "s:9999"},
        // The DLU block: counter 0 without colour, 16 to 23 left out.
        {"DLU!A3.value", "s:Санкт-Петербург"},
        {"DLU!B3.value", "s:7-1-2"},
        {"DLU!C3.value", "s:5"},
        {"DLU!C3.font", "size=10 bold=1 color=auto"},
        {"DLU!D3.value", "s:6"},
        {"DLU!D3.font", "size=10 bold=1 color=FF0000"},
        {"DLU!S3.value", "s:29"},
        {"DLU!AK3.value", "s:47"},
        {"TGRP!row.1", "13.75"},
        {"TGRP!row.2", "24.75"},
        {"TGRP!row.3", "13.75"},
    };
    for (const auto& [key, value] : expected) {
        // Checking the key first names a missing fact instead of letting at() throw.
        ASSERT_TRUE(facts.count(key)) << key;
        EXPECT_EQ(facts.at(key), value) << key;
    }
    for (const auto& [column, width] :
         std::map<std::string, double>{{"A", 13}, {"B", 13}, {"C", 6.14}, {"AS", 6.14}})
        EXPECT_DOUBLE_EQ(Characters(facts.at("TGRP!col." + column)), width) << column;
    // TGRP has three data rows, so row 6 stays empty, and DLU's last counter column is AK, so AL
    // stays empty.
    EXPECT_EQ(facts.count("TGRP!A6.value"), 0u);
    EXPECT_EQ(facts.count("DLU!AL3.value"), 0u);
    // Only the start of the merge list is pinned: the title merged over two rows, then the first
    // group titles.
    EXPECT_EQ(facts.at("TGRP!merges").substr(0, 20), "A1:A2 AA1:AD1 AE1:AH");
    EXPECT_NE(facts.at("DLU!merges").find("AI1:AJ1"), std::string::npos);
    // SLIP is a single column on DLU, so its title is not merged.
    EXPECT_EQ(facts.at("DLU!merges").find("AK1:AL1"), std::string::npos);
}

// Gives the local date in the same day.month.year form as the page header.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%d.%m.%Y", &local);
    return text;
}

// Printed from a spreadsheet application, the saved file comes out as the program prints
// it: landscape A4, the titles on every page, the files it was made from and when above.
TEST_F(BatchRun, TheSavedFilePrintsAsTheProgramPrintsIt) {
    const fs::path table = dir / "table.xlsx";
    const fs::path comparison = dir / "comparison.xlsx";
    // Today is taken before and after the runs, so a run that crosses midnight still matches one
    // of the two dates.
    const std::string before = Today();
    ASSERT_EQ(
        Batch({"table", Fixture("report.txt"), Fixture("journal.xls"), table.string()}).status, 0);
    ASSERT_EQ(Batch({"compare", Fixture("report.txt"), Fixture("report.txt"),
                     Fixture("journal.xls"), comparison.string()})
                  .status,
              0);
    const std::string after = Today();
    struct Case {
        fs::path file;
        const char* sheet;
        const char* titles;
        const char* heading; // then the time
    };
    // The comparison's summary sheet repeats only its title rows, with no columns.
    const Case cases[] = {
        {table, "TGRP", "rows=$1:$2 columns=$A:$B", "Отчёт: report.txt   Журнал: journal.xls"},
        {table, "DLU", "rows=$1:$2 columns=$A:$B", "Отчёт: report.txt   Журнал: journal.xls"},
        {comparison, "TGRP", "rows=$1:$2 columns=$A:$B",
         "Сравнение: report.txt → report.txt   Журнал: journal.xls"},
        {comparison, "Итог", "rows=$1:$2 columns=-",
         "Сравнение: report.txt → report.txt   Журнал: journal.xls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string() + " " + c.sheet);
        const auto facts = ReadBack(c.file);
        const std::string sheet = c.sheet;
        EXPECT_EQ(facts.at(sheet + "!page"), "orientation=landscape paper=9");
        EXPECT_EQ(facts.at(sheet + "!titles"), c.titles);
        // &A, &P and &N are header codes for the sheet name, the page number and the page count.
        EXPECT_EQ(facts.at(sheet + "!header.left"), "&A");
        EXPECT_EQ(facts.at(sheet + "!footer.center"), "стр. &P из &N");
        const std::string header = facts.at(sheet + "!header.right");
        std::smatch made;
        // Group 1 captures the date. The time is only checked for its shape.
        ASSERT_TRUE(std::regex_match(
            header, made,
            std::regex(std::string(c.heading) +
                       "   Таблица составлена (\\d\\d\\.\\d\\d\\.\\d{4}) \\d\\d:\\d\\d")))
            << header;
        EXPECT_TRUE(made[1] == before || made[1] == after) << header;
    }
}

// The fixture report's lines, split at CR LF, and put back together.
std::vector<std::string> CrLfLines(const std::string& text) {
    // A text that ends in CR LF gives no empty last line. A text without one keeps its tail as the
    // last line.
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

// Each line gets CR LF, so CrLfText(CrLfLines(t)) equals t whenever t ends in CR LF.
std::string CrLfText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// The report as a terminal session captures it: a banner and the command echo on top,
// blank lines between the blocks.
std::string AsCaptured(const std::string& report) {
    // Three lines come before the report: the first line as given in bytes, the command echo and
    // an empty line.
    std::vector<std::string> lines = {"\xD1\xC5\xC0\xCD\xD1 12", "<DISPPCMAC:LTG=ALL;", ""};
    const std::vector<std::string> plain = CrLfLines(report);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // The code treats the report as blocks of 41 lines. Before line i = 41 one empty line goes
        // in, and before i = 82 two, so the gaps grow by one each block.
        if (i > 0 && i % 41 == 0)
            lines.insert(lines.end(), i / 41, "");
        lines.push_back(plain[i]);
    }
    return CrLfText(lines);
}

// The facts of a table but the page header's part that names its files and its time.
std::map<std::string, std::string> BesidesTheOrigin(std::map<std::string, std::string> facts) {
    // The right header names the report file and the time, which differ for every variant of the
    // same report.
    std::erase_if(facts, [](const auto& fact) { return fact.first.ends_with("!header.right"); });
    return facts;
}

// Every block of the fixture report is read the same way, whatever the editor or the
// terminal did to the file: the same facts in the table.
TEST_F(BatchRun, ReportAsSavedOrCapturedGivesTheSameTable) {
    const auto tableOf = [&](const std::string& report) {
        const fs::path output = dir / "table.xlsx";
        const Outcome run = Batch({"table", report, Fixture("journal.xls"), output.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, kShortfall);
        EXPECT_EQ(run.err, "");
        auto facts = BesidesTheOrigin(ReadBack(output));
        // The output is removed so that the next call starts with no output.
        fs::remove(output);
        return facts;
    };
    // The plain fixture gives the facts every variant must match.
    const auto expected = tableOf(Fixture("report.txt"));
    // The plain reading, so that equal tables mean something.
    EXPECT_EQ(expected.at("TGRP!A3.value"), "s:Москва");
    EXPECT_EQ(expected.at("TGRP!D3.value"), "s:1");
    EXPECT_EQ(expected.at("DLU!S3.value"), "s:29");

    const fs::path captured = dir / "captured.txt";
    testfiles::WriteFile(captured, AsCaptured(ReadFile(Fixture("report.txt"))));
    // A capture begun a line into the first block.
    const fs::path late = dir / "late.txt";
    const std::vector<std::string> lines = CrLfLines(ReadFile(Fixture("report.txt")));
    // The late capture drops only the first line, so the first block lacks its top line.
    testfiles::WriteFile(late, CrLfText({lines.begin() + 1, lines.end()}));
    const std::string variants[] = {
        captured.string(),
        late.string(),
        Fixture("report_labels_cp1251.txt"),
        Fixture("report_labels_utf8.txt"),
        Fixture("report_labels_utf8_bom.txt"),
        Fixture("report_labels_utf16le.txt"),
        Fixture("report_labels_utf16be.txt"),
        Fixture("report_labels_utf16le_nomark.txt"),
        Fixture("report_labels_utf16be_nomark.txt"),
        Fixture("report_labels_utf16le_cut.txt"),
        Fixture("report_labels_utf16le_lone.txt"),
        Fixture("report_numero_utf8.txt"),
        Fixture("report_nul.txt"),
        Fixture("report_trimmed.txt"),
        Fixture("report_crcrlf.txt"),
    };
    for (const std::string& report : variants) {
        SCOPED_TRACE(report);
        EXPECT_EQ(tableOf(report), expected);
    }
}

// A wrong file chosen, or an empty one: the run still succeeds with an empty table, and says
// why it is empty.
TEST_F(BatchRun, TextThatIsNoReportGivesAnEmptyTableAndAWarning) {
    const std::string notes = (dir / "заметки.txt").string();
    struct Case {
        std::string report;
        std::optional<std::string> text; // written to the report first
        std::string more;                // a further warning
    };
    const Case cases[] = {
        {notes, "\xCF\xEB\xE0\xED \xF0\xE0\xE1\xEE\xF2\r\nOPTS6\r\n",
         "В отчете \"" + notes +
             "\" блок счетчиков со строкой OPTS6 в строке 2 оборван концом отчета и не "
             "прочитан.\n"},
        {notes, "", ""},
        // The journal picked for the report too.
        {Fixture("journal.xls"), std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // The first two cases share one report name, so the length of the written text tells them
        // apart.
        SCOPED_TRACE(c.report + " " + std::to_string(c.text.value_or("").size()));
        // With no text, the file is used as it is, here the journal fixture.
        if (c.text)
            testfiles::WriteFile(c.report, *c.text);
        const fs::path output = dir / "table.xlsx";
        const Outcome run = Batch({"table", c.report, Fixture("journal.xls"), output.string()});
        // A report with no blocks still succeeds.
        EXPECT_EQ(run.status, 0);
        // This differs from kShortfall's line.
        EXPECT_EQ(run.out, "В команднике не хватает 5  кол-ва записей\n");
        EXPECT_EQ(run.err, "pelvar-batch: В отчете \"" + c.report +
                               "\" не найдено ни одного блока счетчиков. Таблица пуста.\n" +
                               c.more);
        const auto facts = ReadBack(output);
        // The header row is still written, so the empty table is a full workbook.
        EXPECT_EQ(facts.at("TGRP!A1.value"), "s:Направление");
        EXPECT_EQ(facts.count("TGRP!A3.value"), 0u);
        EXPECT_EQ(facts.count("DLU!A3.value"), 0u);
    }
}

// A report whose end cuts its last block short of the counter lines: the table holds the
// other lines, and the user is told which block is missing.
TEST_F(BatchRun, AReportCutInsideABlockNamesTheBlockLeftOut) {
    const std::vector<std::string> lines = CrLfLines(ReadFile(Fixture("report.txt")));
    const fs::path cut = dir / "обрывок.txt";
    // The first 150 lines end inside the fourth block, which
    // ReportAsSavedOrCapturedGivesTheSameTable reads whole.
    testfiles::WriteFile(cut, CrLfText({lines.begin(), lines.begin() + 150}));
    const fs::path output = dir / "table.xlsx";
    const Outcome run = Batch({"table", cut.string(), Fixture("journal.xls"), output.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "В команднике не хватает 2  кол-ва записей\n");
    // The fourth block's marker line is line 128 of the file.
    EXPECT_EQ(run.err, "pelvar-batch: В отчете \"" + cut.string() +
                           "\" блок счетчиков со строкой OPTS6 в строке 128 оборван концом "
                           "отчета и не прочитан.\n");
    const auto facts = ReadBack(output);
    // Blocks before the cut are read as usual.
    EXPECT_EQ(facts.at("TGRP!B3.value"), "s:12-3-5");
    // The 14-0-1 line appears in no cell of either sheet.
    for (const auto& [key, value] : facts)
        EXPECT_NE(value, "s:14-0-1") << key;
}

// An empty report in a comparison: said to be empty, and the other report's lines shown as
// read, not as new or gone.
TEST_F(BatchRun, CompareWithAnEmptyReportShowsTheOtherAsRead) {
    const fs::path empty = dir / "пустой.txt";
    testfiles::WriteFile(empty, "");
    // Of the same age as the other, so that neither order looks swapped.
    fs::last_write_time(empty, fs::last_write_time(Fixture("report.txt")));
    const fs::path output = dir / "сравнение.xlsx";
    // This warning comes first in both orders.
    const std::string warning = "pelvar-batch: В отчете \"" + empty.string() +
                                "\" не найдено ни одного блока счетчиков: отчет пуст, сравнивать "
                                "не с чем.\n";
    const std::vector<std::string> orders[] = {{empty.string(), Fixture("report.txt")},
                                               {Fixture("report.txt"), empty.string()}};
    // The second time the report is in the history already, and is told so.
    const std::string again = "pelvar-batch: Отчет \"report.txt\" совпадает с отчетом "
                              "\"report.txt\" от ";
    // Both runs use this test's history, so the second run finds the report the first one stored.
    for (const auto& reports : orders) {
        SCOPED_TRACE(reports[0]);
        const Outcome run =
            Batch({"compare", reports[0], reports[1], Fixture("journal.xls"), output.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "Линий, у которых выросли счетчики: 0\n");
        EXPECT_EQ(run.err.substr(0, warning.size()), warning);
        // The first iteration is picked by its address in orders: there nothing follows the
        // warning, while the second run adds the "already in the history" line.
        EXPECT_EQ(run.err.substr(warning.size()).substr(0, again.size()),
                  &reports == &orders[0] ? "" : again);
        const auto facts = ReadBack(output);
        EXPECT_EQ(facts.at("TGRP!A3.value"), "s:Москва");
        EXPECT_EQ(facts.at("TGRP!D3.value"), "s:1"); // counter 1 as read
        EXPECT_EQ(facts.at("DLU!A3.value"), "s:Санкт-Петербург");
        // No cell holds a parenthesised mark starting with "(н", such as the "(нет в новом
        // отчёте)" that CompareTheSampleWithAGrownCopy expects for a missing line.
        for (const auto& [key, value] : facts)
            EXPECT_EQ(value.find("(н"), std::string::npos) << key << " " << value;
    }
}

// One line inserted into the first block: its counters read "err", not a value under
// another counter's title; every other block as before.
TEST_F(BatchRun, ALineInsertedIntoABlockSpoilsItsCounters) {
    const auto tableOf = [&](const std::string& report) {
        const fs::path output = dir / "table.xlsx";
        const Outcome run = Batch({"table", report, Fixture("journal.xls"), output.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        // An inserted line spoils the values but brings no warning.
        EXPECT_EQ(run.err, "");
        auto facts = ReadBack(output);
        fs::remove(output);
        return facts;
    };
    auto plain = tableOf(Fixture("report.txt"));
    const auto inserted = tableOf(Fixture("report_inserted_line.txt"));
    EXPECT_EQ(inserted.at("TGRP!A3.value"), "s:Москва");
    EXPECT_EQ(inserted.at("TGRP!B3.value"), "s:12-3-5");
    // Counter columns start at C, which is column 3, one per counter, on row 3, the first block.
    for (int column = 3; column < 3 + kCounterCount; ++column) {
        const std::string key = "TGRP!" + table::CellAddress(3, column) + ".value";
        // The plain value must not already be "err", or the check below would prove nothing.
        EXPECT_NE(plain.at(key), "s:err") << key;
        EXPECT_EQ(inserted.at(key), "s:err") << key;
        // These keys are erased, so the loop below compares every other cell.
        plain.erase(key);
    }
    for (const auto& [key, value] : plain) {
        // Only values are compared: the fonts of "err" cells differ, and the right header names
        // the report file.
        if (!key.ends_with(".value"))
            continue;
        EXPECT_EQ(inserted.at(key), value) << key;
    }
}

TEST_F(BatchRun, TableWithCountersFromTheOptionsFile) {
    const fs::path output = dir / "some.xlsx";
    const Outcome run = Batch({"table", Fixture("report.txt"), Fixture("journal.xls"),
                               output.string(), "--options", Fixture("options_some.txt")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kShortfall);

    const auto facts = ReadBack(output);
    // With options_some.txt, TGRP keeps AIS over two columns, SD-BIT over one and SLIP over one.
    // DLU keeps AIS over two and SLIP over one, so its last column is E.
    const std::map<std::string, std::string> expected = {
        // Each group title stands over its own columns: "AIS" over two, the others over one.
        {"TGRP!merges", "A1:A2 B1:B2 C1:D1"},
        {"DLU!merges", "A1:A2 B1:B2 C1:D1"},
        {"TGRP!C1.value", "s:AIS"},
        {"TGRP!E1.value", "s:SD-BIT"},
        {"TGRP!F1.value", "s:SLIP"},
        {"TGRP!C2.value", "s:12-50 MS"},
        {"TGRP!D2.value", "s:50-100 MS"},
        {"TGRP!E2.value", "s:12-50 MS"},
        {"TGRP!F2.value", "s:COUNTER VALUE"},
        {"DLU!C1.value", "s:AIS"},
        {"DLU!E1.value", "s:SLIP"},
        {"DLU!E2.value", "s:COUNTER VALUE"},
        {"TGRP!E3.value", "s:0"}, // counter 16 of the first block
        {"TGRP!F3.value", "s:2"},
        {"DLU!E3.value", "s:47"},
        // Frames from the counts 4 and 3 that the file's ticks give.
        {"TGRP!F5.border", "left=thin right=thin top=thin bottom=thin"},
        {"DLU!E3.border", "left=thin right=thin top=thin bottom=thin"},
    };
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(facts.count(key)) << key;
        EXPECT_EQ(facts.at(key), value) << key;
    }
    // No title cell exists past the last chosen counter.
    for (const char* pastTheTable :
         {"TGRP!G1.value", "TGRP!G2.value", "DLU!F1.value", "DLU!F2.value"})
        EXPECT_EQ(facts.count(pastTheTable), 0u) << pastTheTable;
    EXPECT_EQ(facts.count("TGRP!G3.value"), 0u);
    EXPECT_EQ(facts.count("DLU!F3.value"), 0u);
    // The data rows end there too, with neither a value nor a border.
    EXPECT_EQ(facts.count("TGRP!G3.border"), 0u);
}

TEST_F(BatchRun, OptionsFileWithAByteOrderMark) {
    const auto tableWith = [&](const std::string& options) {
        const fs::path output = dir / "some.xlsx";
        const Outcome run = Batch({"table", Fixture("report.txt"), Fixture("journal.xls"),
                                   output.string(), "--options", Fixture(options)});
        EXPECT_EQ(run.status, 0) << run.err;
        auto facts = ReadBack(output);
        fs::remove(output);
        return facts;
    };
    const auto marked = tableWith("options_some_bom.txt");
    // This check shows the options were applied. Equal tables alone would also pass if both
    // options files were ignored.
    EXPECT_EQ(marked.at("TGRP!F2.value"), "s:COUNTER VALUE");
    EXPECT_EQ(marked, tableWith("options_some.txt"));
}

// An output that names an input, by whatever name, is refused before anything is written:
// the input would be gone, and the result with it.
TEST_F(BatchRun, OutputThatIsAnInputIsRefused) {
    // Copies in the work folder let a refused run be checked against files the test can afford to
    // lose.
    const fs::path report = dir / "report.txt";
    const fs::path older = dir / "older.txt";
    const fs::path journal = dir / "journal.xls";
    const fs::path options = dir / "options.txt";
    fs::copy_file(Fixture("report.txt"), report);
    fs::copy_file(Fixture("report.txt"), older);
    fs::copy_file(Fixture("journal.xls"), journal);
    fs::copy_file(Fixture("options_some.txt"), options);
    // The hard link and the symbolic link give the same files other names. So does the sub/.. path
    // below.
    fs::create_hard_link(journal, dir / "journal-link.xls");
    fs::create_symlink(report, dir / "report-link.txt");
    fs::create_directories(dir / "sub");
    const std::string r = report.string(), o = older.string(), j = journal.string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        fs::path input;
    };
    const Case cases[] = {
        {"table over its report", {"table", r, j, r}, report},
        {"table over its journal by a hard link",
         {"table", r, j, (dir / "journal-link.xls").string()},
         journal},
        {"table over its report by a symbolic link",
         {"table", r, j, (dir / "report-link.txt").string()},
         report},
        {"table over its options file",
         {"table", r, j, options.string(), "--options", options.string()},
         options},
        {"comparison over its older report", {"compare", o, r, j, o}, older},
        {"comparison over its newer report by another path",
         {"compare", o, r, j, (dir / "sub" / ".." / "report.txt").string()},
         report},
        {"comparison over its journal", {"compare", o, r, j, j}, journal},
        {"command file over its journal", {"cmdfile", j, j}, journal},
    };
    // Only regular files that are not symbolic links are read, so each file's contents are
    // compared once per real name.
    const auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file() && !entry.is_symlink())
                files[entry.path().filename().string()] = ReadFile(entry.path());
        return files;
    };
    const auto before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = Batch(c.args);
        // Status 1, not 2: the arguments are well formed.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "pelvar-batch: Файл результата совпадает с входным файлом \"" +
                               c.input.string() + "\"\n");
        // No file changed, including the input named as the output.
        EXPECT_EQ(snapshot(), before);
    }
}

// The longest name the folder takes: the temporary file beside it must fit too.
TEST_F(BatchRun, OutputUnderTheLongestNameIsWritten) {
    // 244 + 5 = 249 bytes for the table's name.
    const fs::path table = dir / (std::string(244, 't') + ".xlsx"); // 249 bytes
    // The command file's name is 255 bytes, with no extension.
    const fs::path commands = dir / std::string(255, 'c');
    const Outcome run =
        Batch({"table", Fixture("report.txt"), Fixture("journal.xls"), table.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBack(table).at("TGRP!A3.value"), "s:Москва");
    const Outcome cf = Batch({"cmdfile", Fixture("journal.xls"), commands.string()});
    ASSERT_EQ(cf.status, 0) << cf.err;
    EXPECT_EQ(ReadFile(commands), ReadFile(Fixture("journal.cf")));
    // Exactly the two results remain, with no temporary files.
    EXPECT_EQ(Leftovers().size(), 2u);
}

// libxlsxwriter tells of a failed save on stderr in English, with the temporary file's name;
// only the program's own message may reach the user.
TEST_F(BatchRun, AFailedSaveSaysOnlyTheProgramsOwnMessage) {
    const std::string batch = testfiles::ShellQuote(PELVAR_BATCH);
    const std::string args = " table " + testfiles::ShellQuote(Fixture("report.txt")) + " " +
                             testfiles::ShellQuote(Fixture("journal.xls")) + " ";
    struct Case {
        const char* what;
        std::string command;
        std::string output;
        std::string reason;
    };
    const std::string full = (dir / "full.xlsx").string();
    // /etc/passwd is a file, so no folder can exist under it and creating the output fails.
    const Case cases[] = {
        {"a folder that is a file", batch + args + "/etc/passwd/out.xlsx", "/etc/passwd/out.xlsx",
         "не удалось создать файл"},
        // Files may not grow past 2 KiB; the signal that would end the run is ignored.
        {"a file that cannot grow",
         "trap '' XFSZ; ulimit -f 4; exec " + batch + args + testfiles::ShellQuote(full), full,
         "не удалось записать файл"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = Shell(c.command);
        EXPECT_EQ(run.status, 1);
        const std::string head =
            "pelvar-batch: Не удалось сохранить книгу \"" + c.output + "\": " + c.reason;
        EXPECT_TRUE(run.err.starts_with(head)) << run.err;
        // Exactly one newline: the message is one line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // The temporary file's name must not reach the user.
        EXPECT_EQ(run.err.find(".tmp"), std::string::npos) << run.err;
        // The partly written save does not stay behind either.
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

// SIGTERM while the table is being saved: no temporary file is left beside the target, and
// the run still ends by that signal.
TEST_F(BatchRun, SignalDuringTheSaveLeavesNoTemporaryFile) {
    // Saving the table of a long report takes a while: long enough to be caught at it.
    const std::string blocks = ReadFile(Fixture("report.txt"));
    std::string report;
    for (int i = 0; i < 1000; ++i)
        report += blocks.substr(0, blocks.rfind("\xCA\xCE\xCD\xC5\xD6")); // up to "КОНЕЦ"
    report += "\r\n\r\n";
    testfiles::WriteFile(dir / "long.txt", report);
    const fs::path out = dir / "out";
    // A separate output folder means only the save creates names in it.
    fs::create_directories(out);

    // The watch is set before the spawn, so the creation cannot be missed. IN_CLOEXEC keeps the
    // descriptor out of the child.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, out.c_str(), IN_CREATE), 0);
    const std::string reportPath = (dir / "long.txt").string();
    const std::string journal = Fixture("journal.xls");
    const std::string table = (out / "table.xlsx").string();
    const char* argv[] = {PELVAR_BATCH,    "table",       reportPath.c_str(),
                          journal.c_str(), table.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and error go to /dev/null, so the child never blocks on a pipe the test does
    // not read.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(
        ::posix_spawn(&pid, PELVAR_BATCH, &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The first name made in the folder is the save's temporary file.
    alignas(inotify_event) char events[4096];
    pollfd ready{watch, POLLIN, 0};
    // poll waits up to 300000 ms, five minutes, for the first creation. Then at least one event
    // must be read.
    const bool created =
        ::poll(&ready, 1, 300'000) == 1 && ::read(watch, events, sizeof events) > 0;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(watch);
    ASSERT_TRUE(created) << "nothing was made in the folder";
    // Only the first event is read, the name the save created first.
    const std::string name = reinterpret_cast<const inotify_event*>(events)->name;
    EXPECT_NE(name.find("table.xlsx.tmp"), std::string::npos) << name;
    // Had the save finished first, the child would have exited normally instead.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save ended before the signal: exit " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // After the signal, neither the temporary file nor the table exists.
    EXPECT_EQ(testfiles::FilesIn(out), std::vector<std::string>{});
}

TEST_F(BatchRun, CommandFileByteForByte) {
    const fs::path output = dir / "journal.cf";
    const Outcome run = Batch({"cmdfile", Fixture("journal.xls"), output.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The fixture journal.cf is the byte-for-byte expectation.
    EXPECT_EQ(ReadFile(output), ReadFile(Fixture("journal.cf")));
    // Only the command file remains, with no temporary file beside it.
    EXPECT_EQ(Leftovers(), std::vector<std::string>{"journal.cf"});
}

// A result named without an extension is saved as .xlsx, as a command file gets .cf.
TEST_F(BatchRun, AResultWithoutAnExtensionGetsXlsx) {
    const std::string report = Fixture("report.txt");
    const std::string journal = Fixture("journal.xls");
    const struct {
        std::vector<std::string> args;
        const char* saved;
    } cases[] = {
        {{"table", report, journal, (dir / "итог").string()}, "итог.xlsx"},
        {{"compare", report, report, journal, (dir / "сравнение").string()}, "сравнение.xlsx"},
        {{"table", report, journal, (dir / "итог.v2.xlsx").string()}, "итог.v2.xlsx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        const Outcome run = Batch(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Leftovers(), std::vector<std::string>{c.saved});
        // A non-empty sheet list shows the file opened as a workbook.
        EXPECT_FALSE(ReadBack(dir / c.saved).at("sheets").empty()) << "a workbook";
        // The result is removed, so the next case's Leftovers sees only its own file.
        fs::remove(dir / c.saved);
    }
}

TEST_F(BatchRun, RelativePathsAreTakenFromTheCurrentFolder) {
    fs::copy_file(Fixture("report.txt"), dir / "report.txt");
    fs::copy_file(Fixture("journal.xls"), dir / "journal.xls");
    fs::create_directories(dir / "out");
    // After the cd, the names in the command are relative to the work folder, and out/t.xlsx goes
    // into its subfolder.
    const Outcome table =
        Shell("cd " + testfiles::ShellQuote(dir) + " && " + testfiles::ShellQuote(PELVAR_BATCH) +
              " table report.txt journal.xls out/t.xlsx");
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_TRUE(fs::exists(dir / "out" / "t.xlsx"));
    const Outcome command =
        Shell("cd " + testfiles::ShellQuote(dir) + " && " + testfiles::ShellQuote(PELVAR_BATCH) +
              " cmdfile journal.xls out/c.cf");
    EXPECT_EQ(command.status, 0) << command.err;
    EXPECT_EQ(ReadFile(dir / "out" / "c.cf"), ReadFile(Fixture("journal.cf")));
}

struct FailureCase {
    const char* name;
    std::vector<std::string> args; // "@x" is the fixture x, "%x" the file x in the work folder
    // In the cases below, errors in the options file give 2 and all others give 1.
    int status;
    std::vector<std::string> mentions; // in the message on standard error
};

class BatchFailure : public BatchRun, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BatchFailure, SaysWhyAndLeavesNoOutput) {
    const FailureCase& c = GetParam();
    // The folder and the text file are made for every case, and Leftovers ignores them below.
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "text.xls") << "Это не книга, а текст.\n";
    std::vector<std::string> args;
    std::string output;
    // "@x" becomes a fixture path and "%x" a path in the work folder. Anything else is passed as
    // written.
    for (const std::string& a : c.args) {
        if (a.starts_with("@"))
            args.push_back(Fixture(a.substr(1)));
        else if (a.starts_with("%"))
            args.push_back((dir / a.substr(1)).string());
        else
            args.push_back(a);
    }
    const Outcome run = Batch(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, "");
    // A failure must say something, even if no mention is listed.
    ASSERT_FALSE(run.err.empty());
    for (const std::string& m : c.mentions)
        EXPECT_NE(run.err.find(m), std::string::npos) << "\"" << m << "\" not in: " << run.err;
    // No output and no temporary file remain.
    EXPECT_EQ(Leftovers({"folder", "text.xls"}), std::vector<std::string>{});
}

// Each case names the file at fault. A bad journal cell is named by its row, column and text, and
// the short options file by the count 43 shown in its message.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BatchFailure,
    ::testing::Values(
        FailureCase{"MissingReport",
                    {"table", "%missing.txt", "@journal.xls", "%out.xlsx"},
                    1,
                    {"missing.txt"}},
        FailureCase{
            "ReportIsAFolder", {"table", "%folder", "@journal.xls", "%out.xlsx"}, 1, {"folder"}},
        FailureCase{"MissingJournal",
                    {"table", "@report.txt", "%missing.xls", "%out.xlsx"},
                    1,
                    {"missing.xls"}},
        FailureCase{"JournalNotAWorkbook",
                    {"table", "@report.txt", "%text.xls", "%out.xlsx"},
                    1,
                    {"text.xls", "Не могу открыть файл"}},
        FailureCase{"JournalCellNotANumber",
                    {"table", "@report.txt", "@journal_bad_cell.xls", "%out.xlsx"},
                    1,
                    {"journal_bad_cell.xls", "4", "B", "семь"}},
        FailureCase{"OutputUnderARegularFile",
                    {"table", "@report.txt", "@journal.xls", "/etc/passwd/out.xlsx"},
                    1,
                    {"/etc/passwd/out.xlsx"}},
        FailureCase{"OptionsFileTooShort",
                    {"table", "@report.txt", "@journal.xls", "%out.xlsx", "--options",
                     "@options_short.txt"},
                    2,
                    {"options_short.txt", "43"}},
        FailureCase{"OptionsFileIsAFolder",
                    {"table", "@report.txt", "@journal.xls", "%out.xlsx", "--options", "%folder"},
                    2,
                    {"Вместо файла настроек указана папка", "folder"}},
        FailureCase{"OptionsFileMissing",
                    {"table", "@report.txt", "@journal.xls", "%out.xlsx", "--options", "%none.txt"},
                    2,
                    {"none.txt"}},
        FailureCase{"CommandFileJournalMissing",
                    {"cmdfile", "%missing.xls", "%out.cf"},
                    1,
                    {"missing.xls"}},
        FailureCase{"CommandFileJournalNotAWorkbook",
                    {"cmdfile", "%text.xls", "%out.cf"},
                    1,
                    {"text.xls", "Не могу открыть файл"}},
        FailureCase{"CommandFileBadCell",
                    {"cmdfile", "@journal_bad_cell.xls", "%out.cf"},
                    1,
                    {"journal_bad_cell.xls", "семь"}},
        FailureCase{"CommandFileUnderARegularFile",
                    {"cmdfile", "@journal.xls", "/etc/passwd/out.cf"},
                    1,
                    {"/etc/passwd/out.cf"}},
        FailureCase{"CompareMissingOlderReport",
                    {"compare", "%missing.txt", "@report.txt", "@journal.xls", "%out.xlsx"},
                    1,
                    {"missing.txt"}},
        FailureCase{"CompareNewerReportIsAFolder",
                    {"compare", "@report.txt", "%folder", "@journal.xls", "%out.xlsx"},
                    1,
                    {"folder"}},
        FailureCase{"CompareJournalNotAWorkbook",
                    {"compare", "@report.txt", "@report.txt", "%text.xls", "%out.xlsx"},
                    1,
                    {"text.xls", "Не могу открыть файл"}},
        FailureCase{"CompareJournalCellNotANumber",
                    {"compare", "@report.txt", "@report.txt", "@journal_bad_cell.xls", "%out.xlsx"},
                    1,
                    {"journal_bad_cell.xls", "4", "B", "семь"}},
        FailureCase{
            "CompareOutputUnderARegularFile",
            {"compare", "@report.txt", "@report.txt", "@journal.xls", "/etc/passwd/out.xlsx"},
            1,
            {"/etc/passwd/out.xlsx"}},
        FailureCase{"CompareOptionsFileTooShort",
                    {"compare", "@report.txt", "@report.txt", "@journal.xls", "%out.xlsx",
                     "--options", "@options_short.txt"},
                    2,
                    {"options_short.txt"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BatchRun, FailedRunKeepsAnEarlierOutput) {
    const fs::path output = dir / "table.xlsx";
    // An earlier result that a failed run must not touch.
    std::ofstream(output) << "earlier";
    const Outcome run =
        Batch({"table", Fixture("report.txt"), Fixture("journal_bad_cell.xls"), output.string()});
    EXPECT_EQ(run.status, 1);
    // The bad journal cell fails the run before the old table is replaced.
    EXPECT_EQ(ReadFile(output), "earlier");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{"table.xlsx"});
}

// An input that is no file (a FIFO nobody writes to, a device that never ends) or that is
// larger than the program reads is refused at once, by name and kind: nothing is waited
// on, read to its end, or written.
TEST_F(BatchRun, AnInputThatIsNoFileOrTooLargeIsRefusedAtOnce) {
    // A FIFO with no writer would block any reader that waits on it.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::ofstream(dir / "huge.txt").close();
    // 512 MiB plus one byte: one byte over the limit the message names.
    fs::resize_file(dir / "huge.txt", (std::uintmax_t(512) << 20) + 1);
    std::ofstream(dir / "big_options.txt").close();
    // 1 MiB plus one byte, just over the options file's limit.
    fs::resize_file(dir / "big_options.txt", (std::uintmax_t(1) << 20) + 1);
    const std::string fifo = (dir / "fifo").string();
    const std::string huge = (dir / "huge.txt").string();
    const std::string out = (dir / "out.xlsx").string();
    // This history is inside the work folder, so Leftovers below is told to keep it.
    const std::string history = (dir / "h.sqlite").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {{"table", Fixture("report.txt"), Fixture("journal.xls"), out, "--options", fifo},
         2,
         "pelvar-batch: Не удалось прочитать файл настроек \"" + fifo +
             "\": это канал (FIFO), а не файл\n"},
        {{"compare", Fixture("report.txt"), Fixture("report.txt"), Fixture("journal.xls"), out,
          "--options", "/dev/zero"},
         2,
         "pelvar-batch: Не удалось прочитать файл настроек \"/dev/zero\": это устройство, а не "
         "файл\n"},
        {{"table", Fixture("report.txt"), Fixture("journal.xls"), out, "--options",
          (dir / "big_options.txt").string()},
         2,
         "pelvar-batch: Не удалось прочитать файл настроек \"" +
             (dir / "big_options.txt").string() + "\": файл больше 1 МБ\n"},
        {{"table", huge, Fixture("journal.xls"), out, "--no-history"},
         1,
         "pelvar-batch: Не удалось прочитать отчет \"" + huge + "\": файл больше 512 МБ\n"},
        {{"history", "add", Fixture("journal.xls"), fifo, "/dev/zero", huge, "--history", history},
         1,
         "pelvar-batch: отчет \"" + fifo +
             "\" не добавлен в историю: Не удалось прочитать отчет \"" + fifo +
             "\": это канал (FIFO), а не файл\n"
             "pelvar-batch: отчет \"/dev/zero\" не добавлен в историю: Не удалось прочитать отчет "
             "\"/dev/zero\": это устройство, а не файл\n"
             "pelvar-batch: отчет \"" +
             huge + "\" не добавлен в историю: Не удалось прочитать отчет \"" + huge +
             "\": файл больше 512 МБ\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.says);
        // timeout stops a run that blocks after 60 seconds and exits with 124, which the failure
        // message points to.
        std::string command = "timeout 60 " + testfiles::ShellQuote(PELVAR_BATCH);
        for (const std::string& arg : c.args)
            command += " " + testfiles::ShellQuote(arg);
        const Outcome run = Shell(command);
        EXPECT_EQ(run.status, c.status) << "124: it waited; " << run.err;
        EXPECT_EQ(run.err, c.says);
        // Each case fails before any output is written.
        EXPECT_FALSE(fs::exists(out));
    }
    // The history run adds nothing from the three inputs, so only the files the test made remain.
    EXPECT_EQ(Leftovers({"fifo", "huge.txt", "big_options.txt", "h.sqlite"}),
              std::vector<std::string>{});
}

TEST_F(BatchRun, HelpPrintsTheUsage) {
    const Outcome run = Batch({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("pelvar-batch table"), std::string::npos);
    EXPECT_NE(run.out.find("pelvar-batch cmdfile"), std::string::npos);
    EXPECT_NE(run.out.find("pelvar-batch compare"), std::string::npos);
    EXPECT_NE(run.out.find("--options"), std::string::npos);
    EXPECT_EQ(run.err, "");
}

// The sample report against a copy of it in which a few counters grew, one fell and the
// last line is gone.
std::string GrownCopy(const std::string& report) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits at each CR LF. The tail after the last one, empty if the report ends with CR LF,
    // becomes the last line.
    for (std::size_t end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(report.substr(start, end - start));
    lines.push_back(report.substr(start));
    // A four-character field of block b's line k at column c, in the report's layout.
    const auto set = [&](int block, int line, int column, int value) {
        std::string& text = lines.at(static_cast<std::size_t>(41 * block + line));
        std::string field = std::to_string(value);
        // The value is right-aligned in four characters: 5 becomes "   5" and 400 becomes " 400".
        field.insert(0, 4 - field.size(), ' ');
        // Column is counted from 1, so column 19 starts at index 18.
        text.replace(static_cast<std::size_t>(column - 1), 4, field);
    };
    set(0, 13, 19, 5);   // Москва-Центр, counter 0: 0 -> 5
    set(0, 14, 30, 400); // and counter 5: 466 -> 400, a reset
    set(1, 24, 20, 12);  // Тула АМТС, counter 32: 0 -> 12
    set(5, 17, 19, 3);   // Брянск УАК, a DLU block, counter 24: 0 -> 3
    lines.erase(lines.begin() + 41 * 19, lines.begin() + 41 * 20); // Серпухов
    std::string copy;
    for (std::size_t i = 0; i < lines.size(); ++i)
        copy += (i ? "\r\n" : "") + lines[i];
    return copy;
}

TEST_F(BatchRun, CompareTheSampleWithAGrownCopy) {
    const fs::path samples = PELVAR_SAMPLES;
    const fs::path older = samples / "report.txt";
    const fs::path newer = dir / "новый отчет.txt";
    testfiles::WriteFile(newer, GrownCopy(ReadFile(older)));
    const fs::path output = dir / "сравнение.xlsx";
    const Outcome run = Batch({"compare", older.string(), newer.string(),
                               (samples / "journal.xls").string(), output.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // Three lines grew: counter 0 of the first block, counter 32 of the second and DLU counter 24
    // of the sixth. Counter 5's fall from 466 to 400 does not count.
    EXPECT_EQ(run.out, "Линий, у которых выросли счетчики: 3\n");
    EXPECT_EQ(run.err, "");
    // Both names are compared as one vector.
    EXPECT_EQ(Leftovers(), (std::vector<std::string>{"новый отчет.txt", "сравнение.xlsx"}));

    const auto facts = ReadBack(output);
    EXPECT_EQ(facts.at("sheets"), "TGRP|DLU|Итог");
    EXPECT_EQ(facts.at("active"), "Итог");
    // A growth is red and bold, an unchanged counter plain, and a fall blue: H3 is counter 5 at
    // column 3 + 5 = 8, and 400 − 466 = −66. AI4 is the second block's counter 32 at column 35.
    // The summary rows run from +12 to +5 to +3.
    const std::map<std::string, std::string> expected = {
        {"TGRP!freeze", "C3"},
        {"DLU!freeze", "C3"},
        {"Итог!freeze", "A3"},
        {"TGRP!A1.value", "s:Направление"},
        {"TGRP!C1.value", "s:AIS"},
        {"TGRP!AS2.value", "s:COUNTER VALUE"},
        {"DLU!K1.value", "s:DAIS"},
        {"TGRP!A3.value", "s:Москва-Центр"},
        {"TGRP!B3.value", "s:10-0-0"},
        {"TGRP!C3.value", "n:5"},
        {"TGRP!C3.format", "General"},
        {"TGRP!C3.font", "size=10 bold=1 color=FF0000"},
        {"TGRP!C3.border", "left=thin right=thin top=thin bottom=thin"},
        {"TGRP!D3.value", "n:0"},
        {"TGRP!D3.font", "size=10 bold=0 color=auto"},
        {"TGRP!H3.value", "n:-66"},
        {"TGRP!H3.font", "size=10 bold=0 color=0000FF"},
        {"TGRP!AI4.value", "n:12"},
        {"TGRP!AI4.font", "size=10 bold=1 color=FF0000"},
        // The misprinted block, as read.
        {"TGRP!A11.value", "s:err"},
        {"TGRP!C11.value", "s:err"},
        {"TGRP!C11.font", "size=10 bold=1 color=0000FF"},
        // The line the newer report lacks comes last, named from the journal.
        {"TGRP!A19.value", "s:Серпухов (нет в новом отчёте)"},
        {"TGRP!B19.value", "s:14-3-31"},
        {"DLU!A3.value", "s:Брянск УАК"},
        {"DLU!S3.value", "n:3"},
        {"DLU!S3.font", "size=10 bold=1 color=FF0000"},
        {"Итог!A2.value", "s:Направление"},
        {"Итог!A2.font", "size=10 bold=1 color=auto"},
        {"Итог!merges", "A1:F1 D2:F2"},
        {"Итог!A3.value", "s:Тула АМТС"},
        {"Итог!B3.value", "s:10-1-5"},
        {"Итог!C3.value", "n:12"},
        {"Итог!C3.font", "size=10 bold=1 color=FF0000"},
        {"Итог!D3.value", "s:ERCO <10: +12"},
        {"Итог!A4.value", "s:Москва-Центр"},
        {"Итог!C4.value", "n:5"},
        {"Итог!D4.value", "s:AIS 12-50 MS: +5"},
        {"Итог!E4.value", "-"},
        {"Итог!A5.value", "s:Брянск УАК"},
        {"Итог!D5.value", "s:INC LOSS 12-50 MS: +3"},
    };
    for (const auto& [key, value] : expected) {
        // find instead of at, so a missing fact fails with its key.
        const auto found = facts.find(key);
        ASSERT_NE(found, facts.end()) << key;
        EXPECT_EQ(found->second, value) << key;
    }
    // Row 19 is the last TGRP row, and the summary has three rows.
    EXPECT_EQ(facts.count("TGRP!A20.value"), 0u);
    EXPECT_EQ(facts.count("Итог!A6.value"), 0u);
}

// The file given as the older report was saved after the newer one: said on standard error,
// and the comparison is written all the same.
TEST_F(BatchRun, CompareSaysWhenTheReportsLookSwapped) {
    const fs::path samples = PELVAR_SAMPLES;
    const fs::path older = dir / "старый.txt";
    const fs::path newer = dir / "новый.txt";
    testfiles::WriteFile(older, ReadFile(samples / "report.txt"));
    testfiles::WriteFile(newer, GrownCopy(ReadFile(samples / "report.txt")));
    // The newer report is dated a day before the older one.
    fs::last_write_time(newer, fs::last_write_time(older) - std::chrono::hours(24));
    const fs::path output = dir / "сравнение.xlsx";
    const Outcome run = Batch({"compare", older.string(), newer.string(),
                               (samples / "journal.xls").string(), output.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "pelvar-batch: Отчет \"" + older.string() + "\" новее отчета \"" +
                           newer.string() + "\": возможно, они перепутаны.\n");
    // The warning changes nothing: the comparison is written as usual.
    EXPECT_EQ(run.out, "Линий, у которых выросли счетчики: 3\n");
    EXPECT_EQ(ReadBack(output).at("sheets"), "TGRP|DLU|Итог");
}

} // namespace

namespace {

// The same journal saved by other writers as .xls (BIFF8 and BIFF5), .xlsx and .ods: the
// outputs cannot tell which one was read.
TEST_F(BatchRun, SameJournalInEveryFormatGivesTheSameOutputs) {
    const fs::path journals = fs::path(PELVAR_FIXTURES) / "journals";
    const char* const formats[] = {"journal.xls", "journal_biff5.xls", "journal.xlsx",
                                   "journal.ods"};
    // The first format's command file and table become the reference for the others.
    std::string firstCommands;
    std::map<std::string, std::string> firstTable;
    for (const char* name : formats) {
        const fs::path commands = dir / (std::string(name) + ".cf");
        const Outcome cf = Batch({"cmdfile", (journals / name).string(), commands.string()});
        ASSERT_EQ(cf.status, 0) << name << ": " << cf.err;
        const fs::path table = dir / (std::string(name) + ".xlsx");
        const Outcome run =
            Batch({"table", Fixture("report.txt"), (journals / name).string(), table.string()});
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_EQ(run.out, "В команднике не хватает 1  кол-ва записей\n") << name;
        const std::map<std::string, std::string> facts =
            BesidesTheOrigin(testfiles::ReadBack(table));
        // The first format only fills the reference, so the comparisons start with the second.
        if (firstCommands.empty()) {
            firstCommands = ReadFile(commands);
            firstTable = facts;
            continue;
        }
        EXPECT_EQ(ReadFile(commands), firstCommands) << name;
        // The table facts leave out the right header, which names the journal file.
        EXPECT_EQ(facts, firstTable) << name;
    }
    // Rows 3 to 7: row 8's empty column A ends the journal; the formula in A5 does not.
    EXPECT_NE(firstCommands.find("<DISPPCMAC:LTG=12-3,PDCLNK=5;\r\n"
                                 "<DISPPCMAC:LTG=7-1,PDCLNK=2;\r\n"
                                 "<DISPPCMAC:LTG=14-0,PDCLNK=1;\r\n"
                                 "<DISPPCMAC:LTG=20-1,PDCLNK=1;\r\n"
                                 "<DISPPCMAC:LTG=-5-10,PDCLNK=-1;\r\n\r\n"),
              std::string::npos)
        << firstCommands;
    // Directions from formulas: a text, and an error value shown as the sheet shows it.
    const auto has = [&](const std::string& text) {
        // True when the text occurs in any cell's fact, wherever it is.
        return std::any_of(firstTable.begin(), firstTable.end(), [&](const auto& fact) {
            return fact.second.find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(has("Тула АМТС"));
    EXPECT_TRUE(has("#DIV/0!"));
}

} // namespace
