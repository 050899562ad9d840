#include "history/postgres/postgres_connection.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <poll.h>

#include <libpq-fe.h>

#include "history/postgres/connection_string.h"

namespace history::postgres {

namespace {

using Kind = HistoryError::Kind;

// Rows sent before their answers are read: the answers of one batch fit the socket's
// buffers, so that neither side waits on the other.
constexpr int kBatch = 1000;

struct Reason {
    Kind kind;
    const char* text;
};

// By the SQLSTATE's class, then by the code: the server's own text follows in English.
Reason ReasonOf(std::string_view state, bool connectionLost) {
    if (connectionLost || state.starts_with("08") || state.starts_with("57P"))
        return {Kind::Failed, "связь с сервером прервана"};
    if (state == "42501")
        return {Kind::CannotOpen, "недостаточно прав"};
    if (state == "25006")
        return {Kind::CannotOpen, "база доступна только для чтения"};
    if (state == "55P03" || state == "40001" || state == "40P01")
        return {Kind::Busy, "история занята другой программой"};
    if (state == "53100")
        return {Kind::Failed, "на сервере нет места"};
    if (state.starts_with("53"))
        return {Kind::Failed, "серверу не хватает ресурсов"};
    return {Kind::Failed, "ошибка сервера"};
}

std::string Trimmed(const char* text) {
    std::string trimmed = text ? text : "";
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == ' '))
        trimmed.pop_back();
    // libpq's text of one failure may run over several lines.
    std::replace(trimmed.begin(), trimmed.end(), '\n', ' ');
    return trimmed;
}

// A statement that only reads begins with SELECT.
const char* Doing(const std::string& text) {
    return text.starts_with("SELECT") ? "чтение" : "запись";
}

void Quiet(void*, const char*) {}

constexpr RefusalWords kDatabaseRefusals{
    "База",
    "она не открыта как история отчетов и не изменена",
    "повреждена",
    "повреждена: нет номера версии",
    "записана более новой версией Pelvar",
};

} // namespace

std::string& Parameters::Slot(int n, bool null) {
    const auto at = static_cast<std::size_t>(n - 1);
    if (at >= texts_.size()) {
        texts_.resize(at + 1);
        nulls_.resize(at + 1, true);
    }
    nulls_[at] = null;
    return texts_[at];
}

void Parameters::Set(int n, int64_t value) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    Slot(n, false).assign(digits, end);
}

void Parameters::Set(int n, std::string_view text) {
    Slot(n, false).assign(text);
}

void Parameters::SetNull(int n) {
    Slot(n, true);
}

const char* const* Parameters::Values() const {
    pointers_.resize(texts_.size());
    for (std::size_t i = 0; i < texts_.size(); ++i)
        pointers_[i] = nulls_[i] ? nullptr : texts_[i].c_str();
    return pointers_.data();
}

bool Query::Step() {
    if (rows_)
        ++row_;
    else
        rows_.emplace(connection_.Run(statement_, parameters_));
    return row_ < rows_->Count();
}

Rows::~Rows() {
    PQclear(result_);
}

int Rows::Count() const {
    return PQntuples(result_);
}

bool Rows::IsNull(int row, int column) const {
    return PQgetisnull(result_, row, column) != 0;
}

int64_t Rows::Int(int row, int column) const {
    const char* text = PQgetvalue(result_, row, column);
    int64_t value = 0;
    std::from_chars(text, text + PQgetlength(result_, row, column), value);
    return value;
}

std::string Rows::Text(int row, int column) const {
    std::string text;
    ReadText(row, column, text);
    return text;
}

void Rows::ReadText(int row, int column, std::string& into) const {
    into.assign(PQgetvalue(result_, row, column),
                static_cast<std::size_t>(PQgetlength(result_, row, column)));
}

Connection::Connection(const std::string& connection, const std::string& password,
                       const Patience& patience)
    : text_(Normalised(connection)), shown_(MaskPassword(text_)), secrets_(PasswordsIn(text_)),
      reply_(patience.reply) {
    if (!password.empty())
        secrets_.push_back(password);
    if (const char* fromEnvironment = std::getenv("PGPASSWORD"))
        secrets_.emplace_back(fromEnvironment);
    const std::string unread = ParseError(text_);
    if (!unread.empty())
        throw HistoryError(Kind::CannotOpen,
                           "История отчетов \"" + shown_ +
                               "\": строка подключения не разобрана: " + Hidden(unread));
    Connect(password, patience.connectSeconds);
}

void Connection::Connect(const std::string& password, int connectSeconds) {
    // Ours first: what the string itself says overrides them; the encoding and the password
    // given apart override the string's. Directions are UTF-8 whatever the database's own
    // encoding.
    const std::string timeout = std::to_string(connectSeconds);
    std::vector<const char*> keys{"connect_timeout", "fallback_application_name", "dbname",
                                  "client_encoding"};
    std::vector<const char*> values{timeout.c_str(), "pelvar", text_.c_str(), "UTF8"};
    if (!password.empty()) {
        keys.push_back("password");
        values.push_back(password.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        const std::string why = conn_ ? Trimmed(PQerrorMessage(conn_)) : "нет памяти";
        PQfinish(conn_);
        conn_ = nullptr;
        throw HistoryError(Kind::CannotOpen,
                           "История отчетов \"" + shown_ +
                               "\": не удалось подключиться к серверу: " + Hidden(why));
    }
    PQsetNoticeProcessor(conn_, &Quiet, nullptr);
    // Every wait is ours from now on, each with its limit: see Await.
    if (PQsetnonblocking(conn_, 1) != 0)
        Fail(nullptr, "подключение");
}

Connection::~Connection() {
    PQfinish(conn_);
}

const RefusalWords& Connection::Refusals() const {
    return kDatabaseRefusals;
}

std::string Connection::Hidden(std::string text) const {
    return Scrub(std::move(text), secrets_);
}

void Connection::Fail(const pg_result* result, const std::string& doing) const {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const bool lost = PQstatus(conn_) == CONNECTION_BAD;
    const Reason reason = ReasonOf(state ? state : "", lost);
    std::string server = result ? Trimmed(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) : "";
    if (server.empty())
        server = Trimmed(PQerrorMessage(conn_));
    std::string message = "История отчетов \"" + shown_ + "\", " + doing + ": " + reason.text;
    if (!server.empty())
        message += " (" + Hidden(server) + ")";
    throw HistoryError(reason.kind, message);
}

void Connection::Require(const std::string& doing) const {
    if (!conn_)
        throw HistoryError(Kind::Failed, "История отчетов \"" + shown_ + "\", " + doing +
                                             ": связь с сервером прервана");
}

// The server said nothing for as long as we wait: the connection is given up, and with it
// the transaction, which the server rolls back once it learns the connection is gone.
void Connection::Silent(const std::string& doing) {
    PQfinish(conn_);
    conn_ = nullptr;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(reply_).count();
    throw HistoryError(Kind::Failed, "История отчетов \"" + shown_ + "\", " + doing +
                                         ": сервер не отвечает " + std::to_string(seconds) +
                                         " с, связь с ним прервана");
}

// Until libpq holds the next answer whole, sending what is left to send meanwhile; the
// server's silence is bounded, its work is not.
void Connection::Await(const std::string& doing) {
    while (true) {
        const int unsent = PQflush(conn_);
        if (unsent < 0)
            Fail(nullptr, doing);
        if (unsent == 0 && PQisBusy(conn_) == 0)
            return;
        pollfd socket{PQsocket(conn_), static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0};
        const int ready = ::poll(&socket, 1, static_cast<int>(reply_.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            Silent(doing);
        if (ready < 0 || ((socket.revents & ~POLLOUT) != 0 && PQconsumeInput(conn_) == 0))
            Fail(nullptr, doing);
    }
}

// The answer to the one query sent: its last result, or its first error.
Connection::Result Connection::Answer(const std::string& doing) {
    Result answer(nullptr, &PQclear);
    while (true) {
        Await(doing);
        Result next(PQgetResult(conn_), &PQclear);
        if (!next)
            return answer;
        if (!answer || PQresultStatus(answer.get()) != PGRES_FATAL_ERROR)
            answer = std::move(next);
    }
}

const std::string& Connection::Prepared(const sql::Statement& statement) {
    auto found = prepared_.find(&statement);
    if (found != prepared_.end())
        return found->second;
    const std::string name = "pelvar_" + std::to_string(prepared_.size() + 1);
    const std::string& text = statement.Text(sql::Dialect::PostgreSQL);
    const char* doing = Doing(text);
    // The server works out each parameter's type from where it stands.
    if (PQsendPrepare(conn_, name.c_str(), text.c_str(), 0, nullptr) != 1)
        Fail(nullptr, doing);
    const Result result = Answer(doing);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        Fail(result.get(), doing);
    return prepared_.emplace(&statement, name).first->second;
}

void Connection::PinSchema() {
    const Rows schema = Run(sql::PinSchema());
    if (schema.Count() == 0 || schema.IsNull(0, 0))
        throw HistoryError(Kind::CannotOpen,
                           "История отчетов \"" + shown_ +
                               "\": ни одной схемы из search_path нет в базе, истории негде быть");
}

void Connection::SetLockTimeout(std::chrono::milliseconds timeout) {
    Parameters milliseconds;
    milliseconds.Set(1, std::to_string(timeout.count()));
    Run(sql::SetLockTimeout(), milliseconds);
}

void Connection::LockSchema() {
    Parameters key;
    key.Set(1, sql::kSchemaLockKey);
    Run(sql::LockSchema(), key);
}

std::unique_ptr<SqlQuery> Connection::Prepare(const sql::Statement& statement) {
    return std::make_unique<Query>(*this, statement);
}

Rows Connection::Run(const sql::Statement& statement, const Parameters& parameters) {
    const char* doing = Doing(statement.Text(sql::Dialect::PostgreSQL));
    Require(doing);
    const std::string& name = Prepared(statement);
    if (PQsendQueryPrepared(conn_, name.c_str(), parameters.Count(), parameters.Values(), nullptr,
                            nullptr, 0) != 1)
        Fail(nullptr, doing);
    Result result = Answer(doing);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        Fail(result.get(), doing);
    return Rows(result.release());
}

void Connection::InsertMany(const sql::Statement& statement, int count,
                            const std::function<void(int, SqlQuery&)>& fill,
                            const std::function<std::string(int)>& named) {
    const char* doing = Doing(statement.Text(sql::Dialect::PostgreSQL));
    Require(doing);
    const std::string& name = Prepared(statement);
    if (PQenterPipelineMode(conn_) != 1)
        Fail(nullptr, doing);
    // Out of it again whatever happens, so that a rollback can follow.
    struct Leave {
        PGconn*& conn;
        ~Leave() {
            if (conn)
                PQexitPipelineMode(conn);
        }
    } leave{conn_};
    Query run(*this, statement);
    for (int from = 0; from < count; from += kBatch) {
        const int to = std::min(count, from + kBatch);
        for (int i = from; i < to; ++i) {
            try {
                fill(i, run);
            } catch (...) {
                PassOverSent(doing);
                throw;
            }
            const Parameters& parameters = run.Bound();
            if (PQsendQueryPrepared(conn_, name.c_str(), parameters.Count(), parameters.Values(),
                                    nullptr, nullptr, 0) != 1)
                Fail(nullptr, doing);
        }
        if (PQpipelineSync(conn_) != 1)
            Fail(nullptr, doing);
        AwaitSync(from, doing, named);
    }
}

void Connection::PassOverSent(const std::string& doing) noexcept {
    try {
        if (conn_ && PQpipelineSync(conn_) == 1)
            AwaitSync(0, doing, {});
    } catch (...) {
        // A run that failed meanwhile is undone with the transaction.
    }
}

// Every answer up to the sync, run from's first; after a failure the rest come back aborted.
void Connection::AwaitSync(int run, const std::string& doing,
                           const std::function<std::string(int)>& named) {
    Result failed(nullptr, &PQclear);
    int failedRun = run;
    bool synced = false;
    int emptyInARow = 0;
    while (!synced && PQstatus(conn_) == CONNECTION_OK && emptyInARow < 2) {
        Await(doing);
        Result result(PQgetResult(conn_), &PQclear);
        if (!result) {
            ++emptyInARow;
            ++run; // each run's results end with an empty one
            continue;
        }
        emptyInARow = 0;
        const ExecStatusType status = PQresultStatus(result.get());
        synced = status == PGRES_PIPELINE_SYNC;
        if (status == PGRES_FATAL_ERROR && !failed) {
            failed = std::move(result);
            failedRun = run;
        }
    }
    if (failed || !synced)
        Fail(failed.get(), failed && named ? doing + ", " + named(failedRun) : doing);
}

void Connection::Command(const sql::Statement& command) {
    Require("запись");
    if (PQsendQuery(conn_, command.Text(sql::Dialect::PostgreSQL).c_str()) != 1)
        Fail(nullptr, "запись");
    const Result result = Answer("запись");
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        Fail(result.get(), "запись");
}

void Connection::Rollback() noexcept {
    try {
        Command(sql::Rollback());
    } catch (...) {
    }
}

} // namespace history::postgres
