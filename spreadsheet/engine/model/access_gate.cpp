#include "spreadsheet/engine/model/access_gate.h"

#include <chrono>
#include <exception>
#include <thread>

#include "platform/memory_fence.h"

namespace engine {

namespace {
// Accesses in a row by one thread, with no other thread between, before it goes without the
// lock: a few switches a second cost nothing beside the calls between them.
constexpr unsigned kAccessesBeforeOwning = 1024;
} // namespace

bool AccessGate::EnterLocked() {
    const void* const me = ThisThread();
    mutex_.lock();
    if (!locking_.load(std::memory_order_relaxed)) {
        // The owner may be inside right now, without the lock.
        locking_.store(true, std::memory_order_relaxed);
        if (!platform::HeavyFence())
            std::terminate(); // cannot fail once the fence has been found to work
        // Mostly a call of well under a microsecond; now and then the opening of a file.
        for (int tries = 0; ownerInside_.load(std::memory_order_acquire); ++tries) {
            if (tries < 100)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    if (me == lastThread_) {
        becomeOwner_ =
            ++accessesInARow_ >= kAccessesBeforeOwning && platform::HeavyFenceAvailable();
    } else {
        lastThread_ = me;
        accessesInARow_ = 0;
    }
    return true;
}

void AccessGate::LeaveLocked() {
    if (becomeOwner_) {
        becomeOwner_ = false;
        accessesInARow_ = 0;
        owner_.store(lastThread_, std::memory_order_relaxed);
        locking_.store(false, std::memory_order_release);
    }
    mutex_.unlock();
}

} // namespace engine
