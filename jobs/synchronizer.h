#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include <QObject>

class QThread;

// Runs steps of other threads on the user-interface thread and blocks each caller until its
// step has returned. The user-interface thread serves the steps from its event loop, also
// inside modal dialogs, and from WaitFor while it waits for a thread to end.
class Synchronizer : public QObject {
    Q_OBJECT
public:
    explicit Synchronizer(QObject* parent = nullptr);
    ~Synchronizer() override;

    // From any thread. On the user-interface thread the step runs at once. An exception
    // thrown by the step is rethrown to the caller.
    void Run(std::function<void()> step);

    // Serves every waiting step; user-interface thread only.
    void Drain();

    // Waits until the thread has ended, serving steps meanwhile: a plain wait would
    // deadlock against a thread that is blocked in Run.
    void WaitFor(QThread& thread);

private:
    struct Step {
        std::function<void()> fn;
        std::exception_ptr error;
        bool done = false;
    };

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<Step>> pending_;
};
