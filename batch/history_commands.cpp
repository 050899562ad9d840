/*
 * Runs the history commands of pelvar-batch, and keeps the reports of a table run in the history.
 * Each RunHistory function takes the parsed arguments and finds the history through Location; most
 * resolve the exchange against the store. Each prints its result on standard output and returns
 * the exit code. Wrong operands throw UsageError, and other failures throw to the caller. Adding
 * reads the journal once through a session whose dialogs throw, then reads and adds each report on
 * its own, counting failures rather than stopping. Progress and warnings go to standard error,
 * prefixed "pelvar-batch: ".
 */
#include "batch/history_commands.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <unistd.h>

#include "batch/batch_dialogs.h"
#include "history/attention.h"
#include "history/chart/chart_pictures.h"
#include "history/chart/trend_chart.h"
#include "history/copying.h"
#include "history/counter_choice.h"
#include "history/exchanges.h"
#include "history/history.h"
#include "history/history_files.h"
#include "history/history_text.h"
#include "history/line_names.h"
#include "history/marks.h"
#include "history/report_facts.h"
#include "history/report_lines.h"
#include "history/times.h"
#include "history/trend.h"
#include "history/whole_number.h"
#include "history/worse.h"
#include "platform/error_text.h"
#include "platform/input_reading.h"
#include "platform/user_data_folder.h"
#include "readers/journal.h"
#include "readers/report_parser.h"
#include "session/excel_class.h"
#include "spreadsheet/engine/server/embedded_server.h"

namespace {

namespace fs = std::filesystem;

// Exit code when at least one report was not added; a UsageError exits with 2.
constexpr int kFailed = 1;

std::string Absolute(const std::string& path) {
    // lexically_normal drops "." and ".." segments, so "a/./b/../c" run from /w gives "/w/a/c";
    // NamesReport relies on this to compare report paths written differently.
    return fs::absolute(path).lexically_normal().string();
}

// A file's path is made absolute; a connection string is the server's affair.
std::string Location(const std::optional<std::string>& chosen) {
    // With no --history, the default file goes in the user data folder; an empty result means
    // there was no folder to put it in.
    const std::string location =
        chosen ? *chosen : history::DefaultLocation(platform::UserDataFolder());
    if (location.empty())
        throw history::HistoryError(history::HistoryError::Kind::CannotOpen,
                                    "не найдена папка данных пользователя: укажите --history ФАЙЛ");
    return history::IsServerLocation(location) ? location : Absolute(location);
}

// Reading needs a history that is there: an empty file made now would only say nothing.
// A server's database is opened as it is.
std::unique_ptr<history::HistoryStore> OpenExisting(const std::optional<std::string>& chosen) {
    const std::string location = Location(chosen);
    // Only a file can be checked for existence here; OpenHistory would otherwise create an empty
    // one.
    if (!history::IsServerLocation(location) && !fs::exists(location))
        throw history::HistoryError(history::HistoryError::Kind::CannotOpen,
                                    "История отчетов \"" + location +
                                        "\" не найдена: в ней еще нет ни одного отчета");
    return history::OpenHistory(location);
}

LineKey LineOperand(const std::string& text) {
    // For example, "10-0-0" parses; any text ParseLineName rejects is a usage error.
    const std::optional<LineKey> line = history::ParseLineName(text);
    if (!line)
        throw UsageError{"ЛИНИЯ пишется как в таблице, например 10-0-0, а не \"" + text + "\""};
    return *line;
}

// A progress line on a terminal; nothing in a pipe or a file.
class ProgressLine {
public:
    // Decided once: progress is drawn only when standard error is a terminal.
    ProgressLine() : shown_(::isatty(STDERR_FILENO) == 1) {}
    // Clears on every exit, including an exception, so an error message never starts after
    // leftover progress text.
    ~ProgressLine() { Clear(); }
    void Show(const std::string& text) {
        if (shown_)
            std::cerr << "\r" << text << "\x1b[K" << std::flush;
    }
    void Clear() {
        if (shown_)
            std::cerr << "\r\x1b[K" << std::flush;
    }

private:
    bool shown_;
};

// The journal once, for every report.
sTeck<Small_tApoint> ReadJournal(const std::string& journal) {
    // No save target, so any message box of the session throws BatchError and any file dialog is
    // cancelled.
    BatchDialogs dialogs;
    SessionEnv env;
    env.registry = &engine::EmbeddedRegistry();
    env.dialogs = &dialogs;
    Excel_Class session(env);
    session.Connect();
    session.ReadJournal(journal);
    session.CloseJournalBook();
    session.CloseUnusedResultBook();
    // The rows are copied out before the session ends with this function.
    return session.journalRows;
}

// The report's lines are read from records, which must outlive what is returned.
history::ReadReport ReadReportLines(const std::string& path, const sTeck<Small_tApoint>& journal,
                                    ProgressLine& progress, sTeck<tApoint>& records) {
    // ReadReportFile fills stamp, which goes to the history with the lines.
    platform::ReadStamp stamp;
    const std::string text = readers::ReadReportFile(path, stamp);
    const readers::ParsedReport parsed = readers::ParseReport(text, records);
    // A report without counter blocks throws; RunHistoryAdd counts it as not added and moves on.
    if (parsed.records == 0)
        throw std::runtime_error("в отчете не найдено ни одного блока счетчиков");
    if (parsed.cutBlockMarker) {
        // The progress line is cleared first so the warning starts on an empty line.
        progress.Clear();
        std::cerr << "pelvar-batch: " << readers::CutBlockWarning(path, *parsed.cutBlockMarker)
                  << "\n";
    }
    // Records are matched to the journal before KeptLines turns them into the lines kept.
    readers::MatchJournal(journal, records);
    return {path, stamp, history::KeptLines(records)};
}

} // namespace

bool NamesReport(const TakenRule& rule, const std::string& path) {
    // A rule without a report matches any path. Otherwise the full paths are compared after
    // normalising, or the rule's text is taken as a bare file name: a rule for "r.txt" names
    // "/data/r.txt".
    return rule.report.empty() || Absolute(rule.report) == Absolute(path) ||
           rule.report == fs::path(path).filename().string();
}

std::optional<int64_t> TakenFor(const HistoryOptions& options, const std::string& path) {
    // The last rule that names the report wins; nullopt when none does.
    std::optional<int64_t> at;
    for (const TakenRule& rule : options.taken)
        if (NamesReport(rule, path))
            at = rule.at;
    return at;
}

void CheckTaken(const HistoryOptions& options, const std::vector<std::string>& reports) {
    for (const TakenRule& rule : options.taken) {
        // A rule without ОТЧЕТ@ is ambiguous when the call has more than one report.
        if (rule.report.empty() && reports.size() > 1)
            throw UsageError{"--taken без ОТЧЕТ@ относится только к одному отчету; для "
                             "нескольких: --taken ОТЧЕТ@ДАТА"};
        // A rule that names none of the command's reports is refused rather than quietly ignored.
        if (std::none_of(reports.begin(), reports.end(),
                         [&](const std::string& report) { return NamesReport(rule, report); }))
            throw UsageError{"--taken: отчета \"" + rule.report + "\" нет среди отчетов команды"};
    }
}

void TellOutcome(const history::AddOutcome& outcome) {
    std::cerr << "pelvar-batch: " << history::OutcomeText(outcome) << "\n";
}

int RunHistoryAdd(const BatchArguments& args) {
    // files[0] is the journal and the rest are reports, each made absolute before use.
    const std::string journal = Absolute(args.files[0]);
    if (!fs::is_regular_file(journal))
        throw std::runtime_error("журнал \"" + journal + "\" не найден или не является файлом");
    const sTeck<Small_tApoint> rows = ReadJournal(journal);
    // The exchange comes from --exchange, or else from the journal, per ExchangeOf.
    const std::string exchange = history::ExchangeOf(args.history.exchange, journal);
    const std::unique_ptr<history::HistoryStore> store =
        history::OpenHistory(Location(args.history.location));
    const std::size_t total = args.files.size() - 1;
    int added = 0, kept = 0, failed = 0;
    ProgressLine progress;
    for (std::size_t i = 1; i < args.files.size(); ++i) {
        const std::string report = Absolute(args.files[i]);
        progress.Show("Добавление в историю: " + std::to_string(i) + " из " +
                      std::to_string(total));
        try {
            // records lives for one iteration and holds what read's lines refer to, so it must
            // stay declared before read and be used only within the loop.
            sTeck<tApoint> records;
            const history::ReadReport read = ReadReportLines(report, rows, progress, records);
            const history::AddOutcome outcome =
                history::AddReportFile(*store, report, read.stamp, exchange, read.lines,
                                       TakenFor(args.history, args.files[i]));
            (outcome.result == history::AddResult::Added ? added : kept) += 1;
            if (outcome.result == history::AddResult::AlreadyKept) {
                progress.Clear();
                TellOutcome(outcome);
            }
        } catch (const history::HistoryError& error) {
            // The history itself is out of order: the other reports would fail alike.
            if (error.kind() != history::HistoryError::Kind::Busy &&
                error.kind() != history::HistoryError::Kind::Failed)
                throw;
            progress.Clear();
            std::cerr << "pelvar-batch: " << error.what() << "\n";
            // Busy and Failed concern this report only, so the loop goes on to the next.
            ++failed;
        } catch (const std::exception& error) {
            progress.Clear();
            std::cerr << "pelvar-batch: отчет \"" << report
                      << "\" не добавлен в историю: " << platform::ErrorText(error) << "\n";
            ++failed;
        }
    }
    progress.Clear();
    std::cout << "Станция \"" << exchange << "\". Добавлено в историю: " << added
              << ", уже были в ней: " << kept << ", не добавлено: " << failed << "\n";
    // With three reports of which one failed, the summary reads 2 done, 1 not added, and the exit
    // code is kFailed.
    return failed == 0 ? 0 : kFailed;
}

int RunHistoryLines(const BatchArguments& args) {
    const auto store = OpenExisting(args.history.location);
    const std::string exchange = history::ExchangeToRead(*store, args.history.exchange);
    const history::AttentionRates rates = history::DefaultAttentionRates();
    // Lines are ranked over the last args.last reports of the chosen counters, with the default
    // attention rates; marks are laid over the ranking afterwards.
    std::vector<history::RankedLine> ranked =
        history::RankLines(*store, exchange, args.last, args.counters.counters, &rates);
    history::ApplyMarks(history::ReadMarks(*store, exchange), ranked);
    std::cout << history::RankedListText(ranked, args.csv);
    return 0;
}

int RunHistoryTrend(const BatchArguments& args) {
    const std::optional<LineKey> line = LineOperand(args.files[0]);
    // Runs before the store is opened, and its errors are swallowed there.
    NoteHistoryOfRun(args.history.location);
    const auto store = OpenExisting(args.history.location);
    const std::string exchange = history::ExchangeToRead(*store, args.history.exchange);
    const std::vector<history::TrendPoint> trend = history::ReadTrend(*store, exchange, *line);
    // An empty trend means the line is in no report; the exchange is named when there is one.
    if (trend.empty())
        throw std::runtime_error("линии " + args.files[0] + " нет ни в одном отчете истории" +
                                 (exchange.empty() ? "" : " станции \"" + exchange + "\""));
    // --png writes a picture of growth or of values, as --growth says, instead of printing text.
    if (args.png)
        history::view::WriteTrendPicture(
            trend, history::ChartCounters(trend, args.counters.counters), *line,
            args.growth ? history::view::TrendView::Growth : history::view::TrendView::Values,
            history::DefaultAttentionRates(), Absolute(*args.png));
    else
        std::cout << history::TrendText(trend, args.counters.counters, args.csv);
    return 0;
}

int RunHistoryWorse(const BatchArguments& args) {
    const auto store = OpenExisting(args.history.location);
    const std::string exchange = history::ExchangeToRead(*store, args.history.exchange);
    const history::WorseList worse =
        history::ReadWorse(*store, exchange, history::DefaultAttentionRates());
    // With no earlier report there is nothing to compare against.
    if (!worse.before)
        throw std::runtime_error("в истории меньше двух отчетов: сравнивать не с чем");
    std::cout << history::WorseListText(worse, args.csv);
    return 0;
}

int RunHistoryMark(const BatchArguments& args) {
    const LineKey line = LineOperand(args.files[0]);
    const std::string& note = args.files[1];
    // The note is checked before the history is opened, so a refused note touches nothing.
    if (const std::string refusal = history::NoteRefusal(note); !refusal.empty())
        throw UsageError{"ЗАМЕТКА: " + refusal};
    const auto store = OpenExisting(args.history.location);
    // A line no report has is a mistyped name.
    const std::string exchange = history::ExchangeToRead(*store, args.history.exchange);
    if (store->ReadLine(exchange, line).empty())
        throw std::runtime_error("линии " + args.files[0] + " нет ни в одном отчете станции \"" +
                                 exchange + "\"");
    const history::MarkedLine marked{
        {line, note, static_cast<int64_t>(std::time(nullptr)), exchange}};
    store->MarkLine(marked.mark);
    std::cout << "Линия " << history::LineName(line) << " " << history::MarkText(marked) << "\n";
    return 0;
}

int RunHistoryUnmark(const BatchArguments& args) {
    const LineKey line = LineOperand(args.files[0]);
    const auto store = OpenExisting(args.history.location);
    // False from UnmarkLine means the line had no mark, and that is reported as an error.
    if (!store->UnmarkLine(history::ExchangeToRead(*store, args.history.exchange), line))
        throw std::runtime_error("линия " + history::LineName(line) + " не отмечена как известная");
    std::cout << "Отметка «известна» снята с линии " << history::LineName(line) << "\n";
    return 0;
}

int RunHistoryCopy(const BatchArguments& args) {
    // The source must already exist, while the target is opened by OpenHistory even if new; both
    // pass through Location, so either may be a connection string.
    const auto from = OpenExisting(args.files[0]);
    const auto to = history::OpenHistory(Location(args.files[1]));
    ProgressLine progress;
    // The callback redraws the progress as reports are copied, for example "Копирование: 3 из 10".
    const history::CopyCount count = history::CopyReports(*from, *to, [&](int done, int total) {
        progress.Show("Копирование: " + std::to_string(done) + " из " + std::to_string(total));
    });
    progress.Clear();
    std::cout << "Скопировано отчетов: " << count.copied
              << ", уже были в истории: " << count.keptAlready << "\n";
    if (count.marks > 0)
        std::cout << "Скопировано отметок «известна»: " << count.marks << "\n";
    return 0;
}

int RunHistoryReports(const BatchArguments& args) {
    const auto store = OpenExisting(args.history.location);
    // Only a given --exchange is resolved; otherwise the empty name goes to ReportsOf as it is.
    const std::string exchange = args.history.exchange.empty()
                                     ? std::string()
                                     : history::ExchangeToRead(*store, args.history.exchange);
    std::cout << history::ReportsText(history::ReportsOf(*store, exchange), args.csv);
    return 0;
}

int RunHistorySetDate(const BatchArguments& args) {
    // The ID is a whole number as history reports prints it.
    const std::optional<int> id = history::WholeNumber(args.files[0]);
    if (!id)
        throw UsageError{"ID отчета - число из history reports, а не \"" + args.files[0] + "\""};
    const std::optional<int64_t> at = history::ParseTakenTime(args.files[1]);
    if (!at)
        throw UsageError{"нужна дата ГГГГ-ММ-ДД или ГГГГ-ММ-ДДTЧЧ:ММ, а не \"" + args.files[1] +
                         "\""};
    const auto store = OpenExisting(args.history.location);
    // TakenFrom::Corrected records the date as set by hand; false means there is no report with
    // that ID.
    if (!store->SetTakenAt(*id, *at, history::TakenFrom::Corrected))
        throw std::runtime_error("отчета с ID " + args.files[0] +
                                 " нет в истории (список: pelvar-batch history reports)");
    std::cout << "Дата отчета " << *id << ": " << history::FormatShownTime(*at) << "\n";
    return 0;
}

int RunHistoryRenameExchange(const BatchArguments& args) {
    const auto store = OpenExisting(args.history.location);
    // The old name is resolved against the store, while the new one only passes through
    // ExchangeName, and is refused if that leaves it empty.
    const std::string from = history::ExchangeToRead(*store, args.files[0]);
    const std::string to = history::ExchangeName(args.files[1]);
    if (to.empty())
        throw UsageError{"новое имя станции пусто"};
    const int moved = store->RenameExchange(from, to);
    std::cout << "Станция \"" << from << "\" переименована в \"" << to << "\": отчетов " << moved
              << "\n";
    return 0;
}

void NoteHistoryOfRun(const std::optional<std::string>& location) {
    // Failure is silent: without a data folder there is no history to note.
    try {
        history::NoteHistoryFiles(Location(location));
    } catch (const std::exception&) {
        // No data folder, or no current one: the history cannot be found either.
    }
}

void KeepInHistory(const HistoryOptions& options, std::vector<history::ReadReport> reports) {
    // --no-history skips keeping altogether, before any location is looked up.
    if (options.off)
        return;
    for (history::ReadReport& report : reports)
        report.takenAt = TakenFor(options, report.path);
    std::string location;
    try {
        location = Location(options.location);
    } catch (const std::exception& error) {
        std::cerr << "pelvar-batch: " << error.what() << "\n";
        // A history that cannot be located is told on standard error but does not fail the table
        // run.
        return;
    }
    history::HistorySettings settings{true, location};
    settings.exchange = options.exchange;
    const history::KeepOutcome outcome = history::KeepReports(settings, location, reports);
    // The table's output is its own line; a report kept again is told.
    for (const history::AddOutcome& report : outcome.reports)
        if (report.result == history::AddResult::AlreadyKept)
            TellOutcome(report);
    if (outcome.message.empty())
        return;
    std::string line = outcome.message;
    // Newlines become blanks so the message stays one line on standard error.
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::cerr << "pelvar-batch: " << line << "\n";
}
