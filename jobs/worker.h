#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include <QString>

#include "history/keeping.h"
#include "jobs/job_request.h"
#include "jobs/startable_thread.h"
#include "table/selection.h"

class Excel_Class;
namespace platform {
class FileDialog;
class UserDialogs;
} // namespace platform

// The counter-table job, or the comparison of two reports. Each start runs one job with
// the request it was given; every dialog and drawing of the job runs on the user-interface
// thread as a synchronized step.
class Thred_Progress : public StartableThread {
    Q_OBJECT
public:
    // endMark is set to 1 when a job has ended.
    Thred_Progress(Synchronizer& sync, std::atomic<int>& endMark)
        : StartableThread(sync), endMark_(endMark) {}
    ~Thred_Progress() override { Shutdown(); }

    // Runs one job on request, unless a job runs: false then, and nothing starts. From the
    // user-interface thread.
    bool Start(JobRequest request, QThread::Priority priority = QThread::LowPriority);

    // The user-interface steps of the job.
    void ChooseReportFile();
    void ChooseJournalFile();
    void ShowShortfallNote();
    void ShowWarnings(const std::string& warning);

    // The user-interface steps of the comparison.
    void ChooseOlderReport();
    void ChooseNewerReport();
    void ChooseComparisonJournal();
    void ShowComparisonResult(int linesGrown);
    // Why the history was not updated; the table is there all the same.
    void ShowHistoryFailure(const std::string& text);

signals:
    // What the job tells the window. Each comes on the user-interface thread, from inside a
    // synchronized step: the job goes on once the window has shown it.
    // The status line's text, at (10, 10) of the window; the next replaces it.
    void StatusChanged(const QString& text);
    // The memo's lines.
    void MemoChanged(const QString& text);
    // The job's reports are in the history; told says which were added, and where.
    void ReportsKept(const QString& told);

protected:
    void Execute() override;

private:
    // A job starts with a request only.
    using StartableThread::Resume;

    void RunJob();
    // The job's steps from connecting to the note; a cancelled dialog ends them early.
    void RunSteps(Excel_Class& session);
    // The three files first, so that a cancel leaves no workbook behind; then the steps.
    void RunComparisonSteps(Excel_Class& session);
    // One file dialog of the comparison; false when the user cancelled it.
    bool ChooseComparisonFile(const char* prompt, const char* filter);
    // The selection the table follows, taken on the user-interface thread.
    TableSelection TakeSelection();
    // After the table: the job's reports into the history. Its failure is told and never
    // ends the job; a history that cannot work is told once and left alone after.
    void KeepInHistory(const std::vector<history::ReadReport>& reports);
    // An error ended the job: the status says so, then the error is shown.
    void ReportFailure(platform::UserDialogs& dialogs, const std::string& text);
    // The status line's text, from the job's own thread.
    void ShowStatus(const char* text);

    platform::UserDialogs& Dialogs() const { return *request_.dialogs; }
    platform::FileDialog& OpenDialog() const { return *request_.openDialog; }

    std::atomic<int>& endMark_;
    // Written by Start while the thread waits, read by the job.
    JobRequest request_;
    // True from the start of each job; a cancelled file dialog clears it.
    std::atomic<bool> continueFlag_{true};
    // Where this job's note went; written before the step that shows it.
    std::string notePath_;
    // The history that failed for good, as its place and password were then: the job's
    // thread alone reads and writes it. Another choice in the settings is tried at once.
    std::optional<std::pair<std::string, std::string>> historyOffFor_;
};
