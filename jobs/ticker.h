#pragma once

#include <atomic>

#include "jobs/startable_thread.h"

// Steps the progress bar once a period while the end mark is 0, then resets the bar. It
// sleeps between steps and never touches a widget from its own thread.
class Timer : public StartableThread {
    Q_OBJECT
public:
    Timer(Synchronizer& sync, const std::atomic<int>& endMark)
        : StartableThread(sync), endMark_(endMark) {}
    ~Timer() override { Shutdown(); }

    // 1000 ms; tests shorten it.
    void SetPeriod(int milliseconds) { periodMs_ = milliseconds; }

signals:
    // On the user-interface thread, from inside a synchronized step: the ticker goes on once
    // the bar has moved.
    // One step of the bar.
    void Stepped();
    // The end mark was set: the bar goes back to 0.
    void Stopped();

protected:
    void Execute() override;

private:
    const std::atomic<int>& endMark_;
    std::atomic<int> periodMs_{1000};
};
