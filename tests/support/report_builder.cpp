/*
 * Builds fake counter report blocks of 41 text lines, together with the tApoint records expected
 * from them. Counter i of a block is seed + i, written right-aligned in four characters at fixed
 * columns, so a wrong column or line shows up as a wrong number. Tgrp and Dlu put the counters on
 * different lines, and the Record functions give the matching records.
 */
#include "tests/support/report_builder.h"

namespace fake {

std::string LineWith(std::initializer_list<std::pair<int, std::string_view>> pieces) {
    std::string line;
    for (const auto& [column, text] : pieces) {
        // Columns are 1-based. Gaps are filled with dots, and a later piece overwrites an earlier
        // one: {{3, "ab"}} gives "..ab".
        const std::size_t at = static_cast<std::size_t>(column - 1);
        if (line.size() < at)
            line.append(at - line.size(), '.');
        line.replace(at, std::min(text.size(), line.size() - at), text);
    }
    return line;
}

std::string Right4(int v) {
    std::string s = std::to_string(v);
    // Pads to width 4, so 7 gives "   7"; longer numbers are not cut.
    return std::string(s.size() < 4 ? 4 - s.size() : 0, ' ') + s;
}

namespace {

std::vector<std::string> Skeleton(int ltg1, int ltg2, int pdcLink) {
    std::vector<std::string> lines;
    for (int k = 0; k < 41; ++k)
        lines.push_back(" DISPPCMAC counters, line " + std::to_string(k));
    lines[4] = "OPTS6 COUNTERS";
    lines[7] = "    LTG=" + std::to_string(ltg1) + "-" + std::to_string(ltg2) +
               ",PDCLNK=" + std::to_string(pdcLink) + ";";
    return lines;
}

std::string Wide(int a, int b, int c, int d) {
    return LineWith({{19, Right4(a)}, {30, Right4(b)}, {43, Right4(c)}, {53, Right4(d)}});
}
std::string Narrow(int a, int b, int c, int d) {
    return LineWith({{20, Right4(a)}, {29, Right4(b)}, {38, Right4(c)}, {47, Right4(d)}});
}
std::string Pair(int a, int b) {
    return LineWith({{20, Right4(a)}, {29, Right4(b)}});
}
std::string Slip(int a) {
    return LineWith({{29, Right4(a)}});
}

tApoint Base(int ltg1, int ltg2, int pdcLink, int seed) {
    tApoint r;
    r.ltg1 = ltg1;
    r.ltg2 = ltg2;
    r.pdcLink = pdcLink;
    for (int i = 0; i < kCounterCount; ++i)
        r.counters[static_cast<std::size_t>(i)] = seed + i;
    return r;
}

} // namespace

ReportBlock ReportBlock::Tgrp(int ltg1, int ltg2, int pdcLink, int seed) {
    ReportBlock b{Skeleton(ltg1, ltg2, pdcLink)};
    const int s = seed;
    for (int k = 13; k <= 20; ++k) {
        const int c = s + (k - 13) * 4;
        b.lines[static_cast<std::size_t>(k)] = Wide(c, c + 1, c + 2, c + 3);
    }
    b.lines[24] = Narrow(s + 32, s + 33, s + 34, s + 35);
    b.lines[29] = Pair(s + 36, s + 37);
    b.lines[30] = Pair(s + 38, s + 39);
    b.lines[34] = Pair(s + 40, s + 41);
    b.lines[38] = Slip(s + 42);
    return b;
}

ReportBlock ReportBlock::Dlu(int ltg1, int ltg2, int pdcLink, int seed) {
    ReportBlock b{Skeleton(ltg1, ltg2, pdcLink)};
    const int s = seed;
    for (int k : {13, 14, 15, 16}) {
        const int c = s + (k - 13) * 4;
        b.lines[static_cast<std::size_t>(k)] = Wide(c, c + 1, c + 2, c + 3);
    }
    // Counters 24 to 27 come a line before 20 to 23, and no line carries 16 to 19, which DluRecord
    // sets to -1.
    b.lines[17] = Wide(s + 24, s + 25, s + 26, s + 27);
    b.lines[18] = Wide(s + 20, s + 21, s + 22, s + 23);
    b.lines[20] = "DAIS  ....  no counters here";
    b.lines[21] = Narrow(s + 32, s + 33, s + 34, s + 35);
    // Narrow's first number starts at column 20, so replacing its first five dots leaves every
    // number in place.
    b.lines[22] = "DERCO" + Narrow(s + 28, s + 29, s + 30, s + 31).substr(5);
    // These remaining pieces sit three lines higher than in Tgrp.
    b.lines[26] = Pair(s + 36, s + 37);
    b.lines[27] = Pair(s + 38, s + 39);
    b.lines[31] = Pair(s + 40, s + 41);
    b.lines[35] = Slip(s + 42);
    return b;
}

tApoint ReportBlock::TgrpRecord(int ltg1, int ltg2, int pdcLink, int seed) {
    return Base(ltg1, ltg2, pdcLink, seed);
}

tApoint ReportBlock::DluRecord(int ltg1, int ltg2, int pdcLink, int seed) {
    tApoint r = Base(ltg1, ltg2, pdcLink, seed);
    r.isDlu = 1;
    for (int i = 16; i <= 19; ++i)
        r.counters[static_cast<std::size_t>(i)] = -1;
    return r;
}

// Every line, the last included, is followed by eol.
std::string JoinLines(const std::vector<std::string>& lines, std::string_view eol) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += eol;
    }
    return text;
}

std::string DescribeRecord(const tApoint& r) {
    // For example {"in" dlu 1 ltg 1-2 pdc 3 counters ...}, with every counter listed in order.
    std::string s = "{\"" + r.direction + "\" dlu " + std::to_string(r.isDlu) + " ltg " +
                    std::to_string(r.ltg1) + "-" + std::to_string(r.ltg2) + " pdc " +
                    std::to_string(r.pdcLink) + " counters";
    for (int v : r.counters)
        s += " " + std::to_string(v);
    return s + "}";
}

tApoint LineRecord(int isDlu, std::string direction, int ltg1, int ltg2, int pdcLink) {
    tApoint r;
    r.direction = std::move(direction);
    r.isDlu = isDlu;
    r.ltg1 = ltg1;
    r.ltg2 = ltg2;
    r.pdcLink = pdcLink;
    return r;
}

} // namespace fake
