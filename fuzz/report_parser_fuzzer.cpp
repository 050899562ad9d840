// The report's line splitting against a second, plainly written splitter, and the whole
// parser on the same bytes: it must not read outside the report, and every record it
// gives must be one that a block can give, in report order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_encoding.h"
#include "readers/int_conversion.h"
#include "readers/report_parser.h"
#include "records/steck.h"

namespace {

std::vector<std::string_view> ReferenceLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t loneUntil = 0; // CRs ahead of this one are known to reach no LF
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        // CRs up to an LF are one break with it.
        if (text[i] == '\r' && i >= loneUntil) {
            std::size_t j = i;
            while (j < text.size() && text[j] == '\r')
                ++j;
            if (j < text.size() && text[j] == '\n')
                i = j;
            else
                loneUntil = j;
        }
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

void Require(bool condition) {
    if (!condition)
        std::abort();
}

void CheckRecord(const tApoint& r) {
    Require(r.isDlu == 0 || r.isDlu == 1);
    if (r.direction == "err") {
        // An LTG line that did not convert spoils the whole record.
        Require(r.isDlu == 0 && r.ltg1 == -1 && r.ltg2 == -1 && r.pdcLink == -1);
        for (int v : r.counters)
            Require(v == -1);
        return;
    }
    Require(r.direction.empty());
    if (r.isDlu == 1)
        for (int i = 16; i <= 19; ++i)
            Require(r.counters[static_cast<std::size_t>(i)] == -1);
}

// The LTG pair and link of a line, read plainly from 1-based positions: p is where the
// first "=", "-", "," or ";" stands, 0 when it does not. A piece of length n from position
// f (never below 1 here) is cut short where the line ends.
struct Ltg {
    int32_t ltg1, ltg2, pdcLink;
};

int Pos(std::string_view line, char c) {
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == c)
            return static_cast<int>(i) + 1;
    return 0;
}

std::optional<int32_t> PieceValue(std::string_view line, int f, int n) {
    std::string piece;
    for (int column = f; column < f + n && column <= static_cast<int>(line.size()); ++column)
        piece += line[static_cast<std::size_t>(column - 1)];
    return ParseInteger(piece);
}

std::optional<Ltg> ReadLtg(std::string_view line) {
    const int e = Pos(line, '='), d = Pos(line, '-'), c = Pos(line, ','), s = Pos(line, ';');
    const auto ltg1 = PieceValue(line, e + 1, d - e - 1);
    const auto ltg2 = PieceValue(line, d + 1, c - d - 1);
    const auto link = PieceValue(line, c + 8, s - c - 8);
    if (!ltg1 || !ltg2 || !link)
        return std::nullopt;
    return Ltg{*ltg1, *ltg2, *link};
}

// Each record needs a block of its own further down the report than the one before: one
// whose line 7 gives its LTG pair and link, or fails for an error record, and that has at
// least its first 35 lines; the first block may start up to four lines before the report.
// Taking the earliest fitting line each time finds such blocks if any exist.
void CheckBlocksInOrder(const std::vector<std::string_view>& lines, const sTeck<tApoint>& records) {
    const int n = static_cast<int>(lines.size());
    int ltgLine = 2;
    for (int i = 0; i < records.Count(); ++i) {
        const tApoint r = records.At(i);
        const bool error = r.direction == "err";
        for (++ltgLine;; ++ltgLine) {
            Require(ltgLine - 7 + 35 <= n);
            const auto ltg = ReadLtg(lines[static_cast<std::size_t>(ltgLine)]);
            if (error ? !ltg
                      : ltg && ltg->ltg1 == r.ltg1 && ltg->ltg2 == r.ltg2 &&
                            ltg->pdcLink == r.pdcLink)
                break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> lines = readers::SplitReportLines(text);
    Require(lines == ReferenceLines(text));

    sTeck<tApoint> records;
    Require(readers::ParseReport(text, records).records == records.Count());
    // The parser reads what a Windows-1251 reading of the text gives, a NUL as a blank.
    std::optional<std::string> recoded = platform::RecodeToCp1251(text);
    std::string cp1251(recoded ? *recoded : text);
    for (char& c : cp1251)
        if (c == '\0')
            c = ' ';
    const std::vector<std::string_view> read = readers::SplitReportLines(cp1251);
    // Every block takes at least 35 lines from its start, and starts move forward from at
    // most four lines before the report.
    const int n = static_cast<int>(read.size());
    Require(records.Count() <= (n >= 31 ? n - 30 : 0));
    for (int i = 0; i < records.Count(); ++i)
        CheckRecord(records.At(i));
    CheckBlocksInOrder(read, records);
    // A text without a marker line holds no block.
    if (std::none_of(read.begin(), read.end(),
                     [](std::string_view line) { return line.starts_with("OPTS6"); }))
        Require(records.Count() == 0);
    return 0;
}
