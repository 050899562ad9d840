#include "platform/child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/error_text.h"

// Present in sanitizer builds only.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace platform {

namespace {

constexpr int kCrashed = 125;

[[noreturn]] void EndQuietly() {
    ::_exit(kCrashed);
}

void CloseQuietly(int fd) {
    if (fd >= 0)
        ::close(fd);
}

[[noreturn]] void RunChild(const std::function<int(int)>& work, int out) {
    // A library that trips over a damaged file is the file's fault, which the parent
    // reports: no report of the child's own, no leak check, no test-harness artifacts.
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(EndQuietly);
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devnull >= 0)
        ::dup2(devnull, STDERR_FILENO);
    int status = kCrashed;
    try {
        status = work(out);
    } catch (...) {
    }
    ::_exit(status);
}

std::string Reason(int status) {
    if (WIFSIGNALED(status))
        return std::string("процесс чтения аварийно завершился (") + SignalText(WTERMSIG(status)) +
               ")";
    return "процесс чтения завершился с кодом " + std::to_string(WEXITSTATUS(status));
}

std::string LimitText(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0)
        return std::to_string(limit.count() / 1000) + " с";
    return std::to_string(limit.count()) + " мс";
}

} // namespace

ChildRun::ChildRun(const std::function<int(int out)>& work) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw ChildFailure(std::string("не удалось создать канал: ") + SystemErrorText(errno));
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        CloseQuietly(fds[0]);
        CloseQuietly(fds[1]);
        throw ChildFailure(std::string("не удалось запустить процесс чтения: ") +
                           SystemErrorText(error));
    }
    if (pid == 0) {
        ::close(fds[0]);
        RunChild(work, fds[1]);
    }
    ::close(fds[1]);
    pid_ = pid;
    in_ = fds[0];
}

ChildRun::~ChildRun() {
    CloseQuietly(in_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

std::string ChildRun::Finish(std::chrono::milliseconds limit) {
    if (pid_ <= 0)
        throw std::logic_error("процесс чтения уже завершён");
    // Read while the child writes: a full pipe would stop it for good.
    std::string bytes;
    bool timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char chunk[1 << 16];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{in_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(in_, chunk, sizeof chunk);
        if (n > 0) {
            bytes.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // end of data, or a read error that the exit status tells more about
    }
    ::close(in_);
    in_ = -1;
    const pid_t pid = pid_;
    pid_ = -1;
    if (timedOut)
        ::kill(pid, SIGKILL);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut)
        throw ChildFailure("процесс чтения не уложился в " + LimitText(limit));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw ChildFailure(Reason(status));
    return bytes;
}

std::string RunInChild(const std::function<int(int out)>& work, std::chrono::milliseconds limit) {
    return ChildRun(work).Finish(limit);
}

} // namespace platform
