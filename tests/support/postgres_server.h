#pragma once

#include <string>

struct pg_conn;

// The PostgreSQL server the test command starts for the history's tests
// (tests/postgres_server.sh): databases made and dropped for each test, and a plain look
// into them past the store.
namespace testpg {

// The folder of the server's socket, from PELVAR_TEST_POSTGRES. Throws, and so fails the
// test, when the tests were not started by ctest, which starts the server.
std::string Folder();
// The server's Unix socket in that folder.
std::string Socket();

// libpq's key=value string for database as user; extra is added as it is.
std::string Connection(const std::string& database, const std::string& user = "postgres",
                       const std::string& extra = {});

// A new empty database named after name (and this process), left-overs dropped first;
// returns its name.
std::string FreshDatabase(const std::string& name);
void DropDatabase(const std::string& database);

// The server stopped at once (pg_ctl stop -m immediate), and started again.
void Kill();
void Resume();

// A connection of its own, for SQL that the test writes out: no store in between.
class Witness {
public:
    explicit Witness(const std::string& database, const std::string& user = "postgres");
    ~Witness();
    Witness(const Witness&) = delete;
    Witness& operator=(const Witness&) = delete;

    // The first column of the first row; "NULL" for a null, "none" for no row. Throws on
    // an error.
    std::string One(const std::string& sql) const;
    // Empty when it went well, else the server's message.
    std::string Exec(const std::string& sql) const;

private:
    pg_conn* conn_;
};

} // namespace testpg
