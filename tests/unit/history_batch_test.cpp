/*
 * Runs the pelvar-batch executable as a script would, with its history in SQLite files in each
 * test's scratch folder, h.sqlite by default. Reports come from the BatchRuns fixture and
 * fake::ReportBlock. Expected numbers are worked out again from fake::ReportBlock::TgrpRecord
 * rather than read from the program, so output and parser are checked against the same records.
 * The tests cover history kept by table and compare, usage errors (exit 2) against failures (exit
 * 1), outputs that would overwrite the history or its -wal and -shm, trend pictures, journal text
 * in lists, parallel adds, ranked and worse lists, marks and a truncated report.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "history/counter_choice.h"
#include "tests/support/test_files.h"
#include "tests/unit/history_batch_fixture.h"

// pelvar-batch and the history, run as a script would run it on real SQLite files.
namespace {

namespace fs = std::filesystem;
using testfiles::Outcome;

// Fixtures shared by all tests here, such as journal.xls.
const fs::path kFixtures = fs::path(PELVAR_FIXTURES) / "batch";

class BatchHistory : public BatchRuns {
protected:
    BatchHistory() : BatchRuns("pelvar_batch_history") {}
    // Only a path: the file does not exist until a run writes history into it.
    void SetUp() override { history = (dir / "h.sqlite").string(); }

    std::string Fixture(const std::string& name) const { return (kFixtures / name).string(); }

    std::string history;
};

TEST_F(BatchHistory, TheTableAndTheComparisonKeepTheirReportsAfterTheWorkbook) {
    const std::string older = Report("old.txt", 1);
    const std::string newer = Report("new.txt", 5);
    // table adds old.txt with date 2024-03-01; compare then adds new.txt beside it.
    Outcome run = Batch({"table", older, Fixture("journal.xls"), (dir / "t.xlsx").string(),
                         "--history", history, "--taken", "2024-03-01"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    run = Batch({"compare", older, newer, Fixture("journal.xls"), (dir / "c.xlsx").string(),
                 "--history", history});
    ASSERT_EQ(run.status, 0) << run.err;
    // The older report was kept already; the newer one joins it.
    run = Batch({"history", "trend", "1-0-2", "--counter", "0", "--csv", "--history", history});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string out = run.out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
    EXPECT_NE(out.find("2024-03-01 00:00," + older + ",,201"), std::string::npos) << out;
    EXPECT_NE(out.find(newer + ",,205"), std::string::npos) << out;

    // --no-history leaves no history behind.
    const std::string other = (dir / "other.sqlite").string();
    // --no-history outweighs --history, so other.sqlite must not be created.
    run = Batch({"table", newer, Fixture("journal.xls"), (dir / "n.xlsx").string(), "--history",
                 other, "--no-history"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(other));
}

// The history path lies under a regular file, so it can never be created. The table is still
// written and exit stays 0, with one stderr line naming the path.
TEST_F(BatchHistory, AHistoryOutOfReachCostsATableNothing) {
    testfiles::WriteFile(dir / "afile", "x");
    const std::string place = (dir / "afile" / "h.sqlite").string();
    const Outcome run = Batch({"table", Report("r.txt", 1), Fixture("journal.xls"),
                               (dir / "t.xlsx").string(), "--history", place});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(dir / "t.xlsx"));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(place), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("не ведется"), std::string::npos) << run.err;
}

TEST_F(BatchHistory, AddingAnArchiveTellsEachReportThatCouldNotBeAdded) {
    const std::string a = Report("a.txt", 1), b = Report("b.txt", 2);
    testfiles::WriteFile(dir / "notes.txt", "не отчет\n");
    // a is given twice, notes.txt is not a report and нет.txt does not exist. The result is 2
    // added, 1 already there, 2 not added, exit 1, and one stderr line for each of the three
    // problems.
    const Outcome run =
        Batch({"history", "add", Fixture("journal.xls"), a, b, a, (dir / "notes.txt").string(),
               (dir / "нет.txt").string(), "--history", history});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "Станция \"journal\". Добавлено в историю: 2, уже были в ней: 1, не добавлено: 2\n");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3) << run.err;
    EXPECT_NE(run.err.find("Отчет \"a.txt\" совпадает с отчетом \"a.txt\" от "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("notes.txt\" не добавлен в историю: в отчете не найдено"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("нет.txt"), std::string::npos) << run.err;

    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Each entry is refused as a usage error: exit 2, with stderr containing the fragment, which
    // names the option or form at fault.
    const Case wrong[] = {
        {{"history", "add", Fixture("journal.xls"), a, b, "--taken", "2024-01-01"},
         "одному отчету"},
        {{"history", "add", Fixture("journal.xls"), a, "--taken", "вчера"}, "--taken"},
        {{"history", "lines", "--last", "1"}, "--last"},
        {{"history", "lines", "--counter", "НЕТ"}, "неизвестный счетчик"},
        {{"history", "trend", "10-0"}, "10-0-0"},
        {{"history", "trend", "1-0-0", "--csv", "--png", "x.png"}, "--png"},
        {{"history", "trend", "1-0-0", "--growth"}, "--growth"},
        {{"history", "erase"}, "неизвестная команда истории"},
        {{"cmdfile", Fixture("journal.xls"), "x.cf", "--no-history"}, "ключи истории"},
        {{"compare", a, b, Fixture("journal.xls"), "x.xlsx", "--taken", "2024-01-01"},
         "одному отчету"},
        {{"history", "add", Fixture("journal.xls"), a, "--taken", "c.txt@2024-01-01"},
         "отчета \"c.txt\" нет"},
        {{"history", "add", Fixture("journal.xls"), a, "--taken", "@2024-01-01"}, "ОТЧЕТ@"},
        {{"history", "set-date", "x", "2024-01-01"}, "ID"},
        {{"history", "set-date", "1", "01.01.2024"}, "ГГГГ-ММ-ДД"},
        {{"history", "rename-exchange", "А"}, "СТАРОЕ_ИМЯ и НОВОЕ_ИМЯ"},
        {{"history", "lines", "--exchange", " "}, "имя станции"},
    };
    for (const Case& c : wrong) {
        SCOPED_TRACE(c.says);
        const Outcome bad = Batch(c.args);
        EXPECT_EQ(bad.status, 2) << bad.err;
        EXPECT_NE(bad.err.find(c.says), std::string::npos) << bad.err;
    }
}

// The history is an input of every run that uses it, with its -wal and -shm: no output
// may take its place, however the history was named, and with or without a program that
// has it open (its -wal and -shm are there only then).
TEST_F(BatchHistory, NoOutputTakesTheHistorysPlace) {
    // One report is added so the history has content to compare byte for byte after every case.
    const std::string report = Report("r.txt", 1);
    const std::string journal = Fixture("journal.xls");
    ASSERT_EQ(Batch({"history", "add", journal, report, "--history", history}).status, 0);
    // The default history under XDG_DATA_HOME/Pelvar is a copy of the same file; the case that
    // sets XDG_DATA_HOME expects writing over it to be refused.
    const fs::path dataHome = dir / "data";
    const std::string byDefault = (dataHome / "Pelvar" / "history.sqlite").string();
    fs::create_directories(dataHome / "Pelvar");
    fs::copy_file(history, byDefault);
    // A hard link under another name and extension. The refusal must still name the history, by
    // the name --history gave it.
    fs::create_hard_link(history, dir / "link.xlsx");
    const std::string link = (dir / "link.xlsx").string();
    // A copy named without an extension, which --png would also take as the name of a PNG.
    const std::string bare = (dir / "history").string();
    fs::copy_file(history, bare);
    // Names of the history's -wal and -shm files; they exist only while another program has it
    // open.
    const std::string wal = history + "-wal", shm = history + "-shm";
    const std::string named = "PELVAR_HISTORY=" + testfiles::ShellQuote(history);
    const std::string dataFolder = "XDG_DATA_HOME=" + testfiles::ShellQuote(dataHome.string());
    struct Case {
        const char* name;
        std::string environment;
        std::vector<std::string> args;
        std::string input; // the file the message names
    };
    const Case cases[] = {
        {"--history", "", {"table", report, journal, history, "--history", history}, history},
        {"its -wal", "", {"table", report, journal, wal, "--history", history}, wal},
        {"its -shm", "", {"compare", report, report, journal, shm, "--history", history}, shm},
        {"a link", "", {"table", report, journal, link, "--history", history}, history},
        {"the variable", named, {"table", report, journal, history}, history},
        {"the default", dataFolder, {"table", report, journal, byDefault}, byDefault},
        {"--no-history",
         "",
         {"table", report, journal, history, "--history", history, "--no-history"},
         history},
        {"cmdfile", named, {"cmdfile", journal, history}, history},
        // A picture's name without an extension is a PNG's, as one without ".sqlite" is.
        {"trend --png", "", {"history", "trend", "1-0-1", "--png", bare, "--history", bare}, bare},
        {"trend --png -wal",
         "PELVAR_HISTORY=" + testfiles::ShellQuote(bare),
         {"history", "trend", "1-0-1", "--png", bare + "-wal"},
         bare + "-wal"},
    };
    // Bytes and folder listing taken before any run, to prove nothing was written.
    const std::string kept = testfiles::ReadFile(history);
    const std::vector<std::string> files = testfiles::FilesIn(dir);
    // Every case runs twice: with the history closed, and with a reader holding it open so that
    // -wal and -shm exist.
    for (const bool open : {false, true}) {
        // Another program that has the history open.
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> reader(nullptr, sqlite3_close);
        if (open) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(history.c_str(), &db), SQLITE_OK);
            reader.reset(db);
            // A query through the open connection, after which -wal and -shm must exist before the
            // cases run.
            ASSERT_EQ(sqlite3_exec(db, "SELECT count(*) FROM reports", nullptr, nullptr, nullptr),
                      SQLITE_OK);
            ASSERT_TRUE(fs::exists(wal) && fs::exists(shm));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (open ? ", open" : ""));
            const Outcome run = testfiles::Shell(
                "env -u PELVAR_HISTORY " + c.environment + " " + Command(c.args), dir);
            // Exit 1 and this exact message, naming the input the output would replace.
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_EQ(run.err, "pelvar-batch: Файл результата совпадает с входным файлом \"" +
                                   c.input + "\"\n");
            // Compared with == inside EXPECT_TRUE, so a failure prints the note and not the file's
            // bytes.
            EXPECT_TRUE(testfiles::ReadFile(history) == kept) << "the history was written over";
            EXPECT_TRUE(testfiles::ReadFile(byDefault) == kept) << "the history was written over";
            EXPECT_TRUE(testfiles::ReadFile(bare) == kept) << "the history was written over";
        }
        // Closes the reader before listing the folder. The listing taken before the reader opened
        // holds no -wal or -shm, and the test expects them gone.
        reader.reset();
        EXPECT_EQ(testfiles::FilesIn(dir), files) << "nothing written beside the history";
    }
    // The history is as it was: its report is still there.
    const Outcome lines = Batch({"history", "lines", "--csv", "--history", history});
    EXPECT_EQ(lines.status, 0) << lines.err;
    EXPECT_NE(lines.out.find(",1-0-2,"), std::string::npos) << lines.out;
}

// The picture is what its name says: a PNG or a PDF, or a refusal that names the kinds.
TEST_F(BatchHistory, ATrendsPictureIsOfTheKindItsNameSays) {
    ASSERT_EQ(
        Batch({"history", "add", Fixture("journal.xls"), Report("r.txt", 1), "--history", history})
            .status,
        0);
    // The fixed signature every PNG file starts with.
    const std::string png = "\x89PNG\r\n\x1a\n";
    struct Case {
        const char* name;
        const char* starts; // nothing: refused
    };
    // Extensions match without regard to case, and a name with no extension gets a PNG. .gif and a
    // name ending in .jpg are refused.
    const Case cases[] = {
        {"t.png", png.c_str()}, {"T.PNG", png.c_str()}, {"t", png.c_str()},     {"t.pdf", "%PDF-"},
        {"T.Pdf", "%PDF-"},     {"t.gif", nullptr},     {"t.png.jpg", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir / c.name;
        const Outcome run = Batch({"history", "trend", "1-0-1", "--counter", "AIS", "--png",
                                   target.string(), "--history", history});
        // A refusal: exit 2, one exact line listing .png and .pdf, and no file left behind.
        if (!c.starts) {
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, "pelvar-batch: --png: файл \"" + target.string() +
                                   "\": известны расширения .png и .pdf (справка: pelvar-batch "
                                   "--help)\n");
            EXPECT_FALSE(fs::exists(target));
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err;
        // The written file starts with the signature of its kind.
        EXPECT_EQ(testfiles::ReadFile(target).substr(0, std::strlen(c.starts)), c.starts);
    }
    // Another reader finds the chart in the PDF: one page, titled with the line.
    const Outcome info =
        testfiles::Shell("pdfinfo " + testfiles::ShellQuote((dir / "t.pdf").string()), dir);
    // t.pdf was written by the loop above; pdfinfo, a separate reader, must find one page and the
    // line in the title.
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Title:           Линия 1-0-1"), std::string::npos) << info.out;
}

// Directions are the journal's text, which may be anything. In CSV a field that a
// spreadsheet would take for a formula gets an apostrophe ahead, inside its quotes; in the
// plain list a line break or a tab is a mark, so that every row stays one line.
TEST_F(BatchHistory, TextFromTheJournalRunsNoFormulaAndSplitsNoRow) {
    struct Case {
        std::string direction;
        std::string csv;   // the field as the CSV holds it
        std::string shown; // in the plain list
    };
    // Each direction goes into one journal row. Fields starting with =, +, -, @, a tab or a
    // carriage return get the apostrophe, but plain -5 does not. Every field with an apostrophe,
    // comma or line break is quoted with inner quotes doubled. In the plain list a tab shows as ␉,
    // and a CR, an LF or CR LF as one ↵.
    const Case cases[] = {
        {"=HYPERLINK(\"http://example.com/x\",\"Тверь\")",
         "\"'=HYPERLINK(\"\"http://example.com/x\"\",\"\"Тверь\"\")\"",
         "=HYPERLINK(\"http://example.com/x\",\"Тверь\")"},
        {"+7 (495) 123", "\"'+7 (495) 123\"", "+7 (495) 123"},
        {"-2+3", "\"'-2+3\"", "-2+3"},
        {"@SUM(A1)", "\"'@SUM(A1)\"", "@SUM(A1)"},
        {"\tТаб", "\"'\tТаб\"", "␉Таб"},
        {"\rВозврат", "\"'\rВозврат\"", "↵Возврат"},
        {"Тверь\nсевер", "\"Тверь\nсевер\"", "Тверь↵север"},
        {"Два\r\nряда", "\"Два\r\nряда\"", "Два↵ряда"},
        {"-5", "-5", "-5"},
        {"Клин, юг", "\"Клин, юг\"", "Клин, юг"},
    };
    // Row k of the journal names line 1-0-k.
    std::string names = "[";
    // Builds a JSON array of the directions by hand: quotes, tabs, CRs and LFs are escaped, and
    // every other byte is copied as is, so Cyrillic stays UTF-8.
    for (const Case& c : cases) {
        // A comma goes before every entry but the first; when the first is added only the opening
        // bracket is there.
        names += names.size() > 1 ? "," : "";
        names += "\"";
        for (char ch : c.direction)
            names += ch == '"'    ? std::string("\\\"")
                     : ch == '\t' ? std::string("\\t")
                     : ch == '\r' ? std::string("\\r")
                     : ch == '\n' ? std::string("\\n")
                                  : std::string(1, ch);
        names += "\"";
    }
    testfiles::WriteFile(dir / "names.json", names + "]");
    // A Python helper writes a journal.xls with these names, which the program then reads like any
    // journal.
    const Outcome made =
        testfiles::Shell("/usr/bin/python3 " +
                             testfiles::ShellQuote(std::string(PELVAR_FIXTURES) +
                                                   "/../support/make_hostile_journal.py") +
                             " names " + testfiles::ShellQuote((dir / "journal.xls").string()) +
                             " " + testfiles::ShellQuote((dir / "names.json").string()),
                         dir);
    ASSERT_EQ(made.status, 0) << made.err;
    const int count = static_cast<int>(std::size(cases));
    const std::string report = Report("отчет\nпервый.txt", 1, count + 1);
    // --taken fixes the date the trend below must show.
    ASSERT_EQ(Batch({"history", "add", (dir / "journal.xls").string(), report, "--history", history,
                     "--taken", "2024-05-01"})
                  .status,
              0);

    const Outcome csv = Batch({"history", "lines", "--csv", "--history", history});
    const Outcome plain = Batch({"history", "lines", "--history", history});
    ASSERT_EQ(csv.status, 0) << csv.err;
    ASSERT_EQ(plain.status, 0) << plain.err;
    // A header and 11 rows; any direction that broke a row in two would raise the count.
    EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 1 + count + 1) << plain.out;
    for (int k = 1; k <= count; ++k) {
        const Case& c = cases[k - 1];
        SCOPED_TRACE(c.csv);
        const std::string ltg = "1-0-" + std::to_string(k);
        // In CSV the direction is a row's first field, right after the previous row's line break,
        // followed by the LTG.
        EXPECT_NE(csv.out.find("\n" + c.csv + "," + ltg + ","), std::string::npos) << csv.out;
        // In the plain list the LTG follows two blanks. The row starts after the line break before
        // it and must begin with the shown direction.
        const std::size_t at = plain.out.find("  " + ltg + " ");
        ASSERT_NE(at, std::string::npos) << plain.out;
        const std::size_t row = plain.out.rfind('\n', at) + 1;
        EXPECT_EQ(plain.out.substr(row, c.shown.size()), c.shown) << plain.out;
    }

    // A line's trend alike, the report's name with its line break too.
    const Outcome trendCsv =
        Batch({"history", "trend", "1-0-1", "--counter", "0", "--csv", "--history", history});
    ASSERT_EQ(trendCsv.status, 0) << trendCsv.err;
    EXPECT_EQ(trendCsv.out, "Дата,Отчет,Направление,AIS 12-50 MS\n2024-05-01 00:00,\"" + report +
                                "\"," + cases[0].csv + ",101\n");
    const Outcome trend =
        Batch({"history", "trend", "1-0-7", "--counter", "0", "--history", history});
    ASSERT_EQ(trend.status, 0) << trend.err;
    EXPECT_EQ(std::count(trend.out.begin(), trend.out.end(), '\n'), 2) << trend.out;
    EXPECT_NE(trend.out.find((dir / "отчет↵первый.txt").string() + "  Тверь↵север  701\n"),
              std::string::npos)
        << trend.out;
}

// Two processes add six 400-line reports each into the same file at once; seeds r and 1000 + r
// keep all twelve reports different.
TEST_F(BatchHistory, TwoProgramsAddingAtOnceBothSucceed) {
    std::vector<std::string> first{"history", "add", Fixture("journal.xls")};
    std::vector<std::string> second = first;
    for (int r = 0; r < 6; ++r) {
        first.push_back(Report("a" + std::to_string(r) + ".txt", r, 400));
        second.push_back(Report("b" + std::to_string(r) + ".txt", 1000 + r, 400));
    }
    for (auto* args : {&first, &second}) {
        args->push_back("--history");
        args->push_back(history);
    }
    const std::string a = (dir / "a.out").string(), b = (dir / "b.out").string();
    // Both start in the background in one subshell; waiting on %1, then %2, echoes the two
    // statuses in that order.
    const Outcome run = testfiles::Shell(
        "(" + Command(first) + " > " + testfiles::ShellQuote(a) + " 2>&1 & " + Command(second) +
            " > " + testfiles::ShellQuote(b) + " 2>&1 & wait %1; echo $?; wait %2; echo $?)",
        dir);
    EXPECT_EQ(run.out, "0\n0\n") << testfiles::ReadFile(a) << testfiles::ReadFile(b);
    const Outcome lines =
        Batch({"history", "lines", "--last", "12", "--csv", "--history", history});
    ASSERT_EQ(lines.status, 0) << lines.err;
    // 400 lines in each program's reports, each line in 6 reports.
    EXPECT_EQ(std::count(lines.out.begin(), lines.out.end(), '\n'), 1 + 400) << lines.err;
    // The reports column shows 12 for lines held by all twelve reports.
    EXPECT_NE(lines.out.find(",12,"), std::string::npos);
}

TEST_F(BatchHistory, TheRankedListAndTheTrendAgreeWithTheReports) {
    // Three reports, a day apart; line L's counters grow by (seed step) each day.
    const int seeds[] = {10, 13, 20};
    for (int r = 0; r < 3; ++r) {
        const Outcome add = Batch({"history", "add", Fixture("journal.xls"),
                                   Report("d" + std::to_string(r) + ".txt", seeds[r]), "--taken",
                                   "2024-05-0" + std::to_string(r + 1), "--history", history});
        ASSERT_EQ(add.status, 0) << add.err;
    }
    // Worked out from the records the report builder says the parser gives.
    auto expected = [&](int line, int last, const std::vector<int>& counters) {
        // latest sums the chosen counters of the newest report. growth sums the differences
        // between consecutive reports among the last ones, which comes to newest minus oldest;
        // with last = 2 only seeds 13 and 20 count.
        int64_t latest = 0, growth = 0;
        for (int n : counters) {
            std::vector<int> values;
            for (int r = 3 - last; r < 3; ++r)
                values.push_back(
                    fake::ReportBlock::TgrpRecord(1, 0, line, seeds[r] + line * 100).counters[n]);
            latest += values.back();
            for (std::size_t i = 1; i < values.size(); ++i)
                growth += values[i] - values[i - 1];
        }
        return std::make_pair(latest, growth);
    };
    // The slips of the two newest reports, a day apart, against the default rates: more than
    // 5 a day is degraded, more than 720 unacceptable, whatever counters the list follows.
    auto attention = [&](int line) {
        // Counter 42 between the two newest reports. If it is seed + L * 100 + 42, as the
        // fixture's Report describes, it grows by 20 - 13 = 7, which is over 5: ухудшение.
        const int grown =
            fake::ReportBlock::TgrpRecord(1, 0, line, seeds[2] + line * 100).counters[42] -
            fake::ReportBlock::TgrpRecord(1, 0, line, seeds[1] + line * 100).counters[42];
        return std::string(grown > 720 ? "недопустимо" : grown > 5 ? "ухудшение" : "");
    };
    struct Case {
        std::vector<std::string> args;
        int last;
        std::vector<int> counters;
    };
    const Case cases[] = {
        {{}, 3, {}}, {{"--last", "2"}, 2, {}}, {{"--counter", "SYN"}, 3, {4, 5, 6, 7}}};
    for (const Case& c : cases) {
        std::vector<int> counters = c.counters;
        // No counters given means all 43, indexes 0 to 42.
        if (counters.empty())
            for (int n = 0; n < 43; ++n)
                counters.push_back(n);
        std::vector<std::string> args{"history", "lines", "--csv", "--history", history};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = Batch(args);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string want = "Направление,LTG,Последнее,Рост,Отчетов,Внимание,Отметка\n";
        // Equal growth: the larger latest value first.
        for (int line = 2; line >= 0; --line) {
            const auto [latest, growth] = expected(line, c.last, counters);
            // The direction and mark fields are empty in every row.
            want += ",1-0-" + std::to_string(line) + "," + std::to_string(latest) + "," +
                    std::to_string(growth) + "," + std::to_string(c.last) + "," + attention(line) +
                    ",\n";
        }
        EXPECT_EQ(run.out, want);
    }

    const Outcome png = Batch({"history", "trend", "1-0-1", "--counter", "AIS", "--png",
                               (dir / "t.png").string(), "--history", history});
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(png.err, "");
    // Its size as the PNG's header gives it: big enough for a person to read.
    for (const char* view : {"", "--growth"}) {
        std::vector<std::string> args{
            "history",   "trend", "1-0-1", "--counter", "AIS", "--png", (dir / "t.png").string(),
            "--history", history};
        if (*view)
            args.push_back(view);
        const Outcome drawn = Batch(args);
        ASSERT_EQ(drawn.status, 0) << drawn.err;
        const std::string bytes = testfiles::ReadFile(dir / "t.png");
        // A PNG holds an 8-byte signature, then the IHDR chunk's length and type at 8 and 12, then
        // a big-endian width at 16 and height at 20; 24 bytes cover them.
        ASSERT_GT(bytes.size(), 24u);
        EXPECT_EQ(bytes.substr(1, 3), "PNG");
        EXPECT_EQ(bytes.substr(12, 4), "IHDR");
        const auto big = [&](std::size_t at) {
            uint32_t value = 0;
            for (std::size_t i = at; i < at + 4; ++i)
                value = value << 8 | static_cast<unsigned char>(bytes[i]);
            return value;
        };
        EXPECT_GE(big(16), 1600u) << view;
        EXPECT_GE(big(20), 1000u) << view;
    }
    // An unknown line is a failure, exit 1, not a usage error.
    const Outcome none = Batch({"history", "trend", "9-9-9", "--history", history});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("линии 9-9-9 нет"), std::string::npos) << none.err;
    // A read command on a missing history fails with exit 1 and does not create the file.
    const Outcome missing = Batch({"history", "lines", "--history", (dir / "нет.sqlite").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(fs::exists(dir / "нет.sqlite"));
}

// «Что ухудшилось с прошлого отчета» from the command line: the two newest reports, a day
// apart, against each other over all counters, worked out from the records the report
// builder says the parser gives.
TEST_F(BatchHistory, TheWorseListAgreesWithTheReports) {
    // Line L's seeds in the three reports: line 0 grows, line 1 stays, line 2 is reset.
    const int seeds[3][3] = {{1, 10, 20}, {101, 113, 113}, {201, 213, 205}};
    // Reports w0 to w2 are built by hand, line l with seeds[l][r], and dated 2024-05-01 to
    // 2024-05-03.
    for (int r = 0; r < 3; ++r) {
        std::vector<std::string> text;
        for (int l = 0; l < 3; ++l) {
            const auto block = fake::ReportBlock::Tgrp(1, 0, l, seeds[l][r]);
            text.insert(text.end(), block.lines.begin(), block.lines.end());
        }
        text.insert(text.end(), 4, "");
        const fs::path report = dir / ("w" + std::to_string(r) + ".txt");
        testfiles::WriteFile(report, fake::JoinLines(text));
        const Outcome add =
            Batch({"history", "add", Fixture("journal.xls"), report.string(), "--taken",
                   "2024-05-0" + std::to_string(r + 1), "--history", history});
        ASSERT_EQ(add.status, 0) << add.err;
    }
    struct Row {
        int line, counter;
        int64_t before, after, growth;
    };
    // Expected rows grouped by line, each group paired with the line's total growth.
    std::vector<std::pair<int64_t, std::vector<Row>>> lines;
    for (int l = 0; l < 3; ++l) {
        const auto before = fake::ReportBlock::TgrpRecord(1, 0, l, seeds[l][1]).counters;
        const auto after = fake::ReportBlock::TgrpRecord(1, 0, l, seeds[l][2]).counters;
        std::vector<Row> rows;
        int64_t total = 0;
        for (int n = 0; n < 43; ++n) {
            // A fall counts as a reset and the growth is the new value. Before 10 and after 20
            // gives 10; before 213 and after 205 gives 205.
            const int64_t growth = after[n] >= before[n] ? after[n] - before[n] : after[n];
            // Only counters that grew get a row; a line with none is dropped below.
            if (growth > 0)
                rows.push_back({l, n, before[n], after[n], growth});
            total += growth;
        }
        // Within a line, larger growth comes first; stable_sort keeps counter order among ties.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.growth > b.growth; });
        if (!rows.empty())
            lines.emplace_back(total, rows);
    }
    // Lines are ordered by total growth, largest first, ties kept in line order.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    ASSERT_EQ(lines.size(), 2u) << "line 1 did not grow";
    std::string want = "Направление,LTG,Счетчик,Было,Стало,Рост,Внимание,Отметка\n";
    for (const auto& [total, rows] : lines)
        for (const Row& row : rows) {
            // The slips, a day apart: more than 5 is degraded, more than 720 unacceptable.
            const char* level = row.counter != 42  ? ""
                                : row.growth > 720 ? "недопустимо"
                                : row.growth > 5   ? "ухудшение"
                                                   : "";
            // history::CounterName gives the column name for counter index n, as the program
            // prints it.
            want += ",1-0-" + std::to_string(row.line) + "," + history::CounterName(row.counter) +
                    "," + std::to_string(row.before) + "," + std::to_string(row.after) + "," +
                    std::to_string(row.growth) + "," + level + ",\n";
        }
    const Outcome csv = Batch({"history", "worse", "--csv", "--history", history});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, want);

    const Outcome plain = Batch({"history", "worse", "--history", history});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The plain list's first line names the two newest reports with their dates.
    EXPECT_EQ(plain.out.substr(0, plain.out.find('\n')),
              "Что ухудшилось с прошлого отчета: 2024-05-02 00:00 w1.txt → 2024-05-03 00:00 "
              "w2.txt");
    // A title, one more line, and 43 rows for each of the two lines that grew: 86 rows.
    EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 1 + 1 + 43 + 43) << plain.out;

    // One report is no comparison.
    const std::string single = (dir / "one.sqlite").string();
    // A history of one report cannot be compared: exit 1 and nothing on stdout.
    ASSERT_EQ(Batch({"history", "add", Fixture("journal.xls"), (dir / "w0.txt").string(),
                     "--history", single})
                  .status,
              0);
    const Outcome alone = Batch({"history", "worse", "--history", single});
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.out, "");
    EXPECT_NE(alone.err.find("меньше двух отчетов"), std::string::npos) << alone.err;
}

// A line marked as known from the command line: last in the ranked list, out of what got
// worse, until a report after the mark shows it grown; copied with the history; taken off.
TEST_F(BatchHistory, AKnownLineIsMarkedCopiedAndTakenOff) {
    // Adds a report with a fixed date. A failed ASSERT inside the lambda ends only the lambda, not
    // the test.
    const auto add = [&](const std::string& name, int seed, const std::string& taken) {
        const Outcome run = Batch({"history", "add", Fixture("journal.xls"), Report(name, seed),
                                   "--taken", taken, "--history", history});
        ASSERT_EQ(run.status, 0) << run.err;
    };
    // Seeds 10, then 13: every line grows by the same amount.
    add("a.txt", 10, "2024-05-01");
    add("b.txt", 13, "2024-05-02");
    Outcome run =
        Batch({"history", "mark", "1-0-2", "в ремонте, заявка 1234", "--history", history});
    ASSERT_EQ(run.status, 0) << run.err;
    // The reply names the line and ends with the note; the time between them is not fixed.
    EXPECT_TRUE(run.out.starts_with("Линия 1-0-2 известна с ")) << run.out;
    EXPECT_TRUE(run.out.ends_with(": в ремонте, заявка 1234\n")) << run.out;

    // Returns the row from the LTG field to the row's end, or an empty string when the line is not
    // listed, so a later find on it simply fails.
    const auto rowOf = [](const std::string& out, const std::string& line) {
        const std::size_t at = out.find("," + line + ",");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    run = Batch({"history", "lines", "--csv", "--history", history});
    ASSERT_EQ(run.status, 0) << run.err;
    // Every line grew alike, and 1-0-2 holds most, but it is known: last.
    EXPECT_LT(run.out.find(",1-0-1,"), run.out.find(",1-0-0,")) << run.out;
    EXPECT_LT(run.out.find(",1-0-0,"), run.out.find(",1-0-2,")) << run.out;
    EXPECT_NE(rowOf(run.out, "1-0-2").find(": в ремонте, заявка 1234"), std::string::npos)
        << run.out;
    run = Batch({"history", "worse", "--history", history});
    ASSERT_EQ(run.status, 0) << run.err;
    // Known and not grown since the mark, 1-0-2 leaves the worse list and is counted in its last
    // line.
    EXPECT_EQ(run.out.find(" 1-0-2 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" 1-0-1 "), std::string::npos) << run.out;
    EXPECT_TRUE(
        run.out.ends_with("Не показаны известные линии, которые не выросли после отметки: 1\n"))
        << run.out;

    const std::string copy = (dir / "copy.sqlite").string();
    // The copy gets both reports and the mark.
    run = Batch({"history", "copy", history, copy});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Скопировано отчетов: 2, уже были в истории: 0\n"
                       "Скопировано отметок «известна»: 1\n");

    // A report after the mark, in which it grew: back in its place, its mark shown.
    add("c.txt", 20, "2099-01-01");
    // c.txt is dated 2099-01-01, later than the mark, and 1-0-2 grew in it, so its row is shown
    // again with a note that it grew after the mark.
    run = Batch({"history", "worse", "--csv", "--history", history});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(rowOf(run.out, "1-0-2").find("; выросла после отметки"), std::string::npos)
        << run.out;
    run = Batch({"history", "lines", "--csv", "--history", history});
    // In the ranked list 1-0-2 is first again, by its larger values.
    EXPECT_LT(run.out.find(",1-0-2,"), run.out.find(",1-0-1,")) << run.out;
    EXPECT_LT(run.out.find(",1-0-1,"), run.out.find(",1-0-0,")) << run.out;
    // The copy knows the line as the history did before that report.
    run = Batch({"history", "lines", "--csv", "--history", copy});
    EXPECT_NE(rowOf(run.out, "1-0-2").find(": в ремонте, заявка 1234"), std::string::npos)
        << run.out;

    run = Batch({"history", "unmark", "1-0-2", "--history", history});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Отметка «известна» снята с линии 1-0-2\n");
    run = Batch({"history", "lines", "--csv", "--history", history});
    EXPECT_EQ(rowOf(run.out, "1-0-2").find("известна"), std::string::npos) << run.out;
    // A second unmark finds no mark: exit 1.
    run = Batch({"history", "unmark", "1-0-2", "--history", history});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("не отмечена"), std::string::npos) << run.err;

    struct Refused {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // An unknown line gives exit 1. A blank note, a two-line note, a malformed line name or a
    // missing note is a usage error, exit 2.
    const Refused refusals[] = {
        {{"history", "mark", "9-9-9", "в ремонте"}, 1, "линии 9-9-9 нет"},
        {{"history", "mark", "1-0-2", " "}, 2, "нужна заметка"},
        {{"history", "mark", "1-0-2", "в ремонте\nзаявка"}, 2, "в одну строку"},
        {{"history", "mark", "один", "в ремонте"}, 2, "например 10-0-0"},
        {{"history", "mark", "1-0-2"}, 2, "нужны ЛИНИЯ и ЗАМЕТКА"},
        {{"history", "unmark", "один"}, 2, "например 10-0-0"},
    };
    for (const Refused& r : refusals) {
        std::vector<std::string> args = r.args;
        args.insert(args.end(), {"--history", history});
        run = Batch(args);
        SCOPED_TRACE(r.says);
        EXPECT_EQ(run.status, r.status);
        EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
    }
}

// A report whose end cuts its last block off: its other lines are kept, and the user is told
// which block is not.
TEST_F(BatchHistory, AddingAReportCutInsideABlockKeepsItsOtherLinesAndSaysSo) {
    std::vector<std::string> lines;
    for (int l = 0; l < 3; ++l) {
        const auto block = fake::ReportBlock::Tgrp(1, 0, l, l * 100);
        lines.insert(lines.end(), block.lines.begin(), block.lines.end());
    }
    lines.resize(100); // the third block's lines 0 to 17
    const fs::path cut = dir / "обрывок.txt";
    // No blank lines are added after the cut, unlike in the fixture's Report.
    testfiles::WriteFile(cut, fake::JoinLines(lines));
    Outcome run =
        Batch({"history", "add", Fixture("journal.xls"), cut.string(), "--history", history});
    // The add still succeeds and counts the report as added.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Станция \"journal\". Добавлено в историю: 1, уже были в ней: 0, не добавлено: 0\n");
    // The third block's marker line: 2 * 41 + 4 + 1.
    EXPECT_EQ(run.err, "pelvar-batch: В отчете \"" + cut.string() +
                           "\" блок счетчиков со строкой OPTS6 в строке 87 оборван концом "
                           "отчета и не прочитан.\n");
    run = Batch({"history", "lines", "--csv", "--history", history});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(",1-0-1,"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(",1-0-2,"), std::string::npos) << run.out;
}

} // namespace
