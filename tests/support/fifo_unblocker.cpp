#include "tests/support/fifo_unblocker.h"

#include <fcntl.h>
#include <unistd.h>

namespace testfiles {

FifoUnblocker::FifoUnblocker(std::vector<std::filesystem::path> fifos, std::chrono::seconds grace)
    : fifos_(std::move(fifos)), watcher_([this, grace] { Watch(grace); }) {}

FifoUnblocker::~FifoUnblocker() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    watcher_.join();
}

void FifoUnblocker::Watch(std::chrono::seconds grace) {
    std::unique_lock lock(mutex_);
    if (stop_.wait_for(lock, grace, [this] { return stopping_; }))
        return;
    do {
        for (const std::filesystem::path& fifo : fifos_) {
            // Without O_NONBLOCK this would wait for a reader in turn; with it, it opens only
            // when one is there.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                unblocked_ = true;
                ::close(fd);
            }
        }
    } while (!stop_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping_; }));
}

} // namespace testfiles
