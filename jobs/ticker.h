#pragma once

#include <atomic>

#include "jobs/startable_thread.h"

// Steps the main window's progress bar once a period while the end mark is 0, then resets
// the bar. It sleeps between steps and never touches a widget from its own thread.
class Timer : public StartableThread {
public:
    explicit Timer(Synchronizer& sync) : StartableThread(sync) {}
    ~Timer() override { Shutdown(); }

    // 1000 ms; tests shorten it.
    void SetPeriod(int milliseconds) { periodMs_ = milliseconds; }

protected:
    void Execute() override;

private:
    std::atomic<int> periodMs_{1000};
};
