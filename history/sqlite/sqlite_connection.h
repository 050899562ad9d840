#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/store/history_sql.h"
#include "history/store/history_store.h"

struct sqlite3;
struct sqlite3_stmt;

// A thin hold on SQLite's C interface: the connection, prepared statements bound by
// parameter name, and errors turned into HistoryError naming the file.
namespace history::sqlite {

class Connection {
public:
    Connection(const std::string& path, int busyTimeoutMs);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* Handle() const { return db_; }
    const std::string& Path() const { return path_; }

    // For statements with no parameters and no rows, SQLite's own ones included.
    void Execute(const std::string& text);

    // What another program keeps in the file's header; 0 in a file no one has marked.
    int UserVersion();
    // SQLite's own check of every page, short of matching indexes to their tables: empty
    // when the file is sound, else the first fault found.
    std::string QuickCheck();
    // The log written ahead, so that readers and one writer go on side by side. Switching
    // takes the whole file, and SQLite gives up at once when another program reads it just
    // then: this waits for it as long as for any other lock.
    void UseWriteAheadLog();
    // rc from SQLite, turned into the error that says what failed.
    [[noreturn]] void Fail(int rc, const std::string& doing) const;

private:
    // The first column of the first row of one of SQLite's own statements.
    std::string Pragma(const char* text);

    std::string path_;
    int busyTimeoutMs_;
    sqlite3* db_ = nullptr;
};

class Query {
public:
    Query(Connection& connection, const sql::Statement& statement);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Parameter $n.
    void Bind(int n, int64_t value);
    void Bind(int n, std::string_view text);
    void BindNull(int n);
    // True while there is a row.
    bool Step();
    // Ready to run again with new parameters.
    void Reset();

    int64_t Int(int column) const;
    std::string Text(int column) const;
    // The same into a string kept from row to row.
    void ReadText(int column, std::string& into) const;

private:
    int Index(int n) const;

    Connection& connection_;
    sqlite3_stmt* stmt_ = nullptr;
    std::vector<int> indexes_; // SQLite's index of $1, $2, ...
};

// BEGIN IMMEDIATE: the write lock is taken at once, waiting as long as the connection's
// busy timeout, so that no write fails half-way for want of it. Rolls back unless
// committed.
class WriteTransaction {
public:
    explicit WriteTransaction(Connection& connection);
    ~WriteTransaction();
    void Commit();

private:
    Connection& connection_;
    bool open_ = true;
};

} // namespace history::sqlite
