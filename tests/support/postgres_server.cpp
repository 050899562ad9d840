/*
 * Finds the test server from PELVAR_TEST_POSTGRES and builds libpq connection strings for it.
 * FreshDatabase and DropDatabase send their SQL through a Witness connected to the postgres
 * database. Kill and Resume run the server script on the same folder. A Witness owns one
 * connection for its whole life; One throws on errors, while Exec returns them.
 */
#include "tests/support/postgres_server.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

#include <libpq-fe.h>

namespace testpg {

namespace {

// Names are written into the SQL that makes the database: letters, digits and _ only.
std::string DatabaseName(const std::string& name) {
    // "My-Test.1" becomes t_mytest1_ followed by the process id. Lower case matches the name an
    // unquoted CREATE DATABASE makes, the id keeps parallel test processes apart, and the
    // 40-character cut keeps the name under PostgreSQL's identifier limit.
    std::string clean;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_')
            clean += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "t_" + clean.substr(0, 40) + "_" + std::to_string(::getpid());
}

void RunScript(const char* command) {
    const std::string line = std::string("bash '") + PELVAR_POSTGRES_SCRIPT + "' " + command +
                             " '" + Folder() + "' > /dev/null";
    // Any nonzero exit of the shell, a missing script included, throws; the script's output is
    // discarded.
    if (std::system(line.c_str()) != 0)
        throw std::runtime_error("postgres_server.sh " + std::string(command) + " failed");
}

} // namespace

std::string Folder() {
    const char* folder = std::getenv("PELVAR_TEST_POSTGRES");
    if (!folder || !*folder)
        throw std::runtime_error(
            "PELVAR_TEST_POSTGRES is not set: run the tests through ctest, which starts the "
            "server, or start one with tests/postgres_server.sh start FOLDER and set it");
    return folder;
}

std::string Socket() {
    return Folder() + "/.s.PGSQL.5432";
}

std::string Connection(const std::string& database, const std::string& user,
                       const std::string& extra) {
    // A host that is a directory makes libpq connect through the Unix socket inside it.
    return "host=" + Folder() + " dbname=" + database + " user=" + user +
           (extra.empty() ? "" : " " + extra);
}

std::string FreshDatabase(const std::string& name) {
    const std::string database = DatabaseName(name);
    const Witness server("postgres");
    // Dropped first, so a database left by an earlier process with the same id does not make
    // CREATE fail.
    DropDatabase(database);
    const std::string error = server.Exec("CREATE DATABASE " + database);
    if (!error.empty())
        throw std::runtime_error("CREATE DATABASE " + database + ": " + error);
    return database;
}

void DropDatabase(const std::string& database) {
    const Witness server("postgres");
    // FORCE ends other sessions on the database; any failure of this statement is ignored.
    server.Exec("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
}

void Kill() {
    RunScript("kill");
}

void Resume() {
    RunScript("resume");
}

Witness::Witness(const std::string& database, const std::string& user)
    : conn_(PQconnectdb(Connection(database, user).c_str())) {
    // The connection object must still be finished on failure, so its message is copied first.
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string error = PQerrorMessage(conn_);
        PQfinish(conn_);
        throw std::runtime_error("witness connection to " + database + ": " + error);
    }
    // Notices, such as those from DROP DATABASE IF EXISTS, are discarded instead of printed.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
}

Witness::~Witness() {
    PQfinish(conn_);
}

std::string Witness::One(const std::string& sql) const {
    PGresult* result = PQexec(conn_, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const std::string error = PQresultErrorMessage(result);
        PQclear(result);
        throw std::runtime_error(sql + ": " + error);
    }
    std::string value = "none";
    if (PQntuples(result) > 0)
        value = PQgetisnull(result, 0, 0) ? "NULL" : PQgetvalue(result, 0, 0);
    PQclear(result);
    return value;
}

std::string Witness::Exec(const std::string& sql) const {
    PGresult* result = PQexec(conn_, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    std::string error;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        error = PQresultErrorMessage(result);
    PQclear(result);
    return error;
}

} // namespace testpg
