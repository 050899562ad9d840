/*
 * Runs the pelvar-batch executable against a history kept in a PostgreSQL database. Each test gets
 * a fresh database named after itself, which is dropped when the test ends. Commands go through a
 * shell in the fixture's scratch folder, either one at a time through Batch or started together in
 * the background through AllAtOnce, whose per-command output files are read back only for failure
 * messages. Results are checked both from the program's output and over a separate testpg::Witness
 * connection that counts rows or alters the schema.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/holding_proxy.h"
#include "tests/support/postgres_server.h"
#include "tests/support/test_files.h"
#include "tests/unit/history_batch_fixture.h"
#include "tests/unit/history_places.h"

// pelvar-batch and a history on the tests' PostgreSQL server, as several desks' scripts
// would run it at once.
namespace {

namespace fs = std::filesystem;
using testfiles::Outcome;

// Password of the pelvar_secret role, put into a connection string by the copy test, which then
// checks that stderr never contains it.
constexpr const char* kSecretPassword = "pelvar-test-secret"; // tests/postgres_server.sh

class BatchServerHistory : public BatchRuns {
protected:
    BatchServerHistory() : BatchRuns("pelvar_batch_server") {}

    // The database name carries the test's name, so each test starts on an empty database of its
    // own. The URL leaves the host part empty and passes testpg::Folder() in the host= parameter
    // instead.
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        database = testpg::FreshDatabase("BatchServerHistory_" + name);
        server = "postgresql://postgres@/" + database + "?host=" + testpg::Folder();
    }
    // Drops the database after every test, also after a failed assertion in its body, since gtest
    // still calls TearDown then.
    void TearDown() override { testpg::DropDatabase(database); }

    // The station journal from the batch fixtures, passed to every add, table and compare run
    // here.
    static std::string Journal() {
        return (fs::path(PELVAR_FIXTURES) / "batch" / "journal.xls").string();
    }

    // The exit status of each command, run all at once, one a line.
    Outcome AllAtOnce(const std::vector<std::vector<std::string>>& commands) const {
        // Builds one subshell. Each command starts in the background with stdout and stderr sent
        // to its own i.out file, then the jobs are waited for in start order and each status is
        // echoed. With two commands the output is "0\n0\n" when both succeed; job numbers %1 and
        // %2 match index plus one because the subshell starts nothing else in the background.
        std::string script = "(";
        for (std::size_t i = 0; i < commands.size(); ++i)
            script += Command(commands[i]) + " > " + testfiles::ShellQuote(Output(i)) + " 2>&1 & ";
        for (std::size_t i = 0; i < commands.size(); ++i)
            script += "wait %" + std::to_string(i + 1) + "; echo $?; ";
        return testfiles::Shell(script + ")", dir);
    }
    // Where command i's combined stdout and stderr land; AllAtOnce and Outputs must agree on this
    // name.
    std::string Output(std::size_t i) const {
        return (dir / (std::to_string(i) + ".out")).string();
    }
    // Joins the first count outputs; used only as a failure message.
    std::string Outputs(std::size_t count) const {
        std::string all;
        for (std::size_t i = 0; i < count; ++i)
            all += testfiles::ReadFile(Output(i));
        return all;
    }

    // Counted over the witness connection, not through pelvar-batch, and compared as text such as
    // "20".
    std::string Reports() const {
        return testpg::Witness(database).One("SELECT COUNT(*) FROM reports");
    }

    // The per-test database name, set in SetUp; server is the --history URL that reaches it.
    std::string database;
    std::string server;
};

// Four processes each add five reports of 300 lines. Seeds desk * 1000 + r make all 20 reports
// differ, so none counts as already in the history: 4 * 5 = 20 reports and 20 * 300 = 6000 report
// lines.
TEST_F(BatchServerHistory, FourDesksAddingAtOnceAllSucceed) {
    std::vector<std::vector<std::string>> desks;
    for (int desk = 0; desk < 4; ++desk) {
        std::vector<std::string> args{"history", "add", Journal()};
        for (int r = 0; r < 5; ++r)
            args.push_back(Report("d" + std::to_string(desk) + "_" + std::to_string(r) + ".txt",
                                  desk * 1000 + r, 300));
        args.insert(args.end(), {"--history", server});
        desks.push_back(args);
    }
    const Outcome run = AllAtOnce(desks);
    EXPECT_EQ(run.out, "0\n0\n0\n0\n") << Outputs(4);
    EXPECT_EQ(Reports(), "20");
    EXPECT_EQ(testpg::Witness(database).One("SELECT COUNT(*) FROM report_lines"), "6000");
    const Outcome lines = Batch({"history", "lines", "--last", "20", "--csv", "--history", server});
    ASSERT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(std::count(lines.out.begin(), lines.out.end(), '\n'), 1 + 300) << lines.err;
}

// Both processes add the same 2000-line report. One must add it and the other must find it already
// there, both exit 0, and exactly one report with its 2000 lines is stored.
TEST_F(BatchServerHistory, TheSameReportAddedByTwoAtOnceIsKeptOnce) {
    const std::string report = Report("same.txt", 7, 2000);
    const std::vector<std::string> add{"history", "add", Journal(), report, "--history", server};
    const Outcome run = AllAtOnce({add, add});
    EXPECT_EQ(run.out, "0\n0\n") << Outputs(2);
    const std::string said = Outputs(2);
    // Each message must come from one of the two runs; which run says which is not fixed.
    EXPECT_NE(said.find("Добавлено в историю: 1, уже были в ней: 0"), std::string::npos) << said;
    EXPECT_NE(said.find("Добавлено в историю: 0, уже были в ней: 1"), std::string::npos) << said;
    EXPECT_EQ(Reports(), "1");
    EXPECT_EQ(testpg::Witness(database).One("SELECT COUNT(*) FROM report_lines"), "2000");
}

// PELVAR_HISTORY is set only in this command's environment and no --history is given, yet the
// table run still adds its report to the server, with nothing on stderr.
TEST_F(BatchServerHistory, TheEnvironmentNamesTheServerWhenTheCommandLineDoesNot) {
    const Outcome run = testfiles::Shell(
        "PELVAR_HISTORY=" + testfiles::ShellQuote(server) + " " +
            Command({"table", Report("r.txt", 1), Journal(), (dir / "t.xlsx").string()}),
        dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Reports(), "1");
}

// Whatever the case of its scheme and the blanks around it, a connection string names the
// server; one libpq cannot read is refused. Neither is ever a file of the folder it runs in.
TEST_F(BatchServerHistory, AConnectionStringInAnyFormIsNeverTakenForAFile) {
    struct Case {
        std::string location;
        int status;
        const char* says;
    };
    const std::string host = "host=" + testpg::Folder();
    // The first two differ from the fixture URL only by the scheme's case or a leading blank, and
    // they must work. The last two are key=value strings libpq refuses: one for the unknown key
    // Host, one because a blank splits the password and leaves QQsec without an equals sign.
    const Case cases[] = {
        {"Postgresql://postgres@/" + database + "?host=" + testpg::Folder(), 0, ""},
        {" postgresql://postgres@/" + database + "?host=" + testpg::Folder(), 0, ""},
        {"Host=" + testpg::Folder() + " dbname=" + database + " password=QQ7sec", 1,
         "invalid connection option \"Host\""},
        {host + " dbname=" + database + " user=pelvar_secret password=QQ7 QQsec", 1,
         "missing \"=\""},
    };
    // A first add creates the history's tables, so Reports() has a reports table to count before
    // the first case.
    ASSERT_EQ(
        Batch({"history", "add", Journal(), Report("first.txt", 99), "--history", server}).status,
        0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.location);
        // Seed i gives each case a new report, so an accepted location must raise the count by
        // exactly one.
        const std::string path = Report("r" + std::to_string(i) + ".txt", static_cast<int>(i));
        // A connection string taken for a path would leave a new file in the scratch folder; the
        // listing before and after the run must match.
        const std::vector<std::string> before = testfiles::FilesIn(dir);
        const std::string reports = Reports();
        // Runs from inside the scratch folder, where a relative path would land.
        const Outcome run = testfiles::Shell(
            "cd " + testfiles::ShellQuote(dir.string()) + " && " +
                Command({"history", "add", Journal(), path, "--history", c.location}),
            dir);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(testfiles::FilesIn(dir), before) << "a file was made";
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // Neither piece of the split password may be echoed back in the error.
        EXPECT_EQ(run.err.find("QQ7"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("QQsec"), std::string::npos) << run.err;
        EXPECT_EQ(std::stoi(Reports()), std::stoi(reports) + (c.status == 0 ? 1 : 0));
    }
}

// One URL with a wrong password and one key=value string pointing at a folder with no server. In
// both, the table is still written and exit is 0, with a single stderr line saying history is not
// kept, the password masked as *** and never shown.
TEST_F(BatchServerHistory, AWrongPasswordOrNoServerCostsATableNothingAndShowsNoPassword) {
    const std::string cases[] = {
        "postgresql://pelvar_secret:Wrong-Pass-7@/" + database + "?host=" + testpg::Folder(),
        "host=" + testpg::Folder() + "/nowhere dbname=" + database + " password=Wrong-Pass-7",
    };
    for (const std::string& location : cases) {
        SCOPED_TRACE(location);
        const Outcome run = Batch({"table", Report("r.txt", 1), Journal(),
                                   (dir / "t.xlsx").string(), "--history", location});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::exists(dir / "t.xlsx"));
        // Removed so the next case's exists check sees only its own output.
        fs::remove(dir / "t.xlsx");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find("не ведется"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("***"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Wrong-Pass-7"), std::string::npos) << run.err;
    }
    // No history was made in it.
    EXPECT_EQ(testpg::Witness(database).One("SELECT to_regclass('reports') IS NULL"), "t");
}

// A desk's SQLite history with reports a and b and a mark on 1-0-1 is copied to a server that
// already holds b and c. The server is then copied back into a new file, and both must answer
// alike.
TEST_F(BatchServerHistory, ADesksPastIsCopiedToTheServerAndBack) {
    const std::string desk = (dir / "desk.sqlite").string();
    const std::string back = (dir / "back.sqlite").string();
    // Every report written before the line is marked: none of them comes after the mark.
    const std::string a = Report("a.txt", 1), b = Report("b.txt", 2), c = Report("c.txt", 3);
    Outcome run = Batch({"history", "add", Journal(), a, b, "--history", desk});
    ASSERT_EQ(run.status, 0) << run.err;
    run = Batch({"history", "mark", "1-0-1", "Иванов: в ремонте", "--history", desk});
    ASSERT_EQ(run.status, 0) << run.err;
    // The server holds one of them already, from another desk.
    run = Batch({"history", "add", Journal(), b, c, "--history", server});
    ASSERT_EQ(run.status, 0) << run.err;

    // The password in the string is never shown, not even in the copy's own report.
    const std::string withPassword = "postgresql://pelvar_secret:" + std::string(kSecretPassword) +
                                     "@/" + database + "?host=" + testpg::Folder();
    // The tables were created by the postgres role in the earlier add, so pelvar_secret needs
    // grants to write them. Exec returns an empty string on success, as the comparison expects.
    ASSERT_EQ(testpg::Witness(database).Exec(
                  "GRANT ALL ON ALL TABLES IN SCHEMA public TO pelvar_secret;"
                  "GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO pelvar_secret"),
              "");
    // Copy from the desk: a is new, b is already there, and the one mark comes along, leaving 3
    // reports on the server.
    run = Batch({"history", "copy", desk, withPassword});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Скопировано отчетов: 1, уже были в истории: 1\n"
                       "Скопировано отметок «известна»: 1\n");
    EXPECT_EQ(run.err.find(kSecretPassword), std::string::npos) << run.err;
    EXPECT_EQ(Reports(), "3");

    // Copying the server into a new file brings all three reports and the mark.
    run = Batch({"history", "copy", server, back});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Скопировано отчетов: 3, уже были в истории: 0\n"
                       "Скопировано отметок «известна»: 1\n");
    // What got worse, the known line left out, alike on the server and in its copy.
    const Outcome worseOnServer = Batch({"history", "worse", "--history", server});
    ASSERT_EQ(worseOnServer.status, 0) << worseOnServer.err;
    EXPECT_EQ(Batch({"history", "worse", "--history", back}).out, worseOnServer.out);
    // 1-0-1 is known and no report came after its mark, so it is left out and counted in the
    // closing line; 1-0-2 is not marked and shows.
    EXPECT_EQ(worseOnServer.out.find(" 1-0-1 "), std::string::npos) << worseOnServer.out;
    EXPECT_NE(worseOnServer.out.find(" 1-0-2 "), std::string::npos) << worseOnServer.out;
    EXPECT_NE(worseOnServer.out.find("не выросли после отметки: 1"), std::string::npos)
        << worseOnServer.out;
    const std::vector<std::string> lines{"history", "lines", "--last", "3", "--csv", "--history"};
    auto onServer = lines, onCopy = lines;
    onServer.push_back(server);
    onCopy.push_back(back);
    const Outcome fromServer = Batch(onServer), fromCopy = Batch(onCopy);
    ASSERT_EQ(fromServer.status, 0) << fromServer.err;
    EXPECT_EQ(fromCopy.out, fromServer.out);
    EXPECT_EQ(std::count(fromCopy.out.begin(), fromCopy.out.end(), '\n'), 1 + 3);

    // Run again: nothing is copied twice.
    run = Batch({"history", "copy", server, back});
    // The repeat prints a single line, with no line about marks.
    EXPECT_EQ(run.out, "Скопировано отчетов: 0, уже были в истории: 3\n");
}

// A desk's history written by an older version: text the server cannot hold goes there as
// both stores now keep it, and a line the server refuses is named with its report.
TEST_F(BatchServerHistory, ACopyTakesTextTheServerCannotHoldAndNamesALineItRefuses) {
    // Three reports, dated 2024-05-01 to 2024-05-03, go into a desk file through the program.
    const std::string desk = (dir / "desk.sqlite").string();
    const std::string reports[] = {Report("a.txt", 1), Report("b.txt", 2), Report("c.txt", 3)};
    for (int r = 0; r < 3; ++r) {
        const Outcome add = Batch({"history", "add", Journal(), reports[r], "--taken",
                                   "2024-05-0" + std::to_string(r + 1), "--history", desk});
        ASSERT_EQ(add.status, 0) << add.err;
    }
    {
        const historytest::RawFile raw(desk);
        ASSERT_EQ(raw.Exec("UPDATE report_lines SET direction = CAST(X'4142004344' AS TEXT)"
                           " WHERE report_id = 1 AND pdc_link = 0;"
                           "UPDATE report_lines SET direction = CAST(X'EDA080' AS TEXT)"
                           " WHERE report_id = 2 AND pdc_link = 1;"
                           "UPDATE report_lines SET direction = 'Клин'"
                           " WHERE report_id = 3 AND pdc_link = 2"),
                  SQLITE_OK);
    }
    // An add through the program creates the server's tables, which must exist before the
    // constraint can be put on them.
    ASSERT_EQ(Batch({"history", "add", Journal(), Report("d.txt", 4), "--history", server}).status,
              0);
    const testpg::Witness witness(database);
    // The constraint makes the server refuse the 'Клин' row, so report c fails to copy.
    ASSERT_EQ(witness.Exec("ALTER TABLE report_lines ADD CONSTRAINT no_klin"
                           " CHECK (direction <> 'Клин')"),
              "");

    Outcome run = Batch({"history", "copy", desk, server});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.err.find("Отчет \"" + reports[2] + "\""), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("не скопирован"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("линия 1-0-2"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no_klin"), std::string::npos) << run.err;
    // Reads a stored direction back as UTF-8 bytes in upper-case hex; the two raw values must
    // arrive as these fixed byte sequences.
    const std::string hex = "SELECT upper(encode(convert_to(l.direction, 'UTF8'), 'hex'))"
                            " FROM report_lines l JOIN reports r ON r.id = l.report_id"
                            " WHERE r.file_name = ";
    EXPECT_EQ(witness.One(hex + "'" + reports[0] + "' AND l.pdc_link = 0"), "4142EFBFBD4344");
    EXPECT_EQ(witness.One(hex + "'" + reports[1] + "' AND l.pdc_link = 1"), "EFBFBDEFBFBDEFBFBD");
    EXPECT_EQ(Reports(), "3");

    // With the constraint gone, the second copy takes only c; a and b count as already in the
    // history.
    ASSERT_EQ(witness.Exec("ALTER TABLE report_lines DROP CONSTRAINT no_klin"), "");
    run = Batch({"history", "copy", desk, server});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Скопировано отчетов: 1, уже были в истории: 2\n");
}

// A network that stops passing data in the middle of an add: every wait ends, the table is
// written all the same, and the history is as it was.
TEST_F(BatchServerHistory, AServerThatFallsSilentCostsATableNothingAndEndsAnAddInTime) {
    // A testnet::HoldingProxy in front of the server's socket; its connection string is used in
    // place of the direct one.
    const testnet::HoldingProxy proxy(testpg::Socket(), 30000);
    const std::string location = proxy.Connection(database);
    // Every run goes through the proxy with PELVAR_SERVER_TIMEOUT=1 in its environment, the 1 that
    // the messages repeat as "1 с".
    auto run = [&](const std::vector<std::string>& args) {
        std::vector<std::string> all = args;
        all.insert(all.end(), {"--history", location});
        return testfiles::Shell("PELVAR_SERVER_TIMEOUT=1 " + Command(all), dir);
    };
    const std::string report = Report("r.txt", 1, 400);
    // table still writes its workbook and exits 0; the history failure takes one stderr line.
    const Outcome table = run({"table", report, Journal(), (dir / "t.xlsx").string()});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_TRUE(fs::exists(dir / "t.xlsx"));
    EXPECT_EQ(std::count(table.err.begin(), table.err.end(), '\n'), 1) << table.err;
    EXPECT_NE(table.err.find("сервер не отвечает 1 с"), std::string::npos) << table.err;
    EXPECT_NE(table.err.find("не добавлен в историю"), std::string::npos) << table.err;

    // add exits 1 and counts the report as not added. The witness, which talks to the server
    // directly, still finds no report.
    const Outcome add = run({"history", "add", Journal(), report});
    EXPECT_EQ(add.status, 1) << add.err;
    EXPECT_EQ(add.out,
              "Станция \"journal\". Добавлено в историю: 0, уже были в ней: 0, не добавлено: 1\n");
    EXPECT_NE(add.err.find("сервер не отвечает 1 с"), std::string::npos) << add.err;
    EXPECT_EQ(Reports(), "0");
}

} // namespace
