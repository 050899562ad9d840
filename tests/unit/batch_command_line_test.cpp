/*
 * Runs the batch program through the BatchRuns fixture and checks how it reads its command line.
 * Wrong calls form a parameterized table, and each one must exit with status 2. Each must print
 * one line on standard error that ends with a pointer to the help, print nothing on standard
 * output and create nothing in the work folder. Other tests check that --help and --version take
 * over the call wherever they stand before "--", and that the help names every command and option.
 * The last test lists one stored report with the options placed in several ways and expects the
 * same output, then makes tables with options before, between and after the files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/unit/history_batch_fixture.h"

// pelvar-batch's command line as users of such tools write it: options anywhere, "--",
// --help and --version, and a wrong call told in one line.
namespace {

namespace fs = std::filesystem;
using testfiles::Outcome;

// BatchCommandLine's fixtures, resolved by Fixture and by the "@x" arguments of the wrong calls.
const fs::path kFixtures = fs::path(PELVAR_FIXTURES) / "batch";
// Ends every wrong-call message, so each case holds only the part before it.
const std::string kSeeHelp = " (справка: pelvar-batch --help)\n";

// BatchRuns gets the name the work folder is made from. Fixture needs no folder and is static,
// while InDir places a name under this test's folder.
class BatchCommandLine : public BatchRuns {
protected:
    BatchCommandLine() : BatchRuns("pelvar_batch_command_line") {}

    static std::string Fixture(const std::string& name) { return (kFixtures / name).string(); }
    std::string InDir(const std::string& name) const { return (dir / name).string(); }
};

// One wrong call: the gtest name, the arguments and the expected message.
struct WrongCall {
    const char* name;
    std::vector<std::string> args; // "@x" is the fixture x
    std::string says;              // the one line, without the pointer to --help
};

// gtest prints a parameter with this when a case fails, so only the case name appears and not the
// raw bytes of the struct.
void PrintTo(const WrongCall& c, std::ostream* os) {
    *os << c.name;
}

class BatchWrongCall : public BatchCommandLine, public ::testing::WithParamInterface<WrongCall> {};

TEST_P(BatchWrongCall, SaysWhatIsWrongInOneLine) {
    const WrongCall& c = GetParam();
    std::vector<std::string> args;
    // Fixture names stand for real files, so a case about the file count fails for the count and
    // not because a file is missing. Every other argument passes as written.
    for (const std::string& a : c.args)
        args.push_back(a.starts_with("@") ? Fixture(a.substr(1)) : a);
    const Outcome run = Batch(args);
    // Status 2 marks a wrong call. In batch_test.cpp a failed run on good arguments exits with 1.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "pelvar-batch: " + c.says + kSeeHelp);
    EXPECT_EQ(run.out, "");
    // Nothing may be created, even when a call already names an output or a history.
    EXPECT_EQ(testfiles::FilesIn(dir), std::vector<std::string>{});
}

// The lambda at the end turns each case's name into its test name. In AmbiguousStart, "--c" begins
// both --counter and --csv, while OptionsStandAnywhere uses "--hist" and "--cs", which begin one
// option each and are accepted.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BatchWrongCall,
    ::testing::Values(
        WrongCall{"NoCommand", {}, "не указана команда"},
        WrongCall{"OnlyOptions", {"--no-history"}, "не указана команда"},
        WrongCall{"UnknownCommand", {"tabel", "a", "b", "c"}, "неизвестная команда \"tabel\""},
        WrongCall{
            "NoHistoryCommand", {"--history", "h.sqlite", "history"}, "не указана команда истории"},
        WrongCall{
            "UnknownHistoryCommand", {"history", "erase"}, "неизвестная команда истории \"erase\""},
        WrongCall{"TooFewFiles",
                  {"table", "@report.txt", "@journal.xls"},
                  "команде table нужны ОТЧЕТ, ЖУРНАЛ и РЕЗУЛЬТАТ.xlsx"},
        WrongCall{"TooManyFiles",
                  {"cmdfile", "a", "b", "c"},
                  "команде cmdfile нужны ЖУРНАЛ и РЕЗУЛЬТАТ.cf"},
        WrongCall{"CompareTooFewFiles",
                  {"compare", "@report.txt", "@report.txt", "out.xlsx"},
                  "команде compare нужны СТАРЫЙ_ОТЧЕТ, НОВЫЙ_ОТЧЕТ, ЖУРНАЛ и РЕЗУЛЬТАТ.xlsx"},
        WrongCall{"FilesForTheRankedList",
                  {"history", "lines", "a"},
                  "команде history lines не нужны файлы"},
        WrongCall{
            "UnknownOption", {"table", "a", "b", "c", "--colour"}, "неизвестный ключ \"--colour\""},
        WrongCall{"UnknownOptionWithAValue",
                  {"--colour=red", "table", "a", "b", "c"},
                  "неизвестный ключ \"--colour\""},
        WrongCall{"UnknownLetter", {"table", "-x", "a", "b", "c"}, "неизвестный ключ \"-x\""},
        WrongCall{"AmbiguousStart",
                  {"history", "lines", "--c"},
                  "ключ \"--c\" неоднозначен: --counter и --csv"},
        WrongCall{"ValueForAnOptionWithout",
                  {"history", "lines", "--csv=yes"},
                  "--csv пишется без значения"},
        WrongCall{"OptionsWithoutFile",
                  {"table", "a", "b", "c", "--options"},
                  "после --options нужно имя файла настроек"},
        WrongCall{"HistoryWithoutPlace",
                  {"history", "lines", "--history"},
                  "после --history нужно значение"},
        WrongCall{"OptionsTwice",
                  {"table", "a", "b", "c", "--options", "x", "--options=y"},
                  "--options указан дважды"},
        WrongCall{"TakenNoTime",
                  {"--taken", "вчера", "table", "a", "b", "c"},
                  "--taken: нужна дата ГГГГ-ММ-ДД или ГГГГ-ММ-ДДTЧЧ:ММ, перед ней может стоять "
                  "ОТЧЕТ@, а не \"вчера\""},
        WrongCall{"LastTooFew",
                  {"history", "lines", "--last", "1"},
                  "--last: нужно число отчетов не меньше 2, а не \"1\""},
        WrongCall{"UnknownCounter",
                  {"history", "lines", "--counter", "НЕТ"},
                  "неизвестный счетчик \"НЕТ\""},
        WrongCall{"PictureOfNoKind",
                  {"history", "trend", "1-0-0", "--png", "t.gif"},
                  "--png: файл \"t.gif\": известны расширения .png и .pdf"},
        WrongCall{"OptionsForCommandFile",
                  {"cmdfile", "a", "b", "--options", "c"},
                  "--options относится только к командам table и compare"},
        WrongCall{"HistoryForCommandFile",
                  {"--history", "h", "cmdfile", "a", "b"},
                  "ключи истории относятся только к командам table и compare"},
        WrongCall{"TakenForCompare",
                  {"compare", "a", "b", "c", "d", "--taken", "2024-01-01"},
                  "--taken без ОТЧЕТ@ относится только к одному отчету; для нескольких: --taken "
                  "ОТЧЕТ@ДАТА"},
        WrongCall{"TakenForTheRankedList",
                  {"history", "lines", "--taken", "2024-01-01"},
                  "--taken относится только к history add"},
        WrongCall{"PictureForTheRankedList",
                  {"history", "lines", "--png", "t.png"},
                  "--png относится только к history trend"},
        WrongCall{"NoHistoryForTheRankedList",
                  {"history", "lines", "--no-history"},
                  "--no-history относится только к командам table и compare"},
        WrongCall{"LastForATable",
                  {"table", "a", "b", "c", "--last", "3"},
                  "--last относится только к history lines"},
        WrongCall{"CounterForAdding",
                  {"history", "add", "a", "b", "--counter", "AIS"},
                  "--counter относится только к командам history lines и history trend"},
        WrongCall{"HistoryForACopy",
                  {"history", "copy", "a", "b", "--history", "c"},
                  "у history copy обе истории указываются без --history"},
        WrongCall{"TakenForTwoReports",
                  {"history", "add", "j", "a", "b", "--taken", "2024-01-01"},
                  "--taken без ОТЧЕТ@ относится только к одному отчету; для нескольких: --taken "
                  "ОТЧЕТ@ДАТА"},
        WrongCall{"CsvAndPicture",
                  {"history", "trend", "1-0-0", "--csv", "--png", "t.png"},
                  "--csv и --png вместе не бывают"},
        WrongCall{"WrongValueBeforeHelp",
                  {"history", "lines", "--last", "1", "--help"},
                  "--last: нужно число отчетов не меньше 2, а не \"1\""},
        // After "--" nothing is an option, --help neither.
        WrongCall{"HelpAfterTheEnd", {"--", "--help"}, "неизвестная команда \"--help\""},
        WrongCall{"OptionAfterTheEnd",
                  {"history", "lines", "--", "--csv"},
                  "команде history lines не нужны файлы"}),
    [](const auto& info) { return std::string(info.param.name); });

// The version the package is made with, from its changelog's first line.
std::string PackageVersion() {
    // The changelog sits two folders above the fixtures folder, under packaging.
    std::ifstream changelog(fs::path(PELVAR_FIXTURES) / ".." / ".." / "packaging" / "changelog");
    std::string first;
    std::getline(changelog, first);
    // The version is the text between the first '(' and the first ')' of the first line.
    const std::size_t open = first.find('('), close = first.find(')');
    return first.substr(open + 1, close - open - 1);
}

// --help and --version are the whole call, wherever they stand before "--" and whatever
// follows them.
TEST_F(BatchCommandLine, HelpAndVersionStandAlone) {
    const std::string version = "pelvar-batch " + PackageVersion() + "\n";
    // An empty or unreadable first line gives an empty version, and this stops the test there
    // instead of comparing against a bare name.
    ASSERT_NE(version, "pelvar-batch \n");
    const std::string help = "Использование: pelvar-batch ";
    struct Case {
        std::vector<std::string> args;
        std::string starts;
    };
    // The third case shows that an unknown option after --help is ignored. WrongValueBeforeHelp
    // shows that a bad value before --help is still reported.
    const Case cases[] = {
        {{"--help"}, help},
        {{"-h"}, help},
        {{"table", "a", "--help", "--colour"}, help},
        {{"--version"}, version},
        {{"cmdfile", "--version", "a"}, version},
    };
    for (const Case& c : cases) {
        // The first arguments differ from case to case, so they tell the cases apart in a failure.
        SCOPED_TRACE(c.args[0]);
        const Outcome run = Batch(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // The help is long, so only its start is pinned.
        EXPECT_TRUE(run.out.starts_with(c.starts)) << run.out;
    }
    // The version output must be exactly one line, not just start with it.
    EXPECT_EQ(Batch({"--version"}).out, version);
    EXPECT_EQ(testfiles::FilesIn(dir), std::vector<std::string>{});
}

// The help names every command and every option.
TEST_F(BatchCommandLine, HelpNamesEveryCommandAndOption) {
    const Outcome run = Batch({"--help"});
    ASSERT_EQ(run.status, 0);
    // A trailing space or newline pins what follows each command in the usage. "history lines" and
    // "history reports" end their lines, and "table " cannot match inside a longer word.
    const char* const named[] = {
        "pelvar-batch table ",
        "pelvar-batch compare ",
        "pelvar-batch cmdfile ",
        "pelvar-batch history add ",
        "pelvar-batch history lines\n",
        "pelvar-batch history trend ",
        "pelvar-batch history copy ",
        "pelvar-batch history reports\n",
        "pelvar-batch history set-date ID ",
        "pelvar-batch history rename-exchange ",
        "--options ФАЙЛ_НАСТРОЕК",
        "--history ИСТОРИЯ",
        "--no-history",
        "--taken [ОТЧЕТ@]ГГГГ-ММ-ДД",
        "--exchange СТАНЦИЯ",
        "--last N",
        "--counter ИМЯ",
        "--csv",
        "--png ФАЙЛ",
        "--help, -h",
        "--version",
        "после --",
    };
    for (const char* name : named)
        EXPECT_NE(run.out.find(name), std::string::npos) << name;
}

// Options stand before the command, between its files or after them; "--" lets a file's
// name start with a dash.
TEST_F(BatchCommandLine, OptionsStandAnywhere) {
    // This history file is inside this test's folder, so nothing another test stored is in it.
    const std::string history = InDir("h.sqlite");
    // Options come first here, including --taken, so the stored report gets a fixed date.
    const Outcome added = Batch({"--history", history, "--taken", "2024-03-01", "history", "add",
                                 Fixture("journal.xls"), Fixture("report.txt")});
    ASSERT_EQ(added.status, 0) << added.err;
    const Outcome listed = Batch({"history", "lines", "--csv", "--history", history});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The CSV must hold the line for 14-0-1, the block that batch_test.cpp shows in TGRP row 5
    // with 9999.
    EXPECT_NE(listed.out.find("Тверь,14-0-1,9999,"), std::string::npos) << listed.out;
    // The same listing with the options before the command, in the "--history=" form, as unique
    // prefixes, and with a trailing "--" that ends the options and leaves no files.
    const std::vector<std::vector<std::string>> placings = {
        {"--history", history, "history", "lines", "--csv"},
        {"--csv", "history", "--history=" + history, "lines"},
        {"history", "lines", "--hist", history, "--cs"},
        {"history", "lines", "--csv", "--history", history, "--"},
    };
    for (const auto& args : placings) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const Outcome run = Batch(args);
        EXPECT_EQ(run.status, 0) << run.err;
        // Every placing must give exactly the output of the first listing.
        EXPECT_EQ(run.out, listed.out);
    }

    const std::string journal = Fixture("journal.xls");
    const std::string report = Fixture("report.txt");
    // POSIXLY_CORRECT would stop getopt at the first file; the options after it still count.
    struct Table {
        const char* environment;
        std::vector<std::string> args; // the last is the table's file
    };
    // The third row's "--" makes "-c.xlsx" a file name. The fourth sets POSIXLY_CORRECT for that
    // one run.
    const Table tables[] = {
        {"", {"--no-history", "table", report, journal, "a.xlsx"}},
        {"", {"table", report, "--no-history", journal, "b.xlsx"}},
        {"", {"table", "--no-history", "--", report, journal, "-c.xlsx"}},
        {"POSIXLY_CORRECT=1 ", {"table", report, journal, "--no-history", "d.xlsx"}},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.args.back());
        // The cd makes the relative result names land in the work folder. The environment text
        // goes before the command, so it applies to this run only.
        const Outcome run = testfiles::Shell("cd " + testfiles::ShellQuote(dir.string()) + " && " +
                                                 t.environment + Command(t.args),
                                             dir);
        EXPECT_EQ(run.status, 0) << run.err;
        // The same shortfall line as any table of the fixture report and journal.
        EXPECT_EQ(run.out, "В команднике не хватает 1  кол-ва записей\n");
        // The result must exist under the name given as the last argument, dash included.
        EXPECT_TRUE(fs::is_regular_file(dir / t.args.back()));
    }
}

} // namespace
