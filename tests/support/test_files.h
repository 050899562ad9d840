#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Small file and process helpers shared by the tests.
namespace testfiles {

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// Names of the entries of dir, sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& dir);

// text as one word for /bin/sh.
std::string ShellQuote(const std::string& text);

// What a command run by /bin/sh did.
struct Outcome {
    int status = -1; // exit status; -1 when a signal ended it
    std::string out;
    std::string err;
};
// Runs command with its output and errors caught in files under scratch, removed after.
Outcome Shell(const std::string& command, const std::filesystem::path& scratch);

// What an independent reader (openpyxl, through tests/support/read_xlsx.py) finds in an
// .xlsx file, as "key" -> "value".
struct XlsxFacts {
    int status = -1;    // the reader's exit status; 0 when it could read the file
    std::string output; // everything it printed
    std::map<std::string, std::string> facts;
};
XlsxFacts ReadXlsx(const std::filesystem::path& path);
// The facts alone; throws, and so fails the test, when the reader cannot read the file.
std::map<std::string, std::string> ReadBack(const std::filesystem::path& path);
// A number that another program printed with a decimal point, read the same in any locale
// (std::stod stops at the point where the locale's separator is a comma); throws when the
// text is not one.
double Number(const std::string& text);

// A moment given in the computer's own time zone, as a person would write it.
std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute);

// What work did in a child process whose files could not grow past a limit: a write
// beyond it fails with EFBIG, after the file has been created, and root is held to it too.
struct LimitedRun {
    bool returned = false; // work returned normally
    bool threw = false;    // work threw; error is its message
    std::string error;     // also why the child failed when it neither returned nor threw
};
LimitedRun RunWithFileSizeLimit(std::size_t bytes, const std::function<void()>& work);

} // namespace testfiles
