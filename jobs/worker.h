#pragma once

#include <atomic>
#include <string>

#include "jobs/startable_thread.h"
#include "table/selection.h"

class Excel_Class;
class JobHost;
namespace platform {
class UserDialogs;
}

// The counter-table job. Each start runs one job; every dialog and drawing of the job runs
// on the user-interface thread as a synchronized step.
class Thred_Progress : public StartableThread {
public:
    Thred_Progress(Synchronizer& sync, JobHost& host) : StartableThread(sync), host_(host) {}
    ~Thred_Progress() override { Shutdown(); }

    // The user-interface steps of the job.
    void ChooseReportFile();
    void ChooseJournalFile();
    void ShowShortfallNote();
    void ShowReportWarning(const std::string& warning);

protected:
    void Execute() override;

private:
    void RunJob();
    // The job's steps from connecting to the note; a cancelled dialog ends them early.
    void RunSteps(Excel_Class& session);
    // The selection the table follows, taken on the user-interface thread.
    TableSelection TakeSelection();
    // An error ended the job: the status says so, then the error is shown.
    void ReportFailure(platform::UserDialogs& dialogs, const std::string& text);

    JobHost& host_;
    // Where this job's note went; written before the step that shows it.
    std::string notePath_;
};

// True from the start of each job; a cancelled file dialog clears it.
extern std::atomic<bool> ContinueFlag;
