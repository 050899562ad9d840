#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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

// How long we wait on the server.
struct Patience {
    int connectSeconds = 10;
    // The longest the server may stay silent while we wait for its answer: a network that
    // stops passing data ends no call of its own.
    std::chrono::milliseconds reply{30000};
};

class Connection {
public:
    // connection: a URI or key=value string; password, when not empty, stands in for one
    // written there. Throws HistoryError (CannotOpen) when libpq cannot read the string, or
    // the server cannot be reached or does not let us in.
    Connection(const std::string& connection, const std::string& password,
               const Patience& patience);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The connection string as messages show it.
    const std::string& Location() const { return shown_; }

    // Every statement after this works on the one schema the connection starts in,
    // whatever search_path the connection string sets: the schema whose history was
    // checked is the one written. Throws HistoryError (CannotOpen) when the search path
    // names no schema there is.
    void PinSchema();

    Rows Run(const sql::Statement& statement, const Parameters& parameters = {});
    // The statement count times, its values filled in for each run, sent at once and
    // answered together: one round trip for many rows. Stops at the first failure, which
    // names the run by named(i) when given.
    void RunMany(const sql::Statement& statement, int count,
                 const std::function<void(int, Parameters&)>& fill,
                 const std::function<std::string(int)>& named = {});
    // BEGIN, COMMIT, ROLLBACK: words of the protocol, no values.
    void Command(const char* command);

    // An error of the history naming the server; the server's own text goes with it.
    [[noreturn]] void Fail(const pg_result* result, const std::string& doing) const;

private:
    using Result = std::unique_ptr<pg_result, void (*)(pg_result*)>;

    void Connect(const std::string& password, int connectSeconds);
    const std::string& Prepared(const sql::Statement& statement);
    void Require(const std::string& doing) const;
    void Await(const std::string& doing);
    Result Answer(const std::string& doing);
    void AwaitSync(int run, const std::string& doing, const std::function<std::string(int)>& named);
    [[noreturn]] void Silent(const std::string& doing);
    std::string Hidden(std::string text) const;

    pg_conn* conn_ = nullptr;
    std::string text_;
    std::string shown_;
    std::vector<std::string> secrets_;
    std::chrono::milliseconds reply_;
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
