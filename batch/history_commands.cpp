#include "batch/history_commands.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <unistd.h>

#include "batch/batch_dialogs.h"
#include "history/chart/trend_chart.h"
#include "history/copying.h"
#include "history/counter_choice.h"
#include "history/history.h"
#include "history/history_files.h"
#include "history/history_text.h"
#include "history/line_names.h"
#include "history/report_facts.h"
#include "history/report_lines.h"
#include "history/times.h"
#include "history/trend.h"
#include "platform/error_text.h"
#include "platform/input_reading.h"
#include "platform/user_data_folder.h"
#include "readers/journal.h"
#include "readers/report_parser.h"
#include "session/excel_class.h"
#include "spreadsheet/engine/server/embedded_server.h"

const char* const kHistoryUsage =
    "  pelvar-batch history add ЖУРНАЛ ОТЧЕТ... [--taken ГГГГ-ММ-ДД[TЧЧ:ММ]]\n"
    "      добавляет отчеты в историю без таблицы; время отчета - время изменения\n"
    "      его файла, --taken задает его (только для одного отчета).\n"
    "  pelvar-batch history lines [--last N] [--counter ИМЯ] [--csv]\n"
    "      линии, у которых счетчики выросли больше всего за последние N отчетов\n"
    "      (4, если не указано).\n"
    "  pelvar-batch history trend ЛИНИЯ [--counter ИМЯ] [--csv | --png ФАЙЛ]\n"
    "      счетчики линии (например 10-0-0) по всем отчетам истории; --png рисует\n"
    "      график в ФАЙЛ .png или .pdf.\n"
    "  pelvar-batch history copy ОТКУДА КУДА\n"
    "      копирует отчеты одной истории в другую (файл или база на сервере);\n"
    "      отчеты, которые там уже есть, пропускаются.\n"
    "  ИМЯ - группа счетчиков (AIS, ERCO, HDB3-5...), счетчик (\"AIS 12-50 MS\")\n"
    "  или его номер 0-42; без него - все счетчики.\n"
    "  --history ИСТОРИЯ - другая история (у table и compare тоже): файл SQLite или\n"
    "  строка подключения к PostgreSQL (postgresql://пользователь@сервер/база или\n"
    "  host=... dbname=...); без него - переменная PELVAR_HISTORY, иначе файл в\n"
    "  папке данных пользователя. Пароль берется из ~/.pgpass или PGPASSWORD.\n"
    "  --no-history у table и compare - не добавлять отчеты в историю.\n";

namespace {

namespace fs = std::filesystem;

constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

struct Usage {
    std::string message;
};

struct Arguments {
    std::string command;
    std::vector<std::string> files;
    std::optional<std::string> location;
    std::optional<int64_t> takenAt;
    int last = history::kDefaultLastReports;
    history::CounterChoice counters = history::AllCounters();
    bool csv = false;
    std::optional<std::string> png;
};

std::string Value(const std::vector<std::string>& args, std::size_t& i) {
    if (i + 1 >= args.size())
        throw Usage{"после " + args[i] + " нужно значение"};
    return args[++i];
}

int LastReports(const std::string& text) {
    try {
        std::size_t used = 0;
        const int n = std::stoi(text, &used);
        if (used == text.size() && n >= 2)
            return n;
    } catch (const std::exception&) {
    }
    throw Usage{"--last: нужно число отчетов не меньше 2, а не \"" + text + "\""};
}

// Over 50 lines: one tokenizer over the command line, an option per branch.
Arguments Parse(const std::vector<std::string>& args) {
    Arguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--history") {
            parsed.location = Value(args, i);
        } else if (arg == "--taken") {
            parsed.takenAt = ParseTaken(Value(args, i));
            if (!parsed.takenAt)
                throw Usage{"--taken: нужна дата ГГГГ-ММ-ДД или ГГГГ-ММ-ДДTЧЧ:ММ, а не \"" +
                            args[i] + "\""};
        } else if (arg == "--last") {
            parsed.last = LastReports(Value(args, i));
        } else if (arg == "--counter") {
            const std::string name = Value(args, i);
            const auto found = history::FindCounterChoice(name);
            if (!found)
                throw Usage{"неизвестный счетчик \"" + name + "\""};
            parsed.counters = *found;
        } else if (arg == "--csv") {
            parsed.csv = true;
        } else if (arg == "--png") {
            parsed.png = Value(args, i);
            if (!history::view::PictureKindOf(*parsed.png))
                throw Usage{"--png: файл \"" + *parsed.png +
                            "\": " + history::view::kKnownPictureKinds};
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw Usage{"неизвестный ключ \"" + arg + "\""};
        } else if (parsed.command.empty()) {
            parsed.command = arg;
        } else {
            parsed.files.push_back(arg);
        }
    }
    if (parsed.command == "add") {
        if (parsed.files.size() < 2)
            throw Usage{"команде history add нужны ЖУРНАЛ и хотя бы один ОТЧЕТ"};
        if (parsed.takenAt && parsed.files.size() > 2)
            throw Usage{"--taken относится только к одному отчету"};
    } else if (parsed.command == "lines") {
        if (!parsed.files.empty())
            throw Usage{"команде history lines не нужны файлы"};
    } else if (parsed.command == "copy") {
        if (parsed.files.size() != 2)
            throw Usage{"команде history copy нужны ОТКУДА и КУДА"};
        if (parsed.location)
            throw Usage{"у history copy обе истории указываются без --history"};
    } else if (parsed.command == "trend") {
        if (parsed.files.size() != 1)
            throw Usage{"команде history trend нужна ЛИНИЯ, например 10-0-0"};
        if (parsed.csv && parsed.png)
            throw Usage{"--csv и --png вместе не бывают"};
    } else {
        throw Usage{parsed.command.empty()
                        ? "не указана команда истории"
                        : "неизвестная команда истории \"" + parsed.command + "\""};
    }
    if (parsed.command != "add" && parsed.takenAt)
        throw Usage{"--taken относится только к history add"};
    if (parsed.command != "trend" && parsed.png)
        throw Usage{"--png относится только к history trend"};
    return parsed;
}

std::string Absolute(const std::string& path) {
    return fs::absolute(path).lexically_normal().string();
}

// A file's path is made absolute; a connection string is the server's affair.
std::string Location(const std::optional<std::string>& chosen) {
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
    if (!history::IsServerLocation(location) && !fs::exists(location))
        throw history::HistoryError(history::HistoryError::Kind::CannotOpen,
                                    "История отчетов \"" + location +
                                        "\" не найдена: в ней еще нет ни одного отчета");
    return history::OpenHistory(location);
}

// A progress line on a terminal; nothing in a pipe or a file.
class ProgressLine {
public:
    ProgressLine() : shown_(::isatty(STDERR_FILENO) == 1) {}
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
    BatchDialogs dialogs;
    SessionEnv env;
    env.registry = &engine::EmbeddedRegistry();
    env.dialogs = &dialogs;
    Excel_Class session(env);
    session.Connect();
    session.ReadJournal(journal);
    session.CloseJournalBook();
    session.CloseUnusedResultBook();
    return session.journalRows;
}

history::ReadReport ReadReportLines(const std::string& path, const sTeck<Small_tApoint>& journal,
                                    ProgressLine& progress) {
    platform::ReadStamp stamp;
    const std::string text = readers::ReadReportFile(path, stamp);
    sTeck<tApoint> records;
    const readers::ParsedReport parsed = readers::ParseReport(text, records);
    if (parsed.records == 0)
        throw std::runtime_error("в отчете не найдено ни одного блока счетчиков");
    if (parsed.cutBlockMarker) {
        progress.Clear();
        std::cerr << "pelvar-batch: " << readers::CutBlockWarning(path, *parsed.cutBlockMarker)
                  << "\n";
    }
    readers::MatchJournal(journal, records);
    return {path, stamp, history::LinesOf(records)};
}

int Add(const Arguments& args) {
    const std::string journal = Absolute(args.files[0]);
    if (!fs::is_regular_file(journal))
        throw std::runtime_error("журнал \"" + journal + "\" не найден или не является файлом");
    const sTeck<Small_tApoint> rows = ReadJournal(journal);
    const std::unique_ptr<history::HistoryStore> store =
        history::OpenHistory(Location(args.location));
    const std::size_t total = args.files.size() - 1;
    int added = 0, kept = 0, failed = 0;
    ProgressLine progress;
    for (std::size_t i = 1; i < args.files.size(); ++i) {
        const std::string report = Absolute(args.files[i]);
        progress.Show("Добавление в историю: " + std::to_string(i) + " из " +
                      std::to_string(total));
        try {
            const history::ReadReport read = ReadReportLines(report, rows, progress);
            const auto result =
                history::AddReportFile(*store, report, read.stamp, read.lines, args.takenAt);
            (result == history::AddResult::Added ? added : kept) += 1;
        } catch (const history::HistoryError& error) {
            // The history itself is out of order: the other reports would fail alike.
            if (error.kind() != history::HistoryError::Kind::Busy &&
                error.kind() != history::HistoryError::Kind::Failed)
                throw;
            progress.Clear();
            std::cerr << "pelvar-batch: " << error.what() << "\n";
            ++failed;
        } catch (const std::exception& error) {
            progress.Clear();
            std::cerr << "pelvar-batch: отчет \"" << report
                      << "\" не добавлен в историю: " << platform::ErrorText(error) << "\n";
            ++failed;
        }
    }
    progress.Clear();
    std::cout << "Добавлено в историю: " << added << ", уже были в ней: " << kept
              << ", не добавлено: " << failed << "\n";
    return failed == 0 ? 0 : kFailed;
}

int Lines(const Arguments& args) {
    const auto store = OpenExisting(args.location);
    std::cout << history::RankedListText(
        history::RankLines(*store, args.last, args.counters.counters), args.csv);
    return 0;
}

int Trend(const Arguments& args) {
    const std::optional<LineKey> line = history::ParseLineName(args.files[0]);
    if (!line)
        throw Usage{"ЛИНИЯ пишется как в таблице, например 10-0-0, а не \"" + args.files[0] + "\""};
    NoteHistoryOfRun(args.location);
    const auto store = OpenExisting(args.location);
    const std::vector<history::TrendPoint> trend = history::ReadTrend(*store, *line);
    if (trend.empty())
        throw std::runtime_error("линии " + args.files[0] + " нет ни в одном отчете истории");
    if (args.png)
        history::view::WriteTrendPicture(trend,
                                         history::ChartCounters(trend, args.counters.counters),
                                         *line, Absolute(*args.png));
    else
        std::cout << history::TrendText(trend, args.counters.counters, args.csv);
    return 0;
}

int Copy(const Arguments& args) {
    const auto from = OpenExisting(args.files[0]);
    const auto to = history::OpenHistory(Location(args.files[1]));
    ProgressLine progress;
    const history::CopyCount count = history::CopyReports(*from, *to, [&](int done, int total) {
        progress.Show("Копирование: " + std::to_string(done) + " из " + std::to_string(total));
    });
    progress.Clear();
    std::cout << "Скопировано отчетов: " << count.copied
              << ", уже были в истории: " << count.keptAlready << "\n";
    return 0;
}

} // namespace

void NoteHistoryOfRun(const std::optional<std::string>& location) {
    try {
        history::NoteHistoryFiles(Location(location));
    } catch (const std::exception&) {
        // No data folder, or no current one: the history cannot be found either.
    }
}

std::optional<int64_t> ParseTaken(const std::string& text) {
    return history::ParseTakenTime(text);
}

int RunHistoryCommand(const std::vector<std::string>& args) {
    try {
        const Arguments parsed = Parse(args);
        if (parsed.command == "add")
            return Add(parsed);
        if (parsed.command == "lines")
            return Lines(parsed);
        if (parsed.command == "copy")
            return Copy(parsed);
        return Trend(parsed);
    } catch (const Usage& usage) {
        std::cerr << "pelvar-batch: " << usage.message << "\n\nИспользование:\n" << kHistoryUsage;
        return kBadArguments;
    } catch (const std::exception& error) {
        std::cerr << "pelvar-batch: " << platform::ErrorText(error) << "\n";
        return kFailed;
    }
}

void KeepInHistory(const HistoryOptions& options, std::vector<history::ReadReport> reports) {
    if (options.off)
        return;
    for (history::ReadReport& report : reports)
        report.takenAt = options.takenAt;
    std::string location;
    try {
        location = Location(options.location);
    } catch (const std::exception& error) {
        std::cerr << "pelvar-batch: " << error.what() << "\n";
        return;
    }
    const history::KeepOutcome outcome =
        history::KeepReports(history::HistorySettings{true, location}, location, reports);
    if (outcome.message.empty())
        return;
    std::string line = outcome.message;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::cerr << "pelvar-batch: " << line << "\n";
}
