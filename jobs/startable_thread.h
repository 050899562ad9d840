#pragma once

#include <condition_variable>
#include <mutex>

#include <QThread>

class Synchronizer;

// A thread that is created waiting and runs Execute once per start. A start while it runs
// has no effect; a start after a terminate request ends it instead.
class StartableThread : public QThread {
public:
    explicit StartableThread(Synchronizer& sync);
    // Asks the thread to terminate, starts it and waits for its end while serving its
    // synchronized steps. A job in progress runs to its end first.
    ~StartableThread() override;

    void Resume(QThread::Priority priority = QThread::LowPriority);
    // True from a start until the job of that start has ended.
    bool Busy() const;

protected:
    virtual void Execute() = 0;
    Synchronizer& Sync() const { return sync_; }
    // Subclasses' destructors must call this before their members go away.
    void Shutdown();

private:
    void run() override;

    Synchronizer& sync_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool startPending_ = false;
    bool busy_ = false;
    bool terminate_ = false;
    bool launched_ = false;
};
