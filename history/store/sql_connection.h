#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "history/store/history_sql.h"

// What the history asks of a database that speaks its SQL: statements run with their values
// as parameters, transactions, and the few steps each database takes its own way. Every
// failure is a HistoryError that names the place.
namespace history {

// A statement ready to run: its parameters bound by number ($1 is 1), run by the first Step,
// its rows read one by one.
class SqlQuery {
public:
    virtual ~SqlQuery() = default;

    virtual void Bind(int n, int64_t value) = 0;
    virtual void Bind(int n, std::string_view text) = 0;
    virtual void BindNull(int n) = 0;
    // True while there is a row.
    virtual bool Step() = 0;

    virtual int64_t Int(int column) const = 0;
    // count columns from first, each an integer that fits: the 43 counters of a line in
    // one call.
    virtual void ReadInts(int first, int count, int32_t* into) const = 0;
    // Into a string kept from row to row.
    virtual void ReadText(int column, std::string& into) const = 0;
    std::string Text(int column) const {
        std::string text;
        ReadText(column, text);
        return text;
    }
};

// How a place is told of when it is refused: a file is "он", a database "она".
struct RefusalWords {
    const char* place;     // what comes before its name
    const char* untouched; // after the reason
    const char* damaged;
    const char* noVersion;
    const char* tooNew;
};

class SqlConnection {
public:
    virtual ~SqlConnection() = default;

    // The file or server, as messages name it.
    virtual std::string Location() const = 0;
    virtual const RefusalWords& Refusals() const = 0;
    // Whose text of a statement it is sent.
    virtual sql::Dialect Speaks() const = 0;

    virtual std::unique_ptr<SqlQuery> Prepare(const sql::Statement& statement) = 0;
    // The statement count times, one run after another, fill(i, query) binding the values
    // of run i; a failure names the run by named(i). A database may send many runs at once.
    virtual void InsertMany(const sql::Statement& statement, int count,
                            const std::function<void(int, SqlQuery&)>& fill,
                            const std::function<std::string(int)>& named) = 0;

    // A transaction that may write: no other writer comes between its statements.
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    // A rollback that fails has lost the transaction all the same.
    virtual void Rollback() noexcept = 0;
    // First in a transaction that makes or steps up the schema: another program doing the
    // same waits for this one.
    virtual void LockSchema() = 0;

    // The steps a database takes its own way; nothing by default.
    // A mark of another program kept outside any table.
    virtual bool MarkedByAnother() { return false; }
    // Before the schema is made and once it is stepped up: a history is read and written by
    // several programs at once.
    virtual void ShareAmongPrograms() {}
    // Before each write.
    virtual void BeforeWrite() {}
    // The history is open and up to date.
    virtual void Opened() {}
};

} // namespace history
