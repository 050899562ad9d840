#include "jobs/ticker.h"

#include "app/main_window.h"
#include "jobs/synchronizer.h"

void Timer::Execute() {
    // The mark is read before each step, so the first step comes at once.
    while (Form1->ProgressBar1->Tag() == 0) {
        Sync().Run([] { Form1->ProgressBar1->StepIt(); });
        QThread::msleep(static_cast<unsigned long>(periodMs_.load()));
    }
    Sync().Run([] { Form1->ProgressBar1->setValue(0); });
}
