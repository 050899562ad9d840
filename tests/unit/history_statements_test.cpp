/*
 * Renders every migration step and every named statement of history::sql, once for each dialect,
 * into one text and compares it with that database's golden file. When the variable named in
 * kRegenerate is set, it writes the files instead. Rendered walks sql::Migrations() first and then
 * kStatements in table order, so both orders fix the layout of the golden files. Difference turns
 * a mismatch into a line diff for the failure message. A second test reads the statements header
 * and checks that the names it declares are exactly the names in kStatements.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "history/store/history_sql.h"
#include "tests/support/test_files.h"

// Every statement the history runs, as each database is sent it, held against the files in
// tests/fixtures/history/: a change of the SQL is a change of those files, read in review.
namespace {

namespace fs = std::filesystem;
namespace sql = history::sql;

// Pairs a label with the accessor of one statement; the label becomes the "-- name" heading above
// that statement's text.
struct Named {
    const char* name;
    const sql::Statement& (*statement)();
};

// Entries render in this order, so reordering or inserting one changes both golden files. Each
// name must equal the declared function name, because the second test compares the two as sets.
const Named kStatements[] = {
    {"CountObjects", &sql::CountObjects},
    {"PinSchema", &sql::PinSchema},
    {"LockSchema", &sql::LockSchema},
    {"SetLockTimeout", &sql::SetLockTimeout},
    {"Begin", &sql::Begin},
    {"Commit", &sql::Commit},
    {"Rollback", &sql::Rollback},
    {"ReadUserVersion", &sql::ReadUserVersion},
    {"QuickCheck", &sql::QuickCheck},
    {"WriteAhead", &sql::WriteAhead},
    {"SyncLess", &sql::SyncLess},
    {"ReadInfo", &sql::ReadInfo},
    {"InsertInfo", &sql::InsertInfo},
    {"UpdateInfo", &sql::UpdateInfo},
    {"InsertReport", &sql::InsertReport},
    {"InsertLine", &sql::InsertLine},
    {"SelectReports", &sql::SelectReports},
    {"SelectReportWithContent", &sql::SelectReportWithContent},
    {"UpdateTakenAt", &sql::UpdateTakenAt},
    {"RenameExchange", &sql::RenameExchange},
    {"DeleteReportLines", &sql::DeleteReportLines},
    {"DeleteReport", &sql::DeleteReport},
    {"SelectReportLines", &sql::SelectReportLines},
    {"SelectLine", &sql::SelectLine},
    {"PutMark", &sql::PutMark},
    {"DeleteMark", &sql::DeleteMark},
    {"SelectMarks", &sql::SelectMarks},
    {"RenameMarks", &sql::RenameMarks},
    {"DeleteExchangeMarks", &sql::DeleteExchangeMarks},
    {"SelectLineSince", &sql::SelectLineSince},
};

// dialect selects the text each Statement gives; golden is the file name under the fixtures'
// history folder.
struct Database {
    sql::Dialect dialect;
    const char* golden;
};

const Database kDatabases[] = {
    {sql::Dialect::SQLite, "statements_sqlite.sql"},
    {sql::Dialect::PostgreSQL, "statements_postgresql.sql"},
};

// Only whether the variable is set counts (getenv is not null), so any value, even an empty one,
// switches the test to writing.
constexpr const char* kRegenerate = "PELVAR_WRITE_GOLDEN";

fs::path Golden(const Database& database) {
    return fs::path(PELVAR_FIXTURES) / "history" / database.golden;
}

// An empty text marks a statement this dialect is not sent; it still gets a comment line, so its
// heading appears in every golden file.
std::string Shown(const std::string& statement) {
    return statement.empty() ? "-- not sent to this database\n" : statement + ";\n";
}

std::string Rendered(sql::Dialect dialect) {
    std::string text;
    for (const sql::Migration& step : sql::Migrations()) {
        // n restarts for each step, so a step of version 2 with three statements gives "-- version
        // 2, statement 1" through "statement 3"; each block ends with a blank line.
        int n = 0;
        for (const sql::Statement& statement : step.statements)
            text += "-- version " + std::to_string(step.version) + ", statement " +
                    std::to_string(++n) + "\n" + Shown(statement.Text(dialect)) + "\n";
    }
    for (const Named& named : kStatements)
        text +=
            "-- " + std::string(named.name) + "\n" + Shown(named.statement().Text(dialect)) + "\n";
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each newline, and a text ending in "\n" yields no empty last element.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines only the golden file has ("-") and only the statements have ("+"), in order.
std::string Difference(const std::string& golden, const std::string& actual) {
    // common[i][j] is the length of the longest common subsequence of a[i..] and b[j..]; the table
    // has (a.size()+1)*(b.size()+1) ints, so its size grows with the product of the line counts.
    const std::vector<std::string> a = Lines(golden), b = Lines(actual);
    // The longest common run of lines, from the end.
    std::vector<std::vector<int>> common(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    // The unsigned counter is tested and then decremented, so i runs from a.size()-1 down to 0
    // without wrapping.
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1
                                        : std::max(common[i + 1][j], common[i][j + 1]);
    std::string diff;
    std::size_t i = 0, j = 0;
    // Equal lines are skipped; otherwise the step that keeps the longer common run wins, and a tie
    // prefers "+". For a={x}, b={y}: common[0][1]=0 >= common[1][0]=0, so the output is "+y" then
    // "-x".
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            ++i, ++j;
        } else if (j < b.size() && (i == a.size() || common[i][j + 1] >= common[i + 1][j])) {
            diff += "+" + b[j++] + "\n";
        } else {
            diff += "-" + a[i++] + "\n";
        }
    }
    return diff;
}

TEST(HistoryStatements, EachDatabaseIsSentTheTextOfItsGoldenFile) {
    const bool regenerate = std::getenv(kRegenerate) != nullptr;
    for (const Database& database : kDatabases) {
        SCOPED_TRACE(database.golden);
        const std::string actual = Rendered(database.dialect);
        // In writing mode each file is written and nothing is compared, so the test passes
        // whatever the text.
        if (regenerate) {
            testfiles::WriteFile(Golden(database), actual);
            continue;
        }
        // A missing file fails only this database, and the loop goes on to the next.
        if (!fs::exists(Golden(database))) {
            ADD_FAILURE() << Golden(database).string() << " is missing: write it with "
                          << kRegenerate
                          << "=1 pelvar_unit_tests --gtest_filter='HistoryStatements.*'";
            continue;
        }
        const std::string golden = testfiles::ReadFile(Golden(database));
        // EXPECT_TRUE on == keeps the message to the diff instead of printing both whole texts, as
        // EXPECT_EQ would.
        EXPECT_TRUE(golden == actual)
            << "The statements differ from " << Golden(database).string() << ":\n"
            << Difference(golden, actual) << "If the change is meant, write the files anew with "
            << kRegenerate << "=1 pelvar_unit_tests --gtest_filter='HistoryStatements.*'"
            << " and read the change in git diff.";
    }
}

// A statement declared and missing from the table above would escape the golden files.
TEST(HistoryStatements, EveryStatementDeclaredIsInTheGoldenFiles) {
    // Two parent_path steps up from the fixtures folder give the folder the header path is joined
    // to.
    const fs::path header =
        fs::path(PELVAR_FIXTURES).parent_path().parent_path() / "history/store/history_sql.h";
    const std::string text = testfiles::ReadFile(header);
    // Only declarations written exactly as "const Statement& Name();" on one line with single
    // spaces match; any other layout is not found.
    const std::regex declared(R"(const Statement& (\w+)\(\);)");
    std::set<std::string> named;
    for (const Named& n : kStatements)
        named.insert(n.name);
    std::set<std::string> found;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), declared);
         m != std::sregex_iterator(); ++m)
        found.insert((*m)[1]);
    // Both sides are sets, so a name listed twice in kStatements collapses to one entry and is not
    // reported.
    EXPECT_EQ(found, named) << header;
}

} // namespace
