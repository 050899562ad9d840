#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "history/store/history_sql.h"
#include "history/store/history_store.h"
#include "history/store/sql_connection.h"

struct sqlite3;
struct sqlite3_stmt;

// A thin hold on SQLite's C interface: the connection, prepared statements bound by
// parameter name, errors turned into HistoryError naming the file, and what a file of the
// history needs beyond the SQL.
namespace history::sqlite {

class Connection : public SqlConnection {
public:
    Connection(const std::string& path, int busyTimeoutMs);
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* Handle() const { return db_; }
    std::string Location() const override { return path_; }
    sql::Dialect Speaks() const override { return sql::Dialect::SQLite; }
    const RefusalWords& Refusals() const override;

    std::unique_ptr<SqlQuery> Prepare(const sql::Statement& statement) override;
    void InsertMany(const sql::Statement& statement, int count,
                    const std::function<void(int, SqlQuery&)>& fill,
                    const std::function<std::string(int)>& named) override;

    // BEGIN IMMEDIATE: the write lock is taken at once, waiting as long as the busy
    // timeout, so that no write fails half-way for want of it.
    void Begin() override;
    void Commit() override;
    void Rollback() noexcept override;
    // BEGIN IMMEDIATE holds the whole file already.
    void LockSchema() override {}

    // What another program keeps in the file's header.
    bool MarkedByAnother() override { return UserVersion() != 0; }
    // The log written ahead, so that readers and one writer go on side by side.
    void ShareAmongPrograms() override { UseWriteAheadLog(); }
    // A damaged page may lie where reading never goes, and a write would build on it:
    // SQLite's own check first, once, before anything is written.
    void BeforeWrite() override;
    // One sync less on each add: a crash of the program loses nothing.
    void Opened() override;

    // For statements with no parameters and no rows, SQLite's own ones included.
    void Execute(const sql::Statement& statement);
    // rc from SQLite, turned into the error that says what failed.
    [[noreturn]] void Fail(int rc, const std::string& doing) const;

private:
    // 0 in a file no one has marked.
    int UserVersion();
    // SQLite's own check of every page, short of matching indexes to their tables: empty
    // when the file is sound, else the first fault found.
    std::string QuickCheck();
    // Switching takes the whole file, and SQLite gives up at once when another program reads
    // it just then: this waits for it as long as for any other lock.
    void UseWriteAheadLog();
    // The first column of the first row of one of SQLite's own statements.
    std::string Pragma(const sql::Statement& statement);

    std::string path_;
    int busyTimeoutMs_;
    sqlite3* db_ = nullptr;
    bool sound_ = false;
};

class Query : public SqlQuery {
public:
    Query(Connection& connection, const sql::Statement& statement);
    ~Query() override;
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void Bind(int n, int64_t value) override;
    void Bind(int n, std::string_view text) override;
    void BindNull(int n) override;
    bool Step() override;
    // Ready to run again with new parameters.
    void Reset();

    int64_t Int(int column) const override;
    void ReadInts(int first, int count, int32_t* into) const override;
    void ReadText(int column, std::string& into) const override;

private:
    int Index(int n) const;

    Connection& connection_;
    sqlite3_stmt* stmt_ = nullptr;
    std::vector<int> indexes_; // SQLite's index of $1, $2, ...
};

} // namespace history::sqlite
