#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/records.h"

// Counter reports made in code for the parser's tests: lines with numbers at the columns
// the printout uses, blocks in both layouts, and the records they should give.
namespace fake {

// A line with texts at 1-based columns; the gaps are dots, as in the printout's ruler.
std::string LineWith(std::initializer_list<std::pair<int, std::string_view>> pieces);

// v right-aligned in four characters.
std::string Right4(int v);

struct ReportBlock {
    std::vector<std::string> lines; // 41 lines

    // Counter i holds seed + i, except counters 16 to 19 in the DLU layout.
    static ReportBlock Tgrp(int ltg1, int ltg2, int pdcLink, int seed);
    static ReportBlock Dlu(int ltg1, int ltg2, int pdcLink, int seed);

    // The record the parser must give for a block made by Tgrp or Dlu.
    static tApoint TgrpRecord(int ltg1, int ltg2, int pdcLink, int seed);
    static tApoint DluRecord(int ltg1, int ltg2, int pdcLink, int seed);
};

// A record of one PCM line with every counter 0, for the writers' tests.
tApoint LineRecord(int isDlu, std::string direction, int ltg1, int ltg2, int pdcLink);

// Lines joined with eol after every line.
std::string JoinLines(const std::vector<std::string>& lines, std::string_view eol = "\r\n");

// Every field of a record, for failure messages.
std::string DescribeRecord(const tApoint& r);

} // namespace fake
