#include "platform/temporary_files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace platform {
namespace {

enum SlotState : int { kFree, kFilling, kKept };

// A signal handler may neither allocate nor lock: the paths live in fixed slots, each
// published by its state once the path is in place.
struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

constexpr int kSlots = 32;
Slot slots[kSlots];
// Between the threads that keep and let go; the handler takes no lock.
std::mutex slotsMutex;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemoveKeptFiles(int signal) {
    const int savedErrno = errno;
    for (Slot& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == kKept)
            ::unlink(slot.path);
    errno = savedErrno;
    // The handler was reset on entry: the signal, raised again, ends the program once this
    // returns.
    ::raise(signal);
}

} // namespace

void InstallTemporaryFileCleanup() {
    for (int signal : kSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = RemoveKeptFiles;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

void KeepForCleanup(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return;
    const std::lock_guard lock(slotsMutex);
    for (Slot& slot : slots) {
        if (slot.state.load(std::memory_order_relaxed) != kFree)
            continue;
        slot.state.store(kFilling, std::memory_order_relaxed);
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(kKept, std::memory_order_release);
        return;
    }
}

void LetGoOfCleanup(const std::string& path) {
    const std::lock_guard lock(slotsMutex);
    for (Slot& slot : slots) {
        if (slot.state.load(std::memory_order_relaxed) == kKept && path == slot.path) {
            slot.state.store(kFree, std::memory_order_release);
            return;
        }
    }
}

} // namespace platform
