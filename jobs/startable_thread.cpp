/*
 * Implements a QThread that is launched by the first Resume and then loops, sleeping on a
 * condition variable until a start or a terminate request arrives. All four flags are guarded by
 * one mutex.
 */
#include "jobs/startable_thread.h"

#include "jobs/synchronizer.h"

StartableThread::StartableThread(Synchronizer& sync) : sync_(sync) {}

StartableThread::~StartableThread() {
    Shutdown();
}

void StartableThread::Shutdown() {
    bool launched;
    {
        std::lock_guard lock(mutex_);
        terminate_ = true;
        launched = launched_;
    }
    cv_.notify_all();
    // Only a thread that was ever launched is waited for; WaitFor serves synchronized steps, so a
    // job blocked in Sync().Run can finish.
    if (launched)
        sync_.WaitFor(*this);
}

void StartableThread::Resume(QThread::Priority priority) {
    bool launch = false;
    {
        std::lock_guard lock(mutex_);
        if (busy_ || terminate_)
            return;
        busy_ = true;
        startPending_ = true;
        // The first start launches the QThread; later ones only change its priority and wake the
        // waiting loop.
        if (!launched_)
            launched_ = launch = true;
    }
    if (launch)
        start(priority);
    else
        setPriority(priority);
    cv_.notify_all();
}

bool StartableThread::Busy() const {
    std::lock_guard lock(mutex_);
    return busy_;
}

void StartableThread::run() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // A start accepted before the terminate request still runs its job.
            cv_.wait(lock, [&] { return startPending_ || terminate_; });
            // A terminate with no pending start clears busy_ and returns, which ends the thread.
            if (!startPending_) {
                busy_ = false;
                return;
            }
            startPending_ = false;
        }
        Execute();
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
    }
}
