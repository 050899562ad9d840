/*
 * Holds the text of every SQL statement the history runs. Each is a Statement with a portable text
 * and optional SQLite and PostgreSQL texts, and Text chooses between them. The schema is built by
 * numbered migrations, versions 1 to 4, and LatestVersion is the last of them. Each statement is
 * built once into a function-local static and returned by reference, so callers may keep it.
 * Counter columns and parameter lists are generated from kCounterCount, which keeps the table
 * definition, InsertLine and CountersAsRead in one column order.
 */
#include "history/store/history_sql.h"

#include "records/records.h"

namespace history::sql {

const std::string& Statement::Text(Dialect dialect) const {
    switch (dialect) {
    case Dialect::SQLite:
        // An empty dialect text means the portable one serves. For example, Begin gives BEGIN
        // IMMEDIATE for SQLite and plain BEGIN for PostgreSQL.
        return sqlite.empty() ? portable : sqlite;
    case Dialect::PostgreSQL:
        return postgresql.empty() ? portable : postgresql;
    }
    // Reached only for a Dialect value outside its enumerators.
    return portable;
}

namespace {

// The counter columns, c0 to c42, in counter order: written out from the count, never
// from anything read.
std::string CounterColumns(const char* prefix) {
    std::string columns;
    // With prefix "l." this gives "l.c0, l.c1, ..." up to l.c42, with commas only between names.
    for (int n = 0; n < kCounterCount; ++n)
        columns += std::string(n == 0 ? "" : ", ") + prefix + "c" + std::to_string(n);
    return columns;
}

std::string CounterDefinitions() {
    std::string columns;
    for (int n = 0; n < kCounterCount; ++n)
        columns += "    c" + std::to_string(n) + " INTEGER,\n";
    return columns;
}

std::string Parameters(int first, int count) {
    std::string text;
    // For example, Parameters(3, 2) gives "$3, $4".
    for (int i = 0; i < count; ++i)
        text += (i == 0 ? "$" : ", $") + std::to_string(first + i);
    return text;
}

std::string ReportsTable(const std::string& key) {
    return "CREATE TABLE reports (\n"
           "    " +
           key +
           ",\n"
           "    file_name TEXT NOT NULL,\n"
           "    file_size BIGINT NOT NULL,\n"
           "    content_hash TEXT NOT NULL UNIQUE,\n"
           "    taken_at BIGINT NOT NULL,\n"
           "    added_at BIGINT NOT NULL,\n"
           "    line_count INTEGER NOT NULL\n"
           ")";
}

// A report's lines are read together: SQLite keeps them side by side in the order of the
// key, with no second copy of the key, when the table has no row ids of its own.
Statement ReportLinesTable() {
    const std::string table = "CREATE TABLE report_lines (\n"
                              "    report_id BIGINT NOT NULL REFERENCES reports (id),\n"
                              "    ltg1 INTEGER NOT NULL,\n"
                              "    ltg2 INTEGER NOT NULL,\n"
                              "    pdc_link INTEGER NOT NULL,\n"
                              "    is_dlu SMALLINT NOT NULL,\n"
                              "    direction TEXT NOT NULL,\n" +
                              CounterDefinitions() +
                              "    PRIMARY KEY (report_id, ltg1, ltg2, pdc_link)\n"
                              ")";
    // The portable, SQLite and PostgreSQL texts, in that order; only SQLite gets WITHOUT ROWID.
    return {table, table + " WITHOUT ROWID", table};
}

std::string Quoted(std::string_view text) {
    // No quote inside the text is doubled. This function is used only for the constants
    // kEarlierExchange and kEarlierTakenFrom.
    return "'" + std::string(text) + "'";
}

std::string NewReportColumns() {
    // Rows that were already there before version 3 take these defaults, whether the columns are
    // added or the table is rebuilt.
    return "    exchange TEXT NOT NULL DEFAULT " + Quoted(kEarlierExchange) +
           ",\n    taken_from TEXT NOT NULL DEFAULT " + Quoted(kEarlierTakenFrom);
}

// Version 3: each report is one exchange's, with where its time came from, and its content
// is kept once in each exchange. SQLite cannot drop a table's constraint, so it builds the
// table again with the same ids; the server drops it. Both end with the same columns.
std::vector<Statement> ExchangesAndSources() {
    // The old table's columns are copied by name, so each report keeps its id and its lines still
    // point to it.
    const std::string old =
        "id, file_name, file_size, content_hash, taken_at, added_at, line_count";
    const std::string rebuilt = "CREATE TABLE reports_v3 (\n"
                                "    id INTEGER PRIMARY KEY,\n"
                                "    file_name TEXT NOT NULL,\n"
                                "    file_size BIGINT NOT NULL,\n"
                                "    content_hash TEXT NOT NULL,\n"
                                "    taken_at BIGINT NOT NULL,\n"
                                "    added_at BIGINT NOT NULL,\n"
                                "    line_count INTEGER NOT NULL,\n" +
                                NewReportColumns() +
                                ",\n"
                                "    UNIQUE (exchange, content_hash)\n"
                                ")";
    // Each entry has an empty portable text and pairs the SQLite and PostgreSQL statements at the
    // same step. SQLite creates, copies, drops, renames and re-indexes. PostgreSQL adds both
    // columns, drops the unique constraint on content_hash and adds one on (exchange,
    // content_hash). The last entry gives PostgreSQL an empty text, since its table and index stay
    // in place.
    return {
        {"", rebuilt,
         "ALTER TABLE reports ADD COLUMN exchange TEXT NOT NULL DEFAULT " +
             Quoted(kEarlierExchange)},
        {"", "INSERT INTO reports_v3 (" + old + ") SELECT " + old + " FROM reports",
         "ALTER TABLE reports ADD COLUMN taken_from TEXT NOT NULL DEFAULT " +
             Quoted(kEarlierTakenFrom)},
        {"", "DROP TABLE reports", "ALTER TABLE reports DROP CONSTRAINT reports_content_hash_key"},
        {"", "ALTER TABLE reports_v3 RENAME TO reports",
         "ALTER TABLE reports ADD CONSTRAINT reports_exchange_content_hash_key"
         " UNIQUE (exchange, content_hash)"},
        // Dropped with the old table.
        {"", "CREATE INDEX reports_by_time ON reports (taken_at, id)", ""},
    };
}

// Version 4: the lines the staff know already, each of one exchange, with their note and its
// date.
Migration LineMarksStep() {
    // Marks are keyed by exchange and line, not by report, so a mark outlives the reports.
    // PutMark's upsert depends on this primary key.
    return {4,
            {
                {"CREATE TABLE line_marks (\n"
                 "    exchange TEXT NOT NULL,\n"
                 "    ltg1 INTEGER NOT NULL,\n"
                 "    ltg2 INTEGER NOT NULL,\n"
                 "    pdc_link INTEGER NOT NULL,\n"
                 "    note TEXT NOT NULL,\n"
                 "    marked_at BIGINT NOT NULL,\n"
                 "    PRIMARY KEY (exchange, ltg1, ltg2, pdc_link)\n"
                 ")"},
            }};
}

std::vector<Migration> MakeMigrations() {
    // Versions ascend and LatestVersion reads the last one, so a new step goes at the end with the
    // next number.
    std::vector<Migration> steps;
    // Version 1: the reports and their lines.
    steps.push_back({1,
                     {
                         {"CREATE TABLE history_info (\n"
                          "    name TEXT PRIMARY KEY,\n"
                          "    value TEXT NOT NULL\n"
                          ")"},
                         // The generated key is where databases differ.
                         {"", ReportsTable("id INTEGER PRIMARY KEY"),
                          ReportsTable("id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")},
                         ReportLinesTable(),
                     }});
    // Version 2: one line's trend and the newest reports are read without a full scan.
    steps.push_back({2,
                     {
                         {"CREATE INDEX report_lines_by_line ON report_lines "
                          "(ltg1, ltg2, pdc_link, report_id)"},
                         {"CREATE INDEX reports_by_time ON reports (taken_at, id)"},
                     }});
    steps.push_back({3, ExchangesAndSources()});
    steps.push_back(LineMarksStep());
    return steps;
}

// The same columns in the same order open SelectReports, SelectReportWithContent and SelectLine,
// so positions 0 to 8 mean the same fields in all three.
const std::string kReportColumns = "r.id, r.file_name, r.file_size, r.content_hash, r.taken_at, "
                                   "r.added_at, r.line_count, r.exchange, r.taken_from";
// Read back with -1 for a counter that was not read: the value the records give it, and one
// call less for each of the 43 columns of every row.
std::string CountersAsRead() {
    std::string columns;
    // Gives COALESCE(l.c0, -1), COALESCE(l.c1, -1), and so on, so a stored NULL comes back as -1.
    for (int n = 0; n < kCounterCount; ++n)
        columns += std::string(n == 0 ? "" : ", ") + "COALESCE(l.c" + std::to_string(n) + ", -1)";
    return columns;
}

const std::string kLineColumns =
    "l.ltg1, l.ltg2, l.pdc_link, l.is_dlu, l.direction, " + CountersAsRead();

} // namespace

const std::vector<Migration>& Migrations() {
    // Built on the first call; C++ makes the initialization of a local static thread-safe.
    static const std::vector<Migration> steps = MakeMigrations();
    return steps;
}

int LatestVersion() {
    // The last of the four steps, so 4.
    return Migrations().back().version;
}

const Statement& CountObjects() {
    // Counts objects in the SQLite file, or in PostgreSQL's current schema. Relations that belong
    // to an extension (deptype 'e') are left out of the count.
    static const Statement s{"", "SELECT COUNT(*) FROM sqlite_master",
                             "SELECT COUNT(*) FROM pg_catalog.pg_class c"
                             " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                             " WHERE n.nspname = current_schema() AND NOT EXISTS ("
                             "SELECT 1 FROM pg_catalog.pg_depend d"
                             " WHERE d.classid = 'pg_catalog.pg_class'::regclass"
                             " AND d.objid = c.oid AND d.deptype = 'e')"};
    return s;
}

const Statement& PinSchema() {
    // PostgreSQL only. It sets search_path to the current schema, quoted, for the session, so
    // later unqualified names resolve there. When there is no current schema, nothing is set.
    static const Statement s{"", "",
                             "SELECT CASE WHEN current_schema() IS NOT NULL THEN"
                             " set_config('search_path', quote_ident(current_schema()), false)"
                             " END"};
    return s;
}

const Statement& LockSchema() {
    // A transaction-level advisory lock on key $1; PostgreSQL releases it at commit or rollback.
    static const Statement s{"", "", "SELECT pg_advisory_xact_lock($1)"};
    return s;
}

const Statement& SetLockTimeout() {
    // The argument false makes the setting last for the session, not only for the transaction.
    static const Statement s{"", "", "SELECT set_config('lock_timeout', $1, false)"};
    return s;
}

const Statement& Begin() {
    static const Statement s{"BEGIN", "BEGIN IMMEDIATE"};
    return s;
}

const Statement& Commit() {
    static const Statement s{"COMMIT"};
    return s;
}

const Statement& Rollback() {
    static const Statement s{"ROLLBACK"};
    return s;
}

const Statement& ReadUserVersion() {
    static const Statement s{"", "PRAGMA user_version"};
    return s;
}

const Statement& QuickCheck() {
    static const Statement s{"", "PRAGMA quick_check(1)"};
    return s;
}

const Statement& WriteAhead() {
    static const Statement s{"", "PRAGMA journal_mode = WAL"};
    return s;
}

const Statement& SyncLess() {
    static const Statement s{"", "PRAGMA synchronous = NORMAL"};
    return s;
}

const Statement& ReadInfo() {
    static const Statement s{"SELECT value FROM history_info WHERE name = $1"};
    return s;
}

const Statement& InsertInfo() {
    static const Statement s{"INSERT INTO history_info (name, value) VALUES ($1, $2)"};
    return s;
}

const Statement& UpdateInfo() {
    static const Statement s{"UPDATE history_info SET value = $2 WHERE name = $1"};
    return s;
}

const Statement& InsertReport() {
    // A report whose content this exchange already keeps inserts nothing. RETURNING then gives no
    // row, so Step returns false instead of failing.
    static const Statement s{
        "INSERT INTO reports (file_name, file_size, content_hash, taken_at, added_at, line_count,"
        " exchange, taken_from) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"
        " ON CONFLICT (exchange, content_hash) DO NOTHING RETURNING id"};
    return s;
}

const Statement& InsertLine() {
    static const Statement s{
        "INSERT INTO report_lines (report_id, ltg1, ltg2, pdc_link, is_dlu, direction, " +
        CounterColumns("") + ") VALUES (" +
        Parameters(1, kFirstCounterParameter - 1 + kCounterCount) + ")"};
    return s;
}

const Statement& SelectReports() {
    // Oldest first; the id breaks ties between reports taken at the same time.
    static const Statement s{"SELECT " + kReportColumns +
                             " FROM reports r ORDER BY r.taken_at, r.id"};
    return s;
}

const Statement& SelectReportWithContent() {
    static const Statement s{"SELECT " + kReportColumns +
                             " FROM reports r WHERE r.exchange = $1 AND r.content_hash = $2"};
    return s;
}

const Statement& UpdateTakenAt() {
    // RETURNING yields a row only when the id exists, so a missing report shows as no row.
    static const Statement s{
        "UPDATE reports SET taken_at = $2, taken_from = $3 WHERE id = $1 RETURNING id"};
    return s;
}

const Statement& RenameExchange() {
    // One row comes back for each report renamed; none means the exchange had no reports.
    static const Statement s{"UPDATE reports SET exchange = $2 WHERE exchange = $1 RETURNING id"};
    return s;
}

const Statement& DeleteReportLines() {
    static const Statement s{"DELETE FROM report_lines WHERE report_id = $1"};
    return s;
}

const Statement& DeleteReport() {
    static const Statement s{"DELETE FROM reports WHERE id = $1"};
    return s;
}

const Statement& SelectReportLines() {
    static const Statement s{"SELECT " + kLineColumns +
                             " FROM report_lines l WHERE l.report_id = $1"};
    return s;
}

const Statement& SelectLine() {
    // When $4 = '', every exchange matches. Both uses of $4 share one parameter index, so it is
    // bound once.
    static const Statement s{"SELECT " + kReportColumns + ", l.is_dlu, l.direction, " +
                             CountersAsRead() +
                             " FROM report_lines l JOIN reports r ON r.id = l.report_id"
                             " WHERE l.ltg1 = $1 AND l.ltg2 = $2 AND l.pdc_link = $3"
                             " AND (r.exchange = $4 OR $4 = '')"
                             " ORDER BY r.taken_at, r.id"};
    return s;
}

const Statement& PutMark() {
    // The exchange is $6 although it is the first column. A second mark of the same line replaces
    // its note and time with the offered row, which excluded names.
    static const Statement s{
        "INSERT INTO line_marks (exchange, ltg1, ltg2, pdc_link, note, marked_at)"
        " VALUES ($6, $1, $2, $3, $4, $5)"
        " ON CONFLICT (exchange, ltg1, ltg2, pdc_link)"
        " DO UPDATE SET note = excluded.note, marked_at = excluded.marked_at"};
    return s;
}

const Statement& DeleteMark() {
    // RETURNING gives a row only when a mark was there to delete.
    static const Statement s{
        "DELETE FROM line_marks WHERE ltg1 = $1 AND ltg2 = $2 AND pdc_link = $3"
        " AND exchange = $4 RETURNING ltg1"};
    return s;
}

const Statement& SelectMarks() {
    static const Statement s{
        "SELECT ltg1, ltg2, pdc_link, note, marked_at, exchange FROM line_marks"
        " ORDER BY exchange, ltg1, ltg2, pdc_link"};
    return s;
}

// A mark of the exchange renamed goes with it, unless the other exchange marks the same line.
const Statement& RenameMarks() {
    // A mark whose line the target exchange already marks stays under the old name. For example,
    // renaming A to B when both mark line (1, 2, 3) leaves A's mark of that line in place and
    // moves the rest.
    static const Statement s{"UPDATE line_marks SET exchange = $2 WHERE exchange = $1"
                             " AND NOT EXISTS (SELECT 1 FROM line_marks o WHERE o.exchange = $2"
                             " AND o.ltg1 = line_marks.ltg1 AND o.ltg2 = line_marks.ltg2"
                             " AND o.pdc_link = line_marks.pdc_link)"};
    return s;
}

const Statement& DeleteExchangeMarks() {
    static const Statement s{"DELETE FROM line_marks WHERE exchange = $1"};
    return s;
}

// The reports after the time are found by their index of times, and the line in each by its
// report's key: a mark is recent, and a line's whole trend long.
const Statement& SelectLineSince() {
    // Both halves share the select list and the filters; only the time condition differs.
    const std::string part = "SELECT r.taken_at, r.id, l.is_dlu, l.direction, " + CountersAsRead() +
                             " FROM reports r JOIN report_lines l ON l.report_id = r.id"
                             " WHERE l.ltg1 = $1 AND l.ltg2 = $2 AND l.pdc_link = $3"
                             " AND r.exchange = $5 AND ";
    // The first half takes the single newest report at or before the mark time $4, the second half
    // takes every later one, and the whole is sorted oldest first. For example, reports at times
    // 10, 20 and 30 with $4 = 25 give 20 and 30.
    static const Statement s{
        "SELECT * FROM (SELECT * FROM (" + part +
        "r.taken_at <= $4 ORDER BY r.taken_at DESC, r.id DESC LIMIT 1) AS at_mark"
        " UNION ALL SELECT * FROM (" +
        part + "r.taken_at > $4) AS after_mark) AS since ORDER BY taken_at, id"};
    return s;
}

} // namespace history::sql
