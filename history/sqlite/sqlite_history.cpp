#include "history/sqlite/sqlite_history.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>

#include <sqlite3.h>

#include "history/sqlite/sqlite_connection.h"
#include "history/store/history_sql.h"
#include "history/store/kept_text.h"
#include "platform/error_text.h"

namespace history {

namespace {

using sqlite::Connection;
using sqlite::Query;
using sqlite::WriteTransaction;
using Kind = HistoryError::Kind;

// How often an add tells how far it got.
constexpr int kProgressEvery = 1000;

KeptReport ReadReport(const Query& q, int first = 0) {
    KeptReport report;
    report.id = q.Int(first);
    report.facts.fileName = q.Text(first + 1);
    report.facts.fileSize = q.Int(first + 2);
    report.facts.contentHash = q.Text(first + 3);
    report.facts.takenAt = q.Int(first + 4);
    report.facts.addedAt = q.Int(first + 5);
    report.lineCount = static_cast<int>(q.Int(first + 6));
    return report;
}

// The statements give kUnknown for a counter that was not read.
void ReadCounters(const Query& q, int first, StoredLine& line) {
    for (int n = 0; n < kCounterCount; ++n)
        line.counters[n] = static_cast<int32_t>(q.Int(first + n));
}

class SqliteHistory : public HistoryStore {
public:
    SqliteHistory(const std::string& path, const SqliteOptions& options)
        : db_(path, static_cast<int>(options.busyTimeout.count())) {
        if (IsBlank())
            Create();
        CheckIdentity();
        UpToDate();
        // With the log written ahead, a commit that a power cut takes away is lost whole,
        // never half; one sync less on each add. A crash of the program loses nothing.
        db_.Execute("PRAGMA synchronous = NORMAL");
    }

    std::string Location() const override { return db_.Path(); }

    int SchemaVersion() override {
        Query q(db_, sql::ReadInfo());
        q.Bind(1, sql::kVersionName);
        if (!q.Step())
            Refuse(Kind::Damaged, "нет номера версии");
        return static_cast<int>(q.Int(0));
    }

    AddResult AddReport(const ReportFacts& facts, const std::vector<StoredLine>& lines,
                        const AddProgress& progress) override {
        EnsureSound();
        WriteTransaction transaction(db_);
        Query report(db_, sql::InsertReport());
        report.Bind(1, KeptText(facts.fileName));
        report.Bind(2, facts.fileSize);
        report.Bind(3, facts.contentHash);
        report.Bind(4, facts.takenAt);
        report.Bind(5, facts.addedAt);
        report.Bind(6, static_cast<int64_t>(lines.size()));
        if (!report.Step())
            return AddResult::AlreadyKept;
        const int64_t id = report.Int(0);
        report.Reset();

        Query insert(db_, sql::InsertLine());
        const int total = static_cast<int>(lines.size());
        for (int i = 0; i < total; ++i) {
            const StoredLine& line = lines[static_cast<std::size_t>(i)];
            BindLine(insert, id, line);
            InsertLine(insert, line);
            insert.Reset();
            if (progress && (i + 1) % kProgressEvery == 0)
                progress(i + 1, total);
        }
        transaction.Commit();
        if (progress)
            progress(total, total);
        return AddResult::Added;
    }

    std::vector<KeptReport> Reports() override {
        std::vector<KeptReport> reports;
        Query q(db_, sql::SelectReports());
        while (q.Step())
            reports.push_back(ReadReport(q));
        return reports;
    }

    void RemoveReport(int64_t id) override {
        EnsureSound();
        WriteTransaction transaction(db_);
        for (const sql::Statement* statement : {&sql::DeleteReportLines(), &sql::DeleteReport()}) {
            Query q(db_, *statement);
            q.Bind(1, id);
            q.Step();
        }
        transaction.Commit();
    }

    void ReadReportLines(int64_t report,
                         const std::function<void(const StoredLine&)>& visit) override {
        Query q(db_, sql::SelectReportLines());
        q.Bind(1, report);
        StoredLine line;
        while (q.Step()) {
            line.key = {static_cast<int32_t>(q.Int(0)), static_cast<int32_t>(q.Int(1)),
                        static_cast<int32_t>(q.Int(2))};
            line.isDlu = q.Int(3) != 0;
            q.ReadText(4, line.direction);
            ReadCounters(q, 5, line);
            visit(line);
        }
    }

    std::vector<std::pair<KeptReport, StoredLine>> ReadLine(const LineKey& key) override {
        std::vector<std::pair<KeptReport, StoredLine>> rows;
        Query q(db_, sql::SelectLine());
        q.Bind(1, int64_t{key.ltg1});
        q.Bind(2, int64_t{key.ltg2});
        q.Bind(3, int64_t{key.pdcLink});
        const int after = sql::kLineColumnsAfterReport;
        while (q.Step()) {
            StoredLine line;
            line.key = key;
            line.isDlu = q.Int(after) != 0;
            line.direction = q.Text(after + 1);
            ReadCounters(q, after + 2, line);
            rows.emplace_back(ReadReport(q), std::move(line));
        }
        return rows;
    }

private:
    [[noreturn]] void Refuse(Kind kind, const std::string& why) const {
        throw HistoryError(kind, "Файл \"" + db_.Path() + "\" " + why +
                                     ": он не открыт как история отчетов и не изменен.");
    }

    // A file becomes a history only when nothing is in it yet: no table, view, index or
    // trigger, and no mark of another program in its header.
    bool IsBlank() { return CountObjects() == 0 && db_.UserVersion() == 0; }

    // A damaged page may lie where reading never goes, and a write would build on it:
    // SQLite's own check first, once, before anything is written.
    void EnsureSound() {
        if (sound_)
            return;
        const std::string fault = db_.QuickCheck();
        if (!fault.empty())
            throw HistoryError(Kind::Damaged,
                               "Файл \"" + db_.Path() + "\" поврежден (проверка SQLite: " + fault +
                                   "): в него ничего не записано. Верните его из резервной "
                                   "копии или уберите, и программа начнет новую историю.");
        sound_ = true;
    }

    // The line a failure is told with.
    static void InsertLine(Query& insert, const StoredLine& line) {
        try {
            insert.Step();
        } catch (const HistoryError& error) {
            throw HistoryError(error.kind(),
                               std::string(error.what()) + " (линия " + LineText(line.key) + ")");
        }
    }

    int64_t CountObjects() {
        try {
            Query q(db_, sql::CountObjects());
            q.Step();
            return q.Int(0);
        } catch (const HistoryError& error) {
            // Some other file under the history's name.
            if (sqlite3_errcode(db_.Handle()) == SQLITE_NOTADB)
                Refuse(Kind::NotAHistory, "не является историей отчетов Pelvar");
            if (error.kind() == Kind::Damaged)
                Refuse(Kind::Damaged, "поврежден");
            throw;
        }
    }

    // An empty database becomes a history: the write-ahead log first, since a history
    // is read and written by several programs at once, then every step of the schema.
    void Create() {
        db_.UseWriteAheadLog();
        WriteTransaction transaction(db_);
        // Another program may have made it meanwhile.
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
            Query q(db_, sql::ReadInfo());
            q.Bind(1, sql::kFormatName);
            if (q.Step())
                format = q.Text(0);
        } catch (const HistoryError& error) {
            if (error.kind() == Kind::Damaged)
                Refuse(Kind::Damaged, "поврежден");
            // No table history_info: another program's database.
        }
        if (format != sql::kFormatValue)
            Refuse(Kind::NotAHistory, "не является историей отчетов Pelvar");
    }

    // Each missing step in its own transaction with its version number.
    void UpToDate() {
        if (SchemaVersion() > sql::LatestVersion())
            Refuse(Kind::TooNew, "записан более новой версией Pelvar");
        if (SchemaVersion() == sql::LatestVersion())
            return;
        EnsureSound();
        for (const sql::Migration& step : sql::Migrations()) {
            WriteTransaction transaction(db_);
            if (SchemaVersion() >= step.version)
                continue;
            RunStatements(step);
            Info(sql::UpdateInfo(), sql::kVersionName, std::to_string(step.version));
            transaction.Commit();
        }
        db_.UseWriteAheadLog();
    }

    void RunStatements(const sql::Migration& step) {
        for (const sql::Statement& statement : step.statements) {
            Query q(db_, statement);
            q.Step();
        }
    }

    void Info(const sql::Statement& statement, std::string_view name, std::string_view value) {
        Query q(db_, statement);
        q.Bind(1, name);
        q.Bind(2, value);
        q.Step();
    }

    static void BindLine(Query& q, int64_t report, const StoredLine& line) {
        q.Bind(1, report);
        q.Bind(2, int64_t{line.key.ltg1});
        q.Bind(3, int64_t{line.key.ltg2});
        q.Bind(4, int64_t{line.key.pdcLink});
        q.Bind(5, int64_t{line.isDlu ? 1 : 0});
        q.Bind(6, KeptText(line.direction));
        for (int n = 0; n < kCounterCount; ++n) {
            const int parameter = sql::kFirstCounterParameter + n;
            if (line.counters[n] == kUnknown)
                q.BindNull(parameter);
            else
                q.Bind(parameter, int64_t{line.counters[n]});
        }
    }

    Connection db_;
    bool sound_ = false;
};

struct FileKind {
    bool (*is)(mode_t);
    const char* name;
};
bool IsFolder(mode_t mode) {
    return S_ISDIR(mode);
}
bool IsDevice(mode_t mode) {
    return S_ISCHR(mode) || S_ISBLK(mode);
}
bool IsFifo(mode_t mode) {
    return S_ISFIFO(mode);
}
bool IsSocket(mode_t mode) {
    return S_ISSOCK(mode);
}
constexpr FileKind kNotFiles[] = {
    {&IsFolder, "папка"},
    {&IsDevice, "устройство"},
    {&IsFifo, "канал (FIFO)"},
    {&IsSocket, "сокет"},
};

// Only a regular file is opened, or a place where none is yet: SQLite would read a device
// or wait on a FIFO, and make its journal beside it.
void RefuseAnythingButAFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return;
    const char* kind = "не обычный файл";
    for (const FileKind& k : kNotFiles)
        if (k.is(info.st_mode))
            kind = k.name;
    throw HistoryError(Kind::NotAHistory,
                       "История отчетов \"" + path + "\" - " + kind +
                           ": история бывает только в обычном файле или там, где файла еще "
                           "нет; ничего не открыто и не создано.");
}

// The folder is made for a new history; a path that cannot be made is the history's
// place being out of reach.
void MakeFolder(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty())
        return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw HistoryError(Kind::CannotOpen,
                           "История отчетов \"" + path + "\": не удалось создать папку \"" +
                               folder.string() + "\": " + platform::SystemErrorText(error.value()));
}

} // namespace

std::unique_ptr<HistoryStore> OpenSqliteHistory(const std::string& path,
                                                const SqliteOptions& options) {
    RefuseAnythingButAFile(path);
    MakeFolder(path);
    return std::make_unique<SqliteHistory>(path, options);
}

} // namespace history
