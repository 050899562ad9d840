#include "jobs/ticker.h"

#include "jobs/job_host.h"
#include "jobs/synchronizer.h"

void Timer::Execute() {
    // The mark is read before each step, so the first step comes at once.
    while (host_.EndMark() == 0) {
        Sync().Run([this] { host_.StepProgress(); });
        QThread::msleep(static_cast<unsigned long>(periodMs_.load()));
    }
    Sync().Run([this] { host_.ResetProgress(); });
}
