#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace testfiles {

// Runs work in a child process and returns the bytes it wrote to the descriptor it is
// given. work's return value is the child's exit status; anything but 0, a crash, or
// running past limit is a platform::ChildFailure. The child runs work on a copy of this
// process: only for a caller with no other threads, whose locks the copy could inherit held.
std::string RunInChild(const std::function<int(int out)>& work, std::chrono::milliseconds limit);

} // namespace testfiles
