#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace platform {

// The child ended without handing over its result: it crashed, failed or ran too long.
class ChildFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A child process that starts work at once, so that the caller can do something else
// meanwhile; Finish hands over what it wrote. A child that is never finished is killed.
// The child writes into a pipe: beyond what the pipe holds, it waits for Finish.
class ChildRun {
public:
    // Throws ChildFailure when no child can be started.
    explicit ChildRun(const std::function<int(int out)>& work);
    ~ChildRun();
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;

    // Reads the child's bytes to their end and waits for it, as RunInChild does; limit
    // counts from this call. Once only.
    std::string Finish(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    int in_ = -1;
};

// Runs work in a child process and returns the bytes it wrote to the descriptor it is
// given. For libraries that must not be trusted with hostile input: whatever they do in
// the child, the caller gets the bytes or a ChildFailure. work's return value is the
// child's exit status; anything but 0 is a failure. The child is killed after limit.
std::string RunInChild(const std::function<int(int out)>& work, std::chrono::milliseconds limit);

} // namespace platform
