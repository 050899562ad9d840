/*
 * Drives a spreadsheet server through automation for one session. Connect reaches a running
 * "Excel.Application" or starts one, adds the result workbook and names its first two sheets.
 * OpenBook opens a journal workbook, and JournalSheet and FirstEmptyRow read from it. The
 * shortfall note text and its file come from the counts of the two record stacks. Failures while
 * connecting or opening are shown as message boxes and not thrown, so later calls run with
 * whatever handles were set.
 */
#include "spreadsheet/excel_class.h"

#include <exception>

#include "platform/atomic_file.h"
#include "platform/cp1251.h"
#include "platform/dialogs.h"
#include "platform/program_path.h"

using automation::Object;
using automation::Variant;

namespace {
constexpr const char* kProgId = "Excel.Application";
}

TableSelection TableSelection::All() {
    TableSelection s;
    // The counts are set directly here, not computed by SelectionOf.
    s.shown.fill(true);
    s.fullColumnCount = 43;
    s.shortColumnCount = 35;
    return s;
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

void Excel_Class::ProcessMessages() const {
    // The message pump is optional; without one this does nothing.
    if (env_.processMessages)
        env_.processMessages();
}

void Excel_Class::Connect() {
    try {
        // A running server is preferred; a new one is created only when reaching one throws.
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
    try {
        // The result book is added first; the renames below act on the server's WorkSheets, which
        // belong to that book while it is active.
        resultBook = app.get("WorkBooks").call("add");
        app.put("SheetsInNewWorkbook", 2);
        sheet = app.get("WorkSheets").get("Item", 1);
        sheet.put("Name", "TGRP");
        sheet = app.get("WorkSheets").get("Item", 2);
        sheet.put("Name", "DLU");
        // sheet ends up holding the WorkSheets collection, not a single sheet.
        sheet = app.get("WorkSheets");
    } catch (const std::exception&) {
        Dialogs().MessageBox("Ошибка открытия книги Microsoft Excel!", "Ошибка",
                             platform::MsgIcon::Error);
    }
}

void Excel_Class::OpenBook(const std::string& path) {
    try {
        journalBook = app.get("WorkBooks").call("Open", path);
    } catch (const std::exception&) {
        Dialogs().MessageBox("Не могу открыть файл");
    }
}

Variant Excel_Class::ResultSheets() const {
    return resultBook.get("WorkSheets");
}

Variant Excel_Class::JournalSheet() const {
    // Without an opened journal book, the first sheet of the server's active workbook stands in
    // for it.
    if (journalBook.Empty())
        return app.get("WorkSheets", 1);
    return journalBook.get("WorkSheets", 1);
}

int Excel_Class::FirstEmptyRow() {
    const Object journal = JournalSheet();
    // Rows 1 and 2 are skipped; the scan walks column A from row 3 and stops at the first cell
    // whose text is empty.
    int row = 3;
    while (!journal.get("Cells", row, 1).get("Value").ToText().empty())
        ++row;
    return row;
}

void Excel_Class::CloseJournalBook() {
    // Throws when no journal is open, instead of calling Close on an empty handle.
    if (journalBook.Empty())
        throw automation::AutomationError("Close", "книга журнала не открыта");
    journalBook.call("Close");
    // Released after Close, so JournalSheet falls back to the active workbook again.
    journalBook.Release();
}

std::string Excel_Class::ShortfallNoteFileName() {
    // The note file sits beside the program, named after it with ".AAG" added.
    return platform::ProgramFileName() + ".AAG";
}

std::string Excel_Class::ShortfallNote() const {
    // The shortfall is the journal's row count minus the counter record count.
    const int n = journalRows.Count() - counterRecords.Count();
    return "В команднике не хватает " + std::to_string(n) + "  кол-ва записей";
}

void Excel_Class::WriteShortfallNote() {
    // Written in the cp1251 encoding with CR LF, whole or not at all.
    platform::WriteFileAtomically(ShortfallNoteFileName(),
                                  platform::Utf8ToCp1251(ShortfallNote()) + "\r\n");
}
