#pragma once

#include <chrono>
#include <functional>

// Lets the calling thread's waiting messages through, at most once a period: the table
// writer asks before every cell, and a cell takes well under a microsecond.
class MessagePump {
public:
    using Clock = std::chrono::steady_clock;

    explicit MessagePump(std::function<void()> dispatch,
                         Clock::duration period = std::chrono::milliseconds(5))
        : dispatch_(std::move(dispatch)), period_(period) {}

    void operator()() {
        // The clock is read every few asks only.
        if (++asked_ % kAsksPerLook != 0)
            return;
        const Clock::time_point now = Clock::now();
        // The first look always lets them through: the clock's origin may be a moment ago.
        if (looked_ && now - last_ < period_)
            return;
        looked_ = true;
        last_ = now;
        dispatch_();
    }

private:
    static constexpr unsigned kAsksPerLook = 16;

    std::function<void()> dispatch_;
    Clock::duration period_;
    unsigned asked_ = 0;
    bool looked_ = false;
    Clock::time_point last_{};
};
