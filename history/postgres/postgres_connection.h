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
#include "history/store/sql_connection.h"

struct pg_conn;
struct pg_result;

// A thin hold on libpq: one connection, statements prepared once and run with their values
// as parameters, and errors turned into HistoryError naming the server with its password
// hidden.
namespace history::postgres {

// The values of $1, $2, ... as text; nothing for NULL. Each value set again keeps the room
// of the one before it.
class Parameters {
public:
    void Set(int n, int64_t value);
    void Set(int n, std::string_view text);
    void SetNull(int n);

    int Count() const { return static_cast<int>(texts_.size()); }
    // libpq's arrays, valid until the next change.
    const char* const* Values() const;

private:
    std::string& Slot(int n, bool null);

    std::vector<std::string> texts_;
    std::vector<bool> nulls_;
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

class Connection : public SqlConnection {
public:
    // connection: a URI or key=value string; password, when not empty, stands in for one
    // written there. Throws HistoryError (CannotOpen) when libpq cannot read the string, or
    // the server cannot be reached or does not let us in.
    Connection(const std::string& connection, const std::string& password,
               const Patience& patience);
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The connection string as messages show it.
    std::string Location() const override { return shown_; }
    sql::Dialect Speaks() const override { return sql::Dialect::PostgreSQL; }
    const RefusalWords& Refusals() const override;

    // Every statement after this works on the one schema the connection starts in,
    // whatever search_path the connection string sets: the schema whose history was
    // checked is the one written. Throws HistoryError (CannotOpen) when the search path
    // names no schema there is.
    void PinSchema();
    // How long a statement waits for a lock another program holds before it fails as busy.
    void SetLockTimeout(std::chrono::milliseconds timeout);

    std::unique_ptr<SqlQuery> Prepare(const sql::Statement& statement) override;
    Rows Run(const sql::Statement& statement, const Parameters& parameters = {});
    // Sent at once and answered together: one round trip for many rows. Stops at the first
    // failure.
    void InsertMany(const sql::Statement& statement, int count,
                    const std::function<void(int, SqlQuery&)>& fill,
                    const std::function<std::string(int)>& named) override;

    void Begin() override { Command(sql::Begin()); }
    void Commit() override { Command(sql::Commit()); }
    // A rollback on a connection that is gone is no error: the server has dropped the
    // transaction itself.
    void Rollback() noexcept override;
    // An advisory lock, let go at the transaction's end.
    void LockSchema() override;

    // An error of the history naming the server; the server's own text goes with it.
    [[noreturn]] void Fail(const pg_result* result, const std::string& doing) const;

private:
    using Result = std::unique_ptr<pg_result, void (*)(pg_result*)>;

    // BEGIN, COMMIT, ROLLBACK: no values, and never prepared.
    void Command(const sql::Statement& command);
    void Connect(const std::string& password, int connectSeconds);
    const std::string& Prepared(const sql::Statement& statement);
    void Require(const std::string& doing) const;
    void Await(const std::string& doing);
    Result Answer(const std::string& doing);
    // Runs sent when the values of the next could not be had: their answers are passed over,
    // so that the pipeline can be left and the transaction rolled back.
    void PassOverSent(const std::string& doing) noexcept;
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

// Its parameters are sent with it when it is first stepped; the rows come back whole.
class Query : public SqlQuery {
public:
    Query(Connection& connection, const sql::Statement& statement)
        : connection_(connection), statement_(statement) {}

    void Bind(int n, int64_t value) override { parameters_.Set(n, value); }
    void Bind(int n, std::string_view text) override { parameters_.Set(n, text); }
    void BindNull(int n) override { parameters_.SetNull(n); }
    bool Step() override;

    int64_t Int(int column) const override { return rows_->Int(row_, column); }
    void ReadInts(int first, int count, int32_t* into) const override {
        for (int i = 0; i < count; ++i)
            into[i] = static_cast<int32_t>(rows_->Int(row_, first + i));
    }
    void ReadText(int column, std::string& into) const override {
        rows_->ReadText(row_, column, into);
    }

    const Parameters& Bound() const { return parameters_; }

private:
    Connection& connection_;
    const sql::Statement& statement_;
    Parameters parameters_;
    std::optional<Rows> rows_;
    int row_ = 0;
};

} // namespace history::postgres
