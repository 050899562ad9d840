#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/input_reading.h"
#include "records/records.h"
#include "records/steck.h"
#include "spreadsheet/automation.h"
#include "table/selection.h"
#include "table/table_writer.h"

namespace platform {
class FileDialog;
class UserDialogs;
} // namespace platform

// Where a table that a session wrote came from.
struct TableOrigin {
    std::string report;      // a comparison's newer report
    std::string olderReport; // a comparison's older report; empty for a table
    std::string journal;
    // Why each "err" of the table says so, where the report tells.
    std::vector<table::CellNote> notes = {};
};

// What a session needs from the world around it.
struct SessionEnv {
    automation::ServerRegistry* registry = nullptr;
    // Message boxes reach the user here; from the worker thread this forwards them to the
    // user-interface thread and waits.
    platform::UserDialogs* dialogs = nullptr;
    // Lets the platform dispatch the messages waiting for the calling thread. May be empty.
    std::function<void()> processMessages;
    // The user's own data folder: the shortfall note goes there when the program's folder
    // cannot take it. Empty when there is none.
    std::string dataFolder = {};
    // Told of each table once it is written, with the workbook that holds it: the engine's
    // window names its files when it prints it. May be empty.
    std::function<void(const automation::Object& book, const TableOrigin& origin)> tableMade = {};
};

// CloseJournalBook without a journal: OpenBook could not open it and has told the user
// why already, so the task ends without a second box.
class JournalNotOpen : public automation::AutomationError {
public:
    JournalNotOpen() : AutomationError("Close", "книга журнала не открыта") {}
};

// One run of a task with the spreadsheet server: the handles every spreadsheet step goes
// through, and the two record stacks. Each step is a short frame around the readers, the
// table writer and the command file, called in the system's order.
class Excel_Class {
public:
    explicit Excel_Class(SessionEnv env);
    ~Excel_Class();
    Excel_Class(const Excel_Class&) = delete;
    Excel_Class& operator=(const Excel_Class&) = delete;

    automation::Object app;
    automation::Object sheet;
    sTeck<tApoint> counterRecords;
    sTeck<Small_tApoint> journalRows;
    // The older of the two reports that a comparison reads; counterRecords holds the newer.
    sTeck<tApoint> olderRecords;

    // The workbook that Connect made and the journal that OpenBook opened. A server that
    // stays running may hold other workbooks, so neither is addressed by its number.
    automation::Object resultBook;
    automation::Object journalBook;

    void Connect();
    // Like Connect, for a comparison: the result workbook gets the sheets "TGRP", "DLU"
    // and "Итог".
    void ConnectComparison();
    void OpenBook(const std::string& path);
    int FirstEmptyRow();
    void CloseJournalBook();
    // At the end of a task: a result workbook that nothing was written into is closed, so
    // that no empty book is left for the user to wonder about.
    void CloseUnusedResultBook();

    void ParseReport(const std::string& path);
    void ParseOlderReport(const std::string& path);
    // What was read of the report the records came from, and of the older one.
    const platform::ReadStamp& ReportStamp() const { return reportStamp_; }
    const platform::ReadStamp& OlderReportStamp() const { return olderReportStamp_; }
    // For the user once the task is done: a report parsed gave no record, or the end of a
    // report cut a block off; one line each. Empty otherwise.
    const std::string& ReportWarning() const { return reportWarning_; }
    // For the user once the task is done: what ReadJournal noticed in a journal it read all
    // the same (a hidden first sheet, no row, filled rows after the empty one). Empty
    // otherwise.
    const std::string& JournalWarning() const { return journalWarning_; }
    // Both of the above, one line each.
    std::string Warnings() const;
    void ReadJournal(const std::string& path);
    void MatchJournal(const std::string& path);
    // The older report's records get their directions from the journal rows already read.
    void MatchOlderRecords();

    void FreezeTitles(const std::string& address);
    // selectionSource is asked once, at the start, for the selection to follow.
    void WriteTable(const std::function<TableSelection()>& selectionSource);
    // The comparison of olderRecords with counterRecords; selectionSource as for WriteTable.
    // Returns how many compared lines grew.
    int WriteComparison(const std::function<TableSelection()>& selectionSource);
    // A comparison's steps after ConnectComparison: both reports, the journal for both,
    // the workbook. Returns how many compared lines grew.
    int CompareReports(const std::string& older, const std::string& newer,
                       const std::string& journal,
                       const std::function<TableSelection()>& selectionSource);

    // For the user before a comparison's result: the report given as the older one was
    // modified after the newer one. Empty when the order looks right.
    static std::string SwappedReportsWarning(const std::string& older, const std::string& newer);

    // Beside the program, else in the data folder; returns the file written.
    std::string WriteShortfallNote();
    // The note's one line, without its line end.
    std::string ShortfallNote() const;
    // The note's file name: the program's own full file name with ".AAG".
    static std::string ShortfallNoteFileName();

    // saveDialog is the main window's SaveDialog1.
    bool WriteCommandFile(const std::string& path, platform::FileDialog& saveDialog);

    platform::UserDialogs& Dialogs() const { return *env_.dialogs; }

    // The handles as the table writer works on them; `sheet` follows its steps.
    table::Target TableTarget();
    // The first worksheet of the journal, or of the active workbook when the journal could
    // not be opened.
    automation::Variant JournalSheet() const;

private:
    // The server, running or started; a failure is told in a box and leaves app empty.
    void AttachServer();
    void ParseInto(const std::string& path, sTeck<tApoint>& records, platform::ReadStamp& stamp);
    void AddReportWarning(const std::string& line);
    void TellTableMade();

    SessionEnv env_;
    bool tableStarted_ = false;
    bool comparing_ = false;
    std::string reportWarning_;
    std::string journalWarning_;
    TableOrigin origin_;
    platform::ReadStamp reportStamp_;
    platform::ReadStamp olderReportStamp_;
};
