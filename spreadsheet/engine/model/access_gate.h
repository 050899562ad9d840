#pragma once

#include <atomic>
#include <mutex>

namespace engine {

// Who may work on the model, one thread at a time.
//
// An access usually takes a lock. A thread that has made many accesses in a row while no
// other thread made any becomes the owner: its accesses take no lock and no atomic
// read-modify-write, only a flag that says it is inside. Another thread that wants in takes
// the lock, tells the owner to take it too from its next access on, and waits for the
// flag to drop; a process-wide memory fence on its side keeps this sound. Where the system
// has no such fence, every access takes the lock.
//
// Why: a table is millions of calls from the job's one thread, while the window looks in a
// few times a second. Measured on the 10,000-block workload (bench/pelvar_bench
// write_table, processor time, medians of eight runs by turns): 309 ms with the gate against
// 408 ms when every access takes the lock; bench/engine_calls_bench puts one access at
// about 1.3 ns against 6.5 ns for an uncontended mutex.
class AccessGate {
public:
    // True when the access holds the lock; false when it runs as the owner, without.
    bool Enter() {
        if (!locking_.load(std::memory_order_relaxed) &&
            owner_.load(std::memory_order_relaxed) == ThisThread()) {
            ownerInside_.store(true, std::memory_order_relaxed);
            // The other side's heavy fence orders this store before the load below.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (!locking_.load(std::memory_order_relaxed))
                return false;
            ownerInside_.store(false, std::memory_order_release);
        }
        return EnterLocked();
    }
    // locked: what Enter said.
    void Leave(bool locked) {
        if (locked)
            LeaveLocked();
        else
            ownerInside_.store(false, std::memory_order_release);
    }

private:
    bool EnterLocked();
    void LeaveLocked();
    // The calling thread, told apart without a call: the address of its own copy of a
    // variable.
    static const void* ThisThread() {
        static thread_local const char token = 0;
        return &token;
    }

    std::mutex mutex_;
    std::atomic<bool> locking_{true};
    std::atomic<const void*> owner_{nullptr};
    std::atomic<bool> ownerInside_{false};
    const void* lastThread_ = nullptr; // under the lock
    unsigned accessesInARow_ = 0;      // under the lock
    bool becomeOwner_ = false;         // under the lock
};

} // namespace engine
