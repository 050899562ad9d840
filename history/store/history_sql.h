#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The history's SQL, for every store that speaks it. Values always travel as parameters
// ($1, $2, ... in the text); no statement is ever put together from a value.
namespace history::sql {

enum class Dialect { SQLite, PostgreSQL };

// Most statements read the same to every database; one that cannot keeps each
// database's own text here, side by side, and nowhere else.
struct Statement {
    std::string portable;
    std::string sqlite = {};
    std::string postgresql = {};

    const std::string& Text(Dialect dialect) const;
};

// The format's mark in history_info: a database without it is not a history.
inline constexpr std::string_view kFormatName = "format";
inline constexpr std::string_view kFormatValue = "pelvar-history";
inline constexpr std::string_view kVersionName = "schema_version";

// The exchange that the reports kept before exchanges were told go to, until the user
// renames it; and where their time came from, which was not recorded then.
inline constexpr std::string_view kEarlierExchange = "Без станции";
inline constexpr std::string_view kEarlierTakenFrom = "earlier";

// The steps from an empty database to each version; a file of version v has run the
// first v of them. Each step runs in one transaction together with the new version number.
// A statement with no text for a database is not sent to it.
struct Migration {
    int version;
    std::vector<Statement> statements;
};
const std::vector<Migration>& Migrations();
int LatestVersion();

// How many objects the database holds at all, tables, views, indexes and triggers alike (in
// PostgreSQL, relations of any kind in the connection's own schema, but for an extension's,
// which the server keeps for itself): only an empty one may become a history.
const Statement& CountObjects();
// PostgreSQL only: the session's search_path set to the schema it starts in, and that
// schema's name; NULL when the path names no schema there is.
const Statement& PinSchema();
// PostgreSQL only, first in a transaction that makes or steps up the schema: another
// program doing the same waits for it. SQLite's BEGIN IMMEDIATE holds the whole file
// already.
const Statement& LockSchema();
// PostgreSQL only. $1: how long, in milliseconds, a statement waits for a lock another
// program holds before it fails.
const Statement& SetLockTimeout();
// The key LockSchema takes: "Pelvar" in ASCII.
inline constexpr int64_t kSchemaLockKey = 0x50656c766172;
// A transaction that may write, and its end. SQLite's takes the file's write lock at once,
// waiting as long as the busy timeout, so that no write fails half-way for want of it.
const Statement& Begin();
const Statement& Commit();
const Statement& Rollback();
// SQLite only: what another program keeps in the file's header; 0 in a file no one marked.
const Statement& ReadUserVersion();
// SQLite only: its own check of every page, short of matching indexes to their tables:
// "ok", else the first fault found.
const Statement& QuickCheck();
// SQLite only: the log written ahead. The row: the mode the file is in after.
const Statement& WriteAhead();
// SQLite only, with the log written ahead: a commit that a power cut takes away is lost
// whole, never half, with one sync less on each.
const Statement& SyncLess();
// $1: the name. No row: not set.
const Statement& ReadInfo();
// $1: the name, $2: the value.
const Statement& InsertInfo();
const Statement& UpdateInfo();

// $1 file_name, $2 file_size, $3 content_hash, $4 taken_at, $5 added_at, $6 line_count,
// $7 exchange, $8 taken_from. Returns the new id; no row when the exchange keeps the
// content already.
const Statement& InsertReport();
// $1 report_id, $2 ltg1, $3 ltg2, $4 pdc_link, $5 is_dlu, $6 direction, then one parameter
// per counter in counter order; NULL for a counter that is not known.
const Statement& InsertLine();
constexpr int kFirstCounterParameter = 7;
// id, file_name, file_size, content_hash, taken_at, added_at, line_count, exchange,
// taken_from; oldest first.
const Statement& SelectReports();
// $1 exchange, $2 content_hash. The report's columns as SelectReports.
const Statement& SelectReportWithContent();
// $1 id, $2 taken_at, $3 taken_from. Returns the id; no row when it is not kept.
const Statement& UpdateTakenAt();
// $1 the exchange, $2 its new name. Returns the id of each report moved.
const Statement& RenameExchange();
// $1: the report id.
const Statement& DeleteReportLines();
const Statement& DeleteReport();
// $1: the report id. Rows: ltg1, ltg2, pdc_link, is_dlu, direction, counters (-1 for one
// not read).
const Statement& SelectReportLines();
// $1 ltg1, $2 ltg2, $3 pdc_link, $4 exchange ('' for every one). Rows: the report's columns
// as SelectReports, then is_dlu, direction, counters (-1 for one not read); oldest first.
const Statement& SelectLine();
constexpr int kLineColumnsAfterReport = 9;
// $1 ltg1, $2 ltg2, $3 pdc_link, $4 note, $5 marked_at, $6 exchange: a line's mark, in place
// of the one it had.
const Statement& PutMark();
// $1 ltg1, $2 ltg2, $3 pdc_link, $4 exchange. A row when there was a mark.
const Statement& DeleteMark();
// Rows: ltg1, ltg2, pdc_link, note, marked_at, exchange; by exchange, then line.
const Statement& SelectMarks();
// $1 the exchange renamed, $2 its new name: its marks go along, but for lines $2 marks
// already, whose marks stay; DeleteExchangeMarks then takes off those left behind.
const Statement& RenameMarks();
const Statement& DeleteExchangeMarks();
// $1 ltg1, $2 ltg2, $3 pdc_link, $4 a time, $5 the exchange: the line of the exchange from the last
// report taken at or before that time on (from its first report after it when there is none). Rows:
// taken_at, report id, is_dlu, direction, counters (-1 for one not read); oldest first.
const Statement& SelectLineSince();

} // namespace history::sql
