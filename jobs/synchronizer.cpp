/*
 * Queues steps from other threads, lets Drain run them on the Synchronizer's own thread through a
 * queued call, and wakes each waiting caller through one condition variable once its step is
 * marked done.
 */
#include "jobs/synchronizer.h"

#include <QThread>

Synchronizer::Synchronizer(QObject* parent) : QObject(parent) {}

Synchronizer::~Synchronizer() {
    Drain();
}

void Synchronizer::Run(std::function<void()> step) {
    // On the owning thread a queued call would wait on itself, so the step runs directly.
    if (QThread::currentThread() == thread()) {
        step();
        return;
    }
    // Shared, so the step lives while either the queue or the waiting caller still holds it.
    auto item = std::make_shared<Step>();
    item->fn = std::move(step);
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(item);
    }
    cv_.notify_all();
    QMetaObject::invokeMethod(this, &Synchronizer::Drain, Qt::QueuedConnection);
    std::unique_lock lock(mutex_);
    // done is set under mutex_, so this predicate sees it together with anything the step wrote.
    cv_.wait(lock, [&] { return item->done; });
    if (item->error)
        std::rethrow_exception(item->error);
}

void Synchronizer::Drain() {
    for (;;) {
        std::shared_ptr<Step> item;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty())
                return;
            item = pending_.front();
            pending_.pop_front();
        }
        try {
            item->fn();
        } catch (...) {
            item->error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            item->done = true;
        }
        cv_.notify_all();
    }
}

void Synchronizer::WaitFor(QThread& thread) {
    // Polls with a zero deadline: drains, then waits at most 5 ms for a new step, so a thread
    // blocked in Run is still served.
    while (!thread.wait(QDeadlineTimer(0))) {
        Drain();
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(5), [&] { return !pending_.empty(); });
    }
    Drain();
}
