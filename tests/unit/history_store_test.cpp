/*
 * Tests the SQLite and PostgreSQL history stores end to end. HistoryFile works on a real SQLite
 * file in a scratch folder, using RawFile to build, damage or inspect it beside the store, and
 * checks what opening and adding refuse, what KeepReports reports, and that refused files keep
 * their bytes. HistoryStores runs each case on both store kinds through historytest::Place, which
 * opens stores and also runs SQL past them, so each case checks both what the store returns and
 * what the database holds. Some tests fork child processes or start a thread to stand in for a
 * second program.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "history/keeping.h"
#include "history/report_lines.h"
#include "history/sqlite/sqlite_history.h"
#include "history/store/history_sql.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_files.h"
#include "tests/unit/history_places.h"

// The history in real SQLite files: what an add keeps, and what a crash, a second program,
// a damaged or foreign file and an unwritable place do to it.
namespace {

namespace fs = std::filesystem;
using history::AddResult;
using history::HistoryError;
using history::KeptReport;
using history::ReportFacts;
using history::StoredLine;
using Kind = HistoryError::Kind;

// Counters are seed, seed+1, …: seed 2 gives counters[0]=2 and counters[1]=3, so lines with
// different seeds never compare equal.
StoredLine Line(int ltg1, int ltg2, int pdc, const std::string& direction, int seed,
                bool dlu = false) {
    StoredLine line;
    line.key = {ltg1, ltg2, pdc};
    line.isDlu = dlu;
    line.direction = direction;
    for (int n = 0; n < kCounterCount; ++n)
        line.counters[static_cast<std::size_t>(n)] = seed + n;
    return line;
}

// The hash doubles as the file name, and addedAt is taken+60 (taken 1000 gives 1060), so expected
// facts can be rebuilt from the two arguments.
ReportFacts Facts(const std::string& hash, int64_t taken) {
    return {"/reports/" + hash + ".txt", 1000, hash, taken, taken + 60, "А-1"};
}

using historytest::RawFile;

class HistoryFile : public ::testing::Test {
protected:
    // Only the path is set and nothing is created, so each test decides whether the file exists
    // before opening.
    void SetUp() override { file = dir / "history.sqlite"; }

    // Many callers drop the returned store at once, when only its effect on the file matters.
    std::unique_ptr<history::HistoryStore>
    Open(std::chrono::milliseconds busy = std::chrono::seconds(15)) {
        return history::OpenSqliteHistory(file.string(), {busy});
    }

    // What Open does with the file, when it refuses it.
    static Kind Refusal(const std::function<void()>& open, std::string* message = nullptr) {
        try {
            open();
        } catch (const HistoryError& error) {
            if (message)
                *message = error.what();
            return error.kind();
        }
        // Reached only if open returned normally; it records a failure and returns Failed, so the
        // caller's expected kind also fails unless that kind was Failed.
        ADD_FAILURE() << "the file was opened";
        return Kind::Failed;
    }

    // dir refers into scratch, so scratch must stay declared first: members are initialised in
    // declaration order.
    testfiles::ScratchFolder scratch{"pelvar_history"};
    const fs::path& dir = scratch.Path();
    fs::path file;
};

TEST_F(HistoryFile, AFileThatIsNoHistoryOfOursIsRefusedAndLeftAsItWas) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        Kind kind;
        const char* says;
    };
    const Case cases[] = {
        {"a text file", [](const fs::path& p) { testfiles::WriteFile(p, std::string(5000, 'x')); },
         Kind::NotAHistory, "не является историей"},
        {"another program's database",
         [](const fs::path& p) {
             RawFile raw(p);
             raw.Exec("CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('мое')");
         },
         Kind::NotAHistory, "не является историей"},
        {"a history whose pages are overwritten",
         [](const fs::path& p) {
             {
                 // Twenty reports of 200 lines each spread the history over many pages, so page 1
                 // is one page among many.
                 auto store = history::OpenSqliteHistory(p.string());
                 for (int r = 0; r < 20; ++r) {
                     std::vector<StoredLine> lines;
                     for (int i = 0; i < 200; ++i)
                         lines.push_back(Line(i, r, 0, "В", i));
                     store->AddReport(Facts("r" + std::to_string(r), r), lines);
                 }
             }
             // A TRUNCATE checkpoint copies the write-ahead log into the main file and empties the
             // log, so the bytes read next hold every report.
             RawFile(p).Exec("PRAGMA wal_checkpoint(TRUNCATE)");
             // The loop rewrites offsets 100 to 4095 with a pattern that varies by offset; the
             // bytes before offset 100 keep their values.
             std::string bytes = testfiles::ReadFile(p);
             // Page 1 holds the schema: its tables' roots lead into garbage.
             for (std::size_t i = 100; i < 4096; ++i)
                 bytes[i] = static_cast<char>(0xA5 ^ i);
             testfiles::WriteFile(p, bytes);
         },
         Kind::Damaged, "поврежден"},
        {"a history of a later version",
         [](const fs::path& p) {
             // Opening a fresh path makes a current history; the store is dropped at once, and the
             // version row is then raised past any known one.
             history::OpenSqliteHistory(p.string());
             RawFile(p).Exec("UPDATE history_info SET value = '99' WHERE name = 'schema_version'");
         },
         Kind::TooNew, "более новой версией"},
    };
    // Each case starts from an emptied folder, so no file or log from an earlier case is left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.make(file);
        // Checkpointed first, so the snapshot below holds all of the file's content and any write
        // made by the refused open shows up as a byte difference.
        RawFile(file).Exec("PRAGMA wal_checkpoint(TRUNCATE)");
        const std::string before = testfiles::ReadFile(file);
        std::string message;
        EXPECT_EQ(Refusal([&] { Open(); }, &message), c.kind);
        EXPECT_NE(message.find(file.string()), std::string::npos) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_EQ(testfiles::ReadFile(file), before) << "the file was changed";
    }
}

TEST_F(HistoryFile, AnEmptyFileBecomesAHistory) {
    // A zero-byte file counts as holding nothing, so it is taken over and made a history.
    testfiles::WriteFile(file, "");
    auto store = Open();
    EXPECT_EQ(store->SchemaVersion(), history::sql::LatestVersion());
    EXPECT_EQ(store->AddReport(Facts("a", 1), {}), AddResult::Added);
    // Written ahead, so that readers and a writer go on side by side.
    EXPECT_EQ(RawFile(file).One("PRAGMA journal_mode"), "wal");
}

// A first version's history as a copy through the sqlite3 tool's .dump and .read leaves it:
// in SQLite's own journal mode.
TEST_F(HistoryFile, AFirstVersionHistoryIsWrittenAheadOnceBroughtUpToDate) {
    std::string dump = testfiles::ReadFile(fs::path(PELVAR_FIXTURES) / "history" / "version1.sql");
    const std::string wal = "PRAGMA journal_mode = WAL;\n";
    ASSERT_NE(dump.find(wal), std::string::npos);
    dump.erase(dump.find(wal), wal.size());
    ASSERT_EQ(RawFile(file).Exec(dump), SQLITE_OK);
    ASSERT_EQ(RawFile(file).One("PRAGMA journal_mode"), "delete");
    // Opening alone, with no add, switches the mode.
    Open();
    EXPECT_EQ(RawFile(file).One("PRAGMA journal_mode"), "wal");
}

// One busy moment, another program adding past the wait, costs that report only: the
// history stays on, and the report goes in the next time.
TEST_F(HistoryFile, ABusyHistoryMissesOneReportAndStaysOn) {
    // The first add creates the file and its tables before the other connection takes the lock.
    Open()->AddReport(Facts("a", 1), {});
    RawFile other(file);
    // BEGIN IMMEDIATE takes the write lock and holds it until COMMIT, so KeepReports meets a busy
    // file.
    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
    testfiles::WriteFile(dir / "r.txt", "report");
    const std::vector<history::ReadReport> reports = {
        historytest::ReadOf(dir / "r.txt", {Line(1, 0, 0, "А", 0)}, 7)};
    const history::KeepOutcome busy = history::KeepReports({true, file.string()}, {}, reports);
    // Busy is not a reason to stop keeping the history: turnOff stays false and only the message
    // reports the miss.
    EXPECT_FALSE(busy.turnOff);
    EXPECT_NE(busy.message.find("занята другой программой"), std::string::npos) << busy.message;
    EXPECT_NE(busy.message.find("Отчет не добавлен в историю."), std::string::npos) << busy.message;
    ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
    // Once the lock is released the same reads go in; the count of 2 is report "a" plus this one.
    EXPECT_EQ(history::KeepReports({true, file.string()}, {}, reports).message, "");
    EXPECT_EQ(RawFile(file).One("SELECT COUNT(*) FROM reports"), "2");
}

// The job hands its records over as they are; the file holds each line once, as its last
// printing gave it, the unread counter unknown.
TEST_F(HistoryFile, AJobsRecordsAreKeptAsTheirLines) {
    sTeck<tApoint> records;
    tApoint first;
    first.ltg1 = 7, first.ltg2 = 1, first.pdcLink = 30, first.direction = "Клин";
    first.counters.fill(2);
    tApoint last = first;
    last.counters.fill(5);
    // A counter of -1 is expected back as NULL in c1.
    last.counters[1] = -1;
    tApoint broken;
    broken.SetError();
    tApoint dlu;
    dlu.ltg1 = 8, dlu.isDlu = 1, dlu.direction = "Тула";
    for (const tApoint& r : {first, broken, last, dlu})
        records.Push(r);
    testfiles::WriteFile(dir / "r.txt", "report");
    const history::ReadReport read = historytest::ReadOf(dir / "r.txt", {}, 7);
    const history::KeepOutcome outcome = history::KeepReports(
        {true, file.string()}, {}, {{read.path, read.stamp, history::KeptLines(records), 7}});
    EXPECT_EQ(outcome.message, "");
    RawFile raw(file);
    EXPECT_EQ(raw.One("SELECT line_count FROM reports"), "2");
    EXPECT_EQ(raw.One("SELECT COUNT(*) FROM report_lines"), "2");
    EXPECT_EQ(raw.One("SELECT direction || ' ' || c0 || ' ' || c42 || ' ' || is_dlu FROM "
                      "report_lines WHERE ltg1 = 7 AND ltg2 = 1 AND pdc_link = 30"),
              "Клин 5 5 0");
    EXPECT_EQ(raw.One("SELECT c1 FROM report_lines WHERE ltg1 = 7"), "NULL");
    EXPECT_EQ(raw.One("SELECT direction || ' ' || is_dlu FROM report_lines WHERE ltg1 = 8"),
              "Тула 1");
}

TEST_F(HistoryFile, APlaceThatCannotBeWrittenTurnsTheHistoryOffWithOneMessage) {
    testfiles::WriteFile(dir / "afile", "x");
    // One path lies under a regular file and one under /proc; each must raise CannotOpen naming
    // the path, and KeepReports must turn the history off.
    for (const fs::path& place :
         {dir / "afile" / "history.sqlite", fs::path("/proc/pelvar/history.sqlite")}) {
        SCOPED_TRACE(place.string());
        std::string message;
        EXPECT_EQ(Refusal([&] { history::OpenSqliteHistory(place.string()); }, &message),
                  Kind::CannotOpen);
        EXPECT_NE(message.find(place.string()), std::string::npos) << message;

        const history::KeepOutcome outcome = history::KeepReports(
            {true, place.string()}, {}, {{"/nowhere.txt", {}, {Line(1, 0, 0, "А", 0)}}});
        EXPECT_TRUE(outcome.turnOff);
        EXPECT_NE(outcome.message.find("не ведется"), std::string::npos) << outcome.message;
    }
    const std::string unreachable = (dir / "afile" / "h").string();
    const std::vector<StoredLine> one{Line(1, 0, 0, "А", 0)};
    // With keeping switched off, even an unreachable place gives no message; with it on and a
    // report of no lines, there is no message either.
    EXPECT_EQ(history::KeepReports({false, unreachable}, {}, {{"/x.txt", {}, one}}).message, "")
        << "a history not kept is not even opened";
    EXPECT_EQ(history::KeepReports({true, unreachable}, {}, {{"/x.txt", {}, {}}}).message, "")
        << "a report without lines is not kept";
}

// A page damaged where neither opening nor adding reads: SQLite's own check finds it before
// anything is written.
TEST_F(HistoryFile, ADamagedPageIsFoundBeforeAnythingIsWrittenAndTheFileLeftAsItWas) {
    {
        // 20 reports of 200 lines make report_lines span many leaf pages, so one damaged leaf
        // holds only part of the first report.
        auto store = Open();
        for (int r = 0; r < 20; ++r) {
            std::vector<StoredLine> lines;
            for (int i = 0; i < 200; ++i)
                lines.push_back(Line(i, r, 0, "Тверь", i));
            store->AddReport(Facts("r" + std::to_string(r), r), lines);
        }
    }
    int64_t page = 0;
    {
        const RawFile raw(file);
        // Checkpointed first, so the page numbers dbstat gives are those of the main file that is
        // then read and altered.
        ASSERT_EQ(raw.Exec("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
        // The first report's lines: the leftmost leaf of their tree.
        page = std::stoll(raw.One("SELECT pageno FROM dbstat WHERE name = 'report_lines'"
                                  " AND pagetype = 'leaf' ORDER BY path LIMIT 1"));
    }
    std::string bytes = testfiles::ReadFile(file);
    // Its first cell said to lie past the end of the page.
    const std::size_t cells = static_cast<std::size_t>(page - 1) * 4096 + 8;
    bytes[cells] = static_cast<char>(0xFF);
    bytes[cells + 1] = static_cast<char>(0xF0);
    testfiles::WriteFile(file, bytes);

    // Opening and listing reports succeed despite the damaged page.
    auto store = Open();
    EXPECT_EQ(store->Reports().size(), 20u) << "reading goes on";
    std::string message;
    EXPECT_EQ(
        Refusal([&] { store->AddReport(Facts("new", 30), {Line(1, 0, 0, "А", 0)}); }, &message),
        Kind::Damaged);
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    EXPECT_NE(message.find("поврежден"), std::string::npos) << message;
    EXPECT_NE(message.find("On tree page " + std::to_string(page)), std::string::npos) << message;
    EXPECT_NE(message.find("резервной копии"), std::string::npos) << message;
    // RemoveReport is refused as Damaged as well.
    EXPECT_EQ(Refusal([&] { store->RemoveReport(1); }), Kind::Damaged);
    // The store is closed before the bytes are compared, so anything written on closing would also
    // count as a change.
    store.reset();
    EXPECT_TRUE(testfiles::ReadFile(file) == bytes) << "the file was changed";

    testfiles::WriteFile(dir / "r.txt", "a report");
    const history::KeepOutcome outcome = history::KeepReports(
        {true, file.string()}, {}, {historytest::ReadOf(dir / "r.txt", {Line(1, 0, 0, "А", 0)})});
    // Through KeepReports the same damage turns the history off instead of being raised.
    EXPECT_TRUE(outcome.turnOff);
    EXPECT_NE(outcome.message.find("поврежден"), std::string::npos) << outcome.message;
    EXPECT_TRUE(testfiles::ReadFile(file) == bytes) << "the file was changed";
}

// A file becomes a history only when nothing at all is in it yet.
TEST_F(HistoryFile, AFileThatHoldsAnythingOrIsMarkedBecomesNoHistory) {
    struct Case {
        const char* name;
        const char* make;
    };
    const Case cases[] = {
        {"a view alone", "CREATE VIEW notes AS SELECT 'мое' AS t"},
        {"a mark of another program alone", "PRAGMA user_version = 7"},
        {"a view and the mark", "CREATE VIEW notes AS SELECT 1 AS t; PRAGMA user_version = 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Each case writes only a view or a nonzero user_version, and leaves no table of its own.
        ASSERT_EQ(RawFile(file).Exec(c.make), SQLITE_OK);
        const std::string before = testfiles::ReadFile(file);
        std::string message;
        EXPECT_EQ(Refusal([&] { Open(); }, &message), Kind::NotAHistory);
        EXPECT_NE(message.find("не является историей"), std::string::npos) << message;
        EXPECT_EQ(testfiles::ReadFile(file), before) << "the file was changed";
        // The refused file stays in rollback-journal mode, so opening never switched it to
        // write-ahead logging.
        EXPECT_EQ(RawFile(file).One("PRAGMA journal_mode"), "delete");
    }
}

// A device, a FIFO, a socket or a folder under the history's name: refused at once, and
// nothing made beside it.
TEST_F(HistoryFile, OnlyARegularFileOrAPlaceForOneCanBeAHistory) {
    const fs::path fifo = dir / "fifo.sqlite";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socket = dir / "socket.sqlite";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    // bind creates the socket's file in the folder, so the history's name exists as a socket.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_directories(dir / "folder.sqlite");
    const std::pair<fs::path, const char*> cases[] = {
        {"/dev/null", "устройство"},
        {fifo, "канал"},
        {socket, "сокет"},
        {dir / "folder.sqlite", "папка"},
    };
    for (const auto& [place, kind] : cases) {
        SCOPED_TRACE(place.string());
        std::string message;
        EXPECT_EQ(Refusal([&] { history::OpenSqliteHistory(place.string()); }, &message),
                  Kind::NotAHistory);
        EXPECT_NE(message.find(place.string()), std::string::npos) << message;
        EXPECT_NE(message.find(kind), std::string::npos) << message;
        // Nothing is created beside a refused place: no rollback journal, log or shared-memory
        // file.
        for (const char* beside : {"-journal", "-wal", "-shm"})
            EXPECT_FALSE(fs::exists(place.string() + beside)) << beside;
    }
    ::close(listener);
    // The listener is closed first; the socket's file stays, so the folder must hold exactly the
    // three things made here.
    EXPECT_EQ(testfiles::FilesIn(dir),
              (std::vector<std::string>{"fifo.sqlite", "folder.sqlite", "socket.sqlite"}));
}

// Eight programs let go at the same moment on a file that is not there yet: making it,
// and switching it to its log written ahead, waits on the others as adding does.
TEST_F(HistoryFile, EightProgramsMakingTheFileAtOnceAllAddTheirReports) {
    constexpr int kPrograms = 8;
    int gate[2];
    // The children block in read on the pipe until every write end is closed; end of file is the
    // go signal, and a byte read instead makes the child exit with 3.
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kPrograms; ++p) {
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        // Each child closes its own copy of the write end; otherwise that copy would keep end of
        // file from ever arriving.
        if (child == 0) {
            ::close(gate[1]);
            char go;
            if (::read(gate[0], &go, 1) != 0)
                ::_exit(3);
            try {
                // Each child adds its own report, with a distinct hash, so eight reports are
                // expected.
                Open()->AddReport(Facts("p" + std::to_string(p), p), {Line(p, 0, 0, "А", p)});
            } catch (const HistoryError& error) {
                // A child's gtest failures do not reach the parent, so the error text goes into a
                // "failed<n>" file and the exit status reports it; _exit runs no destructors of
                // the fixture copied into the child.
                testfiles::WriteFile(dir / ("failed" + std::to_string(p)), error.what());
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]); // all at once
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Each child's error is turned into a failure here in the parent.
    for (const std::string& name : testfiles::FilesIn(dir))
        if (name.starts_with("failed"))
            ADD_FAILURE() << testfiles::ReadFile(dir / name);
    // All eight adds landed, and the file ended in write-ahead mode despite the race to create it.
    EXPECT_EQ(RawFile(file).One("SELECT COUNT(*) FROM reports"), "8");
    EXPECT_EQ(RawFile(file).One("PRAGMA journal_mode"), "wal");
}

// The cases every store answers alike: a SQLite file and a database on the PostgreSQL
// server, each looked into past the store.
class HistoryStores : public ::testing::TestWithParam<historytest::StoreKind> {
protected:
    // Each test gets a fresh place of the parameter's kind.
    void SetUp() override { place = historytest::MakePlace(GetParam()); }
    bool IsFile() const { return GetParam() == historytest::StoreKind::SQLite; }
    std::unique_ptr<historytest::Place> place;
};
INSTANTIATE_TEST_SUITE_P(Stores, HistoryStores,
                         ::testing::Values(historytest::StoreKind::SQLite,
                                           historytest::StoreKind::PostgreSQL),
                         historytest::KindName);

// Same contract as HistoryFile::Refusal, but a free function, so the parameterised fixture can use
// it.
Kind RefusalOf(const std::function<void()>& work, std::string* message = nullptr) {
    try {
        work();
    } catch (const HistoryError& error) {
        if (message)
            *message = error.what();
        return error.kind();
    }
    ADD_FAILURE() << "no refusal";
    return Kind::Failed;
}

TEST_P(HistoryStores, AddingKeepsWhatEachReportSaid) {
    // Counters 0 and 42 are unknown and the rest are n, so c1 is 1 and the whole line is compared
    // after reading back.
    StoredLine unread = Line(12, 3, 5, "Клин", 0);
    unread.counters[0] = history::kUnknown;
    unread.counters[42] = history::kUnknown;
    struct Case {
        const char* name;
        ReportFacts facts;
        std::vector<StoredLine> lines;
        AddResult result;
        int reportsAfter;
    };
    // The cases run in order on one store, so reportsAfter counts earlier cases: 1, 1, 2, 3, 4.
    // The second reuses hash h1 with another name and times and is AlreadyKept; a report with no
    // lines still counts.
    const std::vector<Case> cases = {
        {"new",
         Facts("h1", 1000),
         {Line(10, 0, 0, "Тверь", 1), Line(11, 0, 1, "Клин", 2, true)},
         AddResult::Added,
         1},
        {"the same content again, under another name",
         {"/elsewhere/copy.txt", 1000, "h1", 5000, 6000, "А-1"},
         {Line(10, 0, 0, "Тверь", 1)},
         AddResult::AlreadyKept,
         1},
        {"a direction renamed since",
         Facts("h2", 2000),
         {Line(10, 0, 0, "Тверь-Север", 50)},
         AddResult::Added,
         2},
        {"counters that were not read", Facts("h3", 3000), {unread}, AddResult::Added, 3},
        {"no lines at all", Facts("h4", 4000), {}, AddResult::Added, 4},
    };
    auto store = place->Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store->AddReport(c.facts, c.lines), c.result);
        EXPECT_EQ(store->Reports().size(), static_cast<std::size_t>(c.reportsAfter));
    }

    // Read back through a store opened anew.
    store = place->Open();
    // The new store is opened before the assignment destroys the old one, and the values below
    // come from the database, not from the first store's memory.
    const std::vector<KeptReport> kept = store->Reports();
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].facts.fileName, "/reports/h1.txt");
    EXPECT_EQ(kept[0].facts.takenAt, 1000);
    // addedAt 1060 is h1's taken 1000 + 60; the duplicate's times of 5000 and 6000 were not kept.
    EXPECT_EQ(kept[0].facts.addedAt, 1060);
    EXPECT_EQ(kept[0].lineCount, 2);
    std::vector<StoredLine> first;
    store->ReadReportLines(kept[0].id, [&](const StoredLine& l) { first.push_back(l); });
    ASSERT_EQ(first.size(), 2u);
    // Lines are sorted by ltg1 before comparing, so the check does not depend on the order
    // ReadReportLines gives.
    std::sort(first.begin(), first.end(), [](auto& a, auto& b) { return a.key.ltg1 < b.key.ltg1; });
    EXPECT_EQ(first[0], Line(10, 0, 0, "Тверь", 1));
    EXPECT_EQ(first[1], Line(11, 0, 1, "Клин", 2, true));

    // Each report keeps the direction the journal gave then.
    const auto trend = store->ReadLine({10, 0, 0});
    ASSERT_EQ(trend.size(), 2u);
    EXPECT_EQ(trend[0].second.direction, "Тверь");
    EXPECT_EQ(trend[1].second.direction, "Тверь-Север");
    EXPECT_EQ(trend[1].second.counters[0], 50);

    // "err" is unknown in the database, not 0.
    EXPECT_EQ(store->ReadLine({12, 3, 5}).at(0).second, unread);
    // Checks the raw column, so an unknown counter is stored as NULL and not as a number.
    EXPECT_EQ(place->One("SELECT c0 FROM report_lines WHERE ltg1 = 12"), "NULL");
    EXPECT_EQ(place->One("SELECT c1 FROM report_lines WHERE ltg1 = 12"), "1");
}

// Lines made one at a time as the add asks for them, each in the place of the one before:
// no store may hold on to a line it was given.
class MadeLines : public history::LineSource {
public:
    // count: what it says it gives; given: how many it does; failAt: the line whose making
    // fails, when it is below given.
    MadeLines(int count, int given, int failAt = -1)
        : count_(count), given_(given), failAt_(failAt) {}
    // Count reports the constructor's figure, not how many Next will give, so a store that trusts
    // it must still check the lines it gets.
    int Count() const override { return count_; }
    // failAt is checked before given, so a failAt below given throws at that line; the default -1
    // never matches, because made_ starts at 0.
    const StoredLine* Next() override {
        if (made_ == failAt_)
            throw std::runtime_error("отчет оборвался при чтении");
        if (made_ == given_)
            return nullptr;
        // line_ is overwritten on each call, so a pointer kept from an earlier call now shows a
        // later line.
        line_ = Made(made_++);
        return &line_;
    }
    // Deterministic in i (key i-0-1, direction "Линия i", counters from i), so the expected lines
    // can be rebuilt after the add.
    static StoredLine Made(int i) { return Line(i, 0, 1, "Линия " + std::to_string(i), i); }

private:
    int count_, given_, failAt_;
    int made_ = 0;
    StoredLine line_;
};

TEST_P(HistoryStores, LinesMadeAsTheAddAsksForThemAreEachKept) {
    auto store = place->Open();
    MadeLines lines(2500, 2500);
    ASSERT_EQ(store->AddReport(Facts("made", 1), lines), AddResult::Added);
    const auto kept = store->Reports();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].lineCount, 2500);
    std::map<int, StoredLine> read, made;
    // Keyed by ltg1, which is unique per made line, so the comparison ignores read order.
    store->ReadReportLines(kept[0].id, [&](const StoredLine& l) { read.emplace(l.key.ltg1, l); });
    for (int i = 0; i < 2500; ++i)
        made.emplace(i, MadeLines::Made(i));
    EXPECT_TRUE(read == made);
    EXPECT_EQ(place->One("SELECT direction FROM report_lines WHERE ltg1 = 1999"), "Линия 1999");
}

TEST_P(HistoryStores, LinesThatAreNotWhatTheyCountedAddNothingAndTheStoreGoesOn) {
    struct Case {
        const char* name;
        MadeLines lines;
        const char* says;
    };
    // Not const, because each case's MadeLines is consumed by Next during the add.
    Case cases[] = {
        {"fewer than counted", MadeLines(1500, 1400), "меньше"},
        {"more than counted", MadeLines(1400, 1500), "больше"},
        {"their making fails half-way", MadeLines(2500, 2500, 1500), "оборвался"},
    };
    auto store = place->Open();
    store->AddReport(Facts("before", 1), {Line(1, 0, 0, "А", 0)});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Any std::exception is caught, and only its message is checked for the case's word.
            store->AddReport(Facts("wrong", 2), c.lines);
            ADD_FAILURE() << "added";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
        // Only the "before" report and its one line remain, so nothing of the failed add was kept.
        EXPECT_EQ(place->One("SELECT COUNT(*) FROM reports"), "1");
        EXPECT_EQ(place->One("SELECT COUNT(*) FROM report_lines"), "1");
        // A normal add still works after the failure; it is removed again, so the next case starts
        // from the same single report.
        EXPECT_EQ(store->AddReport(Facts("after", 3), {Line(2, 0, 0, "Б", 0)}), AddResult::Added);
        store->RemoveReport(store->Reports().back().id);
    }
}

// A line the database will not take, past the first thousand: the message names it, and
// its report is kept no more than its other lines.
TEST_P(HistoryStores, ALineTheDatabaseRefusesIsNamedAndItsReportIsNotKept) {
    auto store = place->Open();
    // The refusing rule is a trigger on SQLite and a CHECK constraint on PostgreSQL, both named
    // no_klin, so one message check serves both; Exec gives "" on success.
    ASSERT_EQ(place->Exec(IsFile() ? "CREATE TRIGGER no_klin BEFORE INSERT ON report_lines"
                                     " WHEN NEW.direction = 'Клин'"
                                     " BEGIN SELECT RAISE(ABORT, 'no_klin'); END"
                                   : "ALTER TABLE report_lines ADD CONSTRAINT no_klin"
                                     " CHECK (direction <> 'Клин')"),
              "");
    std::vector<StoredLine> lines;
    for (int i = 0; i < 2500; ++i)
        lines.push_back(Line(i, 0, 2, i == 1700 ? "Клин" : "Тверь", i));
    std::string message;
    EXPECT_EQ(RefusalOf([&] { store->AddReport(Facts("a", 1), lines); }, &message), Kind::Failed);
    EXPECT_NE(message.find(place->Location()), std::string::npos) << message;
    EXPECT_NE(message.find("линия 1700-0-2"), std::string::npos) << message;
    EXPECT_NE(message.find("no_klin"), std::string::npos) << message;
    EXPECT_EQ(place->One("SELECT COUNT(*) FROM reports"), "0");
    EXPECT_EQ(place->One("SELECT COUNT(*) FROM report_lines"), "0");
}

TEST_P(HistoryStores, RemovingAReportTakesItsLinesAlong) {
    auto store = place->Open();
    store->AddReport(Facts("a", 1), {Line(1, 0, 0, "А", 0)});
    store->AddReport(Facts("b", 2), {Line(1, 0, 0, "А", 5)});
    store->RemoveReport(store->Reports().front().id);
    // Id 999 was never given out.
    store->RemoveReport(999); // gone already: no error
    ASSERT_EQ(store->Reports().size(), 1u);
    EXPECT_EQ(store->ReadLine({1, 0, 0}).size(), 1u);
    EXPECT_EQ(place->One("SELECT COUNT(*) FROM report_lines"), "1");
}

TEST_P(HistoryStores, AKillInTheMiddleOfAnAddLeavesTheHistoryAsItWas) {
    place->Open()->AddReport(Facts("before", 1), {Line(1, 0, 0, "А", 0)});
    // 5000 lines, so the kill at 3000 stored lands mid-add.
    std::vector<StoredLine> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back(Line(i, 1, 1, "Б", i));
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        auto store = place->Open();
        // The progress callback kills the child once 3000 lines are stored, with no chance to
        // clean up.
        store->AddReport(Facts("killed", 2), many, [](int stored, int) {
            if (stored >= 3000)
                ::raise(SIGKILL);
        });
        ::_exit(0); // not reached: the add was killed half-way
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Confirms the child really died by SIGKILL and did not reach its exit.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    auto store = place->Open();
    ASSERT_EQ(store->Reports().size(), 1u);
    EXPECT_EQ(store->Reports()[0].facts.contentHash, "before");
    EXPECT_EQ(place->One("SELECT COUNT(*) FROM report_lines"), "1");
    // integrity_check is SQLite's own, so it runs only on the file.
    if (IsFile()) {
        EXPECT_EQ(place->One("PRAGMA integrity_check"), "ok");
    }
    // And the same report goes in whole the next time.
    EXPECT_EQ(store->AddReport(Facts("killed", 2), many), AddResult::Added);
    // The same hash is Added again with all 5000 lines, so no partial report was left to count as
    // kept.
    EXPECT_EQ(store->Reports().back().lineCount, 5000);
}

TEST_P(HistoryStores, AWriterThatHoldsOnTooLongIsToldClearly) {
    place->Open()->AddReport(Facts("a", 1), {});
    // HoldWriters gives the SQL that keeps writers out; place's own connection holds it until the
    // COMMIT below.
    ASSERT_EQ(place->Exec(place->HoldWriters()), "");
    // A 200 ms wait makes the Busy refusal arrive quickly.
    auto store = place->Open(std::chrono::milliseconds(200));
    std::string message;
    EXPECT_EQ(
        RefusalOf([&] { store->AddReport(Facts("b", 2), {Line(1, 0, 0, "А", 0)}); }, &message),
        Kind::Busy);
    EXPECT_NE(message.find(place->Location()), std::string::npos) << message;
    EXPECT_NE(message.find("занята другой программой"), std::string::npos) << message;
    // Reading goes on meanwhile.
    EXPECT_EQ(store->Reports().size(), 1u);
    ASSERT_EQ(place->Exec("COMMIT"), "");
    // After the release, "b" is Added rather than AlreadyKept: the refused add left nothing.
    EXPECT_EQ(store->AddReport(Facts("b", 2), {}), AddResult::Added);
}

TEST_P(HistoryStores, TheSameReportAddedByTwoAtOnceIsKeptOnce) {
    auto store = place->Open();
    // Another program is half-way through adding the same report.
    ASSERT_EQ(place->Exec("BEGIN"), "");
    // Place's connection inserts a report with hash 'same' inside an open transaction, as a second
    // program half-way through would.
    ASSERT_EQ(place->Exec("INSERT INTO reports (file_name, file_size, content_hash, taken_at, "
                          "added_at, line_count, exchange) "
                          "VALUES ('/desk2/same.txt', 10, 'same', 5, 6, 0, 'А-1')"),
              "");
    AddResult result = AddResult::Added;
    // Set by the worker thread and polled by this one, hence atomic.
    std::atomic<pid_t> thread{0};
    std::thread ours([&] {
        thread = ::gettid();
        result = store->AddReport(Facts("same", 5), {Line(1, 0, 0, "А", 0)});
    });
    // Ours waits for it, well within its own wait, and then finds the report kept.
    bool waited = false;
    // Polls for up to 1000 × 10 ms = 10 s until the store's thread is seen held back by the open
    // transaction.
    for (int i = 0; i < 1000 && !waited; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        waited = thread != 0 && place->HeldBack(thread);
    }
    // Committing releases our add, which then finds the report and answers AlreadyKept.
    ASSERT_EQ(place->Exec("COMMIT"), "");
    ours.join();
    EXPECT_TRUE(waited) << "ours never waited for the other";
    EXPECT_EQ(result, AddResult::AlreadyKept);
    const auto kept = store->Reports();
    ASSERT_EQ(kept.size(), 1u);
    // The row kept is the other program's, with its file name.
    EXPECT_EQ(kept[0].facts.fileName, "/desk2/same.txt");
    // No lines are kept: the other program's row had none, and ours added none.
    EXPECT_EQ(place->One("SELECT COUNT(*) FROM report_lines"), "0");
}

TEST_P(HistoryStores, ADatabaseThatIsNoHistoryOfOursIsRefusedAndLeftAsItWas) {
    struct Case {
        const char* name;
        std::vector<std::string> make; // through the witness
        Kind kind;
        const char* says;
        const char* check; // the same answer before and after
    };
    const Case cases[] = {
        {"another program's tables",
         {"CREATE TABLE notes (t TEXT)", "INSERT INTO notes VALUES ('мое')"},
         Kind::NotAHistory,
         "не является историей отчетов Pelvar",
         "SELECT COUNT(*) || t FROM notes GROUP BY t"},
        {"a history of a later version",
         {"UPDATE history_info SET value = '99' WHERE name = 'schema_version'"},
         Kind::TooNew,
         "более новой версией",
         "SELECT COUNT(*) FROM reports"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        place.reset(); // the same name: the old place goes first
        place = historytest::MakePlace(GetParam());
        // A version can be raised only in an existing history, so the TooNew case makes one first;
        // the NotAHistory case starts from an empty place.
        if (c.kind == Kind::TooNew)
            place->Open()->AddReport(Facts("a", 1), {Line(1, 0, 0, "А", 0)});
        for (const std::string& sql : c.make)
            ASSERT_EQ(place->Exec(sql), "");
        // The check query's answer before opening; it must be the same after the refusal.
        const std::string before = place->One(c.check);
        std::string message;
        EXPECT_EQ(RefusalOf([&] { place->Open(); }, &message), c.kind);
        EXPECT_NE(message.find(place->Location()), std::string::npos) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_NE(message.find("не изменен"), std::string::npos) << message;
        EXPECT_EQ(place->One(c.check), before);
        if (c.kind == Kind::NotAHistory) {
            EXPECT_EQ(place->One("SELECT COUNT(*) FROM notes"), "1") << "no table added";
        }
    }
}

TEST_P(HistoryStores, AnEarlierHistoryIsBroughtUpToDateWithEveryReportKept) {
    struct Case {
        const char* sqlite;
        const char* postgresql;
        std::size_t reports;
    };
    // Each fixture is an earlier history holding the given number of reports, written for the
    // matching database.
    const Case cases[] = {
        {"version1.sql", "version1_postgresql.sql", 2},
        {"version2.sql", "version2_postgresql.sql", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sqlite);
        place.reset();
        place = historytest::MakePlace(GetParam());
        const fs::path fixture =
            fs::path(PELVAR_FIXTURES) / "history" / (IsFile() ? c.sqlite : c.postgresql);
        // The fixture's SQL is run straight into the place, without the store.
        ASSERT_EQ(place->Exec(testfiles::ReadFile(fixture)), "");
        auto store = place->Open();
        // Both earlier versions are brought up to version 4, both in what the store reports and in
        // history_info.
        EXPECT_EQ(store->SchemaVersion(), 4);
        EXPECT_EQ(place->One("SELECT value FROM history_info WHERE name = 'schema_version'"), "4");
        const auto kept = store->Reports();
        ASSERT_EQ(kept.size(), c.reports);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            // Old ids keep their values and order, 1 to n.
            EXPECT_EQ(kept[i].id, static_cast<int64_t>(i + 1));
            EXPECT_EQ(kept[i].facts.exchange, "Без станции");
            // Reports from before the upgrade get the exchange "Без станции" and
            // TakenFrom::Earlier.
            EXPECT_EQ(kept[i].facts.takenFrom, history::TakenFrom::Earlier);
            EXPECT_EQ(kept[i].lineCount, 1);
        }
        EXPECT_EQ(kept[1].facts.fileName, "/archive/2024-03-02.txt");
        EXPECT_EQ(kept[1].facts.takenAt, 1709337600);
        const auto line = store->ReadLine("Без станции", {10, 0, 0});
        ASSERT_EQ(line.size(), c.reports);
        // The fixture's unknown counter 5 reads back as kUnknown, and counter 6 keeps its value.
        EXPECT_EQ(line[0].second.counters[5], history::kUnknown);
        EXPECT_EQ(line[0].second.counters[6], 6);
        EXPECT_EQ(line[1].second.direction, "Тверь-2");
        const std::string indexes =
            IsFile() ? "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                       "('report_lines_by_line', 'reports_by_time')"
                     : "SELECT COUNT(*) FROM pg_indexes WHERE indexname IN "
                       "('report_lines_by_line', 'reports_by_time')";
        // Both indexes exist after the upgrade.
        EXPECT_EQ(place->One(indexes), "2");
        // The same content is kept once in an exchange, and once more in another; new ids
        // follow the old ones.
        ReportFacts same = Facts("aaaa", 1709424000);
        // In the migrated exchange the same hash is AlreadyKept; with Facts' exchange "А-1" it is
        // Added, so reports are deduplicated per exchange.
        same.exchange = "Без станции";
        EXPECT_EQ(store->AddReport(same, {Line(10, 0, 0, "Тверь", 200)}), AddResult::AlreadyKept);
        EXPECT_EQ(store->AddReport(Facts("aaaa", 1709424000), {Line(10, 0, 0, "Тверь", 200)}),
                  AddResult::Added);
        EXPECT_GT(store->Reports().back().id, static_cast<int64_t>(c.reports));
        EXPECT_EQ(store->ReadLine("Без станции", {10, 0, 0}).size(), c.reports);
        EXPECT_EQ(store->ReadLine("А-1", {10, 0, 0}).size(), 1u);
        // What version 4 brought: the lines the staff know, none of them yet.
        EXPECT_EQ(place->One("SELECT COUNT(*) FROM line_marks"), "0");
        // The mark's exchange is stored with it, in line_marks.
        store->MarkLine({{10, 0, 0}, "в ремонте", 1709424000, "Без станции"});
        EXPECT_EQ(place->One("SELECT note FROM line_marks WHERE ltg1 = 10"), "в ремонте");
        EXPECT_EQ(place->One("SELECT exchange FROM line_marks WHERE ltg1 = 10"), "Без станции");
    }
}

std::string Hex(std::string_view bytes) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        // High nibble first, then low: byte 0xD0 gives "D0".
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

// What one database holds and the other cannot: a NUL (an .xlsx cell's "_x0000_"), a lone
// surrogate ("_xD800_"), a byte of another code page. Both keep U+FFFD in their place.
TEST_P(HistoryStores, TextADatabaseCannotHoldIsKeptAlikeByBoth) {
    struct Case {
        int ltg1;
        std::string written;
        const char* kept; // UTF-8, in hexadecimal
    };
    // written goes in as the direction of line ltg1; kept is the hexadecimal that both the store
    // and the raw column must give back.
    const Case cases[] = {
        {1, std::string("AB\0CD", 5), "4142EFBFBD4344"},
        {2, "\xED\xA0\x80", "EFBFBDEFBFBDEFBFBD"},
        {3, "Тверь\xFF", "D0A2D0B2D0B5D180D18CEFBFBD"},
        {4, "Клин", "D09AD0BBD0B8D0BD"},
    };
    std::vector<StoredLine> lines;
    for (const Case& c : cases)
        lines.push_back(Line(c.ltg1, 0, 0, c.written, c.ltg1));
    ReportFacts facts = Facts("text", 1);
    facts.fileName = "/отчеты/май\xE0.txt"; // a name in Windows-1251
    auto store = place->Open();
    ASSERT_EQ(store->AddReport(facts, lines), AddResult::Added);

    // SQLite's hex() and PostgreSQL's upper(encode(convert_to(x, 'UTF8'), 'hex')) are wrapped
    // around the same column, so both give upper-case hexadecimal comparable with Hex.
    const std::string hexOf = IsFile() ? "hex(" : "upper(encode(convert_to(";
    const std::string close = IsFile() ? ")" : ", 'UTF8'), 'hex'))";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ltg1);
        EXPECT_EQ(Hex(store->ReadLine({c.ltg1, 0, 0}).at(0).second.direction), c.kept);
        EXPECT_EQ(place->One("SELECT " + hexOf + "direction" + close +
                             " FROM report_lines WHERE ltg1 = " + std::to_string(c.ltg1)),
                  c.kept);
    }
    // The file name is expected back with its invalid byte replaced by the same three bytes the
    // direction cases use.
    const std::string name = "/отчеты/май\xEF\xBF\xBD.txt";
    EXPECT_EQ(store->Reports().at(0).facts.fileName, name);
    EXPECT_EQ(place->One("SELECT " + hexOf + "file_name" + close + " FROM reports"), Hex(name));
}

} // namespace
