/*
 * Starts a program as a child process and collects its standard output through a pipe, under a
 * time limit and a memory limit that this process sets on the child from outside. ProgramRun
 * spawns the child with two pipes: one carries its output, and the other feeds its standard input
 * and is held open here until the limits are on. The child writes one byte through AwaitLimits,
 * the parent applies prlimit and then closes its end of that second pipe, so the child's read sees
 * end of data and it sets to work. Finish reads the rest until end of data or the deadline, reaps
 * the child and turns a timeout, a death or a nonzero exit into ChildFailure.
 */
#include "platform/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "platform/error_text.h"

// Passed unchanged to the spawned program as its environment.
extern char** environ;

namespace platform {

namespace {

// Negative descriptors are skipped, so ends already closed or released (set to -1) can be passed.
void CloseQuietly(int fd) {
    if (fd >= 0)
        ::close(fd);
}

using Clock = std::chrono::steady_clock;

// The steady clock is used so that a change of the wall clock neither shortens nor stretches the
// limit.
Clock::time_point Deadline(std::chrono::milliseconds limit) {
    return Clock::now() + limit;
}

} // namespace

// A death by signal names the signal through SignalText; otherwise the exit code is reported, so
// exit(3) gives code 3.
std::string EndReason(int status) {
    if (WIFSIGNALED(status))
        return std::string("процесс чтения аварийно завершился (") + SignalText(WTERMSIG(status)) +
               ")";
    return "процесс чтения завершился с кодом " + std::to_string(WEXITSTATUS(status));
}

// Reading goes on while the child writes: a full pipe would stop it for good.
bool ReadUntil(int fd, Clock::time_point deadline, std::string& bytes, std::size_t upTo) {
    char chunk[1 << 16];
    for (;;) {
        // upTo 0 reads to end of data; the constructor passes 1 and returns as soon as the
        // readiness byte has arrived.
        if (upTo != 0 && bytes.size() >= upTo)
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        // Each wait is capped at 1000 ms so the deadline is checked again: with 2500 ms left it
        // waits at most 1000, then the time left is recomputed.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        // A poll error other than EINTR ends reading with true, so the caller goes on to the
        // child's exit status.
        if (ready < 0 && errno != EINTR)
            return true;
        if (ready <= 0)
            continue;
        // Never reads past upTo, so output written right after the readiness byte stays in the
        // pipe for Finish.
        const std::size_t wanted = upTo != 0 ? upTo - bytes.size() : sizeof chunk;
        const ssize_t n = ::read(fd, chunk, std::min(wanted, sizeof chunk));
        if (n > 0) {
            bytes.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return true; // end of data, or a read error that the exit status tells more about
    }
}

int WaitForChild(pid_t pid) {
    int status = 0;
    // Retried while interrupted by a signal; the status stays 0 if waitpid fails for another
    // reason.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string LimitText(std::chrono::milliseconds limit) {
    // Whole seconds are named in seconds: 2000 ms gives "2 с", 1500 ms gives "1500 мс".
    if (limit.count() % 1000 == 0)
        return std::to_string(limit.count() / 1000) + " с";
    return std::to_string(limit.count()) + " мс";
}

namespace {

// Both ends of a pipe, closed when it goes.
class Pipe {
public:
    Pipe() {
        // Both ends are close-on-exec, so they never leak into a spawned program except through
        // the dup2 actions in Spawn.
        if (::pipe2(fd_, O_CLOEXEC) != 0)
            throw ProgramNotStarted(std::string("не удалось создать канал: ") +
                                    SystemErrorText(errno));
    }
    ~Pipe() {
        Close(0);
        Close(1);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int Read() const { return fd_[0]; }
    int Write() const { return fd_[1]; }
    void Close(int end) {
        CloseQuietly(fd_[end]);
        // Set to -1 so that the destructor does not close the descriptor a second time.
        fd_[end] = -1;
    }
    // The end is the caller's to close.
    int Release(int end) { return std::exchange(fd_[end], -1); }

private:
    int fd_[2] = {-1, -1};
};

// What a started program's data segment holds, from its status; -1 when unknown.
int64_t DataBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmData:", 0) == 0)
            return std::strtoll(line.c_str() + 7, nullptr, 10) * 1024;
    return -1;
}

// Counted from what the program holds once started: a sanitizer's shadow memory, mapped
// before main, is no reader's doing.
bool SetLimits(pid_t pid, const ProgramLimits& limits) {
    const int64_t data = DataBytes(pid);
    if (data < 0)
        return false;
    // Soft and hard limits are equal, so the child cannot raise them: 100 MiB held plus the
    // default 1 GiB allows about 1.1 GiB. Core dumps are turned off as well.
    const rlim_t most = static_cast<rlim_t>(data + limits.memory);
    const rlimit memory{most, most};
    const rlimit noCore{0, 0};
    return ::prlimit(pid, RLIMIT_DATA, &memory, nullptr) == 0 &&
           ::prlimit(pid, RLIMIT_CORE, &noCore, nullptr) == 0;
}

pid_t Spawn(const std::vector<std::string>& command, int in, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets in as its standard input, out as its standard output and /dev/null as
    // standard error, and every descriptor above 2 is closed.
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // The calling thread's blocked and ignored signals are no business of the program.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error =
        ::posix_spawn(&pid, command[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno.
    if (error != 0)
        throw ProgramNotStarted("не удалось запустить \"" + command[0] +
                                "\": " + SystemErrorText(error));
    return pid;
}

} // namespace

ProgramRun::ProgramRun(const std::vector<std::string>& command, const ProgramLimits& limits)
    : deadline_(Deadline(limits.time)),
      tooLong_("процесс чтения не уложился в " + LimitText(limits.time)) {
    if (command.empty())
        throw ProgramNotStarted("не указана программа");
    // out carries the child's output; go is the child's standard input, held open until the limits
    // are set.
    Pipe out, go;
    pid_ = Spawn(command, go.Read(), out.Write());
    // The parent's copy of the write end must go, or reading would never see end of data after the
    // child exits.
    out.Close(1);
    go.Close(0);
    std::string readiness;
    if (!ReadUntil(out.Read(), deadline_, readiness, 1)) {
        failure_ = tooLong_;
    } else if (readiness.size() == 1) { // else it ended before it was ready: its status says why
        ready_ = true;
        if (!SetLimits(pid_, limits))
            failure_ = "не удалось ограничить процесс чтения";
        else
            go.Close(1);
    }
    // Never let a program go without its limits.
    if (!failure_.empty())
        ::kill(pid_, SIGKILL);
    // out_ takes ownership of the read end; go's write end, if still open, is closed when go is
    // destroyed at the end of the constructor.
    out_ = out.Release(0);
}

// An unfinished run is killed and reaped so that no zombie remains; after Finish pid_ is -1 and
// nothing is done.
ProgramRun::~ProgramRun() {
    CloseQuietly(out_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        WaitForChild(pid_);
    }
}

std::string ProgramRun::Finish() {
    if (pid_ <= 0)
        throw std::logic_error("процесс чтения уже завершён");
    std::string bytes;
    // Output is read only after a clean start; otherwise the child is already killed or ended.
    if (failure_.empty() && ready_ && !ReadUntil(out_, deadline_, bytes))
        failure_ = tooLong_;
    // Closed before the wait: with no reader left, a child still writing gets an error instead of
    // blocking on a full pipe.
    CloseQuietly(out_);
    out_ = -1;
    if (!failure_.empty())
        ::kill(pid_, SIGKILL);
    const int status = WaitForChild(pid_);
    pid_ = -1;
    // The recorded failure comes first, so a timeout is reported as a timeout and not as the
    // SIGKILL that ended the child.
    if (!failure_.empty())
        throw ChildFailure(failure_);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw ChildFailure(EndReason(status));
    // A child that exited with 0 without ever writing the readiness byte is still a failure.
    if (!ready_)
        throw ChildFailure("процесс чтения завершился, не начав работу");
    return bytes;
}

std::string RunProgram(const std::vector<std::string>& command, const ProgramLimits& limits) {
    // After Finish pid_ is -1, so the temporary's destructor has nothing left to kill.
    return ProgramRun(command, limits).Finish();
}

bool AwaitLimits() {
    const char ready = 'R';
    // Only the count of bytes matters to the parent, not the byte's value.
    if (::write(STDOUT_FILENO, &ready, 1) != 1)
        return false;
    char ignored;
    // Whatever arrives on standard input is discarded; only end of data, when the parent closes
    // its end, releases the child.
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &ignored, 1);
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

std::string ProgramBeside(const std::string& name) {
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    // readlink does not add a terminator; a result that fills the buffer may be cut, so the bare
    // name is returned instead.
    if (n <= 0 || static_cast<std::size_t>(n) >= self.size())
        return name;
    self.resize(static_cast<std::size_t>(n));
    // The slash is kept: "/usr/bin/main" with "reader" gives "/usr/bin/reader".
    return self.substr(0, self.find_last_of('/') + 1) + name;
}

} // namespace platform
