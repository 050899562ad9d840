// Opening a journal, each run in a process of its own so that its peak memory is its own:
//
//   open_journal_bench RUNS FILE...            the engine's open (the reader program beside
//                                              this one, the workbook built in this one)
//   open_journal_bench RUNS --compare FILE.xls the .xls cell layer alone, in-process:
//                                              FreeXL's (every cell of every sheet, as the
//                                              engine used it before) against ours on libgsf
//
// Prints one line per file and way: the median time, and the peak resident memory of the
// process that builds the workbook and of the reader program.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <freexl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "spreadsheet/engine/formats/reader_program.h"
#include "spreadsheet/engine/formats/workbook_reader.h"
#include "spreadsheet/engine/formats/xls_reader.h"
#include "spreadsheet/engine/model/application.h"

namespace {

struct Figures {
    double ms = 0;
    long selfKb = 0;
    long childKb = 0;
};

// Runs work in a fresh process and reads back its figures.
Figures Measure(const std::function<void()>& work) {
    int fds[2];
    if (::pipe(fds) != 0)
        std::exit(1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const auto start = std::chrono::steady_clock::now();
        work();
        Figures f;
        f.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                   .count();
        rusage self{}, children{};
        ::getrusage(RUSAGE_SELF, &self);
        ::getrusage(RUSAGE_CHILDREN, &children);
        f.selfKb = self.ru_maxrss;
        f.childKb = children.ru_maxrss;
        if (::write(fds[1], &f, sizeof f) != sizeof f)
            ::_exit(1);
        ::_exit(0);
    }
    ::close(fds[1]);
    Figures f;
    const bool got = ::read(fds[0], &f, sizeof f) == sizeof f;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a run failed\n");
        std::exit(1);
    }
    return f;
}

void Report(const char* what, const std::string& file, int runs,
            const std::function<void()>& work) {
    std::vector<Figures> all;
    for (int i = 0; i < runs; ++i)
        all.push_back(Measure(work));
    std::sort(all.begin(), all.end(),
              [](const Figures& a, const Figures& b) { return a.ms < b.ms; });
    const Figures& median = all[all.size() / 2];
    long self = 0, child = 0;
    for (const Figures& f : all) {
        self = std::max(self, f.selfKb);
        child = std::max(child, f.childKb);
    }
    std::printf(
        "%-10s %-40s median %8.1f ms  peak %6.1f MiB  reader program %6.1f MiB  (%d runs)\n", what,
        file.c_str(), median.ms, self / 1024.0, child / 1024.0, runs);
}

void OpenThroughEngine(const std::string& path) {
    const auto app = engine::NewApplication();
    app->Modify([&](engine::Application& a) { engine::OpenWorkbook(a, path); });
}

// Counts what a reader hands over.
class CountingSink : public engine::BookSink {
public:
    void Sheet(const std::string&, bool) override {}
    void Cell(int, int, engine::CellValue) override { ++cells; }
    long cells = 0;
};

void ReadWithOurs(const std::string& path) {
    CountingSink sink;
    engine::ReadXls(path, sink);
    if (sink.cells == 0)
        std::exit(1);
}

// Every cell of every sheet, as the engine's FreeXL reader did.
void ReadWithFreeXl(const std::string& path) {
    const void* handle = nullptr;
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK)
        std::exit(1);
    unsigned sheets = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    long cells = 0;
    for (unsigned s = 0; s < sheets; ++s) {
        freexl_select_active_worksheet(handle, static_cast<unsigned short>(s));
        unsigned rows = 0;
        unsigned short columns = 0;
        freexl_worksheet_dimensions(handle, &rows, &columns);
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell{};
                if (freexl_get_cell_value(handle, r, c, &cell) == FREEXL_OK &&
                    cell.type != FREEXL_CELL_NULL)
                    ++cells;
            }
    }
    freexl_close(handle);
    if (cells == 0)
        std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: open_journal_bench RUNS [--compare] FILE...\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const bool compare = std::string(argv[2]) == "--compare";
    for (int i = compare ? 3 : 2; i < argc; ++i) {
        const std::string path = argv[i];
        if (compare) {
            Report("FreeXL", path, runs, [&] { ReadWithFreeXl(path); });
            Report("libgsf", path, runs, [&] { ReadWithOurs(path); });
        } else {
            Report("open", path, runs, [&] { OpenThroughEngine(path); });
        }
    }
}
