#include "history/sqlite/sqlite_connection.h"

#include <chrono>
#include <thread>

#include <sqlite3.h>

#include "platform/error_text.h"

namespace history::sqlite {

namespace {

using Kind = HistoryError::Kind;

Kind KindOf(int rc) {
    // Extended result codes are switched on after opening, so only the low byte is compared. For
    // example, SQLITE_BUSY_SNAPSHOT (517) & 0xff gives SQLITE_BUSY (5).
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Kind::Busy;
    case SQLITE_CORRUPT:
        return Kind::Damaged;
    // Some other file under the history's name.
    case SQLITE_NOTADB:
        return Kind::NotAHistory;
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return Kind::CannotOpen;
    default:
        return Kind::Failed;
    }
}

// SQLite's own texts are English.
const char* Reason(int rc) {
    // The same masking applies here. nullptr means there is no text of our own, and Fail then
    // falls back to SQLite's message.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "история занята другой программой";
    case SQLITE_CORRUPT:
        return "файл поврежден";
    case SQLITE_NOTADB:
        return "файл не является базой данных";
    case SQLITE_CANTOPEN:
        return "не удается открыть или создать файл";
    case SQLITE_READONLY:
        return "файл или папка доступны только для чтения";
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return "нет доступа";
    case SQLITE_FULL:
        return "диск заполнен";
    case SQLITE_IOERR:
        return "ошибка ввода-вывода";
    case SQLITE_NOMEM:
        return "не хватает памяти";
    default:
        return nullptr;
    }
}

constexpr RefusalWords kFileRefusals{
    "Файл",
    "он не открыт как история отчетов и не изменен",
    "поврежден",
    "нет номера версии",
    "записан более новой версией Pelvar",
};

} // namespace

// A connection is used by one thread at a time: the job's, or the history window's reads,
// handed over as their thread starts. SQLite's own lock, taken on every call and so for each
// value bound, is left out: adding the 10,000-block report's lines took 269 M instructions
// instead of 309 M (callgrind).
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

Connection::Connection(const std::string& path, int busyTimeoutMs)
    : path_(path), busyTimeoutMs_(busyTimeoutMs) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_, kOpenFlags, nullptr);
    if (rc != SQLITE_OK) {
        // Even a failed open leaves a handle that holds the error.
        try {
            // Fail reads the message from db_ and always throws. The handle is closed here before
            // rethrowing, because a constructor that throws never runs the destructor.
            Fail(rc, "открытие");
        } catch (...) {
            sqlite3_close(db_);
            throw;
        }
    }
    // Switched on only after a successful open, so every later rc may carry an extended code,
    // which KindOf and Reason mask.
    sqlite3_extended_result_codes(db_, 1);
    // SQLite now retries a locked file for up to busyTimeoutMs before returning SQLITE_BUSY.
    sqlite3_busy_timeout(db_, busyTimeoutMs);
}

Connection::~Connection() {
    sqlite3_close(db_);
}

const RefusalWords& Connection::Refusals() const {
    return kFileRefusals;
}

std::unique_ptr<SqlQuery> Connection::Prepare(const sql::Statement& statement) {
    return std::make_unique<Query>(*this, statement);
}

void Connection::InsertMany(const sql::Statement& statement, int count,
                            const std::function<void(int, SqlQuery&)>& fill,
                            const std::function<std::string(int)>& named) {
    // One prepared statement serves every row: fill binds row i, Step runs it and Reset readies it
    // for the next row. A failure is rethrown with the same kind and with named(i) appended, so
    // the message tells which row failed.
    Query insert(*this, statement);
    for (int i = 0; i < count; ++i) {
        fill(i, insert);
        try {
            insert.Step();
        } catch (const HistoryError& error) {
            throw HistoryError(error.kind(), std::string(error.what()) + " (" + named(i) + ")");
        }
        insert.Reset();
    }
}

void Connection::Begin() {
    Execute(sql::Begin());
}

void Connection::Commit() {
    Execute(sql::Commit());
}

void Connection::Rollback() noexcept {
    // The result is discarded, so a rollback made during cleanup never throws.
    sqlite3_exec(db_, sql::Rollback().Text(sql::Dialect::SQLite).c_str(), nullptr, nullptr,
                 nullptr);
}

void Connection::BeforeWrite() {
    // Once a check has passed, later writes on this connection skip it. A failed check leaves
    // sound_ false, so each write checks again and is refused again.
    if (sound_)
        return;
    const std::string fault = QuickCheck();
    if (!fault.empty())
        throw HistoryError(Kind::Damaged,
                           "Файл \"" + path_ + "\" поврежден (проверка SQLite: " + fault +
                               "): в него ничего не записано. Верните его из резервной "
                               "копии или уберите, и программа начнет новую историю.");
    sound_ = true;
}

void Connection::Opened() {
    Execute(sql::SyncLess());
}

void Connection::Execute(const sql::Statement& statement) {
    char* error = nullptr;
    const int rc =
        sqlite3_exec(db_, statement.Text(sql::Dialect::SQLite).c_str(), nullptr, nullptr, &error);
    // The text from sqlite3_exec is freed unused; Fail reads the message from the handle instead.
    sqlite3_free(error);
    if (rc != SQLITE_OK)
        Fail(rc, "запись");
}

std::string Connection::Pragma(const sql::Statement& statement) {
    sqlite3_stmt* stmt = nullptr;
    int rc =
        sqlite3_prepare_v2(db_, statement.Text(sql::Dialect::SQLite).c_str(), -1, &stmt, nullptr);
    std::string value;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        // A NULL first column reads as an empty value.
        if (rc == SQLITE_ROW) {
            const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            value = first ? first : "";
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    // Also reached after a failed prepare, which leaves stmt null; finalize accepts null.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK)
        Fail(rc, "чтение");
    return value;
}

int Connection::UserVersion() {
    return std::stoi(Pragma(sql::ReadUserVersion()));
}

std::string Connection::QuickCheck() {
    const std::string first = Pragma(sql::QuickCheck());
    // quick_check(1) stops at the first fault, so its first row is either "ok" or that fault.
    return first == "ok" ? std::string() : first;
}

void Connection::UseWriteAheadLog() {
    using Clock = std::chrono::steady_clock;
    // The deadline uses the same busy timeout, so switching waits no longer than for any other
    // lock.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(busyTimeoutMs_);
    std::string mode;
    while (true) {
        try {
            mode = Pragma(sql::WriteAhead());
            if (mode == "wal")
                return;
        } catch (const HistoryError& error) {
            // Only Busy is retried. Any other error, or Busy past the deadline, goes up unchanged.
            if (error.kind() != Kind::Busy || Clock::now() >= until)
                throw;
        }
        // A mode other than wal, returned without an error, is also retried until the deadline.
        // The error then names the last mode seen, which stays empty if every try was busy.
        if (Clock::now() >= until)
            throw HistoryError(Kind::CannotOpen, "История отчетов \"" + path_ +
                                                     "\": журнал записи WAL недоступен (режим \"" +
                                                     mode + "\")");
        // A 5 ms pause between tries.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Connection::Fail(int rc, const std::string& doing) const {
    std::string reason;
    if (const char* ours = Reason(rc))
        reason = ours;
    else
        reason = std::string("ошибка SQLite: ") + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    // sqlite3_system_errno gives the OS error of the last failed call. It is not added for a busy
    // file.
    const int system = db_ ? sqlite3_system_errno(db_) : 0;
    if (system != 0 && (rc & 0xff) != SQLITE_BUSY)
        reason += " (" + platform::SystemErrorText(system) + ")";
    throw HistoryError(KindOf(rc), "История отчетов \"" + path_ + "\", " + doing + ": " + reason);
}

Query::Query(Connection& connection, const sql::Statement& statement) : connection_(connection) {
    const std::string& text = statement.Text(sql::Dialect::SQLite);
    const int rc = sqlite3_prepare_v2(connection.Handle(), text.c_str(),
                                      static_cast<int>(text.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        connection.Fail(rc, "чтение");
    // Statements name their parameters $1, $2 and so on, but SQLite numbers parameters by first
    // appearance. The lookup by name finds each one's real index. For example, PutMark's text
    // begins its values with $6, so $6 gets index 1. A name used twice, such as $4 in SelectLine,
    // has one index.
    const int count = sqlite3_bind_parameter_count(stmt_);
    for (int n = 1; n <= count; ++n)
        indexes_.push_back(sqlite3_bind_parameter_index(stmt_, ("$" + std::to_string(n)).c_str()));
}

Query::~Query() {
    sqlite3_finalize(stmt_);
}

int Query::Index(int n) const {
    // .at throws std::out_of_range for any n outside 1..count.
    return indexes_.at(static_cast<std::size_t>(n - 1));
}

void Query::Bind(int n, int64_t value) {
    sqlite3_bind_int64(stmt_, Index(n), value);
}

void Query::Bind(int n, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end before Step.
    sqlite3_bind_text(stmt_, Index(n), text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

void Query::BindNull(int n) {
    sqlite3_bind_null(stmt_, Index(n));
}

bool Query::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Fail never returns, so control never falls off the end. Its wording says reading or writing
    // according to whether the statement changes the database.
    connection_.Fail(rc, sqlite3_stmt_readonly(stmt_) ? "чтение" : "запись");
}

void Query::Reset() {
    // Every run binds every parameter again: nothing to clear.
    sqlite3_reset(stmt_);
}

int64_t Query::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

void Query::ReadInts(int first, int count, int32_t* into) const {
    // Columns first..first+count-1 fill into[0..count-1]; each 64-bit value is cast to 32 bits.
    for (int i = 0; i < count; ++i)
        into[i] = static_cast<int32_t>(sqlite3_column_int64(stmt_, first + i));
}

void Query::ReadText(int column, std::string& into) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // A NULL column gives null text and clears into. The length comes from sqlite3_column_bytes,
    // called after sqlite3_column_text, so zero bytes inside the text are kept.
    if (text)
        into.assign(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
    else
        into.clear();
}

} // namespace history::sqlite
