#include "history/postgres/postgres_history.h"

#include "history/postgres/postgres_connection.h"
#include "history/store/history_sql.h"
#include "history/store/kept_text.h"

namespace history {

namespace {

using postgres::Connection;
using postgres::Parameters;
using postgres::Rows;
using postgres::Transaction;
using Kind = HistoryError::Kind;

KeptReport ReadReport(const Rows& rows, int row) {
    KeptReport report;
    report.id = rows.Int(row, 0);
    report.facts.fileName = rows.Text(row, 1);
    report.facts.fileSize = rows.Int(row, 2);
    report.facts.contentHash = rows.Text(row, 3);
    report.facts.takenAt = rows.Int(row, 4);
    report.facts.addedAt = rows.Int(row, 5);
    report.lineCount = static_cast<int>(rows.Int(row, 6));
    return report;
}

// The statements give kUnknown for a counter that was not read.
void ReadCounters(const Rows& rows, int row, int first, StoredLine& line) {
    for (int n = 0; n < kCounterCount; ++n)
        line.counters[static_cast<std::size_t>(n)] =
            static_cast<int32_t>(rows.Int(row, first + n));
}

void BindLine(Parameters& p, int64_t report, const StoredLine& line) {
    p.Add(report)
        .Add(int64_t{line.key.ltg1})
        .Add(int64_t{line.key.ltg2})
        .Add(int64_t{line.key.pdcLink})
        .Add(int64_t{line.isDlu ? 1 : 0})
        .Add(KeptText(line.direction));
    for (const int32_t value : line.counters) {
        if (value == kUnknown)
            p.AddNull();
        else
            p.Add(int64_t{value});
    }
}

class PostgresHistory : public HistoryStore {
public:
    PostgresHistory(const std::string& connection, const PostgresOptions& options)
        : db_(connection, options.password, {options.connectTimeoutSeconds, options.replyTimeout}) {
        db_.PinSchema();
        db_.Run(sql::SetLockTimeout(),
                Parameters().Add(std::to_string(options.lockTimeout.count())));
        if (CountObjects() == 0)
            Create();
        CheckIdentity();
        UpToDate();
    }

    std::string Location() const override { return db_.Location(); }

    int SchemaVersion() override {
        const Rows rows = db_.Run(sql::ReadInfo(), Parameters().Add(sql::kVersionName));
        if (rows.Count() == 0)
            Refuse(Kind::Damaged, "повреждена: нет номера версии");
        return static_cast<int>(rows.Int(0, 0));
    }

    AddResult AddReport(const ReportFacts& facts, const std::vector<StoredLine>& lines,
                        const AddProgress& progress) override {
        Transaction transaction(db_);
        // A report of the same content being added by another program is waited for:
        // then this one finds it kept.
        const Rows report = db_.Run(sql::InsertReport(), Parameters()
                                                             .Add(KeptText(facts.fileName))
                                                             .Add(facts.fileSize)
                                                             .Add(facts.contentHash)
                                                             .Add(facts.takenAt)
                                                             .Add(facts.addedAt)
                                                             .Add(int64_t(lines.size())));
        if (report.Count() == 0)
            return AddResult::AlreadyKept;
        const int64_t id = report.Int(0, 0);
        const int total = static_cast<int>(lines.size());
        db_.RunMany(
            sql::InsertLine(), total,
            [&](int i, Parameters& p) {
                BindLine(p, id, lines[static_cast<std::size_t>(i)]);
                if (progress && i > 0 && i % 1000 == 0)
                    progress(i, total);
            },
            [&](int i) { return "линия " + LineText(lines[static_cast<std::size_t>(i)].key); });
        transaction.Commit();
        if (progress)
            progress(total, total);
        return AddResult::Added;
    }

    std::vector<KeptReport> Reports() override {
        const Rows rows = db_.Run(sql::SelectReports());
        std::vector<KeptReport> reports;
        reports.reserve(static_cast<std::size_t>(rows.Count()));
        for (int r = 0; r < rows.Count(); ++r)
            reports.push_back(ReadReport(rows, r));
        return reports;
    }

    void RemoveReport(int64_t id) override {
        Transaction transaction(db_);
        db_.Run(sql::DeleteReportLines(), Parameters().Add(id));
        db_.Run(sql::DeleteReport(), Parameters().Add(id));
        transaction.Commit();
    }

    void ReadReportLines(int64_t report,
                         const std::function<void(const StoredLine&)>& visit) override {
        const Rows rows = db_.Run(sql::SelectReportLines(), Parameters().Add(report));
        StoredLine line;
        for (int r = 0; r < rows.Count(); ++r) {
            line.key = {static_cast<int32_t>(rows.Int(r, 0)), static_cast<int32_t>(rows.Int(r, 1)),
                        static_cast<int32_t>(rows.Int(r, 2))};
            line.isDlu = rows.Int(r, 3) != 0;
            rows.ReadText(r, 4, line.direction);
            ReadCounters(rows, r, 5, line);
            visit(line);
        }
    }

    std::vector<std::pair<KeptReport, StoredLine>> ReadLine(const LineKey& key) override {
        const Rows rows = db_.Run(sql::SelectLine(), Parameters()
                                                         .Add(int64_t{key.ltg1})
                                                         .Add(int64_t{key.ltg2})
                                                         .Add(int64_t{key.pdcLink}));
        std::vector<std::pair<KeptReport, StoredLine>> found;
        const int after = sql::kLineColumnsAfterReport;
        for (int r = 0; r < rows.Count(); ++r) {
            StoredLine line;
            line.key = key;
            line.isDlu = rows.Int(r, after) != 0;
            line.direction = rows.Text(r, after + 1);
            ReadCounters(rows, r, after + 2, line);
            found.emplace_back(ReadReport(rows, r), std::move(line));
        }
        return found;
    }

private:
    [[noreturn]] void Refuse(Kind kind, const std::string& why) const {
        throw HistoryError(kind, "База \"" + db_.Location() + "\" " + why +
                                     ": она не открыта как история отчетов и не изменена.");
    }

    int64_t CountObjects() { return db_.Run(sql::CountObjects()).Int(0, 0); }

    // Another program may be making the same history: the lock makes it wait, and what it
    // made is then found.
    void Create() {
        Transaction transaction(db_);
        db_.Run(sql::LockSchema(), Parameters().Add(sql::kSchemaLockKey));
        if (CountObjects() != 0)
            return;
        for (const sql::Migration& step : sql::Migrations())
            RunStatements(step);
        Info(sql::InsertInfo(), sql::kFormatName, sql::kFormatValue);
        Info(sql::InsertInfo(), sql::kVersionName, std::to_string(sql::LatestVersion()));
        transaction.Commit();
    }

    void CheckIdentity() {
        std::string format;
        try {
            const Rows rows = db_.Run(sql::ReadInfo(), Parameters().Add(sql::kFormatName));
            if (rows.Count() != 0)
                format = rows.Text(0, 0);
        } catch (const HistoryError& error) {
            // No table history_info: another program's tables. A failure of the server
            // itself is told as it is.
            if (error.kind() != Kind::Failed || CountObjects() == 0)
                throw;
        }
        if (format != sql::kFormatValue)
            Refuse(Kind::NotAHistory, "не является историей отчетов Pelvar");
    }

    // Each missing step in its own transaction with its version number.
    void UpToDate() {
        if (SchemaVersion() > sql::LatestVersion())
            Refuse(Kind::TooNew, "записана более новой версией Pelvar");
        if (SchemaVersion() == sql::LatestVersion())
            return;
        for (const sql::Migration& step : sql::Migrations()) {
            Transaction transaction(db_);
            db_.Run(sql::LockSchema(), Parameters().Add(sql::kSchemaLockKey));
            if (SchemaVersion() >= step.version)
                continue;
            RunStatements(step);
            Info(sql::UpdateInfo(), sql::kVersionName, std::to_string(step.version));
            transaction.Commit();
        }
    }

    void RunStatements(const sql::Migration& step) {
        for (const sql::Statement& statement : step.statements)
            db_.Run(statement);
    }

    void Info(const sql::Statement& statement, std::string_view name, std::string_view value) {
        db_.Run(statement, Parameters().Add(name).Add(value));
    }

    Connection db_;
};

} // namespace

std::unique_ptr<HistoryStore> OpenPostgresHistory(const std::string& connection,
                                                  const PostgresOptions& options) {
    return std::make_unique<PostgresHistory>(connection, options);
}

} // namespace history
