// The job's threads: steps handed to the user-interface thread, and threads that wait for
// their next start.
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "jobs/startable_thread.h"
#include "jobs/synchronizer.h"
#include "tests/gui/wait_for.h"

namespace {

// The step runs on this test thread, which serves it while the caller blocks in Run; its exception
// comes back out of Run in the caller's thread, and the synchronizer still serves the caller's
// next step afterwards.
TEST(Synchronizer, AStepThatThrowsIsRethrownToItsCallerAndNeverOnTheServingThread) {
    // Shared with the caller, which a failing test leaves behind.
    struct Seen {
        Synchronizer sync;
        std::string caught;
        std::thread::id ranOn;
        bool laterStepRan = false;
        std::atomic<bool> done{false};
    };
    // Held by shared pointer so that, if the wait times out and the caller is detached, the state
    // the caller writes to outlives this test body.
    const auto seen = std::make_shared<Seen>();
    std::thread caller([seen] {
        try {
            seen->sync.Run([&] {
                seen->ranOn = std::this_thread::get_id();
                throw std::runtime_error("шаг сорвался");
            });
        } catch (const std::runtime_error& error) {
            seen->caught = error.what();
        }
        seen->sync.Run([&] { seen->laterStepRan = true; });
        seen->done = true;
    });
    bool served = false;
    // WaitFor turns this thread's event loop, which is what serves the caller's steps;
    // EXPECT_NO_THROW checks that the step's exception does not surface here.
    EXPECT_NO_THROW(served = testwait::WaitFor([&] { return seen->done.load(); }));
    // On timeout the caller is still blocked in Run, so joining it would block this test too; it
    // is detached instead.
    if (!served) {
        caller.detach();
        FAIL() << "the caller never got its steps back";
    }
    caller.join();
    EXPECT_EQ(seen->caught, "шаг сорвался");
    EXPECT_EQ(seen->ranOn, std::this_thread::get_id())
        << "the step ran on the user-interface thread";
    EXPECT_TRUE(seen->laterStepRan);
}

// Run called from the user-interface thread executes the step at once: the zero-delay timer posted
// just before has not fired inside it, and an exception leaves Run directly.
TEST(Synchronizer, RunOnTheUserInterfaceThreadRunsInlineWithoutTurningTheLoop) {
    Synchronizer sync;
    bool loopTurned = false;
    QTimer::singleShot(0, [&] { loopTurned = true; });
    int ran = 0;
    bool loopTurnedInside = true;
    sync.Run([&] {
        ++ran;
        loopTurnedInside = loopTurned;
    });
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(loopTurnedInside);
    EXPECT_THROW(sync.Run([] { throw std::logic_error("сразу"); }), std::logic_error);
    // The timer does fire once the loop turns, so the false seen inside the step means something.
    ASSERT_TRUE(testwait::WaitFor([&] { return loopTurned; }));
}

// What a thread did, kept after the thread object is gone.
struct Record {
    std::atomic<int> jobs{0};
    std::atomic<bool> destroying{false};
    bool holdUntilDestroyed = false;
    std::atomic<bool> stepServed{false};
    bool finishedAtEnd = false;
    // Starts true, so a destructor that never recorded the thread's state leaves the test failing.
    bool runningAtEnd = true;
};

class Probe : public StartableThread {
public:
    Probe(Synchronizer& sync, Record& record) : StartableThread(sync), record_(record) {}
    // Shutdown runs here, before the base destructor, while record_ is still usable by a job still
    // in Execute; the two flags capture the thread's state after it returns.
    ~Probe() override {
        record_.destroying = true;
        Shutdown();
        record_.finishedAtEnd = isFinished();
        record_.runningAtEnd = isRunning();
    }

protected:
    void Execute() override {
        ++record_.jobs;
        if (!record_.holdUntilDestroyed)
            return;
        // Keeps the job in progress until the destructor begins, so the step below is asked for
        // while Shutdown waits.
        while (!record_.destroying)
            QThread::msleep(1);
        // Served while the user-interface thread waits for this thread to end.
        Sync().Run([this] { record_.stepServed = true; });
    }

private:
    Record& record_;
};

// A Probe that is never resumed runs no job, and no thread is left running once it is destroyed.
TEST(StartableThread, NeverStartedEndsWithoutAJob) {
    Synchronizer sync;
    Record record;
    { Probe probe(sync, record); }
    EXPECT_EQ(record.jobs, 0);
    EXPECT_FALSE(record.runningAtEnd);
}

// Each Resume runs one job and the thread then waits, still running; destruction must end it
// without a third job.
TEST(StartableThread, AStartAfterTheTerminateRequestEndsTheWaitingThread) {
    Synchronizer sync;
    Record record;
    {
        Probe probe(sync, record);
        probe.Resume();
        ASSERT_TRUE(testwait::WaitFor([&] { return !probe.Busy(); }));
        ASSERT_EQ(record.jobs, 1);
        probe.Resume();
        ASSERT_TRUE(testwait::WaitFor([&] { return !probe.Busy(); }));
        ASSERT_EQ(record.jobs, 2);
        EXPECT_TRUE(probe.isRunning()) << "it waits for its next start";
    }
    EXPECT_EQ(record.jobs, 2) << "the start that ended it ran no job";
    EXPECT_TRUE(record.finishedAtEnd);
    EXPECT_FALSE(record.runningAtEnd);
}

// The first job is held until destruction, so the second Resume arrives while busy and is not
// counted; the step the job asks for during Shutdown is still served.
TEST(StartableThread, AJobInProgressRunsToItsEndWhileItsStepsAreServed) {
    Synchronizer sync;
    Record record;
    record.holdUntilDestroyed = true;
    {
        Probe probe(sync, record);
        probe.Resume();
        ASSERT_TRUE(testwait::WaitFor([&] { return record.jobs == 1; }));
        probe.Resume(); // while busy: no second job
        EXPECT_TRUE(probe.Busy());
    }
    EXPECT_EQ(record.jobs, 1);
    EXPECT_TRUE(record.stepServed);
    EXPECT_TRUE(record.finishedAtEnd);
}

} // namespace
