#pragma once

#include <atomic>

#include "jobs/startable_thread.h"

class JobHost;

// Steps the host's progress bar once a period while the end mark is 0, then resets the
// bar. It sleeps between steps and never touches a widget from its own thread.
class Timer : public StartableThread {
public:
    Timer(Synchronizer& sync, JobHost& host) : StartableThread(sync), host_(host) {}
    ~Timer() override { Shutdown(); }

    // 1000 ms; tests shorten it.
    void SetPeriod(int milliseconds) { periodMs_ = milliseconds; }

protected:
    void Execute() override;

private:
    JobHost& host_;
    std::atomic<int> periodMs_{1000};
};
