#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace testfiles {

// A reader that opens a FIFO nobody writes to waits for a writer for ever. While this
// lives it stands by; once the grace period is over it opens each FIFO for writing and
// closes it again, over and over, so that a stuck reader sees the FIFO end and the test
// fails where it would hang. Unblocked() tells whether it had to.
class FifoUnblocker {
public:
    explicit FifoUnblocker(std::vector<std::filesystem::path> fifos,
                           std::chrono::seconds grace = std::chrono::seconds(20));
    ~FifoUnblocker();
    FifoUnblocker(const FifoUnblocker&) = delete;
    FifoUnblocker& operator=(const FifoUnblocker&) = delete;

    bool Unblocked() const { return unblocked_; }

private:
    void Watch(std::chrono::seconds grace);

    std::vector<std::filesystem::path> fifos_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::atomic<bool> unblocked_{false};
    std::thread watcher_;
};

} // namespace testfiles
