#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/store/history_sql.h"
#include "history/store/history_store.h"

struct pg_conn;
struct pg_result;

// A thin hold on libpq: one connection, statements prepared once and run with their values
// as parameters, and errors turned into HistoryError naming the server with its password
// hidden.
namespace history::postgres {

// The values of $1, $2, ... as text; nothing for NULL.
class Parameters {
public:
    Parameters& Add(int64_t value);
    Parameters& Add(std::string_view text);
    Parameters& AddNull();
    void Clear();

    int Count() const { return static_cast<int>(values_.size()); }
    // libpq's arrays, valid until the next change.
    const char* const* Values() const;

private:
    std::vector<std::optional<std::string>> values_;
    mutable std::vector<const char*> pointers_;
};

class Rows {
public:
    explicit Rows(pg_result* result) : result_(result) {}
    ~Rows();
    Rows(Rows&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
    Rows& operator=(Rows&&) = delete;

    int Count() const;
    bool IsNull(int row, int column) const;
    int64_t Int(int row, int column) const;
    std::string Text(int row, int column) const;
    void ReadText(int row, int column, std::string& into) const;

private:
    pg_result* result_;
};

class Connection {
public:
    // connection: a URI or key=value string; password, when not empty, stands in for one
    // written there. Throws HistoryError (CannotOpen) when the server cannot be reached or
    // does not let us in.
    Connection(const std::string& connection, const std::string& password,
               int connectTimeoutSeconds);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The connection string as messages show it.
    const std::string& Location() const { return shown_; }

    Rows Run(const sql::Statement& statement, const Parameters& parameters = {});
    // The statement count times, its values filled in for each run, sent at once and
    // answered together: one round trip for many rows. Stops at the first failure.
    void RunMany(const sql::Statement& statement, int count,
                 const std::function<void(int, Parameters&)>& fill);
    // BEGIN, COMMIT, ROLLBACK: words of the protocol, no values.
    void Command(const char* command);

    // An error of the history naming the server; the server's own text goes with it.
    [[noreturn]] void Fail(const pg_result* result, const std::string& doing) const;

private:
    const std::string& Prepared(const sql::Statement& statement);
    std::string Hidden(std::string text) const;

    pg_conn* conn_ = nullptr;
    std::string shown_;
    std::vector<std::string> secrets_;
    std::map<const sql::Statement*, std::string> prepared_;
};

// BEGIN; rolled back unless committed. A rollback on a connection that is gone is no error.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    void Commit();

private:
    Connection& connection_;
    bool open_ = true;
};

} // namespace history::postgres
