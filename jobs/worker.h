#pragma once

#include <atomic>

#include "jobs/startable_thread.h"

// The counter-table job. Each start runs one job; every dialog and drawing of the job runs
// on the user-interface thread as a synchronized step.
class Thred_Progress : public StartableThread {
public:
    explicit Thred_Progress(Synchronizer& sync) : StartableThread(sync) {}
    ~Thred_Progress() override { Shutdown(); }

    // The user-interface steps of the job.
    void ChooseReportFile();
    void ChooseJournalFile();
    void ShowShortfallNote();

protected:
    void Execute() override;

private:
    void RunJob();
};

// True from the start of each job; a cancelled file dialog clears it.
extern std::atomic<bool> ContinueFlag;
