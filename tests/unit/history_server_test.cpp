#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "history/history.h"
#include "history/keeping.h"
#include "history/postgres/connection_string.h"
#include "history/postgres/postgres_history.h"
#include "tests/support/holding_proxy.h"
#include "tests/support/postgres_server.h"
#include "tests/support/test_files.h"
#include "tests/unit/history_places.h"

// What only a history on a server meets: connection strings and their passwords, a wrong
// password, a server that cannot be reached or goes away in the middle of an add, and a
// role that may only read.
namespace {

using history::AddResult;
using history::HistoryError;
using history::StoredLine;
using Kind = HistoryError::Kind;

constexpr const char* kSecretPassword = "pelvar-test-secret"; // tests/postgres_server.sh

StoredLine Line(int ltg1, int seed) {
    StoredLine line;
    line.key = {ltg1, 0, 0};
    line.direction = "Тверь";
    for (int n = 0; n < kCounterCount; ++n)
        line.counters[static_cast<std::size_t>(n)] = seed + n;
    return line;
}

history::ReportFacts Facts(const std::string& hash) {
    return {"/reports/" + hash + ".txt", 100, hash, 1000, 1060, "А-1"};
}

// The HistoryError that work throws; a failure of the test when it throws none.
HistoryError Thrown(const std::function<void()>& work) {
    try {
        work();
    } catch (const HistoryError& error) {
        return error;
    }
    ADD_FAILURE() << "no HistoryError";
    return HistoryError(Kind::Failed, "");
}

// Every form of each secret, none of which may be shown.
void ExpectHidden(const std::string& text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets)
        EXPECT_EQ(text.find(secret), std::string::npos)
            << "\"" << secret << "\" shown in: " << text;
}

TEST(HistoryLocations, ConnectionStringsAndTheirPasswords) {
    struct Case {
        const char* location;
        bool server;
        const char* shown;
        const char* kept; // what the settings keep
        const char* password;
    };
    const Case cases[] = {
        {"postgresql://ivanov:s3cret@db.local/pelvar?sslmode=require", true,
         "postgresql://ivanov:***@db.local/pelvar?sslmode=require",
         "postgresql://ivanov@db.local/pelvar?sslmode=require", "s3cret"},
        {"postgres://:p%40ss@db/pelvar", true, "postgres://:***@db/pelvar", "postgres://db/pelvar",
         "p@ss"},
        {"postgresql://ivanov@db/pelvar?password=x%26y&sslmode=require", true,
         "postgresql://ivanov@db/pelvar?password=***&sslmode=require",
         "postgresql://ivanov@db/pelvar?sslmode=require", "x&y"},
        // An unencoded "/" in the password does not let it out.
        {"postgresql://u:pa/ss@db/pelvar", true, "postgresql://u:***@db/pelvar",
         "postgresql://u@db/pelvar", "pa/ss"},
        {"host=db password='a b\\'c' dbname=pelvar", true, "host=db password=*** dbname=pelvar",
         "host=db dbname=pelvar", "a b'c"},
        {"host = db  password = plain user=u", true, "host = db  password = *** user=u",
         "host = db user=u", "plain"},
        {"dbname=pelvar", true, "dbname=pelvar", "dbname=pelvar", ""},
        {"/var/lib/pelvar/history.sqlite", false, "/var/lib/pelvar/history.sqlite",
         "/var/lib/pelvar/history.sqlite", ""},
        {"notes=1.sqlite", false, "notes=1.sqlite", "notes=1.sqlite", ""},
        {"history.sqlite", false, "history.sqlite", "history.sqlite", ""},
        // The case of a URI's scheme and the blanks around are no matter.
        {" Postgresql://ivanov:s3cret@db.local/pelvar ", true,
         "postgresql://ivanov:***@db.local/pelvar", "postgresql://ivanov@db.local/pelvar",
         "s3cret"},
        {"POSTGRES://db/pelvar", true, "postgres://db/pelvar", "postgres://db/pelvar", ""},
        // libpq cannot read these: a server's all the same, shown up to the host.
        {"Host=db dbname=pelvar password=pw9", true, "Host=db …", "Host=db dbname=pelvar", "pw9"},
        {"dbnme=pelvar host=db password=pw9", true, "host=db …", "dbnme=pelvar host=db", "pw9"},
        {"postgresq://u:pw9@db/pelvar", true, "postgresq://db…", "postgresq://u@db/pelvar", "pw9"},
        // A blank unquoted: libpq reads "QQ7" and stumbles on "QQsec".
        {"host=db password=QQ7 QQsec dbname=pelvar", true, "host=db …", "host=db dbname=pelvar",
         "QQ7 QQsec"},
        // An unencoded "@": the host is after the last one.
        {"postgresql://u:p@ss@db/pelvar", true, "postgresql://u:***@db/pelvar",
         "postgresql://u@db/pelvar", "p@ss"},
        // libpq uses the last of two.
        {"host=db password=old password=new", true, "host=db password=*** password=***", "host=db",
         "new"},
        {"/home/ivanov/host=1/history.sqlite", false, "/home/ivanov/host=1/history.sqlite",
         "/home/ivanov/host=1/history.sqlite", ""},
        {"отчеты за май.sqlite", false, "отчеты за май.sqlite", "отчеты за май.sqlite", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(history::IsServerLocation(c.location), c.server);
        EXPECT_EQ(history::ShownLocation(c.location), c.shown);
        const history::LocationParts parts = history::TakePassword(c.location);
        EXPECT_EQ(parts.location, c.kept);
        EXPECT_EQ(parts.password, c.password);
    }
}

// Refused before any server is asked: libpq's reason, and nothing of the password.
TEST(HistoryLocations, AStringLibpqCannotReadIsRefusedWithItsReasonAndNoPassword) {
    struct Case {
        const char* location;
        const char* says;
        std::vector<std::string> secrets;
    };
    const Case cases[] = {
        {"Host=db dbname=pelvar password=QQ7sec", "invalid connection option \"Host\"", {"QQ7sec"}},
        {"host=db password=QQ7 QQsec dbname=pelvar",
         "missing \"=\" after \"***\"",
         {"QQ7", "QQsec"}},
        // libpq takes "QQ7" for the port and the rest for the database.
        {"postgresql://u:QQ7/Q%zzsec@db/pelvar",
         "invalid percent-encoded token: \"***@db/pelvar\"",
         {"QQ7", "zzsec"}},
        // libpq quotes all of this one.
        {"postgresql://[::1/x?password=QQ7sec", "in URI: \"postgresql://[…\"", {"QQ7sec"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        ASSERT_TRUE(history::IsServerLocation(c.location));
        const HistoryError error = Thrown([&] { history::OpenHistory(c.location); });
        EXPECT_EQ(error.kind(), Kind::CannotOpen);
        const std::string message = error.what();
        EXPECT_NE(message.find("строка подключения не разобрана"), std::string::npos) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_NE(message.find(history::ShownLocation(c.location)), std::string::npos) << message;
        ExpectHidden(message, c.secrets);
    }
}

TEST(HistoryLocations, ASecretThatHoldsAnotherIsHiddenWhole) {
    // A password typed in the settings that PGPASSWORD begins with, in either order.
    const std::vector<std::string> orders[] = {{"Abc", "Abc123x"}, {"Abc123x", "Abc"}};
    for (const auto& secrets : orders)
        EXPECT_EQ(history::postgres::Scrub("database \"Abc123x\", user Abc", secrets),
                  "database \"***\", user ***");
}

class ServerHistory : public ::testing::Test {
protected:
    // A database of its own, owned by the role with a password.
    void SetUp() override {
        database = testpg::FreshDatabase(historytest::TestName());
        ASSERT_EQ(testpg::Witness("postgres")
                      .Exec("ALTER DATABASE " + database + " OWNER TO pelvar_secret"),
                  "");
    }
    void TearDown() override { testpg::DropDatabase(database); }

    std::string database;
};

TEST_F(ServerHistory, AWrongPasswordOrNoServerTurnsTheHistoryOffWithOneMessage) {
    const std::string folder = testpg::Folder();
    struct Case {
        const char* name;
        std::string location;
        std::vector<std::string> secrets;
        const char* says;
        const char* environment = nullptr; // PGPASSWORD
        const char* failed = "не удалось подключиться к серверу";
    };
    const Case cases[] = {
        {"in key=value",
         testpg::Connection(database, "pelvar_secret", "password=Wrong-Pass-1"),
         {"Wrong-Pass-1"},
         "password authentication failed"},
        {"in a URI, encoded",
         "postgresql://pelvar_secret:Wr%40ng-Pass-2@/" + database + "?host=" + folder,
         {"Wr%40ng-Pass-2", "Wr@ng-Pass-2"},
         "password authentication failed"},
        {"in PGPASSWORD",
         testpg::Connection(database, "pelvar_secret"),
         {"Wrong-Pass-3"},
         "password authentication failed",
         "Wrong-Pass-3"},
        {"no password anywhere", testpg::Connection(database, "pelvar_secret"), {}, "password"},
        // libpq's own message quotes the part it could not read: the password.
        {"a URI libpq cannot read",
         "postgresql://pelvar_secret:Se%zz-Pass-5@/" + database + "?host=" + folder,
         {"Se%zz-Pass-5"},
         "invalid percent-encoded token",
         nullptr,
         "строка подключения не разобрана"},
        {"no server there",
         "host=" + folder + "/nowhere dbname=" + database + " password=Wrong-Pass-4",
         {"Wrong-Pass-4"},
         "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.environment)
            ::setenv("PGPASSWORD", c.environment, 1);
        const HistoryError error = Thrown([&] { history::OpenHistory(c.location); });
        EXPECT_EQ(error.kind(), Kind::CannotOpen);
        const std::string message = error.what();
        EXPECT_NE(message.find(c.failed), std::string::npos) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_NE(message.find(history::ShownLocation(c.location)), std::string::npos) << message;
        ExpectHidden(message, c.secrets);

        const history::KeepOutcome outcome =
            history::KeepReports({true, c.location}, {}, {{"/r.txt", {}, {Line(1, 0)}}});
        EXPECT_TRUE(outcome.turnOff);
        EXPECT_NE(outcome.message.find("не ведется"), std::string::npos) << outcome.message;
        ExpectHidden(outcome.message, c.secrets);
        ::unsetenv("PGPASSWORD");
    }

    // The right password, given apart from the string as the settings give it, or in it.
    auto store =
        history::OpenHistory(testpg::Connection(database, "pelvar_secret"), kSecretPassword);
    EXPECT_EQ(store->AddReport(Facts("a"), {Line(1, 0)}), AddResult::Added);
    EXPECT_EQ(store->Location().find(kSecretPassword), std::string::npos);
    store = history::OpenHistory("postgresql://pelvar_secret:" + std::string(kSecretPassword) +
                                 "@/" + database + "?host=" + folder);
    EXPECT_EQ(store->Reports().size(), 1u);
    EXPECT_EQ(store->Location(), "postgresql://pelvar_secret:***@/" + database + "?host=" + folder);
}

TEST_F(ServerHistory, APasswordLibpqReadsAsOtherOptionsIsNeverShownAndTheLastOfTwoIsUsed) {
    // "QQ7/QQsec" unencoded: libpq takes "QQ7" for the port and "QQsec..." for the database.
    const std::string misread =
        "postgresql://pelvar_secret:QQ7/QQsec@/" + database + "?host=" + testpg::Folder();
    const HistoryError error = Thrown([&] { history::OpenHistory(misread); });
    EXPECT_EQ(error.kind(), Kind::CannotOpen);
    EXPECT_NE(std::string(error.what()).find("\"port\""), std::string::npos) << error.what();
    ExpectHidden(error.what(), {"QQ7", "QQsec"});

    const std::string lastRight = testpg::Connection(
        database, "pelvar_secret", "password=Wrong-Old-9 password=" + std::string(kSecretPassword));
    auto store = history::OpenHistory(lastRight);
    EXPECT_EQ(store->AddReport(Facts("a"), {Line(1, 0)}), AddResult::Added);
    EXPECT_EQ(store->Location().find("Wrong-Old-9"), std::string::npos) << store->Location();
    EXPECT_EQ(store->Location().find(kSecretPassword), std::string::npos) << store->Location();
    // What the settings keep and the password they hold for the run connect as the string did.
    const history::LocationParts parts = history::TakePassword(lastRight);
    EXPECT_EQ(parts.password, kSecretPassword);
    EXPECT_EQ(history::OpenHistory(parts.location, parts.password)->Reports().size(), 1u);

    const std::string lastWrong =
        testpg::Connection(database, "pelvar_secret",
                           "password=" + std::string(kSecretPassword) + " password=Wrong-New-9");
    const HistoryError refused = Thrown([&] { history::OpenHistory(lastWrong); });
    EXPECT_NE(std::string(refused.what()).find("password authentication failed"), std::string::npos)
        << refused.what();
    ExpectHidden(refused.what(), {kSecretPassword, "Wrong-New-9"});
}

// Another schema first in the search path, holding tables of the history's names.
TEST_F(ServerHistory, EveryStatementWorksOnTheSchemaWhoseHistoryWasChecked) {
    history::OpenHistory(testpg::Connection(database))->AddReport(Facts("a"), {Line(1, 0)});
    const testpg::Witness witness(database);
    ASSERT_EQ(witness.Exec("CREATE SCHEMA other;"
                           "CREATE TABLE other.reports (LIKE public.reports INCLUDING ALL);"
                           "CREATE TABLE other.report_lines (LIKE public.report_lines);"
                           "CREATE SCHEMA fresh"),
              "");
    auto searching = [&](const std::string& path) {
        return testpg::Connection(database, "postgres", "options='-c search_path=" + path + "'");
    };
    const std::string count = "SELECT (SELECT COUNT(*) FROM public.reports) || ' ' ||"
                              " (SELECT COUNT(*) FROM other.reports) || ' ' ||"
                              " (SELECT COUNT(*) FROM public.report_lines)";
    ASSERT_EQ(witness.One(count), "1 0 1");

    // other's tables are no history, whatever public holds.
    const HistoryError error = Thrown([&] {
        history::OpenHistory(searching("other,public"))->AddReport(Facts("b"), {Line(2, 0)});
    });
    EXPECT_EQ(error.kind(), Kind::NotAHistory) << error.what();
    EXPECT_EQ(witness.One(count), "1 0 1");
    EXPECT_EQ(witness.One("SELECT to_regclass('other.history_info') IS NULL"), "t");

    // An empty schema first: the history is made there, and public is left alone.
    auto store = history::OpenHistory(searching("fresh,public"));
    EXPECT_EQ(store->Reports().size(), 0u);
    EXPECT_EQ(store->AddReport(Facts("c"), {Line(3, 0)}), AddResult::Added);
    EXPECT_EQ(witness.One("SELECT COUNT(*) FROM fresh.reports"), "1");
    EXPECT_EQ(witness.One(count), "1 0 1");

    const HistoryError nowhere = Thrown([&] { history::OpenHistory(searching("nosuch")); });
    EXPECT_EQ(nowhere.kind(), Kind::CannotOpen);
    EXPECT_NE(std::string(nowhere.what()).find("search_path"), std::string::npos) << nowhere.what();
}

// Brought back at the end of the test whatever happens in it.
struct ServerComesBack {
    ~ServerComesBack() {
        if (stopped)
            testpg::Resume();
    }
    bool stopped = false;
};

TEST_F(ServerHistory, AServerThatGoesAwayInTheMiddleOfAnAddLeavesTheHistoryAsItWas) {
    const std::string location = "postgresql://pelvar_secret:" + std::string(kSecretPassword) +
                                 "@/" + database + "?host=" + testpg::Folder();
    std::vector<StoredLine> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back(Line(i, i));
    {
        auto store = history::OpenHistory(location);
        ASSERT_EQ(store->AddReport(Facts("before"), {Line(1, 0)}), AddResult::Added);
        ServerComesBack server;
        const HistoryError error = Thrown([&] {
            store->AddReport(Facts("cut"), many, [&](int stored, int) {
                if (stored >= 3000 && !server.stopped) {
                    testpg::Kill();
                    server.stopped = true;
                }
            });
        });
        ASSERT_TRUE(server.stopped);
        EXPECT_EQ(error.kind(), Kind::Failed);
        const std::string message = error.what();
        EXPECT_NE(message.find("связь с сервером прервана"), std::string::npos) << message;
        EXPECT_NE(message.find(history::ShownLocation(location)), std::string::npos) << message;
        // The server's own words, after ours.
        EXPECT_NE(message.find("server closed the connection"), std::string::npos) << message;
        ExpectHidden(message, {kSecretPassword});
    }

    auto store = history::OpenHistory(location);
    const auto kept = store->Reports();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].facts.contentHash, "before");
    EXPECT_EQ(testpg::Witness(database).One("SELECT COUNT(*) FROM report_lines"), "1");
    EXPECT_EQ(store->AddReport(Facts("cut"), many), AddResult::Added);
    EXPECT_EQ(store->Reports().back().lineCount, 5000);
}

// Only a schema with nothing of anyone's in it becomes a history; what an extension keeps
// there is the server's own.
TEST_F(ServerHistory, ASchemaHoldingAnotherProgramsViewBecomesNoHistory) {
    const testpg::Witness witness(database);
    ASSERT_EQ(witness.Exec("CREATE SCHEMA viewed; CREATE VIEW viewed.notes AS SELECT 1 AS t;"
                           "CREATE SCHEMA tools; CREATE EXTENSION pg_buffercache SCHEMA tools"),
              "");
    auto in = [&](const std::string& schema) {
        return testpg::Connection(database, "postgres", "options='-c search_path=" + schema + "'");
    };
    const HistoryError error = Thrown([&] { history::OpenHistory(in("viewed")); });
    EXPECT_EQ(error.kind(), Kind::NotAHistory) << error.what();
    EXPECT_NE(std::string(error.what()).find("не изменен"), std::string::npos) << error.what();
    EXPECT_EQ(witness.One("SELECT COUNT(*) FROM pg_tables WHERE schemaname = 'viewed'"), "0");

    EXPECT_EQ(history::OpenHistory(in("tools"))->AddReport(Facts("a"), {Line(1, 0)}),
              AddResult::Added);
    EXPECT_EQ(witness.One("SELECT COUNT(*) FROM tools.reports"), "1");
}

// The environment's setting for the run of one test, put back after it.
struct ServerTimeout {
    explicit ServerTimeout(const char* seconds) {
        if (const char* was = std::getenv(history::kServerTimeoutVariable))
            before = was;
        ::setenv(history::kServerTimeoutVariable, seconds, 1);
    }
    ~ServerTimeout() {
        if (before)
            ::setenv(history::kServerTimeoutVariable, before->c_str(), 1);
        else
            ::unsetenv(history::kServerTimeoutVariable);
    }
    std::optional<std::string> before;
};

TEST_F(ServerHistory, AServerThatFallsSilentInTheMiddleOfAnAddIsGivenUpAndTheHistoryIsAsItWas) {
    std::vector<StoredLine> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back(Line(i, i));
    {
        // Opening and a first small report pass; the big one stops on the way.
        const testnet::HoldingProxy proxy(testpg::Socket(), 60000);
        history::PostgresOptions options;
        options.replyTimeout = std::chrono::seconds(1);
        auto store = history::OpenPostgresHistory(proxy.Connection(database), options);
        ASSERT_EQ(store->AddReport(Facts("before"), {Line(1, 0)}), AddResult::Added);
        const HistoryError error = Thrown([&] { store->AddReport(Facts("cut"), many); });
        EXPECT_EQ(error.kind(), Kind::Failed);
        const std::string message = error.what();
        EXPECT_NE(message.find("сервер не отвечает 1 с"), std::string::npos) << message;
        EXPECT_NE(message.find(history::ShownLocation(proxy.Connection(database))),
                  std::string::npos)
            << message;
        // Given up: what follows says so at once.
        EXPECT_NE(std::string(Thrown([&] { store->Reports(); }).what()).find("связь с сервером"),
                  std::string::npos);

        // The job's way, with the wait set in the environment.
        const ServerTimeout timeout("1");
        const std::filesystem::path report =
            std::filesystem::temp_directory_path() / ("pelvar_silent_" + database + ".txt");
        testfiles::WriteFile(report, "a report");
        const history::KeepOutcome outcome = history::KeepReports(
            {true, proxy.Connection(database)}, {}, {historytest::ReadOf(report, many)});
        std::filesystem::remove(report);
        EXPECT_FALSE(outcome.turnOff);
        EXPECT_NE(outcome.message.find("сервер не отвечает 1 с"), std::string::npos)
            << outcome.message;
        EXPECT_NE(outcome.message.find("Отчет не добавлен в историю"), std::string::npos)
            << outcome.message;
    }

    // The proxy gone, the server learns the connections are and rolls their adds back.
    auto store = history::OpenHistory(testpg::Connection(database));
    const auto kept = store->Reports();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].facts.contentHash, "before");
    EXPECT_EQ(testpg::Witness(database).One("SELECT COUNT(*) FROM report_lines"), "1");
    EXPECT_EQ(store->AddReport(Facts("cut"), many), AddResult::Added);
}

TEST_F(ServerHistory, ARoleThatMayOnlyReadReadsButAddsNothing) {
    const std::string owner = testpg::Connection(database, "pelvar_secret");
    const std::string reader = testpg::Connection(database, "pelvar_reader");
    // An empty database it may not make a history in.
    EXPECT_EQ(Thrown([&] { history::OpenHistory(reader); }).kind(), Kind::CannotOpen);

    history::OpenHistory(owner, kSecretPassword)->AddReport(Facts("a"), {Line(1, 5)});
    ASSERT_EQ(testpg::Witness(database).Exec(
                  "GRANT SELECT ON ALL TABLES IN SCHEMA public TO pelvar_reader"),
              "");
    auto store = history::OpenHistory(reader);
    ASSERT_EQ(store->Reports().size(), 1u);
    EXPECT_EQ(store->ReadLine({1, 0, 0}).at(0).second, Line(1, 5));

    const HistoryError error = Thrown([&] { store->AddReport(Facts("b"), {Line(1, 6)}); });
    EXPECT_EQ(error.kind(), Kind::CannotOpen);
    EXPECT_NE(std::string(error.what()).find("недостаточно прав"), std::string::npos)
        << error.what();
    EXPECT_NE(std::string(error.what()).find("permission denied"), std::string::npos)
        << error.what();
    const std::filesystem::path report =
        std::filesystem::temp_directory_path() / ("pelvar_reader_" + database + ".txt");
    testfiles::WriteFile(report, "a report");
    const history::KeepOutcome outcome =
        history::KeepReports({true, reader}, {}, {historytest::ReadOf(report, {Line(1, 0)})});
    std::filesystem::remove(report);
    EXPECT_TRUE(outcome.turnOff);
    EXPECT_NE(outcome.message.find("не ведется"), std::string::npos) << outcome.message;
    EXPECT_EQ(store->Reports().size(), 1u);
}

} // namespace
