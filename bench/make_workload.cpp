// make_workload N DIR: writes DIR/report_N.txt and DIR/journal_N.tsv (ltg1, ltg2, PDC
// link and direction per line, UTF-8), which make_journal.py turns into DIR/journal_N.xls,
// and DIR/report_N_newer.txt, the same report with some counters grown, for comparisons.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "bench/workload.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_workload BLOCKS DIR\n";
        return 2;
    }
    // std::atoi gives 0 for text that is not a number, so "abc", "0" and "-3" all fail the check
    // below, while "12x" is read as 12.
    const int blocks = std::atoi(argv[1]);
    if (blocks < 1) {
        std::cerr << "make_workload: BLOCKS must be a positive number\n";
        return 2;
    }
    const std::string dir = argv[2];
    const bench::Workload w = bench::MakeWorkload(blocks);

    // Names come from the parsed number, so an argument of "0100" writes report_100.txt.
    const std::string report = dir + "/report_" + std::to_string(blocks) + ".txt";
    std::ofstream(report, std::ios::binary) << w.report;
    const std::string newer = dir + "/report_" + std::to_string(blocks) + "_newer.txt";
    // A second workload is built with the flag set: the same blocks with some counters grown.
    std::ofstream(newer, std::ios::binary) << bench::MakeWorkload(blocks, true).report;
    std::ofstream journal(dir + "/journal_" + std::to_string(blocks) + ".tsv", std::ios::binary);
    for (const bench::JournalRow& row : w.journal)
        journal << row.ltg1 << '\t' << row.ltg2 << '\t' << row.pdcLink << '\t' << row.direction
                << '\n';
    // Closing flushes the rows first, so a failed final write also shows in the stream's state.
    journal.close();
    if (!journal) {
        std::cerr << "make_workload: cannot write into " << dir << "\n";
        return 1;
    }
    // The figures and sizes are those of the first workload only.
    std::printf("%d blocks (%d DLU, %d short, %d with a bad LTG line, %d with a bad counter "
                "line), %zu report bytes, %zu journal rows\n",
                w.blocks, w.dluBlocks, w.shortBlocks, w.errorBlocks, w.badCounterLines,
                w.report.size(), w.journal.size());
    return 0;
}
