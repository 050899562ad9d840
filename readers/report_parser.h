#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_reading.h"
#include "records/records.h"
#include "records/steck.h"

namespace readers {

// The counter report's lines as views into text: breaks are an LF with any CRs ahead of
// it, a lone CR or a lone LF; a last line without a break counts.
std::vector<std::string_view> SplitReportLines(std::string_view text);

// Reads the lines of a text one at a time by the rule of SplitReportLines.
class LineCursor {
public:
    explicit LineCursor(std::string_view text)
        : p_(text.data()), end_(text.data() + text.size()), lf_(p_) {}
    // The next line; false after the last.
    bool Next(std::string_view& line);

private:
    const char* p_;
    const char* end_;
    const char* lf_;              // the next LF, remembered
    const char* extra_ = nullptr; // lone CRs still to give as empty lines, up to run_
    const char* run_ = nullptr;
};

// The same lines as the parser asks for them: read from the text as far as it looks, and
// held only from the block it is at, so that a report of 100,000 blocks (four million
// lines) needs no index of them all. text must outlive it and be shorter than 4 GiB
// (std::length_error otherwise; a report file is far shorter).
class ReportLines {
public:
    explicit ReportLines(std::string_view text);
    // Whether the report has line i (from 0).
    bool Has(int i) const {
        return i >= 0 && (static_cast<std::size_t>(i - first_) < spans_.size() || ReadTo(i));
    }
    // Line i, which the report has and which is not before the last Forget.
    std::string_view operator[](int i) const {
        const Span& s = spans_[static_cast<std::size_t>(i - first_)];
        return std::string_view(text_.data() + s.begin, s.size);
    }
    // Lines before i are not asked for again.
    void Forget(int i);
    // How many lines the report has.
    int Count() const;

private:
    struct Span {
        uint32_t begin;
        uint32_t size;
    };
    bool ReadOne() const;
    bool ReadTo(int i) const;

    std::string_view text_;
    mutable LineCursor cursor_;
    mutable std::vector<Span> spans_;
    mutable bool done_ = false;
    int first_ = 0; // the line spans_ begins with; those before it are forgotten
};

// The whole file as bytes: a regular file within platform::kReportSizeLimit. Throws
// std::runtime_error naming the file when it is none, or cannot be opened or read.
std::string ReadReportFile(const std::string& path);
// The same, with the stamp of the bytes read: the history keeps the report as it was parsed.
std::string ReadReportFile(const std::string& path, platform::ReadStamp& stamp);

// What a report gave besides its records.
struct ParsedReport {
    int records = 0;
    // The report line, from 0, of the marker line of a block that the report's end cut
    // before its counter lines: that block gave no record.
    std::optional<int> cutBlockMarker;
};

// One counter record per block of the report's text, pushed onto records in the report's
// order. Text saved as UTF-16 or UTF-8 is read in Windows-1251 first, so that columns count
// characters; a NUL reads as a blank. A text without a marker line holds no block. A field
// that does not convert becomes -1; nothing here throws for the text.
ParsedReport ParseReport(std::string_view text, sTeck<tApoint>& records);

// For the user: the block whose marker line is at report line markerLine (from 0) was cut
// off by the end of the report at path.
std::string CutBlockWarning(const std::string& path, int markerLine);

} // namespace readers
