// pelvar-batch: the counter table, the comparison of two reports and the command file
// without a window, for scripts and tests. Same session, readers and writers as the
// desktop program, against the embedded engine.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_dialogs.h"
#include "batch/history_commands.h"
#include "history/report_lines.h"
#include "platform/dialogs.h"
#include "platform/error_text.h"
#include "platform/input_files.h"
#include "platform/input_reading.h"
#include "platform/temporary_files.h"
#include "session/excel_class.h"
#include "spreadsheet/engine/formats/workbook_reader.h"
#include "spreadsheet/engine/formats/xlsx_writer.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/embedded_server.h"
#include "table/options_file.h"
#include "table/selection.h"

namespace {

constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

const char* const kUsage =
    "Использование:\n"
    "  pelvar-batch table ОТЧЕТ ЖУРНАЛ РЕЗУЛЬТАТ.xlsx [--options ФАЙЛ_НАСТРОЕК]\n"
    "      строит таблицу счетчиков по отчету (.txt) и журналу кроссировок (.xls,\n"
    "      .xlsx или .ods), сохраняет ее в РЕЗУЛЬТАТ.xlsx и печатает строку о нехватке\n"
    "      записей;\n"
    "      ФАЙЛ_НАСТРОЕК в формате save_option.txt выбирает счетчики (без него - все).\n"
    "  pelvar-batch compare СТАРЫЙ_ОТЧЕТ НОВЫЙ_ОТЧЕТ ЖУРНАЛ РЕЗУЛЬТАТ.xlsx\n"
    "               [--options ФАЙЛ_НАСТРОЕК]\n"
    "      сравнивает два отчета: в ячейках счетчиков разность нового и старого,\n"
    "      на листе \"Итог\" линии с наибольшим ростом; печатает, у скольких линий\n"
    "      счетчики выросли.\n"
    "  pelvar-batch cmdfile ЖУРНАЛ РЕЗУЛЬТАТ.cf\n"
    "      пишет командный файл для журнала кроссировок.\n"
    "  Отчеты table и compare добавляются в историю отчетов после записи таблицы.\n"
    "  pelvar-batch --help\n"
    "      эта справка.\n"
    "Код возврата: 0 - готово, 1 - ошибка входных данных или записи, 2 - неверные "
    "аргументы.\n";

// A wrong command line: the usage goes with it.
struct UsageError {
    std::string message;
};

struct Arguments {
    std::string command;
    std::vector<std::string> files;
    std::optional<std::string> options;
    HistoryOptions history;
    bool help = false;
};

// Over 50 lines: one tokenizer over the command line, an option per branch.
Arguments ParseArguments(int argc, char** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            args.help = true;
        } else if (arg == "--options") {
            if (i + 1 >= argc)
                throw UsageError{"после --options нужно имя файла настроек"};
            if (args.options)
                throw UsageError{"--options указан дважды"};
            args.options = argv[++i];
        } else if (arg == "--history" || arg == "--taken") {
            if (i + 1 >= argc)
                throw UsageError{"после " + arg + " нужно значение"};
            const std::string value = argv[++i];
            if (arg == "--history")
                args.history.location = value;
            else if (!(args.history.takenAt = ParseTaken(value)))
                throw UsageError{"--taken: нужна дата ГГГГ-ММ-ДД или ГГГГ-ММ-ДДTЧЧ:ММ"};
        } else if (arg == "--no-history") {
            args.history.off = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError{"неизвестный ключ \"" + arg + "\""};
        } else if (args.command.empty()) {
            args.command = arg;
        } else {
            args.files.push_back(arg);
        }
    }
    if (args.help)
        return args;
    if (args.command == "table") {
        if (args.files.size() != 3)
            throw UsageError{"команде table нужны ОТЧЕТ, ЖУРНАЛ и РЕЗУЛЬТАТ.xlsx"};
    } else if (args.command == "compare") {
        if (args.files.size() != 4)
            throw UsageError{
                "команде compare нужны СТАРЫЙ_ОТЧЕТ, НОВЫЙ_ОТЧЕТ, ЖУРНАЛ и РЕЗУЛЬТАТ.xlsx"};
        if (args.history.takenAt)
            throw UsageError{"--taken относится к одному отчету: у compare их два"};
    } else if (args.command == "cmdfile") {
        if (args.files.size() != 2)
            throw UsageError{"команде cmdfile нужны ЖУРНАЛ и РЕЗУЛЬТАТ.cf"};
        if (args.options)
            throw UsageError{"--options относится только к командам table и compare"};
        if (args.history.location || args.history.off || args.history.takenAt)
            throw UsageError{"ключи истории относятся только к командам table и compare"};
    } else if (args.command.empty()) {
        throw UsageError{"не указана команда"};
    } else {
        throw UsageError{"неизвестная команда \"" + args.command + "\""};
    }
    return args;
}

// The file dialogs of the session move the current directory, so every path is made
// absolute before anything runs.
std::string Absolute(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

void RequireInputFile(const std::string& path, const char* what) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw BatchError(std::string(what) + " \"" + path + "\" не найден или не является файлом");
    platform::NoteInputFile(path);
}

SessionEnv BatchEnv(BatchDialogs& dialogs) {
    SessionEnv env;
    env.registry = &engine::EmbeddedRegistry();
    env.dialogs = &dialogs;
    return env;
}

// The result workbook is the one Connect made; the journal was closed again, so it is the
// only workbook of this process's engine.
void SaveResultWorkbook(const std::string& path) {
    const std::shared_ptr<engine::Application> app = engine::RunningApplication();
    if (!app)
        throw BatchError("таблица не построена: движок электронных таблиц не запущен");
    app->Modify([&](engine::Application& a) {
        if (a.Workbooks().empty())
            throw BatchError("таблица не построена: нет книги результата");
        engine::SaveWorkbook(*a.Workbooks().front(), path);
    });
}

// The counters the table shows: all of them, or those of the options file. A file that
// cannot be read is a wrong argument.
std::optional<TableSelection> SelectionOf(const Arguments& args) {
    if (!args.options)
        return TableSelection::All();
    try {
        const std::string path = Absolute(*args.options);
        platform::NoteInputFile(path);
        return ReadOptionsFile(path).Selection();
    } catch (const std::exception& error) {
        std::cerr << "pelvar-batch: " << error.what() << "\n";
        return std::nullopt;
    }
}

// A warning, not a failure: the table is written all the same.
void Warn(const std::string& warning) {
    if (!warning.empty())
        std::cerr << "pelvar-batch: " << warning << "\n";
}

int RunTable(const Arguments& args) {
    const std::string report = Absolute(args.files[0]);
    const std::string journal = Absolute(args.files[1]);
    const std::string output = platform::WithDefaultExtension(Absolute(args.files[2]), "xlsx");
    const std::optional<TableSelection> selection = SelectionOf(args);
    if (!selection)
        return kBadArguments;
    RequireInputFile(report, "отчет");
    RequireInputFile(journal, "журнал");
    NoteHistoryOfRun(args.history.location);
    platform::RefuseInputAsOutput(output);
    // The journal's reader works while the report is parsed.
    engine::ReadWorkbookAhead(journal);

    BatchDialogs dialogs;
    std::string note;
    std::string warning;
    std::vector<history::StoredLine> lines;
    platform::ReadStamp stamp;
    {
        Excel_Class session(BatchEnv(dialogs));
        session.Connect();
        session.ParseReport(report);
        session.FreezeTitles("C3");
        session.MatchJournal(journal);
        session.CloseJournalBook();
        session.WriteTable([&] { return *selection; });
        note = session.ShortfallNote();
        warning = session.Warnings();
        lines = history::LinesOf(session.counterRecords);
        stamp = session.ReportStamp();
    }
    SaveResultWorkbook(output);
    std::cout << note << "\n";
    Warn(warning);
    KeepInHistory(args.history, {{report, stamp, std::move(lines)}});
    return 0;
}

int RunCompare(const Arguments& args) {
    const std::string older = Absolute(args.files[0]);
    const std::string newer = Absolute(args.files[1]);
    const std::string journal = Absolute(args.files[2]);
    const std::string output = platform::WithDefaultExtension(Absolute(args.files[3]), "xlsx");
    const std::optional<TableSelection> selection = SelectionOf(args);
    if (!selection)
        return kBadArguments;
    RequireInputFile(older, "старый отчет");
    RequireInputFile(newer, "новый отчет");
    RequireInputFile(journal, "журнал");
    NoteHistoryOfRun(args.history.location);
    platform::RefuseInputAsOutput(output);
    Warn(Excel_Class::SwappedReportsWarning(older, newer));

    BatchDialogs dialogs;
    int grown = 0;
    std::string warning;
    std::vector<history::ReadReport> reports;
    {
        Excel_Class session(BatchEnv(dialogs));
        session.ConnectComparison();
        grown = session.CompareReports(older, newer, journal, [&] { return *selection; });
        warning = session.Warnings();
        reports = {{older, session.OlderReportStamp(), history::LinesOf(session.olderRecords)},
                   {newer, session.ReportStamp(), history::LinesOf(session.counterRecords)}};
    }
    SaveResultWorkbook(output);
    std::cout << "Линий, у которых выросли счетчики: " << grown << "\n";
    Warn(warning);
    KeepInHistory(args.history, std::move(reports));
    return 0;
}

int RunCommandFile(const Arguments& args) {
    const std::string journal = Absolute(args.files[0]);
    const std::string output = Absolute(args.files[1]);
    RequireInputFile(journal, "журнал");
    // The command file uses no history, but must not replace the one the user keeps.
    NoteHistoryOfRun(std::nullopt);
    platform::RefuseInputAsOutput(output);

    BatchDialogs dialogs(output);
    Excel_Class session(BatchEnv(dialogs));
    session.Connect();
    platform::FileDialog saveDialog(platform::FileDialogKind::Save, "*.cf|*.cf");
    const bool written = session.WriteCommandFile(journal, saveDialog);
    if (!written)
        throw BatchError("командный файл не записан");
    Warn(session.Warnings());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    platform::InstallTemporaryFileCleanup();
    if (argc > 1 && std::string(argv[1]) == "history")
        return RunHistoryCommand(std::vector<std::string>(argv + 2, argv + argc));
    Arguments args;
    try {
        args = ParseArguments(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "pelvar-batch: " << error.message << "\n\n" << kUsage << kHistoryUsage;
        return kBadArguments;
    }
    if (args.help) {
        std::cout << kUsage << kHistoryUsage;
        return 0;
    }
    try {
        if (args.command == "table")
            return RunTable(args);
        if (args.command == "compare")
            return RunCompare(args);
        return RunCommandFile(args);
    } catch (const std::exception& error) {
        std::cerr << "pelvar-batch: " << platform::ErrorText(error) << "\n";
        return kFailed;
    }
}
