// The report's line splitting against a second, plainly written splitter, and the whole
// parser on the same bytes: it must not read outside the report, and every record it
// gives must be one that a block can give.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "readers/report_parser.h"
#include "records/steck.h"

namespace {

std::vector<std::string_view> ReferenceLines(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> lines = readers::SplitReportLines(text);
    Require(lines == ReferenceLines(text));

    sTeck<tApoint> records;
    readers::ParseReport(text, records);
    // Every block takes 41 lines from its start, and starts move forward.
    const int n = static_cast<int>(lines.size());
    Require(records.Count() <= (n > 41 ? n - 40 : 0));
    for (int i = 0; i < records.Count(); ++i)
        CheckRecord(records.At(i));
    return 0;
}
