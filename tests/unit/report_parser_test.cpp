#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp1251.h"
#include "platform/utf8.h"
#include "readers/report_parser.h"
#include "session/excel_class.h"
#include "tests/support/report_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_files.h"

namespace {

using fake::JoinLines;
using fake::LineWith;
using fake::ReportBlock;

// A block as the exchange prints it; dots and "..." stand for text the parser passes over.
std::vector<std::string> WorkedExample() {
    return {
        "...",
        "...",
        "...",
        "...",
        "OPTS6...",
        "...",
        "...",
        "....LTG=12-3,PDCLNK=1;",
        "...",
        "...",
        "...",
        "...",
        "...",
        "..................   0.......   2.........   1......   0",
        "..................   5.......   0.........   0......   1",
        "..................   0.......   0.........   0......   0",
        "..................   3.......   1.........   0......   0",
        "..................   0.......   0.........   0......   0",
        "..................   0.......   0.........   0......   0",
        "..................   1.......   0.........   0......   0",
        "..................   0.......   0.........   0......   0",
        "...",
        "...",
        "...",
        "................... 412.....   3.....   0.....   0",
        "...",
        "...",
        "...",
        "...",
        "...................   7.....   1",
        "...................   0.....   0",
        "...",
        "...",
        "...",
        "...................   2.....   2",
        "...",
        "...",
        "...",
        "............................   6",
        "...",
        "...",
    };
}

tApoint WorkedExampleRecord() {
    tApoint r;
    r.isDlu = 0;
    r.ltg1 = 12;
    r.ltg2 = 3;
    r.pdcLink = 1;
    r.counters = {0, 2, 1, 0, 5, 0, 0, 1, 0, 0, 0,   0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                  0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 412, 3, 0, 0, 7, 1, 0, 0, 2, 2, 6};
    return r;
}

std::vector<std::string> Lines(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> Filler(int n) {
    return std::vector<std::string>(n, "...");
}

tApoint WithCounters(tApoint r, std::initializer_list<std::pair<int, int>> counters) {
    for (const auto& [index, value] : counters)
        r.counters[static_cast<std::size_t>(index)] = value;
    return r;
}

std::vector<std::string> Cut(std::vector<std::string> lines, int n) {
    lines.resize(static_cast<std::size_t>(n));
    return lines;
}

// The lines of a capture begun n lines into its first line.
std::vector<std::string> Drop(std::vector<std::string> lines, int n) {
    lines.erase(lines.begin(), lines.begin() + n);
    return lines;
}

class ReportParserTest : public testing::Test {
protected:
    std::string Write(const std::string& bytes) {
        const std::string path = (dir_ / ("report" + std::to_string(++files_) + ".txt")).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::vector<tApoint> Parse(const std::string& bytes) {
        sTeck<tApoint> parsed;
        readers::ParseReport(bytes, parsed);
        std::vector<tApoint> records;
        for (int i = 0; i < parsed.Count(); ++i)
            records.push_back(parsed.At(i));
        return records;
    }

    testfiles::ScratchFolder scratch_{"pelvar_report"};
    const std::filesystem::path& dir_ = scratch_.Path();
    int files_ = 0;
};

#define EXPECT_RECORD(actual, expected)                                                            \
    EXPECT_EQ(actual, expected) << "got      " << fake::DescribeRecord(actual) << "\nexpected "    \
                                << fake::DescribeRecord(expected)

TEST_F(ReportParserTest, WorkedExampleGivesItsRecordFieldByField) {
    const auto records = Parse(JoinLines(Lines(WorkedExample(), Filler(4))));
    ASSERT_EQ(records.size(), 1u);
    const tApoint& r = records[0];
    EXPECT_EQ(r.direction, "");
    EXPECT_EQ(r.isDlu, 0);
    EXPECT_EQ(r.ltg1, 12);
    EXPECT_EQ(r.ltg2, 3);
    EXPECT_EQ(r.pdcLink, 1);
    const std::vector<std::pair<int, std::vector<int>>> groups = {
        {0, {0, 2, 1, 0}},  {4, {5, 0, 0, 1}},  {8, {0, 0, 0, 0}},
        {12, {3, 1, 0, 0}}, {16, {0, 0, 0, 0}}, {20, {0, 0, 0, 0}},
        {24, {1, 0, 0, 0}}, {28, {0, 0, 0, 0}}, {32, {412, 3, 0, 0}},
        {36, {7, 1}},       {38, {0, 0}},       {40, {2, 2}},
        {42, {6}},
    };
    for (const auto& [first, values] : groups)
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(r.counters[first + i], values[i]) << "counter " << first + i;
    EXPECT_RECORD(r, WorkedExampleRecord());
}

// A report that ends right after its last counter line (trailing lines trimmed by an
// editor, a cut capture) still gives its last block; without line 38 the slip counter is
// -1. A block that lacks a counter line of the first 35 is not read.
TEST_F(ReportParserTest, LastBlockIsReadWhenItsCounterLinesArePresent) {
    struct Case {
        int lines; // of the worked example, from its first
        std::size_t records;
    };
    for (Case c : {Case{34, 0}, {35, 1}, {38, 1}, {39, 1}, {40, 1}, {41, 1}, {42, 1}, {45, 1}}) {
        std::vector<std::string> lines = Lines(WorkedExample(), Filler(4));
        lines.resize(static_cast<std::size_t>(c.lines));
        for (const char* eol : {"\r\n", ""}) {
            std::string text = JoinLines(lines);
            if (*eol == '\0')
                text.resize(text.size() - 2); // no break after the last line
            const auto records = Parse(text);
            ASSERT_EQ(records.size(), c.records) << c.lines << " lines";
            if (records.empty())
                continue;
            tApoint expected = WorkedExampleRecord();
            if (c.lines <= 38)
                expected.counters[42] = -1;
            EXPECT_RECORD(records[0], expected);
        }
    }
    // A block cut short must show its marker line: else it is only text after the report.
    std::vector<std::string> unmarked = WorkedExample();
    unmarked[4] = "0PTS6...";
    const std::vector<std::string> first = ReportBlock::Tgrp(7, 1, 10, 0).lines;
    EXPECT_EQ(Parse(JoinLines(Lines(first, unmarked))).size(), 2u);
    unmarked.pop_back();
    EXPECT_EQ(Parse(JoinLines(Lines(first, unmarked))).size(), 1u);
}

TEST_F(ReportParserTest, BlocksFollowEachOtherInReportOrder) {
    const auto a = ReportBlock::Tgrp(7, 1, 10, 0);
    const auto b = ReportBlock::Tgrp(8, 2, 11, 100);
    const auto c = ReportBlock::Dlu(9, 3, 12, 200);
    struct Case {
        std::vector<std::string> lines;
        std::size_t records;
    };
    const Case cases[] = {
        {Lines(Lines(a.lines, b.lines), Filler(4)), 2},
        // a later block needs only its own 41 lines
        {Lines(a.lines, b.lines), 2},
        {Lines(a.lines, Lines(b.lines, Filler(1))), 2},
        // the last block ends after its last counter line
        {Lines(a.lines, std::vector<std::string>(b.lines.begin(), b.lines.end() - 1)), 2},
        {Lines(Lines(a.lines, b.lines), Lines(c.lines, Filler(2))), 3},
    };
    const tApoint expected[] = {ReportBlock::TgrpRecord(7, 1, 10, 0),
                                ReportBlock::TgrpRecord(8, 2, 11, 100),
                                ReportBlock::DluRecord(9, 3, 12, 200)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.size());
        const auto records = Parse(JoinLines(c.lines));
        ASSERT_EQ(records.size(), c.records);
        for (std::size_t i = 0; i < records.size(); ++i)
            EXPECT_RECORD(records[i], expected[i]);
    }
}

// A block cut short after its line 37: the next marker line is its line 42, so the next
// block starts at its line 38 and the one after that 41 lines further on.
TEST_F(ReportParserTest, ShortBlockHandsOverToTheNextMarker) {
    for (bool dlu : {false, true}) {
        SCOPED_TRACE(dlu ? "DLU" : "TGRP");
        auto shortBlock = dlu ? ReportBlock::Dlu(5, 0, 3, 0) : ReportBlock::Tgrp(5, 0, 3, 0);
        shortBlock.lines.resize(38);
        auto next = ReportBlock::Tgrp(6, 1, 4, 100);
        // Where a 41-line block would have its slip counter: must not be read.
        next.lines[0] = LineWith({{29, "   9"}});
        const auto third = ReportBlock::Tgrp(7, 2, 5, 200);
        const auto records = Parse(
            JoinLines(Lines(Lines(shortBlock.lines, next.lines), Lines(third.lines, Filler(4)))));
        ASSERT_EQ(records.size(), 3u);
        tApoint first =
            dlu ? ReportBlock::DluRecord(5, 0, 3, 0) : ReportBlock::TgrpRecord(5, 0, 3, 0);
        // Without line 38 a TGRP block has no slip counter; a DLU block has it on line 35.
        if (!dlu)
            first.counters[42] = -1;
        EXPECT_RECORD(records[0], first);
        EXPECT_RECORD(records[1], ReportBlock::TgrpRecord(6, 1, 4, 100));
        EXPECT_RECORD(records[2], ReportBlock::TgrpRecord(7, 2, 5, 200));
    }
}

TEST_F(ReportParserTest, ShortBlockHandsOverToALastBlockCutShort) {
    auto shortBlock = ReportBlock::Tgrp(5, 0, 3, 0);
    shortBlock.lines.resize(30);
    const auto next = ReportBlock::Tgrp(6, 1, 4, 100);
    tApoint first = ReportBlock::TgrpRecord(5, 0, 3, 0);
    // Its lines 30 and 34 are the next block's lines 0 and 4, with no counters.
    for (int i = 38; i <= 42; ++i)
        first.counters[static_cast<std::size_t>(i)] = -1;
    struct Case {
        int nextLines;
        std::size_t records;
    };
    for (Case c : {Case{40, 2}, {35, 2}, {34, 1}}) {
        SCOPED_TRACE(c.nextLines);
        const auto records = Parse(JoinLines(
            Lines(shortBlock.lines,
                  std::vector<std::string>(next.lines.begin(), next.lines.begin() + c.nextLines))));
        ASSERT_EQ(records.size(), c.records);
        EXPECT_RECORD(records[0], first);
        if (c.records == 2) {
            EXPECT_RECORD(records[1], WithCounters(ReportBlock::TgrpRecord(6, 1, 4, 100),
                                                   {{42, c.nextLines > 38 ? 142 : -1}}));
        }
    }
}

TEST_F(ReportParserTest, MarkerLinesAheadOfLineFourChangeNothing) {
    const std::vector<int> cases[] = {{2}, {1, 3}, {0, 1, 2, 3}};
    for (const auto& markers : cases) {
        SCOPED_TRACE(testing::PrintToString(markers));
        auto a = ReportBlock::Tgrp(7, 1, 10, 0);
        for (int k : markers)
            a.lines[static_cast<std::size_t>(k)] = "OPTS6 again";
        const auto b = ReportBlock::Tgrp(8, 2, 11, 100);
        const auto records = Parse(JoinLines(Lines(Lines(a.lines, b.lines), Filler(4))));
        ASSERT_EQ(records.size(), 2u);
        EXPECT_RECORD(records[0], ReportBlock::TgrpRecord(7, 1, 10, 0));
        EXPECT_RECORD(records[1], ReportBlock::TgrpRecord(8, 2, 11, 100));
    }
}

// Marker lines at a later block's lines 0 to 3 are the earlier block's lines 41 to 44: the
// earlier block is cut short there and the following starts creep one line at a time up to
// the later block. Taking a second marker ahead of line 4 for a block start would send the
// parser back a line and round in circles here.
TEST_F(ReportParserTest, MarkersAtTheHeadOfALaterBlockNeverSendTheParserBack) {
    const auto a = ReportBlock::Tgrp(7, 1, 10, 0);
    auto b = ReportBlock::Tgrp(8, 2, 11, 100);
    for (int k = 0; k < 4; ++k)
        b.lines[static_cast<std::size_t>(k)] = "OPTS6 again";
    const auto records = Parse(JoinLines(Lines(Lines(a.lines, b.lines), Filler(4))));
    ASSERT_EQ(records.size(), 6u);
    tApoint first = ReportBlock::TgrpRecord(7, 1, 10, 0);
    first.counters[42] = -1;
    EXPECT_RECORD(records[0], first);
    // Blocks at report lines 37 to 40 find no LTG line on their line 7.
    tApoint error;
    error.SetError();
    for (int i = 1; i <= 4; ++i)
        EXPECT_RECORD(records[static_cast<std::size_t>(i)], error);
    EXPECT_RECORD(records[5], ReportBlock::TgrpRecord(8, 2, 11, 100));
}

// Every line a marker: each block is cut short at its line 5, so blocks start one line
// apart, the last at line 65 with the 35 lines a block needs; the parse must still move
// forward and end.
TEST_F(ReportParserTest, ReportOfMarkerLinesEnds) {
    const auto records = Parse(JoinLines(std::vector<std::string>(100, "OPTS6")));
    ASSERT_EQ(records.size(), 66u);
    tApoint error;
    error.SetError();
    for (const tApoint& r : records)
        EXPECT_RECORD(r, error);
}

// A report as the exchange prints it, pieced together: blocks and the lines around them.
struct PlacementCase {
    const char* what;
    std::vector<std::vector<std::string>> parts;
    std::vector<tApoint> records;
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.what;
}

class BlockPlacementTest : public ReportParserTest,
                           public testing::WithParamInterface<PlacementCase> {};

TEST_P(BlockPlacementTest, BlocksAreFoundByTheirMarkerLine) {
    const PlacementCase& c = GetParam();
    std::vector<std::string> lines;
    for (const auto& part : c.parts)
        lines = Lines(lines, part);
    const auto records = Parse(JoinLines(lines));
    ASSERT_EQ(records.size(), c.records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_RECORD(records[i], c.records[i]) << "record " << i;
}

std::vector<std::string> Blank(int n) {
    return std::vector<std::string>(n, "");
}

std::vector<std::string> Header(int n) {
    std::vector<std::string> lines = {"ТЕРМИНАЛ ОПЕРАТОРА, СЕАНС 12", "<DISPPCMAC:LTG=ALL;",
                                      "EXEC'D"};
    lines.resize(static_cast<std::size_t>(n), "...");
    return lines;
}

std::vector<std::string> TgrpLines(int seed) {
    return ReportBlock::Tgrp(seed / 100 + 1, 2, 3, seed).lines;
}
std::vector<std::string> DluLines(int seed) {
    return ReportBlock::Dlu(seed / 100 + 1, 2, 3, seed).lines;
}
tApoint TgrpRecord(int seed) {
    return ReportBlock::TgrpRecord(seed / 100 + 1, 2, 3, seed);
}
tApoint DluRecord(int seed) {
    return ReportBlock::DluRecord(seed / 100 + 1, 2, 3, seed);
}

tApoint ErrorRecord() {
    tApoint r;
    r.SetError();
    return r;
}

// A line too many after line 20: lines 24 to 38 would be read one line early, and line 30
// would give counters 36 and 37 as 38 and 39. The numbers under lines 24, 30, 34 and 38
// show the shift: no counter of the block is read.
std::vector<std::string> TgrpWithExtraLine(int seed) {
    auto lines = TgrpLines(seed);
    lines.insert(lines.begin() + 21, "an extra line");
    return lines;
}
tApoint TgrpWithExtraLineRecord(int seed) {
    tApoint r = TgrpRecord(seed);
    r.counters.fill(-1);
    return r;
}

std::vector<std::string> Misprinted(std::vector<std::string> lines) {
    lines[4] = "0PTS6 COUNTERS";
    return lines;
}

// Numbers under the first run of counter lines and under the last, labels under those
// between: another printout's labels, no line too many.
std::vector<std::string> TgrpWithNumbersUnderFirstAndLastRuns(int seed) {
    auto lines = TgrpLines(seed);
    lines[21] = lines[20];
    lines[39] = LineWith({{29, "   9"}});
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockPlacementTest,
    testing::Values(
        PlacementCase{"three header lines",
                      {Header(3), TgrpLines(0), DluLines(100), TgrpLines(200), Filler(4)},
                      {TgrpRecord(0), DluRecord(100), TgrpRecord(200)}},
        PlacementCase{"forty header lines",
                      {Header(40), TgrpLines(0), DluLines(100), Filler(1)},
                      {TgrpRecord(0), DluRecord(100)}},
        // The first marker lies beyond the search: the head is read as a block of its own.
        PlacementCase{"forty-one header lines",
                      {Header(41), TgrpLines(0), DluLines(100), Filler(1)},
                      {ErrorRecord(), TgrpRecord(0), DluRecord(100)}},
        PlacementCase{"one blank line between blocks",
                      {TgrpLines(0), Blank(1), DluLines(100), Blank(1), TgrpLines(200), Blank(1)},
                      {TgrpRecord(0), DluRecord(100), TgrpRecord(200)}},
        PlacementCase{"two blank lines between blocks",
                      {TgrpLines(0), Blank(2), DluLines(100), Blank(2), TgrpLines(200), Blank(2)},
                      {TgrpRecord(0), DluRecord(100), TgrpRecord(200)}},
        PlacementCase{"forty blank lines between blocks",
                      {TgrpLines(0), Blank(40), DluLines(100), Blank(40), TgrpLines(200)},
                      {TgrpRecord(0), DluRecord(100), TgrpRecord(200)}},
        PlacementCase{"two reports pasted together",
                      {Header(3), TgrpLines(0), DluLines(100), Blank(2), Header(3), TgrpLines(200),
                       TgrpLines(300), Blank(2)},
                      {TgrpRecord(0), DluRecord(100), TgrpRecord(200), TgrpRecord(300)}},
        PlacementCase{"a line too many inside one block",
                      {TgrpLines(0), TgrpWithExtraLine(100), DluLines(200), Filler(4)},
                      {TgrpRecord(0), TgrpWithExtraLineRecord(100), DluRecord(200)}},
        PlacementCase{"a misprinted marker is read in place",
                      {TgrpLines(0), Misprinted(DluLines(100)), TgrpLines(200), Filler(4)},
                      {TgrpRecord(0), DluRecord(100), TgrpRecord(200)}},
        PlacementCase{"the first block's marker misprinted",
                      {Misprinted(TgrpLines(0)), DluLines(100), Filler(4)},
                      {TgrpRecord(0), DluRecord(100)}},
        // A capture begun late: the first block starts before the report.
        PlacementCase{"a capture begun one line into the first block",
                      {Drop(TgrpLines(0), 1), DluLines(100), Filler(4)},
                      {TgrpRecord(0), DluRecord(100)}},
        PlacementCase{"a capture begun four lines into the first block",
                      {Drop(TgrpLines(0), 4), DluLines(100), Filler(4)},
                      {TgrpRecord(0), DluRecord(100)}},
        PlacementCase{"a capture begun four lines into a short first block",
                      {Drop(Cut(TgrpLines(0), 38), 4), DluLines(100), Filler(4)},
                      {WithCounters(TgrpRecord(0), {{42, -1}}), DluRecord(100)}},
        // Its marker line is not in the report: nothing tells it from text ahead of a report.
        PlacementCase{"a capture begun after the first block's marker line",
                      {Drop(TgrpLines(0), 5), DluLines(100), Filler(4)},
                      {DluRecord(100)}},
        PlacementCase{"numbers under the first and the last runs of counter lines",
                      {TgrpLines(0), TgrpWithNumbersUnderFirstAndLastRuns(100), Filler(4)},
                      {TgrpRecord(0), TgrpRecord(100)}},
        // The short block sees the next marker and hands over to it.
        PlacementCase{"a short block and one line more",
                      {Cut(TgrpLines(0), 38), Blank(1), DluLines(100), TgrpLines(200), Filler(4)},
                      {WithCounters(TgrpRecord(0), {{42, -1}}), DluRecord(100), TgrpRecord(200)}},
        // The next marker is beyond the short block's search: the step finds it.
        PlacementCase{"a short block and five lines more",
                      {Cut(TgrpLines(0), 38), Blank(5), DluLines(100), TgrpLines(200), Filler(4)},
                      {WithCounters(TgrpRecord(0), {{42, -1}}), DluRecord(100), TgrpRecord(200)}},
        // A block moved onto its marker and cut short is read as any last block.
        PlacementCase{"a moved last block cut short",
                      {TgrpLines(0), Blank(10), Cut(DluLines(100), 40)},
                      {TgrpRecord(0), DluRecord(100)}},
        PlacementCase{"a moved last block cut before its last counters",
                      {TgrpLines(0), Blank(10), Cut(DluLines(100), 34)},
                      {TgrpRecord(0)}}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// The end of the report cuts a block off before its counter lines: no record, but the
// report line of its marker line, for the user.
TEST_F(ReportParserTest, ABlockCutOffByTheReportsEndIsNamedByItsMarkerLine) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::size_t records;
        std::optional<int> cutMarker; // from 0
    };
    const Case cases[] = {
        {"the second block with 34 of its lines", Lines(TgrpLines(0), Cut(TgrpLines(100), 34)), 1,
         45},
        {"the second block with 35 of its lines", Lines(TgrpLines(0), Cut(TgrpLines(100), 35)), 2,
         std::nullopt},
        {"the next block with its marker line alone", Lines(TgrpLines(0), Cut(TgrpLines(100), 5)),
         1, 45},
        {"the next block without its marker line", Lines(TgrpLines(0), Cut(TgrpLines(100), 4)), 1,
         std::nullopt},
        {"a first block begun before the report", Cut(Drop(TgrpLines(0), 2), 20), 0, 2},
        {"a short block followed by a cut one",
         Lines(Cut(TgrpLines(0), 38), Cut(DluLines(100), 30)), 1, 42},
        {"nothing cut", Lines(TgrpLines(0), Filler(4)), 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sTeck<tApoint> records;
        const readers::ParsedReport parsed = readers::ParseReport(JoinLines(c.lines), records);
        EXPECT_EQ(parsed.records, static_cast<int>(c.records));
        EXPECT_EQ(records.Count(), static_cast<int>(c.records));
        EXPECT_EQ(parsed.cutBlockMarker, c.cutMarker);
    }
    EXPECT_EQ(readers::CutBlockWarning("/отчеты/r.txt", 45),
              "В отчете \"/отчеты/r.txt\" блок счетчиков со строкой OPTS6 в строке 46 оборван "
              "концом отчета и не прочитан.");
}

// Another file picked as the report (the journal, a document) holds no block, however
// many lines it has: no record instead of one of "err".
TEST_F(ReportParserTest, ATextWithoutAMarkerLineHoldsNoBlock) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"the worked example with its marker misprinted",
         JoinLines(Lines(Misprinted(WorkedExample()), Filler(4)))},
        {"the journal as a report",
         testfiles::ReadFile(std::string(PELVAR_SAMPLES) + "/journal.xls")},
        {"a marker further into a line", JoinLines(std::vector<std::string>(100, " OPTS6"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sTeck<tApoint> records;
        const readers::ParsedReport parsed = readers::ParseReport(c.text, records);
        EXPECT_EQ(parsed.records, 0);
        EXPECT_EQ(records.Count(), 0);
        EXPECT_EQ(parsed.cutBlockMarker, std::nullopt);
    }
}

struct FieldCase {
    const char* what;
    std::string line13;
    std::array<int, 4> counters; // 0 to 3
};

class ReportFieldTest : public ReportParserTest, public testing::WithParamInterface<FieldCase> {};

std::string Line13(std::string_view first, std::string_view last = "   4") {
    return LineWith({{19, first}, {30, "   2"}, {43, "   3"}, {53, last}});
}

TEST_P(ReportFieldTest, OneBadFieldSpoilsOnlyItsLine) {
    const FieldCase& c = GetParam();
    auto block = ReportBlock::Tgrp(7, 1, 10, 0);
    block.lines[13] = c.line13;
    const auto records = Parse(JoinLines(Lines(block.lines, Filler(4))));
    ASSERT_EQ(records.size(), 1u);
    tApoint expected = ReportBlock::TgrpRecord(7, 1, 10, 0);
    std::copy(c.counters.begin(), c.counters.end(), expected.counters.begin());
    EXPECT_RECORD(records[0], expected);
}

constexpr std::array<int, 4> kSpoilt = {-1, -1, -1, -1};

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportFieldTest,
    testing::Values(
        FieldCase{"right-aligned", Line13("  12"), {12, 2, 3, 4}},
        FieldCase{"fills the columns", Line13("1234"), {1234, 2, 3, 4}},
        FieldCase{"minus", Line13("  -7"), {-7, 2, 3, 4}},
        FieldCase{"minus one looks like a failure", Line13("  -1"), {-1, 2, 3, 4}},
        FieldCase{"plus", Line13("  +7"), {7, 2, 3, 4}},
        FieldCase{"dollar", Line13("  $A"), {10, 2, 3, 4}},
        FieldCase{"x", Line13("  xF"), {15, 2, 3, 4}},
        FieldCase{"X", Line13("  Xf"), {15, 2, 3, 4}},
        FieldCase{"0x", Line13(" 0x1"), {1, 2, 3, 4}},
        FieldCase{"0X", Line13("0X1a"), {26, 2, 3, 4}},
        FieldCase{"left-aligned", Line13("12  "), kSpoilt},
        FieldCase{"trailing blank", Line13(" 12 "), kSpoilt},
        FieldCase{"inner blank", Line13(" 1 2"), kSpoilt},
        FieldCase{"letters", Line13(" abc"), kSpoilt},
        FieldCase{"all blank", Line13("    "), kSpoilt},
        FieldCase{"later field bad", Line13("  12", " 4 4"), kSpoilt},
        FieldCase{"line ends before the first field", "..........", kSpoilt},
        FieldCase{"line ends before the last field", Line13("  12").substr(0, 52), kSpoilt},
        FieldCase{"last field cut short by the line end",
                  Line13("  12", " 45x").substr(0, 55),
                  {12, 2, 3, 45}},
        // Columns count bytes: eighteen Cyrillic letters in cp1251 are eighteen columns.
        FieldCase{"single-byte letters ahead",
                  std::string(18, '\xC0') + Line13("  12").substr(18),
                  {12, 2, 3, 4}}));

struct LtgCase {
    const char* what;
    std::string line;
    bool error;
    int ltg1, ltg2, pdcLink;
};

class ReportLtgTest : public ReportParserTest, public testing::WithParamInterface<LtgCase> {};

TEST_P(ReportLtgTest, LtgLineGivesPairAndLinkOrAnErrorRecord) {
    const LtgCase& c = GetParam();
    auto first = ReportBlock::Tgrp(1, 1, 1, 0);
    first.lines[7] = c.line;
    const auto second = ReportBlock::Tgrp(8, 2, 11, 100);
    const auto records = Parse(JoinLines(Lines(Lines(first.lines, second.lines), Filler(4))));
    ASSERT_EQ(records.size(), 2u);
    tApoint expected = ReportBlock::TgrpRecord(c.ltg1, c.ltg2, c.pdcLink, 0);
    if (c.error)
        expected.SetError();
    EXPECT_RECORD(records[0], expected);
    // The next block is read as usual and starts with an empty direction again.
    EXPECT_RECORD(records[1], ReportBlock::TgrpRecord(8, 2, 11, 100));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportLtgTest,
    testing::Values(LtgCase{"well formed", "    LTG=7-1,PDCLNK=10;", false, 7, 1, 10},
                    LtgCase{"text after the semicolon", "LTG=7-1,PDCLNK=10; OK", false, 7, 1, 10},
                    LtgCase{"other seven characters", "    LTG=7-1,ABCDEFG10;", false, 7, 1, 10},
                    LtgCase{"blanks ahead of numbers", "    LTG=  7-  1,PDCLNK=  10;", false, 7, 1,
                            10},
                    LtgCase{"hexadecimal", "    LTG=$A-0x1,PDCLNK=x10;", false, 10, 1, 16},
                    LtgCase{"negative link", "    LTG=7-1,PDCLNK=-1;", false, 7, 1, -1},
                    LtgCase{"no semicolon", "    LTG=7-1,PDCLNK=10", true, 0, 0, 0},
                    LtgCase{"no dash", "    LTG=7 1,PDCLNK=10;", true, 0, 0, 0},
                    LtgCase{"no equals sign", "    LTG 7-1,PDCLNK 10;", true, 0, 0, 0},
                    LtgCase{"no comma", "    LTG=7-1 PDCLNK=10;", true, 0, 0, 0},
                    LtgCase{"letters in the LTG number", "    LTG=A7-1,PDCLNK=10;", true, 0, 0, 0},
                    LtgCase{"blank before the dash", "    LTG=7 -1,PDCLNK=10;", true, 0, 0, 0},
                    LtgCase{"empty link", "    LTG=7-1,PDCLNK=;", true, 0, 0, 0},
                    LtgCase{"negative first number", "    LTG=-7-1,PDCLNK=10;", true, 0, 0, 0},
                    LtgCase{"out of range", "    LTG=2147483648-1,PDCLNK=10;", true, 0, 0, 0},
                    LtgCase{"empty line", "", true, 0, 0, 0}));

// One line inserted into a block moves the counter lines below it. Where that puts a
// counter line under every later run of counter lines, in the label lines, no counter of
// the block is read; a line inserted below the last counter line moves nothing. The next
// block is found by its marker line either way.
TEST_F(ReportParserTest, LineInsertedIntoABlockSpoilsItsCountersInsteadOfShiftingThem) {
    struct Case {
        bool dlu;
        int at; // the inserted line's place
        bool shifted;
    };
    const Case cases[] = {
        {false, 10, true}, {false, 13, true}, {false, 17, true},  {false, 21, true},
        {false, 22, true}, {false, 25, true}, {false, 29, true},  {false, 31, true},
        {false, 35, true}, {false, 38, true}, {false, 39, false}, {false, 40, false},
        {true, 14, true},  {true, 19, true},  {true, 21, true},   {true, 22, true},
        {true, 23, true},  {true, 26, true},  {true, 28, true},   {true, 33, true},
        {true, 35, true},  {true, 36, false}, {true, 40, false},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> block = c.dlu ? DluLines(100) : TgrpLines(100);
        // A blank line, a label, and a second copy of the line above; below the last counter
        // line, such a copy would itself be numbers where a label belongs.
        std::vector<std::string> extras = {"", " ANOTHER LABEL"};
        if (c.shifted)
            extras.push_back(block[static_cast<std::size_t>(c.at - 1)]);
        for (const std::string& extra : extras) {
            SCOPED_TRACE(std::string(c.dlu ? "DLU" : "TGRP") + " line inserted at " +
                         std::to_string(c.at) + ": \"" + extra + "\"");
            std::vector<std::string> lines = block;
            lines.insert(lines.begin() + c.at, extra);
            const auto records = Parse(
                JoinLines(Lines(Lines(TgrpLines(0), lines), Lines(TgrpLines(200), Filler(4)))));
            ASSERT_EQ(records.size(), 3u);
            EXPECT_RECORD(records[0], TgrpRecord(0));
            tApoint expected = c.dlu ? DluRecord(100) : TgrpRecord(100);
            if (c.shifted)
                expected.counters.fill(-1);
            EXPECT_RECORD(records[1], expected);
            EXPECT_RECORD(records[2], TgrpRecord(200));
        }
    }
}

// Each value that reads -1 says where the report has it: the line, from 1, and its text
// without the blanks around it, in UTF-8; or what is missing from the block.
TEST_F(ReportParserTest, UnreadValuesSayWhereTheReportHasThem) {
    const auto with = [](std::vector<std::string> lines, int at, const std::string& line) {
        lines[static_cast<std::size_t>(at)] = line;
        return lines;
    };
    const auto inserted = [](std::vector<std::string> lines, int at) {
        lines.insert(lines.begin() + at, lines[static_cast<std::size_t>(at - 1)]);
        return lines;
    };
    using Notes = std::vector<UnreadNote>;
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<Notes> notes; // of each record
    };
    const int whole = UnreadNote::kWholeRecord;
    const Case cases[] = {
        {"every value read", Lines(TgrpLines(0), Filler(4)), {{}}},
        {"a DLU block, whose line 20 does not convert", Lines(DluLines(0), Filler(4)), {{}}},
        {"the LTG line",
         Lines(with(TgrpLines(0), 7, "    LTG=1O-1,PDCLNK=5;"), Filler(4)),
         {{{whole, 0, "строка 8 отчета: \"LTG=1O-1,PDCLNK=5;\""}}}},
        {"a counter line",
         Lines(with(TgrpLines(0), 14, "   9   x  "), Filler(4)),
         {{{4, 4, "строка 15 отчета: \"9   x\""}}}},
        {"a counter line of the DLU layout",
         Lines(with(DluLines(0), 26, "garbage"), Filler(4)),
         {{{36, 2, "строка 27 отчета: \"garbage\""}}}},
        {"a line in the code page",
         Lines(with(TgrpLines(0), 14, "\xCE\xD8\xC8\xC1\xCA\xC0 12"), Filler(4)),
         {{{4, 4, "строка 15 отчета: \"ОШИБКА 12\""}}}},
        {"a line far too long",
         Lines(with(TgrpLines(0), 14, std::string(150, 'x')), Filler(4)),
         {{{4, 4, "строка 15 отчета: \"" + std::string(100, 'x') + "…\""}}}},
        {"two lines of the second block",
         Lines(Lines(TgrpLines(0), with(with(TgrpLines(0), 29, ""), 34, "?")), Filler(4)),
         {{}, {{36, 2, "строка 71 отчета: \"\""}, {40, 2, "строка 76 отчета: \"?\""}}}},
        {"the report ends before the last counter line",
         Cut(TgrpLines(0), 38),
         {{{42, 1, "строки 39 в отчете нет: отчет кончился раньше"}}}},
        {"the next block starts before the last counter line",
         Lines(Lines(Cut(TgrpLines(0), 38), TgrpLines(100)), Filler(4)),
         {{{42, 1,
            "блок со строкой OPTS6 в строке 5 отчета короче обычного: следующий начинается "
            "раньше"}},
          {}}},
        {"a line too many",
         Lines(inserted(TgrpLines(0), 21), Filler(4)),
         {{{0, 43,
            "блок со строкой OPTS6 в строке 5 отчета: лишняя строка сдвинула счетчики, они не "
            "прочитаны"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto records = Parse(JoinLines(c.lines));
        ASSERT_EQ(records.size(), c.notes.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].unread, c.notes[i]) << "record " << i;
            for (const UnreadNote& note : records[i].unread)
                for (int n = std::max(note.firstCounter, 0);
                     n <
                     (note.firstCounter == whole ? kCounterCount : note.firstCounter + note.count);
                     ++n)
                    EXPECT_EQ(records[i].counters[static_cast<std::size_t>(n)], -1) << n;
        }
    }
}

TEST_F(ReportParserTest, DluLayoutNeedsFailedLine20AndDercoOnLine22) {
    // DLU block: line 20 fails, line 22 begins with DERCO.
    const auto dlu = ReportBlock::Dlu(3, 4, 5, 0);
    const auto records = Parse(JoinLines(Lines(dlu.lines, Filler(4))));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_RECORD(records[0], ReportBlock::DluRecord(3, 4, 5, 0));

    // Lower-case letters are no DLU block: the TGRP places are read, and line 20 and the
    // places where a DLU block has no counters give -1.
    auto lower = dlu;
    lower.lines[22].replace(0, 5, "derco");
    const auto tgrp = Parse(JoinLines(Lines(lower.lines, Filler(4))));
    ASSERT_EQ(tgrp.size(), 1u);
    tApoint expected = ReportBlock::TgrpRecord(3, 4, 5, 0);
    for (int i = 16; i <= 19; ++i) // line 17
        expected.counters[static_cast<std::size_t>(i)] = 24 + (i - 16);
    for (int i = 24; i <= 42; ++i)
        expected.counters[static_cast<std::size_t>(i)] = -1;
    EXPECT_RECORD(tgrp[0], expected);

    // DERCO on line 22 under a line 20 that converts: still TGRP.
    auto good20 = ReportBlock::Tgrp(3, 4, 5, 0);
    good20.lines[22] = dlu.lines[22];
    const auto plain = Parse(JoinLines(Lines(good20.lines, Filler(4))));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_RECORD(plain[0], ReportBlock::TgrpRecord(3, 4, 5, 0));
}

TEST_F(ReportParserTest, DluBlockKeepsItsSpoiltLinesAtMinusOne) {
    auto dlu = ReportBlock::Dlu(3, 4, 5, 0);
    dlu.lines[21] = "ERCO but nothing readable";
    dlu.lines[35] = "";
    const auto records = Parse(JoinLines(Lines(dlu.lines, Filler(4))));
    ASSERT_EQ(records.size(), 1u);
    tApoint expected = ReportBlock::DluRecord(3, 4, 5, 0);
    for (int i : {32, 33, 34, 35, 42})
        expected.counters[static_cast<std::size_t>(i)] = -1;
    EXPECT_RECORD(records[0], expected);
}

TEST_F(ReportParserTest, AnyLineEndGivesTheSameRecords) {
    const auto a = ReportBlock::Tgrp(7, 1, 10, 0);
    const auto b = ReportBlock::Dlu(8, 2, 11, 100);
    const auto lines = Lines(Lines(a.lines, b.lines), Filler(1));
    std::string mixed;
    for (std::size_t i = 0; i < lines.size(); ++i)
        mixed += lines[i] + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    struct Case {
        const char* what;
        std::string text;
    };
    std::string noFinalBreak = JoinLines(lines);
    noFinalBreak.resize(noFinalBreak.size() - 2);
    const Case cases[] = {{"CR LF", JoinLines(lines, "\r\n")},
                          {"CR CR LF", JoinLines(lines, "\r\r\n")},
                          {"LF", JoinLines(lines, "\n")},
                          {"CR", JoinLines(lines, "\r")},
                          {"mixed", mixed},
                          {"no break after the last line", noFinalBreak}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto records = Parse(c.text);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_RECORD(records[0], ReportBlock::TgrpRecord(7, 1, 10, 0));
        EXPECT_RECORD(records[1], ReportBlock::DluRecord(8, 2, 11, 100));
    }
}

std::string Utf16Of(const std::string& utf8, bool bigEndian, bool marked) {
    std::u16string units;
    platform::ForEachCodePoint(utf8, [&](char32_t c) { units += static_cast<char16_t>(c); });
    std::string bytes = marked ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char16_t u : units) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return bytes;
}

// Labels ahead of the fields: in UTF-8 or UTF-16 they take more bytes than in the
// exchange's code page, and would move every field off its columns.
TEST_F(ReportParserTest, AnyUsualEncodingGivesTheSameRecords) {
    const auto labelled = [](const std::string& label) {
        std::vector<std::string> lines = Lines(Lines(TgrpLines(0), DluLines(100)), Filler(1));
        for (std::string& line : lines)
            if (line.starts_with(std::string(17, '.')) || line.starts_with(" DISPPCMAC"))
                line.replace(0, 12,
                             label + std::string(12 - platform::Utf8ToCp1251(label).size(), '.'));
        return JoinLines(lines);
    };
    const std::string utf8 = labelled("Стр. №");
    const std::string numero = labelled("No №");
    std::string le = Utf16Of(utf8, false, true);
    // A surrogate without its pair, in a label line.
    std::string lone = le;
    lone.replace(lone.find(std::string("\x16\x21", 2)), 2, std::string("\x00\xD8", 2));
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {{"Windows-1251", platform::Utf8ToCp1251(utf8)},
                          {"UTF-8", utf8},
                          {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8},
                          {"UTF-8 with \"№\" alone beyond ASCII", numero},
                          {"the same with its mark", "\xEF\xBB\xBF" + numero},
                          {"UTF-16 LE", le},
                          {"UTF-16 BE", Utf16Of(utf8, true, true)},
                          {"UTF-16 LE without its mark", Utf16Of(utf8, false, false)},
                          {"UTF-16 BE without its mark", Utf16Of(utf8, true, false)},
                          {"UTF-16 cut to an odd length", le.substr(0, le.size() - 1)},
                          {"UTF-16 with a surrogate alone", lone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto records = Parse(c.text);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_RECORD(records[0], TgrpRecord(0));
        EXPECT_RECORD(records[1], DluRecord(100));
    }
}

// A NUL once ended the text, and every block after it was lost without a word.
TEST_F(ReportParserTest, NulReadsAsABlank) {
    const auto a = ReportBlock::Tgrp(7, 1, 10, 0);
    const auto b = ReportBlock::Tgrp(8, 2, 11, 100);
    const std::string two = JoinLines(Lines(Lines(a.lines, b.lines), Filler(1)));
    const auto lineStart = [&](int k) {
        return JoinLines(std::vector<std::string>(a.lines.begin(), a.lines.begin() + k)).size();
    };
    struct Case {
        const char* what;
        std::size_t at;
        tApoint first;
    };
    const Case cases[] = {
        {"in a label line", lineStart(20) + 3, ReportBlock::TgrpRecord(7, 1, 10, 0)},
        {"as the blank ahead of a number", lineStart(13) + 18,
         ReportBlock::TgrpRecord(7, 1, 10, 0)},
        // "   0" becomes four blanks, which is no number.
        {"in place of a digit", lineStart(13) + 21,
         WithCounters(ReportBlock::TgrpRecord(7, 1, 10, 0), {{0, -1}, {1, -1}, {2, -1}, {3, -1}})},
        {"at the end of a block", lineStart(41) - 2, ReportBlock::TgrpRecord(7, 1, 10, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = two;
        text[c.at] = '\0';
        const auto records = Parse(text);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_RECORD(records[0], c.first);
        EXPECT_RECORD(records[1], ReportBlock::TgrpRecord(8, 2, 11, 100));
    }
    // A run of NULs, as a file system leaves after a crash, between the blocks.
    const auto records = Parse(JoinLines(a.lines) + std::string(512, '\0') + "\r\n" +
                               JoinLines(Lines(b.lines, Filler(1))));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_RECORD(records[1], ReportBlock::TgrpRecord(8, 2, 11, 100));
}

// The parser's own index of the lines follows the same rule.
TEST(SplitReportLines, Breaks) {
    struct Case {
        std::string text;
        std::vector<std::string_view> lines;
    };
    using V = std::vector<std::string_view>;
    const Case cases[] = {
        {"", V{}},
        {"a", V{"a"}},
        {"a\r\nb", V{"a", "b"}},
        {"a\rb", V{"a", "b"}},
        {"a\nb", V{"a", "b"}},
        {"a\r\n", V{"a"}},
        {"a\r", V{"a"}},
        {"a\n\n", V{"a", ""}},
        {"a\n\rb", V{"a", "", "b"}},
        {"\r\n\r\n", V{"", ""}},
        {"\r\r\r", V{"", "", ""}},
        {"ab\rcd\ref\n", V{"ab", "cd", "ef"}},
        // CRs ahead of an LF are one break, however many: a capture through two converters.
        {"a\r\r\nb", V{"a", "b"}},
        {"a\r\r\r\nb\r\r\n", V{"a", "b"}},
        {"\r\r\n\r\r\n", V{"", ""}},
        // CRs ahead of anything else are a break each.
        {"a\r\rb", V{"a", "", "b"}},
        {"a\r\r", V{"a", ""}},
        {"a\r\rb\r\r\nc", V{"a", "", "b", "c"}},
        // A NUL is a character of its line.
        {std::string("a\0b\nc", 5), V{std::string_view("a\0b", 3), "c"}},
        {std::string("a\r\n\0b", 5), V{"a", std::string_view("\0b", 2)}},
    };
    for (const Case& c : cases) {
        const auto lines = readers::SplitReportLines(c.text);
        EXPECT_EQ(lines, c.lines) << testing::PrintToString(c.text);
        // Read as the parser reads: a line at a time, forgetting those behind it.
        readers::ReportLines index(c.text);
        std::vector<std::string_view> indexed;
        for (int i = 0; index.Has(i); ++i) {
            indexed.push_back(index[i]);
            index.Forget(i);
        }
        EXPECT_EQ(indexed, c.lines) << testing::PrintToString(c.text);
        EXPECT_EQ(index.Count(), static_cast<int>(c.lines.size()));
        EXPECT_FALSE(index.Has(static_cast<int>(c.lines.size())));
    }
}

// A long report is read on past many forgettings, and the lines the parser still looks at,
// a block's worth behind the last it read, stay there.
TEST(ReportLines, ReadOnPastWhatIsForgotten) {
    constexpr int kLines = 20000;
    constexpr int kBehind = 45;
    std::string text;
    for (int i = 0; i < kLines; ++i)
        text += std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
    readers::ReportLines lines(text);
    for (int i = 0; i < kLines; ++i) {
        ASSERT_TRUE(lines.Has(i)) << i;
        lines.Forget(i - kBehind);
        const int back = std::max(0, i - kBehind);
        ASSERT_EQ(lines[back], std::to_string(back)) << i;
        ASSERT_EQ(lines[i], std::to_string(i)) << i;
    }
    EXPECT_FALSE(lines.Has(kLines));
    EXPECT_EQ(lines.Count(), kLines);
}

TEST_F(ReportParserTest, UnreadableReportFailsNamingItAndPushesNothing) {
    const std::string missing = (dir_ / "нет такого.txt").string();
    const std::string folder = dir_.string();
    for (const std::string& path : {missing, folder}) {
        SCOPED_TRACE(path);
        Excel_Class session(SessionEnv{});
        session.counterRecords.Push(ReportBlock::TgrpRecord(1, 2, 3, 0));
        try {
            session.ParseReport(path);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(session.counterRecords.Count(), 1);
    }
}

TEST_F(ReportParserTest, RecordsGoBehindThoseAlreadyThere) {
    Excel_Class session(SessionEnv{});
    const tApoint earlier = ReportBlock::TgrpRecord(1, 2, 3, 0);
    session.counterRecords.Push(earlier);
    session.ParseReport(Write(JoinLines(Lines(WorkedExample(), Filler(1)))));
    ASSERT_EQ(session.counterRecords.Count(), 2);
    EXPECT_EQ(session.counterRecords.At(0), earlier);
    EXPECT_EQ(session.counterRecords.At(1), WorkedExampleRecord());
}

} // namespace
