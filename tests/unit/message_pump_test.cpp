// The job's messages between cells: let through at most once a period.
#include <gtest/gtest.h>

#include <chrono>

#include "jobs/message_pump.h"

namespace {

TEST(MessagePump, LetsMessagesThroughOncePerPeriodWhateverTheAsking) {
    struct Case {
        const char* what;
        std::chrono::milliseconds period;
        int asks;
        int dispatched;
    } cases[] = {
        // The clock is looked at every sixteenth ask, and the first look lets them through.
        {"a few asks", std::chrono::milliseconds(0), 15, 0},
        {"no period: every sixteenth ask", std::chrono::milliseconds(0), 160, 10},
        {"a long period: the first look only", std::chrono::hours(1), 100000, 1},
    };
    for (const Case& c : cases) {
        int dispatched = 0;
        MessagePump pump([&dispatched] { ++dispatched; }, c.period);
        for (int i = 0; i < c.asks; ++i)
            pump();
        EXPECT_EQ(dispatched, c.dispatched) << c.what;
    }
}

} // namespace
