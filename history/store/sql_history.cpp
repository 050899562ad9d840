/*
 * Implements the history store over any SqlConnection, sending each statement in the text of the
 * dialect the connection speaks. Opening runs in a fixed order: make the schema if the place is
 * blank, check the format mark, run any missing migration steps, then tell the connection it is
 * open. Each write calls BeforeWrite and then opens a Transaction that rolls back unless
 * committed, so a throw or an early return leaves the history as it was. Text goes through
 * KeptText, and exchange names through ExchangeKept, so that stored values and looked-up values
 * match. Refusals are HistoryErrors whose message is built by Refuse from the connection's own
 * words.
 */
#include "history/store/sql_history.h"

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "history/store/history_sql.h"
#include "history/store/kept_text.h"

namespace history {

namespace {

using Kind = HistoryError::Kind;

// How often an add tells how far it got.
constexpr int kProgressEvery = 1000;

// The reason given when the place holds something other than a history; Refuse adds the place's
// name and the untouched words around it.
constexpr const char* kNotOurs = "не является историей отчетов Pelvar";

// Rolled back unless committed.
class Transaction {
public:
    // Begin runs in the constructor, so the object's lifetime is the transaction; copying is
    // deleted so that only one destructor can end it.
    explicit Transaction(SqlConnection& db) : db_(db) { db_.Begin(); }
    // Reached without Commit on early returns and exceptions alike; Rollback is noexcept, so
    // unwinding is never interrupted by a second throw.
    ~Transaction() {
        if (open_)
            db_.Rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // open_ is cleared only after Commit returns, so a commit that throws is still rolled back by
    // the destructor.
    void Commit() {
        db_.Commit();
        open_ = false;
    }

private:
    SqlConnection& db_;
    bool open_ = true;
};

// What the store keeps of where a report's time came from.
struct TakenFromCode {
    TakenFrom from;
    std::string_view code;
};
// Earlier's code is the one history_sql names for reports kept before their time's source was
// recorded; each other value has its own code.
constexpr TakenFromCode kTakenFromCodes[] = {
    {TakenFrom::Earlier, sql::kEarlierTakenFrom},
    {TakenFrom::Given, "given"},
    {TakenFrom::FileName, "name"},
    {TakenFrom::FileTime, "file"},
    {TakenFrom::Corrected, "corrected"},
};

std::string_view CodeOf(TakenFrom from) {
    for (const TakenFromCode& row : kTakenFromCodes)
        if (row.from == from)
            return row.code;
    // Reached only for a TakenFrom value missing from the table.
    throw std::logic_error("неизвестный источник времени отчета");
}

// A code a later program wrote is told as unknown, never refused.
TakenFrom TakenFromOf(std::string_view code) {
    for (const TakenFromCode& row : kTakenFromCodes)
        if (row.code == code)
            return row.from;
    // Earlier is the fallback: a code such as "scanner", written by a later program, reads back as
    // Earlier.
    return TakenFrom::Earlier;
}

// A line is a line of one exchange: a report that names none is kept with those that named
// none before exchanges were told.
std::string ExchangeKept(const std::string& exchange) {
    std::string kept = KeptText(exchange);
    // An empty name and an empty kept text both map to kEarlierExchange; ReadLine does not use
    // this, so its empty exchange stays '' and means every exchange.
    return kept.empty() ? std::string(sql::kEarlierExchange) : kept;
}

// Nine columns in SelectReports order starting at first; SelectLine rows put these same columns
// first, which is why kLineColumnsAfterReport is 9.
KeptReport ReadReport(const SqlQuery& q, int first = 0) {
    KeptReport report;
    report.id = q.Int(first);
    report.facts.fileName = q.Text(first + 1);
    report.facts.fileSize = q.Int(first + 2);
    report.facts.contentHash = q.Text(first + 3);
    report.facts.takenAt = q.Int(first + 4);
    report.facts.addedAt = q.Int(first + 5);
    report.lineCount = static_cast<int>(q.Int(first + 6));
    report.facts.exchange = q.Text(first + 7);
    report.facts.takenFrom = TakenFromOf(q.Text(first + 8));
    return report;
}

// ltg1, ltg2 and pdc_link, the first columns of a row.
LineKey KeyAt(const SqlQuery& q) {
    // The stored key parts are narrowed from int64 back to int32.
    return {static_cast<int32_t>(q.Int(0)), static_cast<int32_t>(q.Int(1)),
            static_cast<int32_t>(q.Int(2))};
}

// The statements give kUnknown for a counter that was not read.
void ReadCounters(const SqlQuery& q, int first, StoredLine& line) {
    // Reads kCounterCount integers starting at column first, straight into the line's array.
    q.ReadInts(first, kCounterCount, line.counters.data());
}

// Parameter numbers follow InsertLine: counter n goes to parameter kFirstCounterParameter + n, so
// counter 0 is $7; kUnknown is bound as NULL, which the selects give back as -1.
void BindLine(SqlQuery& q, int64_t report, const StoredLine& line) {
    q.Bind(1, report);
    q.Bind(2, int64_t{line.key.ltg1});
    q.Bind(3, int64_t{line.key.ltg2});
    q.Bind(4, int64_t{line.key.pdcLink});
    q.Bind(5, int64_t{line.isDlu ? 1 : 0});
    q.Bind(6, KeptText(line.direction));
    for (int n = 0; n < kCounterCount; ++n) {
        const int parameter = sql::kFirstCounterParameter + n;
        const int32_t value = line.counters[static_cast<std::size_t>(n)];
        if (value == kUnknown)
            q.BindNull(parameter);
        else
            q.Bind(parameter, int64_t{value});
    }
}

class SqlHistory : public HistoryStore {
public:
    // Create runs before CheckIdentity so that a new place carries the mark, and CheckIdentity
    // before UpToDate so that a foreign database is refused before any step writes to it; any of
    // them throws HistoryError out of the constructor.
    explicit SqlHistory(std::unique_ptr<SqlConnection> db) : db_(std::move(db)) {
        if (IsBlank())
            Create();
        CheckIdentity();
        UpToDate();
        db_->Opened();
    }

    using HistoryStore::AddReport;

    std::string Location() const override { return db_->Location(); }

    int SchemaVersion() override {
        const auto q = db_->Prepare(sql::ReadInfo());
        q->Bind(1, sql::kVersionName);
        if (!q->Step())
            Refuse(Kind::Damaged, db_->Refusals().noVersion);
        return static_cast<int>(q->Int(0));
    }

    AddResult AddReport(const ReportFacts& facts, LineSource& lines,
                        const AddProgress& progress) override {
        db_->BeforeWrite();
        Transaction transaction(*db_);
        // Counted before the insert because the report row stores the line count.
        const int total = lines.Count();
        const std::optional<int64_t> id = InsertReport(facts, total);
        if (!id)
            return AddResult::AlreadyKept;
        InsertLines(*id, lines, progress);
        transaction.Commit();
        // The final call comes only after a successful commit, with stored equal to total.
        if (progress)
            progress(total, total);
        return AddResult::Added;
    }

    std::vector<KeptReport> Reports() override {
        std::vector<KeptReport> reports;
        const auto q = db_->Prepare(sql::SelectReports());
        while (q->Step())
            reports.push_back(ReadReport(*q));
        return reports;
    }

    void RemoveReport(int64_t id) override {
        db_->BeforeWrite();
        Transaction transaction(*db_);
        // Lines go first, then the report row; an id no longer kept deletes nothing and raises no
        // error.
        for (const sql::Statement* statement : {&sql::DeleteReportLines(), &sql::DeleteReport()}) {
            const auto q = db_->Prepare(*statement);
            q->Bind(1, id);
            q->Step();
        }
        transaction.Commit();
    }

    void ReadReportLines(int64_t report,
                         const std::function<void(const StoredLine&)>& visit) override {
        const auto q = db_->Prepare(sql::SelectReportLines());
        q->Bind(1, report);
        // One StoredLine is reused for every row, so visit's reference holds only during the call;
        // ReadText reuses the direction's buffer.
        StoredLine line;
        while (q->Step()) {
            line.key = KeyAt(*q);
            line.isDlu = q->Int(3) != 0;
            q->ReadText(4, line.direction);
            ReadCounters(*q, 5, line);
            visit(line);
        }
    }

    using HistoryStore::ReadLine;

    std::vector<std::pair<KeptReport, StoredLine>> ReadLine(const std::string& exchange,
                                                            const LineKey& key) override {
        std::vector<std::pair<KeptReport, StoredLine>> rows;
        const auto q = db_->Prepare(sql::SelectLine());
        q->Bind(1, int64_t{key.ltg1});
        q->Bind(2, int64_t{key.ltg2});
        q->Bind(3, int64_t{key.pdcLink});
        // KeptText rather than ExchangeKept: an empty exchange stays '' and matches every
        // exchange.
        q->Bind(4, KeptText(exchange));
        const int after = sql::kLineColumnsAfterReport;
        while (q->Step()) {
            // A fresh line per row, since each is moved into the result; its key is the one asked
            // for.
            StoredLine line;
            line.key = key;
            line.isDlu = q->Int(after) != 0;
            line.direction = q->Text(after + 1);
            ReadCounters(*q, after + 2, line);
            rows.emplace_back(ReadReport(*q), std::move(line));
        }
        return rows;
    }

    std::optional<KeptReport> ReportWithContent(const std::string& exchange,
                                                const std::string& contentHash) override {
        const auto q = db_->Prepare(sql::SelectReportWithContent());
        // ExchangeKept maps an empty exchange to the earlier exchange; only the first row is read.
        q->Bind(1, ExchangeKept(exchange));
        q->Bind(2, contentHash);
        if (!q->Step())
            return std::nullopt;
        return ReadReport(*q);
    }

    bool SetTakenAt(int64_t id, int64_t takenAt, TakenFrom from) override {
        db_->BeforeWrite();
        Transaction transaction(*db_);
        bool found = false;
        {
            // Done with before the commit, which SQLite refuses while a statement runs.
            const auto q = db_->Prepare(sql::UpdateTakenAt());
            q->Bind(1, id);
            q->Bind(2, takenAt);
            q->Bind(3, CodeOf(from));
            // The statement returns the id only when the report exists, so a row means it was
            // found.
            found = q->Step();
        }
        transaction.Commit();
        return found;
    }

    int RenameExchange(const std::string& from, const std::string& to) override {
        db_->BeforeWrite();
        Transaction transaction(*db_);
        // Checked inside the transaction and before any update, so a refusal throws with nothing
        // changed and no other writer can add a twin in between.
        RefuseSameContent(from, to);
        int moved = 0;
        {
            const auto q = db_->Prepare(sql::RenameExchange());
            q->Bind(1, KeptText(from));
            q->Bind(2, ExchangeKept(to));
            while (q->Step())
                ++moved;
        }
        // When both names are the same exchange, RenameMarks would move nothing and
        // DeleteExchangeMarks would then take off every mark, so marks move only when the names
        // differ.
        if (KeptText(from) != ExchangeKept(to))
            MoveMarks(from, to);
        transaction.Commit();
        return moved;
    }

    void MarkLine(const LineMark& mark) override {
        db_->BeforeWrite();
        Transaction transaction(*db_);
        const auto q = db_->Prepare(sql::PutMark());
        // PutMark replaces any mark the line had in that exchange.
        BindKey(*q, mark.key);
        q->Bind(4, KeptText(mark.note));
        q->Bind(5, mark.markedAt);
        q->Bind(6, ExchangeKept(mark.exchange));
        q->Step();
        transaction.Commit();
    }

    bool UnmarkLine(const std::string& exchange, const LineKey& key) override {
        db_->BeforeWrite();
        Transaction transaction(*db_);
        const auto q = db_->Prepare(sql::DeleteMark());
        BindKey(*q, key);
        q->Bind(4, ExchangeKept(exchange));
        // The first step's row tells whether a mark existed.
        const bool had = q->Step();
        // The statement runs to its end before the commit.
        while (q->Step()) {
        }
        transaction.Commit();
        return had;
    }

    std::vector<LineMark> Marks() override {
        std::vector<LineMark> marks;
        const auto q = db_->Prepare(sql::SelectMarks());
        while (q->Step())
            marks.push_back({KeyAt(*q), q->Text(3), q->Int(4), q->Text(5)});
        return marks;
    }

    void ReadLineSince(const std::string& exchange, const LineKey& key, int64_t since,
                       const std::function<void(int64_t, const StoredLine&)>& visit) override {
        const auto q = db_->Prepare(sql::SelectLineSince());
        BindKey(*q, key);
        q->Bind(4, since);
        q->Bind(5, ExchangeKept(exchange));
        // Reused for every row with the key fixed; visit gets the report's taken_at from column 0,
        // while column 1, the report id, is not read.
        StoredLine line;
        line.key = key;
        while (q->Step()) {
            line.isDlu = q->Int(2) != 0;
            q->ReadText(3, line.direction);
            ReadCounters(*q, 4, line);
            visit(q->Int(0), line);
        }
    }

private:
    void MoveMarks(const std::string& from, const std::string& to) {
        const auto q = db_->Prepare(sql::RenameMarks());
        q->Bind(1, KeptText(from));
        q->Bind(2, ExchangeKept(to));
        // RenameMarks must run first; running DeleteExchangeMarks first would remove marks that
        // should have moved.
        q->Step();
        const auto left = db_->Prepare(sql::DeleteExchangeMarks());
        left->Bind(1, KeptText(from));
        left->Step();
    }

    // Two copies of one report in one exchange would be two points at two dates.
    void RefuseSameContent(const std::string& from, const std::string& to) {
        // Renaming an exchange to itself cannot make twins.
        if (KeptText(from) == ExchangeKept(to))
            return;
        // Each report still in from is looked up by its hash in to; the first match throws Failed
        // naming both files, and since this runs inside RenameExchange's transaction nothing has
        // moved yet.
        for (const KeptReport& report : Reports()) {
            if (report.facts.exchange != KeptText(from))
                continue;
            if (const auto twin = ReportWithContent(to, report.facts.contentHash))
                throw HistoryError(Kind::Failed,
                                   "Отчет \"" + report.facts.fileName + "\" станции \"" + from +
                                       "\" совпадает с отчетом \"" + twin->facts.fileName +
                                       "\" станции \"" + to +
                                       "\": удалите один из них, затем переименуйте станцию.");
        }
    }

    // For statements whose first three parameters are ltg1, ltg2 and pdc_link.
    static void BindKey(SqlQuery& q, const LineKey& key) {
        q.Bind(1, int64_t{key.ltg1});
        q.Bind(2, int64_t{key.ltg2});
        q.Bind(3, int64_t{key.pdcLink});
    }

    // The message takes the form: place "location" reason: untouched words.
    [[noreturn]] void Refuse(Kind kind, const std::string& why) const {
        const RefusalWords& words = db_->Refusals();
        throw HistoryError(kind, std::string(words.place) + " \"" + db_->Location() + "\" " + why +
                                     ": " + words.untouched + ".");
    }

    // A place becomes a history only when nothing is in it yet, not even another program's
    // mark.
    bool IsBlank() { return CountObjects() == 0 && !db_->MarkedByAnother(); }

    // Errors on this first query become refusals with the connection's words: NotAHistory gets
    // kNotOurs, Damaged gets damaged, and every other kind is rethrown unchanged; a result with no
    // row counts as 0.
    int64_t CountObjects() {
        try {
            const auto q = db_->Prepare(sql::CountObjects());
            return q->Step() ? q->Int(0) : 0;
        } catch (const HistoryError& error) {
            // Some other file under the history's name.
            if (error.kind() == Kind::NotAHistory)
                Refuse(Kind::NotAHistory, kNotOurs);
            if (error.kind() == Kind::Damaged)
                Refuse(Kind::Damaged, db_->Refusals().damaged);
            throw;
        }
    }

    // Another program may be making the same history: it is waited for, and what it made is
    // then found.
    void Create() {
        // ShareAmongPrograms runs before the transaction and LockSchema first inside it; the count
        // is then taken again under the lock.
        db_->ShareAmongPrograms();
        Transaction transaction(*db_);
        db_->LockSchema();
        if (CountObjects() != 0)
            return;
        // Every step runs in this single transaction together with the format and the latest
        // version, so a new history needs no steps from UpToDate.
        for (const sql::Migration& step : sql::Migrations())
            RunStatements(step);
        Info(sql::InsertInfo(), sql::kFormatName, sql::kFormatValue);
        Info(sql::InsertInfo(), sql::kVersionName, std::to_string(sql::LatestVersion()));
        transaction.Commit();
    }

    void CheckIdentity() {
        std::string format;
        try {
            const auto q = db_->Prepare(sql::ReadInfo());
            q->Bind(1, sql::kFormatName);
            if (q->Step())
                format = q->Text(0);
        } catch (const HistoryError& error) {
            // Any kind other than Damaged and Failed is rethrown as it is.
            if (error.kind() == Kind::Damaged)
                Refuse(Kind::Damaged, db_->Refusals().damaged);
            if (error.kind() != Kind::Failed)
                throw;
            // No table history_info: another program's. A connection that is gone says so
            // here, rather than the place being taken for someone else's.
            CountObjects();
        }
        // format stays empty when there is no row, which is refused too.
        if (format != sql::kFormatValue)
            Refuse(Kind::NotAHistory, kNotOurs);
    }

    // Each missing step in its own transaction with its version number.
    void UpToDate() {
        // TooNew is decided before any write is attempted.
        if (SchemaVersion() > sql::LatestVersion())
            Refuse(Kind::TooNew, db_->Refusals().tooNew);
        if (SchemaVersion() == sql::LatestVersion())
            return;
        db_->BeforeWrite();
        // Each step locks the schema and then reads the version again under the lock; a step
        // already run, here or by another program, is skipped, and the continue rolls back its
        // empty transaction. A file at version 2 with latest 4 runs steps 3 and 4, each committing
        // its own number.
        for (const sql::Migration& step : sql::Migrations()) {
            Transaction transaction(*db_);
            db_->LockSchema();
            if (SchemaVersion() >= step.version)
                continue;
            RunStatements(step);
            Info(sql::UpdateInfo(), sql::kVersionName, std::to_string(step.version));
            transaction.Commit();
        }
        // Once stepped up, the place is set for use by several programs.
        db_->ShareAmongPrograms();
    }

    void RunStatements(const sql::Migration& step) {
        for (const sql::Statement& statement : step.statements)
            if (!statement.Text(db_->Speaks()).empty())
                db_->Prepare(statement)->Step();
    }

    // $1 is the name, $2 the value.
    void Info(const sql::Statement& statement, std::string_view name, std::string_view value) {
        const auto q = db_->Prepare(statement);
        q->Bind(1, name);
        q->Bind(2, value);
        q->Step();
    }

    // A report of the same content being added by another program is waited for: then this
    // one finds it kept, and no id comes back.
    std::optional<int64_t> InsertReport(const ReportFacts& facts, int lineCount) {
        const auto q = db_->Prepare(sql::InsertReport());
        q->Bind(1, KeptText(facts.fileName));
        q->Bind(2, facts.fileSize);
        q->Bind(3, facts.contentHash);
        q->Bind(4, facts.takenAt);
        q->Bind(5, facts.addedAt);
        q->Bind(6, int64_t{lineCount});
        q->Bind(7, ExchangeKept(facts.exchange));
        q->Bind(8, CodeOf(facts.takenFrom));
        // No row means the exchange keeps this content already; the values bound go through the
        // same KeptText and ExchangeKept as the lookups.
        if (!q->Step())
            return std::nullopt;
        return q->Int(0);
    }

    void InsertLines(int64_t report, LineSource& lines, const AddProgress& progress) {
        const int total = lines.Count();
        // A database that sends many lines at once learns late which one failed.
        std::vector<LineKey> keys;
        // Keys are recorded as each run is bound, so that a failure can name the line by its key;
        // a run not yet bound is named by its 1-based number.
        keys.reserve(static_cast<std::size_t>(total));
        db_->InsertMany(
            sql::InsertLine(), total,
            [&](int i, SqlQuery& q) {
                // With 2500 lines, progress is called at i = 1000 and 2000, and then once more
                // with (2500, 2500) after the commit.
                if (progress && i > 0 && i % kProgressEvery == 0)
                    progress(i, total);
                const StoredLine* line = lines.Next();
                // Thrown inside fill, it leaves InsertMany, and the transaction rolls back.
                if (!line)
                    throw std::logic_error("линий отчета меньше, чем названо");
                keys.push_back(line->key);
                BindLine(q, report, *line);
            },
            [&](int i) {
                const auto at = static_cast<std::size_t>(i);
                return "линия " + (at < keys.size() ? LineText(keys[at]) : std::to_string(i + 1));
            });
        // Once all runs are bound, a further line means the source counted too few.
        if (lines.Next())
            throw std::logic_error("линий отчета больше, чем названо");
    }

    // Owned for the store's whole lifetime; every statement goes through it.
    std::unique_ptr<SqlConnection> db_;
};

} // namespace

// The SqlHistory constructor's opening steps may throw HistoryError from here.
std::unique_ptr<HistoryStore> OpenSqlHistory(std::unique_ptr<SqlConnection> connection) {
    return std::make_unique<SqlHistory>(std::move(connection));
}

} // namespace history
