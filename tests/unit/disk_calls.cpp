/*
 * Records the fsync and rename calls routed here by the linker's wrapped symbols into one list
 * guarded by a mutex, but only while a DiskCalls exists: construction clears the list and starts
 * recording, destruction stops and clears it, and Calls copies it under the lock.
 */
#include "tests/unit/disk_calls.h"

#include <mutex>
#include <string>
#include <unistd.h>

namespace diskcalls {
namespace {

std::mutex mutex;
bool recording = false;
std::vector<Call> calls;

void Note(Call call) {
    std::lock_guard lock(mutex);
    if (recording)
        calls.push_back(std::move(call));
}

// The name the descriptor's file or folder has now.
std::string NameOf(int fd) {
    std::string name(4096, '\0');
    const ssize_t n =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name.data(), name.size());
    // readlink adds no terminating zero and returns -1 on failure, so the string is cut to the
    // reported length, or to empty.
    name.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return name;
}

} // namespace

DiskCalls::DiskCalls() {
    std::lock_guard lock(mutex);
    calls.clear();
    recording = true;
}

DiskCalls::~DiskCalls() {
    std::lock_guard lock(mutex);
    recording = false;
    calls.clear();
}

std::vector<Call> DiskCalls::Calls() const {
    std::lock_guard lock(mutex);
    return calls;
}

} // namespace diskcalls

extern "C" {
int __real_fsync(int fd);
int __real_rename(const char* from, const char* to);

int __wrap_fsync(int fd) {
    // The name is looked up before the real fsync, while the descriptor is still open; the call is
    // noted whether or not fsync succeeds.
    diskcalls::Note({diskcalls::Call::Sync, diskcalls::NameOf(fd)});
    return __real_fsync(fd);
}

int __wrap_rename(const char* from, const char* to) {
    diskcalls::Note({diskcalls::Call::Rename, from, to});
    return __real_rename(from, to);
}
}
