/*
 * Runs one task against the spreadsheet server: AttachServer reaches a running server or starts
 * one, Connect or ConnectComparison makes the result workbook, the report parsers fill the record
 * stacks, the journal is opened, read and matched onto those records, and the table or comparison
 * writer fills the workbook before tableMade is told. Report and journal warnings gather in two
 * strings that Warnings joins. CompareReports fixes a comparison's order of steps. tableStarted_,
 * set before any writing, keeps CloseUnusedResultBook from closing a book a writer has touched.
 */
#include "session/excel_class.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "cmdfile/command_file.h"
#include "compare/comparison.h"
#include "compare/comparison_writer.h"
#include "compare/report_order.h"
#include "platform/atomic_file.h"
#include "platform/cp1251.h"
#include "platform/dialogs.h"
#include "platform/error_text.h"
#include "platform/input_files.h"
#include "platform/program_path.h"
#include "readers/journal.h"
#include "readers/report_parser.h"

using automation::Object;
using automation::Variant;
namespace fs = std::filesystem;

namespace {
constexpr const char* kProgId = "Excel.Application";
}

Excel_Class::Excel_Class(SessionEnv env) : env_(std::move(env)) {}

Excel_Class::~Excel_Class() {
    // Stacks first, then the handles; the server keeps running and nothing is closed.
    counterRecords = {};
    journalRows = {};
    journalBook.Release();
    resultBook.Release();
    sheet.Release();
    app.Release();
}

void Excel_Class::AttachServer() {
    try {
        // The running server is preferred; CreateObject is tried only when GetActiveObject throws,
        // and a second failure shows a box instead of throwing.
        app = env_.registry->GetActiveObject(kProgId);
    } catch (const std::exception&) {
        try {
            app = env_.registry->CreateObject(kProgId);
        } catch (const std::exception&) {
            Dialogs().MessageBox("Невозможно открыть Microsoft Excel! Возможно этого приложения на "
                                 "компьютере не установлено.",
                                 "Ошибка", platform::MsgIcon::Error);
        }
    }
}

void Excel_Class::Connect() {
    AttachServer();
    try {
        // The two sheets are then reached through the server's WorkSheets, not through resultBook.
        resultBook = app.get("WorkBooks").call("add");
        app.put("SheetsInNewWorkbook", 2);
        sheet = app.get("WorkSheets").get("Item", 1);
        sheet.put("Name", "TGRP");
        sheet = app.get("WorkSheets").get("Item", 2);
        sheet.put("Name", "DLU");
        // sheet ends as the whole WorkSheets collection, which TableTarget hands on.
        sheet = app.get("WorkSheets");
    } catch (const std::exception&) {
        Dialogs().MessageBox("Ошибка открытия книги Microsoft Excel!", "Ошибка",
                             platform::MsgIcon::Error);
    }
}

void Excel_Class::ConnectComparison() {
    comparing_ = true;
    AttachServer();
    try {
        // A running server may have been told to make books of two sheets; this one needs
        // three, and the server keeps its setting for whatever comes next.
        const Variant previous = app.get("SheetsInNewWorkbook");
        app.put("SheetsInNewWorkbook", 3);
        resultBook = app.get("WorkBooks").call("add");
        app.put("SheetsInNewWorkbook", previous);
        const char* names[] = {"TGRP", "DLU", compare::kSummarySheetName};
        for (int i = 0; i < 3; ++i) {
            // Reached through resultBook rather than the server, since a running server may hold
            // other workbooks.
            sheet = resultBook.get("WorkSheets").get("Item", i + 1);
            sheet.put("Name", names[i]);
        }
        sheet = resultBook.get("WorkSheets");
    } catch (const std::exception&) {
        Dialogs().MessageBox("Ошибка открытия книги Microsoft Excel!", "Ошибка",
                             platform::MsgIcon::Error);
    }
}

void Excel_Class::OpenBook(const std::string& path) {
    // The second line is the server's own account: which file, and why.
    try {
        // On failure journalBook stays empty: JournalSheet then falls back to the active workbook
        // and CloseJournalBook throws JournalNotOpen.
        journalBook = app.get("WorkBooks").call("Open", path);
    } catch (const automation::AutomationError& error) {
        Dialogs().MessageBox("Не могу открыть файл\n" + error.Reason());
    } catch (const std::exception& error) {
        Dialogs().MessageBox(std::string("Не могу открыть файл\n") + error.what());
    }
}

Variant Excel_Class::JournalSheet() const {
    if (journalBook.Empty())
        return app.get("WorkSheets", 1);
    return journalBook.get("WorkSheets", 1);
}

int Excel_Class::FirstEmptyRow() {
    return readers::FirstEmptyRow(JournalSheet());
}

void Excel_Class::CloseUnusedResultBook() {
    // Once WriteTable or WriteComparison has begun, the book stays, even if the writing failed
    // partway.
    if (tableStarted_ || resultBook.Empty())
        return;
    try {
        resultBook.call("Close");
        // Released only after Close succeeds; a refused Close leaves the handle held.
        resultBook.Release();
    } catch (const std::exception&) {
        // Tidying up after the task: a server that refuses leaves the book, nothing worse.
    }
}

void Excel_Class::CloseJournalBook() {
    if (journalBook.Empty())
        throw JournalNotOpen();
    journalBook.call("Close");
    journalBook.Release();
}

std::string Excel_Class::SwappedReportsWarning(const std::string& older, const std::string& newer) {
    return compare::SwappedReportsWarning(older, newer);
}

std::string Excel_Class::ShortfallNoteFileName() {
    return platform::ProgramFileName() + ".AAG";
}

std::string Excel_Class::ShortfallNote() const {
    // Journal rows minus counter records; 120 rows and 100 records give 20.
    const int n = journalRows.Count() - counterRecords.Count();
    return "В команднике не хватает " + std::to_string(n) + "  кол-ва записей";
}

std::string Excel_Class::WriteShortfallNote() {
    // Converted to the single-byte code page, with a CRLF line end.
    const std::string bytes = platform::Utf8ToCp1251(ShortfallNote()) + "\r\n";
    const std::string beside = ShortfallNoteFileName();
    try {
        platform::WriteFileAtomically(beside, bytes);
        return beside;
    } catch (const std::runtime_error& besideFailure) {
        // An installed program's folder is not the user's to write.
        if (env_.dataFolder.empty())
            throw;
        const fs::path folder(env_.dataFolder);
        // Only the file name is kept: a program at C:\Prog\x.exe writes x.exe.AAG into the data
        // folder.
        const std::string fallback = (folder / fs::path(beside).filename()).string();
        try {
            std::error_code error;
            // The error_code form turns a folder failure into a runtime_error that the catch below
            // handles like a write failure.
            fs::create_directories(folder, error);
            if (error)
                throw std::runtime_error("Не удалось создать папку \"" + folder.string() +
                                         "\": " + platform::SystemErrorText(error.value()));
            platform::WriteFileAtomically(fallback, bytes);
            return fallback;
        } catch (const std::runtime_error& dataFailure) {
            // Both failures reach the user, the program folder's first.
            throw std::runtime_error(std::string(besideFailure.what()) + "\n" + dataFailure.what());
        }
    }
}

void Excel_Class::ParseReport(const std::string& path) {
    // Recorded before parsing, so the origin names the file even when reading it throws.
    origin_.report = path;
    ParseInto(path, counterRecords, reportStamp_);
}

void Excel_Class::ParseOlderReport(const std::string& path) {
    origin_.olderReport = path;
    ParseInto(path, olderRecords, olderReportStamp_);
}

void Excel_Class::ParseInto(const std::string& path, sTeck<tApoint>& records,
                            platform::ReadStamp& stamp) {
    const std::string text = readers::ReadReportFile(path, stamp);
    platform::NoteInputFile(path);
    // Records are pushed onto the stack after any it already holds.
    const readers::ParsedReport parsed = readers::ParseReport(text, records);
    // A wrong file, an empty one or an unknown encoding would otherwise end in an empty
    // table and no word.
    if (parsed.records == 0) {
        // A comparison still shows the other report's lines, as read.
        AddReportWarning("В отчете \"" + path + "\" не найдено ни одного блока счетчиков" +
                         (comparing_ ? ": отчет пуст, сравнивать не с чем." : ". Таблица пуста."));
    }
    // A cut block adds its own line, even after the no-block line.
    if (parsed.cutBlockMarker)
        AddReportWarning(readers::CutBlockWarning(path, *parsed.cutBlockMarker));
}

void Excel_Class::AddReportWarning(const std::string& line) {
    if (!reportWarning_.empty())
        reportWarning_ += "\n";
    // Lines are joined by a newline, with none before the first.
    reportWarning_ += line;
}

void Excel_Class::ReadJournal(const std::string& path) {
    platform::NoteInputFile(path);
    OpenBook(path);
    const Object journal = JournalSheet();
    const int end = FirstEmptyRow();
    // Rows are read even when the journal did not open, from the fallback sheet JournalSheet
    // gives.
    readers::ReadJournalRows(journal, path, end, journalRows);
    // A journal that did not open has had its box already.
    if (!journalBook.Empty())
        journalWarning_ = readers::JournalWarning(journal, path, end);
}

std::string Excel_Class::Warnings() const {
    // The newline goes in only when both parts are present.
    if (reportWarning_.empty() || journalWarning_.empty())
        return reportWarning_ + journalWarning_;
    return reportWarning_ + "\n" + journalWarning_;
}

void Excel_Class::MatchJournal(const std::string& path) {
    origin_.journal = path;
    ReadJournal(path);
    // Assumes ParseReport has already filled counterRecords.
    readers::MatchJournal(journalRows, counterRecords);
}

void Excel_Class::MatchOlderRecords() {
    // Uses the journal rows that MatchJournal read; it reads no file itself.
    readers::MatchJournal(journalRows, olderRecords);
}

table::Target Excel_Class::TableTarget() {
    return table::Target{app, resultBook, sheet, env_.processMessages};
}

void Excel_Class::FreezeTitles(const std::string& address) {
    table::FreezeTitles(TableTarget(), address);
}

void Excel_Class::WriteTable(const std::function<TableSelection()>& selectionSource) {
    // One snapshot for the whole call: the dialog may change while the table is written.
    const TableSelection selection = selectionSource();
    // Set before writing, so CloseUnusedResultBook keeps even a partly written book.
    tableStarted_ = true;
    table::Target target = TableTarget();
    // Cleared so a second table carries none of the first's notes; the writer fills them in
    // origin_, where tableMade sees them.
    origin_.notes.clear();
    target.notes = &origin_.notes;
    table::WriteTable(target, counterRecords, selection);
    // The empty table of a report that held no counter block has nothing worth keeping:
    // the user is not asked to save it when it is closed.
    if (!reportWarning_.empty() && counterRecords.Count() == 0)
        resultBook.put("Saved", true);
    TellTableMade();
}

int Excel_Class::WriteComparison(const std::function<TableSelection()>& selectionSource) {
    const TableSelection selection = selectionSource();
    // Compared before tableStarted_ is set, so a failure here still leaves the book to
    // CloseUnusedResultBook.
    const std::vector<compare::ComparedLine> lines =
        compare::CompareReports(olderRecords, counterRecords);
    tableStarted_ = true;
    table::Target target = TableTarget();
    origin_.notes.clear();
    target.notes = &origin_.notes;
    compare::WriteComparison(
        target, lines, selection,
        {compare::RepeatedLines(olderRecords), compare::RepeatedLines(counterRecords)},
        compare::ComparedReportsText(origin_.olderReport, origin_.report));
    TellTableMade();
    // The growth count comes from the same compared lines the sheets were written from.
    return compare::SummarizeGrowth(lines).linesGrown;
}

// No call to the server: whoever set the environment up knows how to reach the workbook.
void Excel_Class::TellTableMade() {
    // Skipped when no callback was given or no result book exists.
    if (env_.tableMade && !resultBook.Empty())
        env_.tableMade(resultBook, origin_);
}

int Excel_Class::CompareReports(const std::string& older, const std::string& newer,
                                const std::string& journal,
                                const std::function<TableSelection()>& selectionSource) {
    // Both reports first; MatchOlderRecords must follow MatchJournal, whose journal rows it
    // reuses, and CloseJournalBook throws JournalNotOpen before anything is written when the
    // journal never opened.
    ParseOlderReport(older);
    ParseReport(newer);
    MatchJournal(journal);
    MatchOlderRecords();
    CloseJournalBook();
    return WriteComparison(selectionSource);
}

bool Excel_Class::WriteCommandFile(const std::string& path, platform::FileDialog& saveDialog) {
    // The command file is built from the journal rows alone; no report is read.
    ReadJournal(path);
    CloseJournalBook();
    return cmdfile::SaveCommandFile(cmdfile::CommandFileText(journalRows), saveDialog, Dialogs());
}
