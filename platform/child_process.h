#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

namespace platform {

// The child ended without handing over its result: it crashed, failed or ran too long.
class ChildFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs work in a child process and returns the bytes it wrote to the descriptor it is
// given. For libraries that must not be trusted with hostile input: whatever they do in
// the child, the caller gets the bytes or a ChildFailure. work's return value is the
// child's exit status; anything but 0 is a failure. The child is killed after limit.
std::string RunInChild(const std::function<int(int out)>& work, std::chrono::milliseconds limit);

} // namespace platform
