// fake_book_reader HOW PATH: the workbook reader program gone wrong in one of the ways a
// library tripped up by a file makes it go wrong, or one that holds to no limit. It reads PATH as
// the real one does, then hands over its answer as HOW says.

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/child_process.h"
#include "spreadsheet/engine/formats/workbook_reader.h"
#include "tests/support/reader_in_process.h"

namespace {

std::string Answer(const std::string& path) {
    return testreader::RunInThisProcess(
        [&](int out) { return engine::ReadWorkbookInto(path, out); });
}

void Hand(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n <= 0)
            std::abort();
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

[[noreturn]] void Hang() {
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const std::string how = argv[1];
    if (how == "hangs-before-ready")
        Hang();
    if (!platform::AwaitLimits())
        return 1;
    const std::string answer = Answer(argv[2]);
    const std::string_view half = std::string_view(answer).substr(0, answer.size() / 2);
    if (how == "whole") {
        Hand(answer);
    } else if (how == "crashes") {
        Hand(half);
        std::raise(SIGSEGV);
    } else if (how == "hangs") {
        Hand(half);
        Hang();
    } else if (how == "past-end") {
        Hand(answer);
        Hand(answer);
    } else if (how.starts_with("sheets-times-")) {
        // The answer's sheets N times under its one end mark: past the limits on sheets
        // and cells, were the reader not to hold to them.
        const int times = std::atoi(how.c_str() + std::strlen("sheets-times-"));
        const std::string_view sheets = std::string_view(answer).substr(0, answer.size() - 1);
        for (int i = 0; i < times; ++i)
            Hand(sheets);
        Hand(std::string_view(answer).substr(answer.size() - 1));
    } else if (how == "truncated") {
        Hand(std::string_view(answer).substr(0, answer.size() - 3));
    } else if (how == "fails") {
        Hand(answer);
        return 3;
    } else if (how == "hogs-memory") {
        // Touched 16 MiB at a time up to 1 GiB: only a limit set from outside stops it
        // before it hands over the whole answer.
        std::vector<std::unique_ptr<char[]>> held;
        for (int i = 0; i < 64; ++i) {
            held.emplace_back(new char[16 << 20]);
            std::memset(held.back().get(), 1, 16 << 20);
        }
        Hand(answer);
    } else if (how != "nothing") {
        return 2;
    }
    return 0;
}
