#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "history/keeping.h"
#include "jobs/startable_thread.h"
#include "table/selection.h"

class Excel_Class;
class JobHost;
namespace platform {
class UserDialogs;
}

// The jobs the worker thread runs.
enum class JobKind { Table, Comparison };

// The counter-table job, or the comparison of two reports. Each start runs one job; every
// dialog and drawing of the job runs on the user-interface thread as a synchronized step.
class Thred_Progress : public StartableThread {
public:
    Thred_Progress(Synchronizer& sync, JobHost& host) : StartableThread(sync), host_(host) {}
    ~Thred_Progress() override { Shutdown(); }

    // The job that the next start runs; every start after it runs the table job again.
    // Set while the thread waits.
    void SetNextJob(JobKind kind) { nextJob_ = kind; }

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

protected:
    void Execute() override;

private:
    void RunJob(JobKind kind);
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

    JobHost& host_;
    std::atomic<JobKind> nextJob_{JobKind::Table};
    // Where this job's note went; written before the step that shows it.
    std::string notePath_;
    // The history that failed for good, as its place and password were then: the job's
    // thread alone reads and writes it. Another choice in the settings is tried at once.
    std::optional<std::pair<std::string, std::string>> historyOffFor_;
};

// True from the start of each job; a cancelled file dialog clears it.
extern std::atomic<bool> ContinueFlag;
