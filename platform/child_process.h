#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// The child ended without handing over its result: it crashed, failed or ran too long.
class ChildFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The program could not be started at all: missing, not executable, no processes left.
class ProgramNotStarted : public ChildFailure {
public:
    using ChildFailure::ChildFailure;
};

struct ProgramLimits {
    std::chrono::milliseconds time{120000};
    // How far the program's data may grow beyond what it holds once started.
    int64_t memory = int64_t(1) << 30;
};

// Runs command (a program's full path, then its arguments) as a process of its own and
// returns what it wrote to its standard output; its standard error goes nowhere. The
// program must call AwaitLimits before any other work: the limits are set on it then,
// from outside. It is killed after limits.time; dying, or ending with a status other
// than 0, is a ChildFailure. Safe to call from any thread of a threaded program, since
// nothing of this process runs in the new one.
std::string RunProgram(const std::vector<std::string>& command, const ProgramLimits& limits);

// RunProgram in two steps, for a caller with other work to do meanwhile: the program
// starts, gets its limits and sets to work at once; Finish hands over what it wrote, or
// fails as RunProgram does. Its time limit counts from the start. Beyond what a pipe
// holds, the program waits for Finish. One never finished is killed.
class ProgramRun {
public:
    ProgramRun(const std::vector<std::string>& command, const ProgramLimits& limits);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Once only.
    std::string Finish();

private:
    std::chrono::steady_clock::time_point deadline_;
    std::string tooLong_;
    std::string failure_; // set: the program is killed and Finish throws this
    bool ready_ = false;
    pid_t pid_ = -1;
    int out_ = -1;
};

// The started program's side of RunProgram: tells the caller that it runs, then waits
// until its limits are set. False when the caller is gone.
bool AwaitLimits();

// The full path of a program installed beside the running one.
std::string ProgramBeside(const std::string& name);

// The parts of waiting for a child process that every way of starting one shares.
// Appends what fd gives to bytes until its end, or until upTo bytes when upTo is not 0;
// false when the deadline passed first.
bool ReadUntil(int fd, std::chrono::steady_clock::time_point deadline, std::string& bytes,
               std::size_t upTo = 0);
// Waits until the child has ended; its status as waitpid gives it.
int WaitForChild(pid_t pid);
// Why a child that ended with status failed, for a ChildFailure.
std::string EndReason(int status);
// A time limit as the failures name it: "2 с", "500 мс".
std::string LimitText(std::chrono::milliseconds limit);

} // namespace platform
