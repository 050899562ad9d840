// pelvar-batch: the counter table, the comparison of two reports, the command file and
// the history without a window, for scripts and tests. Same session, readers and writers as
// the desktop program, against the embedded engine.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_dialogs.h"
#include "batch/command_line.h"
#include "batch/history_commands.h"
#include "history/chart/chart_pictures.h"
#include "history/counter_choice.h"
#include "history/exchanges.h"
#include "history/report_lines.h"
#include "history/times.h"
#include "platform/dialogs.h"
#include "platform/error_text.h"
#include "platform/input_files.h"
#include "platform/input_reading.h"
#include "platform/temporary_files.h"
#include "session/excel_class.h"
#include "spreadsheet/engine/formats/workbook_reader.h"
#include "spreadsheet/engine/formats/xlsx_writer.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/dispatch.h"
#include "spreadsheet/engine/server/embedded_server.h"
#include "table/options_file.h"
#include "table/selection.h"

namespace {

// Exit codes of the program: the Run functions return 0, main returns kFailed when a
// std::exception escapes a command, and kBadArguments comes from a UsageError or from an options
// file that cannot be read.
constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

// The file dialogs of the session move the current directory, so every path is made
// absolute before anything runs.
std::string Absolute(const std::string& path) {
    // std::filesystem::absolute resolves against the current directory at the moment of the call,
    // and lexically_normal then drops "." and ".." by text alone, without touching the disk:
    // "a/./b/../r.txt" run from /home/u becomes "/home/u/a/r.txt".
    return std::filesystem::absolute(path).lexically_normal().string();
}

// The error_code overload makes a missing or unreadable path return false instead of throwing
// filesystem_error. A directory fails too, so only a regular file gets past the check and is
// recorded with NoteInputFile.
void RequireInputFile(const std::string& path, const char* what) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw BatchError(std::string(what) + " \"" + path + "\" не найден или не является файлом");
    platform::NoteInputFile(path);
}

// env keeps only a pointer to dialogs, so the BatchDialogs object must outlive every session built
// from this env. RunTable and RunCompare declare it before the block that holds the session for
// this reason.
SessionEnv BatchEnv(BatchDialogs& dialogs) {
    SessionEnv env;
    env.registry = &engine::EmbeddedRegistry();
    env.dialogs = &dialogs;
    // The saved file's page header names them; the notes of its "err" cells are for a
    // window, which this program has not.
    env.tableMade = [](const automation::Object& book, const TableOrigin& origin) {
        // The origin is written when the table is made: the report, the older report, the journal
        // and the current system time. The saved file's page header reads it from there.
        engine::SetWorkbookOrigin(book, {origin.report, origin.olderReport, origin.journal,
                                         std::chrono::system_clock::now()});
    };
    return env;
}

// The result workbook is the one Connect made; the journal was closed again, so it is the
// only workbook of this process's engine.
void SaveResultWorkbook(const std::string& path) {
    // A null application means no session ever started the engine. The same message is used as
    // when the engine runs but holds no workbook.
    const std::shared_ptr<engine::Application> app = engine::RunningApplication();
    if (!app)
        throw BatchError("таблица не построена: движок электронных таблиц не запущен");
    // The check and the save run inside Modify on the application. front() is the workbook to save
    // only because CloseJournalBook closed the journal before this point.
    app->Modify([&](engine::Application& a) {
        if (a.Workbooks().empty())
            throw BatchError("таблица не построена: нет книги результата");
        engine::SaveWorkbook(*a.Workbooks().front(), path);
    });
}

// The counters the table shows: all of them, or those of the options file. A file that
// cannot be read is a wrong argument.
std::optional<TableSelection> SelectionOf(const BatchArguments& args) {
    // Without --options every counter is selected. Otherwise the path is noted as an input so no
    // output may overwrite it. Any exception while reading is printed here and turned into
    // nullopt, which the caller returns as kBadArguments rather than kFailed.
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
    // An empty string prints nothing, so callers can pass session.Warnings() or
    // SwappedReportsWarning without checking it first.
    if (!warning.empty())
        std::cerr << "pelvar-batch: " << warning << "\n";
}

// files[0] to files[2] exist because the "table" row fixes fewestFiles and mostFiles at 3. The
// options file is read before the inputs are checked, so a bad options file gives exit 2 even when
// the report is also missing.
int RunTable(const BatchArguments& args) {
    const std::string report = Absolute(args.files[0]);
    const std::string journal = Absolute(args.files[1]);
    const std::string output = platform::WithDefaultExtension(Absolute(args.files[2]), "xlsx");
    const std::optional<TableSelection> selection = SelectionOf(args);
    if (!selection)
        return kBadArguments;
    RequireInputFile(report, "отчет");
    RequireInputFile(journal, "журнал");
    // The history and the inputs are noted before RefuseInputAsOutput, so the output check covers
    // all of them.
    NoteHistoryOfRun(args.history.location);
    platform::RefuseInputAsOutput(output);
    // The journal's reader works while the report is parsed.
    engine::ReadWorkbookAhead(journal);

    BatchDialogs dialogs;
    std::string note;
    std::string warning;
    // What the history keeps is read from the records as it is added: held past the session
    // only when there is a history to keep them in.
    sTeck<tApoint> records;
    platform::ReadStamp stamp;
    {
        Excel_Class session(BatchEnv(dialogs));
        // The calls run in a fixed order: connect, parse the report, freeze titles, match the
        // journal, close the journal's book, then write the table. Closing the journal first is
        // what leaves the result as the engine's only workbook.
        session.Connect();
        session.ParseReport(report);
        session.FreezeTitles("C3");
        session.MatchJournal(journal);
        session.CloseJournalBook();
        // The selection is handed over as a callback that returns a copy of the one chosen before
        // the session started.
        session.WriteTable([&] { return *selection; });
        note = session.ShortfallNote();
        warning = session.Warnings();
        if (!args.history.off)
            records = std::move(session.counterRecords);
        stamp = session.ReportStamp();
    }
    // Standard output gets only the shortfall note; warnings go to standard error. The history
    // step comes last so that it runs only after the table file exists.
    SaveResultWorkbook(output);
    std::cout << note << "\n";
    Warn(warning);
    // One ReadReport per report: the absolute path, its read stamp, the kept lines and the
    // journal. The fourth member is left value-initialized.
    KeepInHistory(args.history, {{report, stamp, history::KeptLines(records), {}, journal}});
    return 0;
}

// files[0] to files[3] are guaranteed by the "compare" row. Both reports are checked as inputs,
// and the swap warning is printed before any session starts, from the two paths alone.
int RunCompare(const BatchArguments& args) {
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
    sTeck<tApoint> olderRecords, newerRecords;
    platform::ReadStamp olderStamp, newerStamp;
    {
        Excel_Class session(BatchEnv(dialogs));
        session.ConnectComparison();
        // CompareReports builds the table from both reports and the journal and returns how many
        // lines grew. That count is the only line this command prints on standard output.
        grown = session.CompareReports(older, newer, journal, [&] { return *selection; });
        warning = session.Warnings();
        if (!args.history.off) {
            // The newer report's records are in counterRecords, the same member the table command
            // reads. The older report's records have their own member.
            olderRecords = std::move(session.olderRecords);
            newerRecords = std::move(session.counterRecords);
        }
        olderStamp = session.OlderReportStamp();
        newerStamp = session.ReportStamp();
    }
    SaveResultWorkbook(output);
    std::cout << "Линий, у которых выросли счетчики: " << grown << "\n";
    Warn(warning);
    // Two reports are kept in one call, the older first, and both name the same journal.
    KeepInHistory(args.history,
                  {{older, olderStamp, history::KeptLines(olderRecords), {}, journal},
                   {newer, newerStamp, history::KeptLines(newerRecords), {}, journal}});
    return 0;
}

// Unlike table and compare, the output path gets no default extension. NoteHistoryOfRun gets
// nullopt so the default history location is still protected as an input.
int RunCommandFile(const BatchArguments& args) {
    const std::string journal = Absolute(args.files[0]);
    const std::string output = Absolute(args.files[1]);
    RequireInputFile(journal, "журнал");
    // The command file uses no history, but must not replace the one the user keeps.
    NoteHistoryOfRun(std::nullopt);
    platform::RefuseInputAsOutput(output);

    // The output path is passed only to BatchDialogs. WriteCommandFile receives the journal and a
    // save dialog with a *.cf filter.
    BatchDialogs dialogs(output);
    Excel_Class session(BatchEnv(dialogs));
    session.Connect();
    platform::FileDialog saveDialog(platform::FileDialogKind::Save, "*.cf|*.cf");
    const bool written = session.WriteCommandFile(journal, saveDialog);
    // A false result throws BatchError, the same way the other failures of this command end.
    if (!written)
        throw BatchError("командный файл не записан");
    Warn(session.Warnings());
    return 0;
}

// --last: how many of the newest reports the ranked list holds against each other.
int LastReports(const std::string& text) {
    try {
        std::size_t used = 0;
        const int n = std::stoi(text, &used);
        if (used == text.size() && n >= 2)
            return n;
    } catch (const std::exception&) {
    }
    throw UsageError{"--last: нужно число отчетов не меньше 2, а не \"" + text + "\""};
}

// A second --options is refused instead of silently replacing the first.
void SetOptionsFile(BatchArguments& args, const std::string& path) {
    if (args.options)
        throw UsageError{"--options указан дважды"};
    args.options = path;
}

// ДАТА, or ОТЧЕТ@ДАТА: a report's name may hold an "@" of its own, the date cannot.
void SetTaken(BatchArguments& args, const std::string& text) {
    const std::size_t at = text.rfind('@');
    const std::string date = at == std::string::npos ? text : text.substr(at + 1);
    TakenRule rule;
    rule.report = at == std::string::npos ? std::string() : text.substr(0, at);
    const std::optional<int64_t> time = history::ParseTakenTime(date);
    if (!time || (at != std::string::npos && rule.report.empty()))
        throw UsageError{"--taken: нужна дата ГГГГ-ММ-ДД или ГГГГ-ММ-ДДTЧЧ:ММ, перед ней может "
                         "стоять ОТЧЕТ@, а не \"" +
                         text + "\""};
    rule.at = *time;
    args.history.taken.push_back(rule);
}

void SetExchange(BatchArguments& args, const std::string& name) {
    // The stored name is whatever history::ExchangeName returns. An empty result is refused, so an
    // empty exchange never reaches the history.
    args.history.exchange = history::ExchangeName(name);
    if (args.history.exchange.empty())
        throw UsageError{"--exchange: нужно имя станции"};
}

void SetCounters(BatchArguments& args, const std::string& name) {
    // An unknown name throws here, during parsing, so no command starts with an unresolved
    // counter.
    const std::optional<history::CounterChoice> found = history::FindCounterChoice(name);
    if (!found)
        throw UsageError{"неизвестный счетчик \"" + name + "\""};
    args.counters = *found;
}

void SetPicture(BatchArguments& args, const std::string& path) {
    // The path is checked only by its kind, as reported by PictureKindOf; the message lists the
    // kinds from kKnownPictureKinds.
    if (!history::view::PictureKindOf(path))
        throw UsageError{"--png: файл \"" + path + "\": " + history::view::kKnownPictureKinds};
    args.png = path;
}

// Each row binds a long option to a setter that writes into BatchArguments. .commands lists the
// commands that take the option; the help and version rows list none.
const OptionRow kOptions[] = {
    {.name = "options",
     .value = "ФАЙЛ_НАСТРОЕК",
     .set = SetOptionsFile,
     .commands = {"table", "compare"},
     .missing = "после --options нужно имя файла настроек",
     .help = "файл в формате save_option.txt выбирает счетчики таблицы (без него -\n"
             "все)."},
    {.name = "history",
     .value = "ИСТОРИЯ",
     .set = [](BatchArguments& args, const std::string& place) { args.history.location = place; },
     .commands = {"table", "compare", "history add", "history lines", "history trend",
                  "history worse", "history mark", "history unmark", "history reports",
                  "history set-date", "history rename-exchange"},
     .help = "другая история: файл SQLite или строка подключения к PostgreSQL\n"
             "(postgresql://пользователь@сервер/база или host=... dbname=...);\n"
             "без него - переменная PELVAR_HISTORY, иначе файл в папке данных\n"
             "пользователя. Пароль берется из ~/.pgpass или PGPASSWORD."},
    {.name = "no-history",
     .set = [](BatchArguments& args, const std::string&) { args.history.off = true; },
     .commands = {"table", "compare"},
     .help = "не добавлять отчеты в историю."},
    {.name = "taken",
     .value = "[ОТЧЕТ@]ГГГГ-ММ-ДД[TЧЧ:ММ]",
     .set = SetTaken,
     .commands = {"table", "compare", "history add"},
     .help = "время отчета ОТЧЕТ (путь или имя файла) вместо даты в имени его файла\n"
             "или времени изменения файла; без ОТЧЕТ@ - только для одного отчета.\n"
             "Можно указать несколько раз."},
    {.name = "exchange",
     .value = "СТАНЦИЯ",
     .set = SetExchange,
     .commands = {"table", "compare", "history add", "history lines", "history trend",
                  "history reports", "history worse", "history mark", "history unmark"},
     .help = "станция: отчеты добавляются в ее историю, history lines, trend и worse\n"
             "читают только ее линии, mark и unmark отмечают ее линию, history reports -\n"
             "только ее отчеты. Без него -\n"
             "переменная PELVAR_EXCHANGE, иначе имя файла журнала без расширения;\n"
             "для чтения нужен, только если в истории несколько станций."},
    {.name = "last",
     .value = "N",
     .set = [](BatchArguments& args, const std::string& text) { args.last = LastReports(text); },
     .commands = {"history lines"},
     .help = "сколько последних отчетов сравнивать (без него - 4)."},
    {.name = "counter",
     .value = "ИМЯ",
     .set = SetCounters,
     .commands = {"history lines", "history trend"},
     .help = "группа счетчиков (AIS, ERCO, HDB3-5...), счетчик (\"AIS 12-50 MS\") или его\n"
             "номер 0-42; без него - все счетчики."},
    {.name = "csv",
     .set = [](BatchArguments& args, const std::string&) { args.csv = true; },
     .commands = {"history lines", "history trend", "history worse", "history reports"},
     .help = "печатает CSV вместо столбцов."},
    {.name = "png",
     .value = "ФАЙЛ",
     .set = SetPicture,
     .commands = {"history trend"},
     .help = "рисует график в ФАЙЛ .png или .pdf (не вместе с --csv)."},
    {.name = "growth",
     .set = [](BatchArguments& args, const std::string&) { args.growth = true; },
     .commands = {"history trend"},
     .help = "на графике --png рост каждого счетчика с первого отчета вместо его\n"
             "значений."},
    {.name = "help",
     .letter = 'h',
     .set = [](BatchArguments& args, const std::string&) { args.help = true; },
     .help = "эта справка."},
    {.name = "version",
     .set = [](BatchArguments& args, const std::string&) { args.version = true; },
     .help = "версия программы."},
};

// The only group word, matching the two-word "history ..." command names in kCommands.
const GroupRow kGroups[] = {{"history", "команда истории"}};

// The check hooks run once the arguments are parsed. For table, --taken can only name the single
// report, files[0].
void TakenOfTable(const BatchArguments& args) {
    CheckTaken(args.history, {args.files[0]});
}

void TakenOfComparison(const BatchArguments& args) {
    CheckTaken(args.history, {args.files[0], args.files[1]});
}

// For history add, files[0] is the journal, so only the files after it are passed as reports for
// --taken to name.
void TakenOfAdd(const BatchArguments& args) {
    CheckTaken(args.history, {args.files.begin() + 1, args.files.end()});
}

// Only history trend uses this check: --csv and --png exclude each other, and --growth needs
// --png.
void CsvOrPicture(const BatchArguments& args) {
    if (args.csv && args.png)
        throw UsageError{"--csv и --png вместе не бывают"};
    if (args.growth && !args.png)
        throw UsageError{"--growth относится только к графику: history trend --png"};
}

// One message is shared by every history option that cmdfile refuses.
const char* const kHistoryKeysOnly = "ключи истории относятся только к командам table и compare";

// fewestFiles and mostFiles bound the count of operands; history add uses SIZE_MAX to take any
// number of reports. .refusals gives a dedicated message for an option the command does not take.
const CommandRow kCommands[] = {
    {.name = "table",
     .operands = "ОТЧЕТ ЖУРНАЛ РЕЗУЛЬТАТ.xlsx",
     .fewestFiles = 3,
     .mostFiles = 3,
     .wrongFiles = "команде table нужны ОТЧЕТ, ЖУРНАЛ и РЕЗУЛЬТАТ.xlsx",
     .check = TakenOfTable,
     .run = RunTable,
     .help = "строит таблицу счетчиков по отчету (.txt) и журналу кроссировок (.xls,\n"
             ".xlsx или .ods), сохраняет ее в РЕЗУЛЬТАТ.xlsx и печатает строку о\n"
             "нехватке записей."},
    {.name = "compare",
     .operands = "СТАРЫЙ_ОТЧЕТ НОВЫЙ_ОТЧЕТ ЖУРНАЛ РЕЗУЛЬТАТ.xlsx",
     .fewestFiles = 4,
     .mostFiles = 4,
     .wrongFiles = "команде compare нужны СТАРЫЙ_ОТЧЕТ, НОВЫЙ_ОТЧЕТ, ЖУРНАЛ и РЕЗУЛЬТАТ.xlsx",
     .check = TakenOfComparison,
     .run = RunCompare,
     .help = "сравнивает два отчета: в ячейках счетчиков разность нового и старого,\n"
             "на листе \"Итог\" линии с наибольшим ростом; печатает, у скольких линий\n"
             "счетчики выросли."},
    {.name = "cmdfile",
     .operands = "ЖУРНАЛ РЕЗУЛЬТАТ.cf",
     .fewestFiles = 2,
     .mostFiles = 2,
     .wrongFiles = "команде cmdfile нужны ЖУРНАЛ и РЕЗУЛЬТАТ.cf",
     .refusals = {{"history", kHistoryKeysOnly},
                  {"no-history", kHistoryKeysOnly},
                  {"taken", kHistoryKeysOnly},
                  {"exchange", kHistoryKeysOnly}},
     .run = RunCommandFile,
     .help = "пишет командный файл для журнала кроссировок."},
    {.name = "history add",
     .operands = "ЖУРНАЛ ОТЧЕТ...",
     .fewestFiles = 2,
     .mostFiles = SIZE_MAX,
     .wrongFiles = "команде history add нужны ЖУРНАЛ и хотя бы один ОТЧЕТ",
     .check = TakenOfAdd,
     .run = RunHistoryAdd,
     .help = "добавляет отчеты в историю станции без таблицы; время отчета - из\n"
             "--taken, иначе дата в имени файла (2026-11-19, 20261119 или 19.11.2026,\n"
             "со временем _0800 или T08:00), иначе время изменения файла. Отчет,\n"
             "который уже есть в истории станции, не добавляется: называется\n"
             "сохраненный отчет, с которым он совпал."},
    {.name = "history lines",
     .wrongFiles = "команде history lines не нужны файлы",
     .run = RunHistoryLines,
     .help = "линии, у которых счетчики выросли больше всего за последние отчеты\n"
             "истории."},
    {.name = "history trend",
     .operands = "ЛИНИЯ",
     .fewestFiles = 1,
     .mostFiles = 1,
     .wrongFiles = "команде history trend нужна ЛИНИЯ, например 10-0-0",
     .check = CsvOrPicture,
     .run = RunHistoryTrend,
     .help = "счетчики линии (например 10-0-0) по всем отчетам истории."},
    {.name = "history worse",
     .wrongFiles = "команде history worse не нужны файлы",
     .run = RunHistoryWorse,
     .help = "что ухудшилось с прошлого отчета: линии, у которых между двумя последними\n"
             "отчетами истории выросли счетчики (все 43), по каждому счетчику - было,\n"
             "стало и рост; сверху линии, выросшие больше всего."},
    {.name = "history mark",
     .operands = "ЛИНИЯ ЗАМЕТКА",
     .fewestFiles = 2,
     .mostFiles = 2,
     .wrongFiles = "команде history mark нужны ЛИНИЯ и ЗАМЕТКА, например 10-0-0 \"в ремонте\"",
     .run = RunHistoryMark,
     .help = "отмечает линию как известную (ЗАМЕТКА - кто и почему, до 200 знаков):\n"
             "она уходит из верха списка линий и из history worse, пока ее счетчики\n"
             "не вырастут после отметки."},
    {.name = "history unmark",
     .operands = "ЛИНИЯ",
     .fewestFiles = 1,
     .mostFiles = 1,
     .wrongFiles = "команде history unmark нужна ЛИНИЯ, например 10-0-0",
     .run = RunHistoryUnmark,
     .help = "снимает с линии отметку \"известна\"."},
    {.name = "history copy",
     .operands = "ОТКУДА КУДА",
     .fewestFiles = 2,
     .mostFiles = 2,
     .wrongFiles = "команде history copy нужны ОТКУДА и КУДА",
     .refusals = {{"history", "у history copy обе истории указываются без --history"}},
     .run = RunHistoryCopy,
     .help = "копирует отчеты одной истории в другую (файл или база на сервере) с их\n"
             "станциями и датами; отчеты, которые там уже есть, пропускаются. Отметки\n"
             "\"известна\" копируются тоже (из двух отметок линии остается более новая)."},
    {.name = "history reports",
     .wrongFiles = "команде history reports не нужны файлы",
     .run = RunHistoryReports,
     .help = "отчеты истории: ID, станция, дата, откуда дата, файл и число линий."},
    {.name = "history set-date",
     .operands = "ID ГГГГ-ММ-ДД[TЧЧ:ММ]",
     .fewestFiles = 2,
     .mostFiles = 2,
     .wrongFiles = "команде history set-date нужны ID отчета и ДАТА",
     .run = RunHistorySetDate,
     .help = "исправляет дату отчета ID (из history reports), местное время."},
    {.name = "history rename-exchange",
     .operands = "СТАРОЕ_ИМЯ НОВОЕ_ИМЯ",
     .fewestFiles = 2,
     .mostFiles = 2,
     .wrongFiles = "команде history rename-exchange нужны СТАРОЕ_ИМЯ и НОВОЕ_ИМЯ",
     .run = RunHistoryRenameExchange,
     .help = "переименовывает станцию, например \"Без станции\" - станцию отчетов,\n"
             "сохраненных до того, как история стала различать станции; отчеты\n"
             "переходят к станции НОВОЕ_ИМЯ, в том числе к уже существующей."},
};

// The first text opens the usage output and the second ends it, stating the exit codes that
// kFailed and kBadArguments carry.
const CommandLine kCommandLine{
    kOptions, kGroups, kCommands,
    "Использование: pelvar-batch КОМАНДА ФАЙЛЫ... [КЛЮЧИ...]\n"
    "Ключи пишутся до команды, после нее или между файлами; после -- идут только\n"
    "файлы.\n",
    "Отчеты table и compare добавляются в историю отчетов после записи таблицы.\n"
    "Код возврата: 0 - готово, 1 - ошибка входных данных или записи, 2 - неверные\n"
    "аргументы.\n"};

} // namespace

int main(int argc, char** argv) {
    // The temporary-file cleanup is installed before anything that can throw.
    platform::InstallTemporaryFileCleanup();
    try {
        const Call call = ParseCommandLine(argc, argv, kCommandLine);
        if (call.args.help)
            std::cout << UsageText(kCommandLine);
        else if (call.args.version)
            std::cout << "pelvar-batch " PELVAR_VERSION "\n";
        // With no command, for example only --help or --version, main prints and returns 0.
        return call.command ? call.command->run(call.args) : 0;
    } catch (const UsageError& error) {
        std::cerr << "pelvar-batch: " << error.message << " (справка: pelvar-batch --help)\n";
        return kBadArguments;
    } catch (const std::exception& error) {
        std::cerr << "pelvar-batch: " << platform::ErrorText(error) << "\n";
        return kFailed;
    }
}
