#pragma once

#include <chrono>
#include <functional>

// Lets the calling thread's waiting messages through, at most once a period: the table
// writer asks before every cell, and a cell takes well under a microsecond.
template <typename Clock = std::chrono::steady_clock> class BasicMessagePump {
public:
    explicit BasicMessagePump(std::function<void()> dispatch,
                              typename Clock::duration period = std::chrono::milliseconds(5))
        : dispatch_(std::move(dispatch)), period_(period) {}

    void operator()() {
        // The clock is read every few asks only.
        if (++asked_ % kAsksPerLook != 0)
            return;
        const typename Clock::time_point now = Clock::now();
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
    typename Clock::duration period_;
    unsigned asked_ = 0;
    bool looked_ = false;
    typename Clock::time_point last_{};
};

using MessagePump = BasicMessagePump<>;
