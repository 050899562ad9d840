/*
 * Checks that testfiles::RunInChild runs a function in a child process and returns exactly what it
 * wrote to the descriptor it was given, or throws platform::ChildFailure. The cases cover a normal
 * write, no output, output larger than a pipe holds, a nonzero exit, an exception, a crash by
 * signal and a hang past the time limit. A second test checks that the failure message states the
 * exit status and the time limit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>

#include "platform/child_process.h"
#include "tests/support/run_in_child.h"

namespace {

using namespace std::chrono_literals;

// Loops because write may take only part of the buffer, which happens once a pipe is full. A zero
// or negative result stops at once with false, so the caller can turn it into a nonzero exit
// status.
bool WriteAll(int out, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(out, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// One test parameter. work runs in the child with the write end, and limit bounds how long the
// child may run before the call fails.
struct ChildCase {
    const char* name;
    std::function<int(int)> work;
    std::optional<std::string> bytes; // nothing: the call must fail
    std::chrono::milliseconds limit = 10s;
};

const std::string kLarge(3 << 20, 'x'); // far more than a pipe holds

const ChildCase kChildCases[] = {
    {"Bytes", [](int out) { return WriteAll(out, "готово") ? 0 : 1; }, "готово"},
    {"NothingWritten", [](int) { return 0; }, ""},
    {"MoreThanAPipeHolds", [](int out) { return WriteAll(out, kLarge) ? 0 : 1; }, kLarge},
    {"ExitStatus", [](int out) { return WriteAll(out, "half") ? 3 : 3; }, std::nullopt},
    {"Throws", [](int) -> int { throw std::runtime_error("inside"); }, std::nullopt},
    {"Crashes",
     [](int out) {
         // The bytes written before the crash are not handed back, because the signal still makes
         // the call fail.
         WriteAll(out, "half");
         std::raise(SIGSEGV);
         return 0;
     },
     std::nullopt},
    {"Hangs",
     [](int) {
         for (;;)
             ::pause();
         return 0;
     },
     std::nullopt, 500ms},
};

class ChildProcess : public ::testing::TestWithParam<ChildCase> {};

// Each case either expects its exact bytes, possibly empty, or expects the call to throw.
TEST_P(ChildProcess, HandsOverTheBytesOrFails) {
    const ChildCase& c = GetParam();
    if (c.bytes)
        EXPECT_EQ(testfiles::RunInChild(c.work, c.limit), *c.bytes);
    else
        EXPECT_THROW(testfiles::RunInChild(c.work, c.limit), platform::ChildFailure);
}

// Names each generated test after its case, such as
// Cases/ChildProcess.HandsOverTheBytesOrFails/Hangs.
INSTANTIATE_TEST_SUITE_P(Cases, ChildProcess, ::testing::ValuesIn(kChildCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcessFailure, SaysWhatHappened) {
    try {
        testfiles::RunInChild([](int) { return 7; }, 10s);
        FAIL() << "no failure";
    } catch (const platform::ChildFailure& failure) {
        // The exit status 7 must appear somewhere in the message text.
        EXPECT_NE(std::string(failure.what()).find("7"), std::string::npos) << failure.what();
    }
    try {
        testfiles::RunInChild(
            [](int) {
                for (;;)
                    ::pause();
                return 0;
            },
            1s);
        FAIL() << "no failure";
    } catch (const platform::ChildFailure& failure) {
        // The one-second limit must appear in the message as "1 с".
        EXPECT_NE(std::string(failure.what()).find("1 с"), std::string::npos) << failure.what();
    }
}

} // namespace
