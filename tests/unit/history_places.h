#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "history/keeping.h"
#include "history/postgres/postgres_history.h"
#include "history/sqlite/sqlite_history.h"
#include "history/store/history_store.h"
#include "platform/input_reading.h"
#include "tests/support/postgres_server.h"

// The two kinds of history the same cases run against: a SQLite file, and a database on
// the tests' PostgreSQL server. Each test gets an empty place of its own and a plain look
// into it past the store.
namespace historytest {

namespace fs = std::filesystem;

// A variable of the environment for one test (none: unset), put back as it was after it:
// the tests after it, and the programs they start, run with what the whole run was given.
class VariableOfTheTest {
public:
    VariableOfTheTest(const char* name, const char* value) : name_(name) {
        if (const char* was = std::getenv(name))
            was_ = was;
        Set(value);
    }
    ~VariableOfTheTest() { Set(was_ ? was_->c_str() : nullptr); }
    VariableOfTheTest(const VariableOfTheTest&) = delete;
    VariableOfTheTest& operator=(const VariableOfTheTest&) = delete;

    void Set(const char* value) const {
        if (value)
            ::setenv(name_.c_str(), value, 1);
        else
            ::unsetenv(name_.c_str());
        ::tzset();
    }

private:
    std::string name_;
    std::optional<std::string> was_;
};

// TZ for one test.
class ZoneOfTheTest : public VariableOfTheTest {
public:
    explicit ZoneOfTheTest(const char* zone) : VariableOfTheTest("TZ", zone) {}
};

enum class StoreKind { SQLite, PostgreSQL };

// A report file as a job reads it, with the lines it gave.
inline history::ReadReport ReadOf(const fs::path& path, std::vector<history::StoredLine> lines,
                                  std::optional<int64_t> takenAt = {}) {
    platform::ReadStamp stamp;
    platform::ReadInputFile(path.string(), platform::kReportSizeLimit, stamp);
    return {path.string(), stamp, std::move(lines), takenAt};
}

inline std::string KindName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::SQLite ? "SQLite" : "PostgreSQL";
}

// A plain look into a SQLite file, past the store.
struct RawFile {
    explicit RawFile(const fs::path& path) {
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
    }
    ~RawFile() { sqlite3_close(db); }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;
    // The first column of the first row; "NULL" for a null, "none" for no row.
    std::string One(const std::string& sql) const {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        std::string value = "none";
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(stmt, 0);
            value = text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        sqlite3_finalize(stmt);
        return value;
    }
    int Exec(const std::string& sql) const {
        return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3* db = nullptr;
};

// An empty place for a history, named after the running test.
class Place {
public:
    virtual ~Place() = default;
    // What OpenHistory and --history take.
    virtual std::string Location() const = 0;
    virtual std::unique_ptr<history::HistoryStore>
    Open(std::chrono::milliseconds wait = std::chrono::seconds(15)) const = 0;
    // The witness: the first column of the first row ("NULL", "none"), and a statement
    // that gives back an empty text when it went well.
    virtual std::string One(const std::string& sql) = 0;
    virtual std::string Exec(const std::string& sql) = 0;
    // What a program that holds every writer off says first, until it commits.
    virtual std::string HoldWriters() const = 0;
    // Whether thread, of this process, is held back by what the witness holds.
    virtual bool HeldBack(pid_t thread) = 0;
};

inline std::string TestName() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(test->test_suite_name()) + "_" + test->name();
}

class FilePlace : public Place {
public:
    FilePlace() {
        std::string name = TestName();
        for (char& c : name)
            if (c == '/')
                c = '_';
        dir_ = fs::temp_directory_path() /
               ("pelvar_history_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~FilePlace() override {
        raw_.reset();
        fs::remove_all(dir_);
    }
    std::string Location() const override { return (dir_ / "history.sqlite").string(); }
    std::unique_ptr<history::HistoryStore> Open(std::chrono::milliseconds wait) const override {
        return history::OpenSqliteHistory(Location(), {wait});
    }
    std::string One(const std::string& sql) override { return Raw().One(sql); }
    std::string Exec(const std::string& sql) override {
        return Raw().Exec(sql) == SQLITE_OK ? "" : sqlite3_errmsg(Raw().db);
    }
    std::string HoldWriters() const override { return "BEGIN IMMEDIATE"; }
    // A connection that finds the file busy sleeps between its tries.
    bool HeldBack(pid_t thread) override {
        std::ifstream call("/proc/self/task/" + std::to_string(thread) + "/syscall");
        long number = -1;
        call >> number;
        return number == SYS_nanosleep || number == SYS_clock_nanosleep;
    }
    const fs::path& Dir() const { return dir_; }

private:
    RawFile& Raw() {
        if (!raw_)
            raw_ = std::make_unique<RawFile>(Location());
        return *raw_;
    }
    fs::path dir_;
    std::unique_ptr<RawFile> raw_;
};

class ServerPlace : public Place {
public:
    ServerPlace() : database_(testpg::FreshDatabase(TestName())) {}
    ~ServerPlace() override {
        witness_.reset();
        testpg::DropDatabase(database_);
    }
    std::string Location() const override { return testpg::Connection(database_); }
    std::unique_ptr<history::HistoryStore> Open(std::chrono::milliseconds wait) const override {
        history::PostgresOptions options;
        options.lockTimeout = wait;
        return history::OpenPostgresHistory(Location(), options);
    }
    std::string One(const std::string& sql) override { return Witness().One(sql); }
    std::string Exec(const std::string& sql) override { return Witness().Exec(sql); }
    std::string HoldWriters() const override {
        return "BEGIN; LOCK TABLE reports IN EXCLUSIVE MODE";
    }
    // The server shows who waits for a lock; only this test's programs use its database.
    bool HeldBack(pid_t) override {
        return One("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                   "AND wait_event_type = 'Lock'") != "0";
    }
    const std::string& Database() const { return database_; }

private:
    testpg::Witness& Witness() {
        if (!witness_)
            witness_ = std::make_unique<testpg::Witness>(database_);
        return *witness_;
    }
    std::string database_;
    std::unique_ptr<testpg::Witness> witness_;
};

inline std::unique_ptr<Place> MakePlace(StoreKind kind) {
    if (kind == StoreKind::SQLite)
        return std::make_unique<FilePlace>();
    return std::make_unique<ServerPlace>();
}

} // namespace historytest
