#include "jobs/ticker.h"

#include "jobs/synchronizer.h"

void Timer::Execute() {
    // The mark is read before each step, so the first step comes at once.
    while (endMark_ == 0) {
        Sync().Run([this] { emit Stepped(); });
        QThread::msleep(static_cast<unsigned long>(periodMs_.load()));
    }
    Sync().Run([this] { emit Stopped(); });
}
