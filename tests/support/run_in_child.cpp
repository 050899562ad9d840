/*
 * Forks a child that runs the caller's work with the write end of a pipe, while the parent reads
 * the pipe until the child closes it or a deadline passes. The child sends stderr to /dev/null,
 * routes any sanitizer death into _exit(125), and turns an escaping exception into status 125. The
 * parent closes its own write end before reading so end of file can arrive. It kills the child on
 * timeout, always reaps it, and only then turns a timeout or a nonzero or abnormal end into a
 * ChildFailure.
 */
#include "tests/support/run_in_child.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/child_process.h"
#include "platform/error_text.h"

// Present in sanitizer builds only.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace testfiles {

namespace {

// The status when work threw or a sanitizer ended the child; being nonzero, it makes RunInChild
// throw.
constexpr int kCrashed = 125;

[[noreturn]] void EndQuietly() {
    ::_exit(kCrashed);
}

[[noreturn]] void RunChild(const std::function<int(int)>& work, int out) {
    // What the work trips over is the parent's to report: no report of the child's own, no
    // leak check, no test-harness artifacts.
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(EndQuietly);
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // If /dev/null cannot be opened, the child keeps the parent's stderr.
    if (devnull >= 0)
        ::dup2(devnull, STDERR_FILENO);
    int status = kCrashed;
    try {
        status = work(out);
    } catch (...) {
    }
    ::_exit(status);
}

} // namespace

std::string RunInChild(const std::function<int(int out)>& work, std::chrono::milliseconds limit) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw platform::ChildFailure(std::string("не удалось создать канал: ") +
                                     platform::SystemErrorText(errno));
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw platform::ChildFailure(std::string("не удалось запустить процесс чтения: ") +
                                     platform::SystemErrorText(error));
    }
    // RunChild never returns, so only the parent reaches the code below.
    if (pid == 0) {
        ::close(fds[0]);
        RunChild(work, fds[1]);
    }
    ::close(fds[1]);

    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A false result is taken as the deadline passing; whatever was read by then is dropped,
    // because a ChildFailure is thrown.
    const bool timedOut = !platform::ReadUntil(fds[0], deadline, bytes);
    ::close(fds[0]);
    if (timedOut)
        ::kill(pid, SIGKILL);

    // Reaped after a timeout too, so no zombie is left; the kill comes first so this wait cannot
    // block on a running child.
    const int status = platform::WaitForChild(pid);
    if (timedOut)
        throw platform::ChildFailure("процесс чтения не уложился в " + platform::LimitText(limit));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw platform::ChildFailure(platform::EndReason(status));
    return bytes;
}

} // namespace testfiles
