#pragma once

#include <chrono>
#include <functional>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace testwait {

// Serves the event loop until done() holds or timeout has passed; tells which. Use it as
// ASSERT_TRUE(WaitFor(...)): Qt's QTRY_ macros only return from a GoogleTest body, which
// then passes.
[[nodiscard]] inline bool WaitFor(const std::function<bool()>& done,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        // Waiting inside a step that a posted event runs, the event loop may not see the
        // events posted before that step began: deliver them first.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Other threads may be what done() waits for.
        QThread::msleep(1);
    }
}

} // namespace testwait
