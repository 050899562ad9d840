#include "history/postgres/postgres_connection.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>

#include <libpq-fe.h>

#include "history/postgres/connection_string.h"

namespace history::postgres {

namespace {

using Kind = HistoryError::Kind;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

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

} // namespace

Parameters& Parameters::Add(int64_t value) {
    values_.emplace_back(std::to_string(value));
    return *this;
}

Parameters& Parameters::Add(std::string_view text) {
    values_.emplace_back(std::string(text));
    return *this;
}

Parameters& Parameters::AddNull() {
    values_.emplace_back(std::nullopt);
    return *this;
}

void Parameters::Clear() {
    values_.clear();
}

const char* const* Parameters::Values() const {
    pointers_.clear();
    for (const std::optional<std::string>& value : values_)
        pointers_.push_back(value ? value->c_str() : nullptr);
    return pointers_.data();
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
                       int connectTimeoutSeconds)
    : shown_(MaskPassword(connection)), secrets_(PasswordsIn(connection)) {
    if (!password.empty())
        secrets_.push_back(password);
    if (const char* fromEnvironment = std::getenv("PGPASSWORD"))
        secrets_.emplace_back(fromEnvironment);
    // Ours first: what the string itself says overrides them; the password given apart
    // overrides the string's.
    const std::string timeout = std::to_string(connectTimeoutSeconds);
    std::vector<const char*> keys{"connect_timeout", "fallback_application_name", "dbname"};
    std::vector<const char*> values{timeout.c_str(), "pelvar", connection.c_str()};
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
                           Hidden("История отчетов \"" + shown_ +
                                  "\": не удалось подключиться к серверу: " + why));
    }
    PQsetNoticeProcessor(conn_, &Quiet, nullptr);
    // Directions are UTF-8 whatever the database's own encoding.
    if (PQsetClientEncoding(conn_, "UTF8") != 0)
        Fail(nullptr, "подключение");
}

Connection::~Connection() {
    PQfinish(conn_);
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
        message += " (" + server + ")";
    throw HistoryError(reason.kind, Hidden(message));
}

const std::string& Connection::Prepared(const sql::Statement& statement) {
    auto found = prepared_.find(&statement);
    if (found != prepared_.end())
        return found->second;
    const std::string name = "pelvar_" + std::to_string(prepared_.size() + 1);
    const std::string& text = statement.Text(sql::Dialect::PostgreSQL);
    // The server works out each parameter's type from where it stands.
    const Result result(PQprepare(conn_, name.c_str(), text.c_str(), 0, nullptr), &PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        Fail(result.get(), Doing(text));
    return prepared_.emplace(&statement, name).first->second;
}

Rows Connection::Run(const sql::Statement& statement, const Parameters& parameters) {
    const std::string& name = Prepared(statement);
    Result result(PQexecPrepared(conn_, name.c_str(), parameters.Count(), parameters.Values(),
                                 nullptr, nullptr, 0),
                  &PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        Fail(result.get(), Doing(statement.Text(sql::Dialect::PostgreSQL)));
    return Rows(result.release());
}

void Connection::RunMany(const sql::Statement& statement, int count,
                         const std::function<void(int, Parameters&)>& fill) {
    const std::string& name = Prepared(statement);
    const char* doing = Doing(statement.Text(sql::Dialect::PostgreSQL));
    if (PQenterPipelineMode(conn_) != 1)
        Fail(nullptr, doing);
    // Out of it again whatever happens, so that a rollback can follow.
    struct Leave {
        PGconn* conn;
        ~Leave() { PQexitPipelineMode(conn); }
    } leave{conn_};
    Parameters parameters;
    for (int from = 0; from < count; from += kBatch) {
        const int to = std::min(count, from + kBatch);
        for (int i = from; i < to; ++i) {
            parameters.Clear();
            fill(i, parameters);
            if (PQsendQueryPrepared(conn_, name.c_str(), parameters.Count(), parameters.Values(),
                                    nullptr, nullptr, 0) != 1)
                Fail(nullptr, doing);
        }
        if (PQpipelineSync(conn_) != 1)
            Fail(nullptr, doing);
        // Every answer up to the sync; after a failure the rest come back aborted.
        Result failed(nullptr, &PQclear);
        bool synced = false;
        int emptyInARow = 0;
        while (!synced && PQstatus(conn_) == CONNECTION_OK && emptyInARow < 2) {
            Result result(PQgetResult(conn_), &PQclear);
            if (!result) {
                ++emptyInARow;
                continue;
            }
            emptyInARow = 0;
            const ExecStatusType status = PQresultStatus(result.get());
            synced = status == PGRES_PIPELINE_SYNC;
            if (status == PGRES_FATAL_ERROR && !failed)
                failed = std::move(result);
        }
        if (failed || !synced)
            Fail(failed.get(), doing);
    }
}

void Connection::Command(const char* command) {
    const Result result(PQexec(conn_, command), &PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        Fail(result.get(), "запись");
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
    connection_.Command("BEGIN");
}

Transaction::~Transaction() {
    if (!open_)
        return;
    try {
        connection_.Command("ROLLBACK");
    } catch (const HistoryError&) {
        // The server is gone: it has dropped the transaction itself.
    }
}

void Transaction::Commit() {
    open_ = false;
    connection_.Command("COMMIT");
}

} // namespace history::postgres
