// The job's messages between cells: let through at most once a period.
#include <gtest/gtest.h>

#include <chrono>

#include "jobs/message_pump.h"

namespace {

using std::chrono::milliseconds;

// Counts calls of the callback over a number of asks, an ask being one call of the pump.
TEST(MessagePump, LetsMessagesThroughOncePerPeriodWhateverTheAsking) {
    struct Case {
        const char* what;
        milliseconds period;
        int asks;
        int dispatched;
    } cases[] = {
        // The clock is looked at every sixteenth ask, and the first look lets them through.
        {"a few asks", milliseconds(0), 15, 0},
        {"no period: every sixteenth ask", milliseconds(0), 160, 10},
        {"a long period: the first look only", std::chrono::hours(1), 100000, 1},
    };
    // With a zero period every look dispatches: 160 asks give looks at asks 16, 32 and on, 10 in
    // all; 15 asks never reach a look.
    for (const Case& c : cases) {
        int dispatched = 0;
        MessagePump pump([&dispatched] { ++dispatched; }, c.period);
        for (int i = 0; i < c.asks; ++i)
            pump();
        EXPECT_EQ(dispatched, c.dispatched) << c.what;
    }
}

// A steady clock counts from the machine's boot: the one here reads what the test sets.
struct SetClock {
    using duration = std::chrono::steady_clock::duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<SetClock>;
    static constexpr bool is_steady = true;
    static time_point now() { return reading; }

    // One reading shared by every pump of this clock type; each test sets it before building its
    // pump.
    static inline time_point reading{};
};

// Sixteen asks make exactly one look, which must dispatch even when the clock is nearer its origin
// than one period.
TEST(MessagePump, FirstLookLetsThemThroughOnAMachineJustBooted) {
    struct Case {
        const char* what;
        SetClock::duration sinceBoot;
        SetClock::duration period;
    } cases[] = {
        {"the clock at its origin", {}, milliseconds(5)},
        {"booted a millisecond ago", milliseconds(1), milliseconds(5)},
        {"booted three minutes ago, an hour's period", std::chrono::minutes(3),
         std::chrono::hours(1)},
    };
    for (const Case& c : cases) {
        SetClock::reading = SetClock::time_point(c.sinceBoot);
        int dispatched = 0;
        BasicMessagePump<SetClock> pump([&dispatched] { ++dispatched; }, c.period);
        for (int i = 0; i < 16; ++i)
            pump();
        EXPECT_EQ(dispatched, 1) << c.what;
    }
}

TEST(MessagePump, PeriodCountsFromTheLastTimeThrough) {
    SetClock::reading = SetClock::time_point(milliseconds(1));
    int dispatched = 0;
    BasicMessagePump<SetClock> pump([&dispatched] { ++dispatched; }, milliseconds(5));
    const auto lookAfter = [&](milliseconds passed) {
        // Each call moves the clock by passed and then makes exactly one look.
        SetClock::reading += passed;
        for (int i = 0; i < 16; ++i)
            pump();
        return dispatched;
    };
    // Readings 1, 5, 6, 9 and 69 ms. At 5 only 4 ms have passed since the dispatch at 1, while 6
    // is a full 5 ms on and dispatches. 9 is 3 ms after that, and 69 is well past.
    EXPECT_EQ(lookAfter(milliseconds(0)), 1);
    EXPECT_EQ(lookAfter(milliseconds(4)), 1);
    EXPECT_EQ(lookAfter(milliseconds(1)), 2);
    EXPECT_EQ(lookAfter(milliseconds(3)), 2);
    EXPECT_EQ(lookAfter(milliseconds(60)), 3);
}

} // namespace
