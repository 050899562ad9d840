/*
 * Helpers for tests that deal with files and other processes. They read and write whole files,
 * list folders in sorted order, and run /bin/sh commands with their output caught in files. They
 * run an openpyxl script whose tab-separated lines become a key-to-value map, parse numbers the
 * same in any locale, and build local times. One more runs work in a child under RLIMIT_FSIZE,
 * which reports back over RunInChild's pipe with a one-letter answer: R for a return, T plus a
 * message for a throw.
 */
#include "tests/support/test_files.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/child_process.h"
#include "tests/support/run_in_child.h"

namespace testfiles {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Sorted by byte value, so the result does not depend on the order the directory lists its
    // entries in.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

Outcome Shell(const std::string& command, const std::filesystem::path& scratch) {
    const std::filesystem::path out = scratch / "stdout.txt";
    const std::filesystem::path err = scratch / "stderr.txt";
    const int raw = std::system(
        (command + " >" + ShellQuote(out.string()) + " 2>" + ShellQuote(err.string())).c_str());
    Outcome run;
    // When the shell did not exit normally, for instance when a signal ended it, status is -1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

XlsxFacts ReadXlsx(const std::filesystem::path& path) {
    const std::string script = std::string(PELVAR_FIXTURES) + "/../support/read_xlsx.py";
    // Debian's interpreter: it has openpyxl, whatever python3 comes first on PATH.
    const std::string command =
        "/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(path.string()) + " 2>&1";
    XlsxFacts result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        result.output.append(buffer, n);
    // pclose gives a raw wait status, so anything but a normal exit with 0 is nonzero.
    result.status = ::pclose(pipe);
    std::istringstream lines(result.output);
    std::string line;
    // Only lines with a tab become facts, split at the first tab, so a value may hold further
    // tabs; a repeated key keeps its last value.
    while (std::getline(lines, line))
        if (const auto tab = line.find('\t'); tab != std::string::npos)
            result.facts[line.substr(0, tab)] = line.substr(tab + 1);
    return result;
}

double Number(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Empty text, or text with anything after the number such as "1.5 ", is rejected.
    if (error != std::errc() || stop != end)
        throw std::invalid_argument("not a number: \"" + text + "\"");
    return value;
}

std::map<std::string, std::string> ReadBack(const std::filesystem::path& path) {
    XlsxFacts read = ReadXlsx(path);
    if (read.status != 0)
        throw std::runtime_error("openpyxl could not read " + path.string() + ":\n" + read.output);
    return std::move(read.facts);
}

LimitedRun RunWithFileSizeLimit(std::size_t bytes, const std::function<void()>& work) {
    LimitedRun run;
    std::string answer;
    try {
        answer = testfiles::RunInChild(
            [&](int out) {
                // Without this the write past the limit ends the child instead of failing.
                std::signal(SIGXFSZ, SIG_IGN);
                // The soft and hard limits are both bytes, so the work cannot raise the limit
                // back.
                const rlimit limit{bytes, bytes};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    return 2;
                // Anything thrown that is not a std::exception escapes to RunChild and ends the
                // child with status 125.
                std::string told = "R";
                try {
                    work();
                } catch (const std::exception& error) {
                    told = std::string("T") + error.what();
                }
                return ::write(out, told.data(), told.size()) == ssize_t(told.size()) ? 0 : 3;
            },
            std::chrono::seconds(60));
    } catch (const platform::ChildFailure& failure) {
        run.error = failure.what();
        return run;
    }
    // Any other answer, an empty one for instance, leaves both flags false.
    run.returned = answer == "R";
    run.threw = answer.starts_with("T");
    if (run.threw)
        run.error = answer.substr(1);
    return run;
}

std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour,
                                                int minute) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    // -1 lets mktime decide whether summer time applies on that local date.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

} // namespace testfiles
