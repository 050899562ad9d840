// The desktop program itself, started as the user starts it: a SIGINT, SIGTERM or SIGHUP
// that ends it during a save goes through the handler that removes the save's temporary
// file (the handler's own work is tested in atomic_file_test).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The signals a process catches, from its status in /proc; nothing once it has ended.
std::optional<uint64_t> CaughtSignals(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigCgt:"))
            return std::stoull(line.substr(7), nullptr, 16);
    return std::nullopt;
}

uint64_t Bit(int signal) {
    return uint64_t{1} << (signal - 1);
}

TEST(DesktopProgram, CatchesTheSignalsThatWouldLeaveATemporaryFile) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pelvar_program_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {PELVAR_APP, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, PELVAR_APP, &actions, nullptr, const_cast<char**>(argv), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);

    const uint64_t wanted = Bit(SIGINT) | Bit(SIGTERM) | Bit(SIGHUP);
    uint64_t caught = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::optional<uint64_t> now = CaughtSignals(pid);
        if (!now)
            break;
        caught = *now;
        if ((caught & wanted) == wanted)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(caught & wanted, wanted) << std::hex << caught;
    // Once the handler has done its work the signal ends the program as before.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

} // namespace
