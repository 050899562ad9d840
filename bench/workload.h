#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Synthetic counter reports and journals for the benchmarks, the same bytes for the same
// size on every machine.
namespace bench {

// The largest journal an .xls sheet holds: rows 3 to 65,536.
constexpr int kMaxJournalRows = 65534;

struct JournalRow {
    int ltg1;
    int ltg2;
    int pdcLink;
    std::string direction; // UTF-8
};

struct Workload {
    std::string report;              // Windows-1251 bytes with CR LF line ends
    std::vector<JournalRow> journal; // in LTG order, at most kMaxJournalRows
    int blocks = 0;
    int dluBlocks = 0;
    int shortBlocks = 0;
    int errorBlocks = 0;
    int badCounterLines = 0;
};

// blocks report blocks: about a fifth in the DLU layout, one in twenty short, one in a
// hundred with an LTG line that does not convert, and about one counter line in fifty
// with a field that does not convert. The journal names every line of the report that
// converts, up to its size limit, and a few lines that the report does not have.
// With grown, the same report a while later: the same blocks, and about one counter in ten
// that read a number has grown by 1 to 50.
Workload MakeWorkload(int blocks, bool grown = false);

} // namespace bench
