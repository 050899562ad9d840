/*
 * Wraps the Linux membarrier system call; the first call of either function queries support and
 * registers the process, and both answer false when that failed.
 */
#include "platform/memory_fence.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

long Membarrier(int command) {
    return ::syscall(__NR_membarrier, command, 0, 0);
}

// A process must register before its first expedited fence.
bool Registered() {
    // A function-local static: the query and registration run once, and a failure is never
    // retried.
    static const bool registered = [] {
        const long supported = Membarrier(MEMBARRIER_CMD_QUERY);
        return supported > 0 && (supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED) &&
               Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
    }();
    return registered;
}

} // namespace

bool HeavyFenceAvailable() {
    return Registered();
}

bool HeavyFence() {
    return Registered() && Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0;
}

} // namespace platform
