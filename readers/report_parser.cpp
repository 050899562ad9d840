#include "readers/report_parser.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>

#include "platform/cp1251.h"
#include "platform/input_reading.h"
#include "platform/text_encoding.h"
#include "readers/int_conversion.h"

namespace readers {

bool LineCursor::Next(std::string_view& line) {
    if (extra_ < run_) {
        // Lone CRs, one line break each.
        line = std::string_view(extra_++, 0);
        return true;
    }
    if (p_ >= end_)
        return false;
    // The next LF is remembered: a text of lone CRs would otherwise be searched to its end
    // once per line.
    if (lf_ < p_ || (lf_ < end_ && *lf_ != '\n')) {
        lf_ = static_cast<const char*>(std::memchr(p_, '\n', end_ - p_));
        if (!lf_)
            lf_ = end_;
    }
    const char* cr = static_cast<const char*>(std::memchr(p_, '\r', lf_ - p_));
    if (!cr) {
        line = std::string_view(p_, lf_ - p_);
        p_ = lf_ < end_ ? lf_ + 1 : end_;
        return true;
    }
    line = std::string_view(p_, cr - p_);
    const char* run = cr;
    while (run < lf_ && *run == '\r')
        ++run;
    if (run == lf_ && lf_ < end_) {
        // A capture through two converters ends its lines with CR CR LF.
        p_ = lf_ + 1;
        return true;
    }
    extra_ = cr + 1;
    run_ = run;
    p_ = run;
    return true;
}

std::vector<std::string_view> SplitReportLines(std::string_view text) {
    std::vector<std::string_view> lines;
    LineCursor cursor(text);
    for (std::string_view line; cursor.Next(line);)
        lines.push_back(line);
    return lines;
}

ReportLines::ReportLines(std::string_view text) : text_(text), cursor_(text) {
    if (text.size() > UINT32_MAX)
        throw std::length_error("отчет длиннее 4 ГиБ");
}

bool ReportLines::ReadOne() const {
    std::string_view line;
    if (done_ || !cursor_.Next(line)) {
        done_ = true;
        return false;
    }
    spans_.push_back(
        {static_cast<uint32_t>(line.data() - text_.data()), static_cast<uint32_t>(line.size())});
    return true;
}

bool ReportLines::ReadTo(int i) const {
    if (i < first_)
        return true;
    while (static_cast<std::size_t>(i - first_) >= spans_.size())
        if (!ReadOne())
            return false;
    return true;
}

void ReportLines::Forget(int i) {
    // Forgotten a few thousand at a time, each one moves the window's few lines to the front.
    constexpr int kForgetAtOnce = 4096;
    const int forgotten = std::min(i - first_, static_cast<int>(spans_.size()));
    if (forgotten < kForgetAtOnce)
        return;
    spans_.erase(spans_.begin(), spans_.begin() + forgotten);
    first_ += forgotten;
}

int ReportLines::Count() const {
    while (ReadOne()) {
    }
    return first_ + static_cast<int>(spans_.size());
}

namespace {

constexpr int kBlockLines = 41;
constexpr int kMarkerSearchLines = 45;
constexpr int kMarkerLine = 4;
constexpr int kLtgLine = 7;

// A field at 1-based columns [first, last] of a line, cut short where the line ends.
struct Field {
    int first;
    int last;
};

constexpr Field kWide[] = {{19, 22}, {30, 33}, {43, 46}, {53, 56}};
constexpr Field kNarrow[] = {{20, 23}, {29, 32}, {38, 41}, {47, 50}};
constexpr Field kPair[] = {{20, 23}, {29, 32}};
constexpr Field kSlip[] = {{29, 32}};

std::optional<int32_t> ConvertField(std::string_view line, Field f) {
    const std::size_t from = static_cast<std::size_t>(f.first - 1);
    if (from >= line.size())
        return std::nullopt;
    return ParseInteger(line.substr(from, static_cast<std::size_t>(f.last - f.first + 1)));
}

// One counter line is one step: a single bad field spoils every counter of the line.
bool ReadCounters(std::string_view line, std::span<const Field> fields, int32_t* counters) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto v = ConvertField(line, fields[i]);
        if (!v) {
            for (std::size_t j = 0; j < fields.size(); ++j)
                counters[j] = -1;
            return false;
        }
        counters[i] = *v;
    }
    return true;
}

bool Converts(std::string_view line, std::span<const Field> fields) {
    for (const Field& f : fields)
        if (!ConvertField(line, f))
            return false;
    return true;
}

// 1-based position of the first c, 0 when there is none.
int Position(std::string_view line, char c) {
    const std::size_t at = line.find(c);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// A piece from 1-based position p of length n, as the LTG line is cut.
std::string_view Piece(std::string_view line, int p, int n) {
    if (n <= 0 || p > static_cast<int>(line.size()))
        return {};
    const std::size_t from = p <= 0 ? 0 : static_cast<std::size_t>(p - 1);
    return line.substr(from, static_cast<std::size_t>(n));
}

bool ReadLtgLine(std::string_view line, tApoint& record) {
    const int e = Position(line, '=');
    const int d = Position(line, '-');
    const int c = Position(line, ',');
    const int s = Position(line, ';');
    const auto ltg1 = ParseInteger(Piece(line, e + 1, d - e - 1));
    if (!ltg1)
        return false;
    const auto ltg2 = ParseInteger(Piece(line, d + 1, c - d - 1));
    if (!ltg2)
        return false;
    // The seven characters after the comma are "PDCLNK=" in a good line and are not read.
    const auto pdcLink = ParseInteger(Piece(line, c + 8, s - c - 8));
    if (!pdcLink)
        return false;
    record.ltg1 = *ltg1;
    record.ltg2 = *ltg2;
    record.pdcLink = *pdcLink;
    return true;
}

bool StartsWith(std::string_view line, std::string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}

bool IsMarker(std::string_view line) {
    return StartsWith(line, "OPTS6");
}

// Every line begins at the text's start or just after an LF or a CR.
bool AnyMarkerLine(std::string_view text) {
    for (std::size_t at = text.find("OPTS6"); at != std::string_view::npos;
         at = text.find("OPTS6", at + 1))
        if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r')
            return true;
    return false;
}

// Line i of the report begins with the marker; a line before the start or past the end
// does not.
bool IsMarkerLine(const ReportLines& lines, int i) {
    return i >= 0 && lines.Has(i) && IsMarker(lines[i]);
}

} // namespace

namespace {

template <typename Read> std::string ReadingReport(const std::string& path, Read read) {
    try {
        return read();
    } catch (const platform::InputFileError& error) {
        throw std::runtime_error("Не удалось прочитать отчет \"" + path + "\": " + error.what());
    }
}

} // namespace

std::string ReadReportFile(const std::string& path) {
    return ReadingReport(path,
                         [&] { return platform::ReadInputFile(path, platform::kReportSizeLimit); });
}

std::string ReadReportFile(const std::string& path, platform::ReadStamp& stamp) {
    return ReadingReport(
        path, [&] { return platform::ReadInputFile(path, platform::kReportSizeLimit, stamp); });
}

namespace {

// Where the block that starts at line q ends. It is short when another marker line follows
// its own within the search; the next block then starts four lines ahead of that marker.
std::optional<int> ShortBlockNextStart(const ReportLines& lines, int q) {
    bool markerSeen = false;
    for (int k = 0; k < kMarkerSearchLines && (q + k < 0 || lines.Has(q + k)); ++k) {
        if (!IsMarkerLine(lines, q + k))
            continue;
        if (markerSeen && k > kMarkerLine)
            return q + k - kMarkerLine;
        markerSeen = true;
    }
    return std::nullopt;
}

// A block start found by counting lines, moved down to the next marker line when it is not
// on one. Header lines, blank lines between blocks, a second report pasted on, or a line too
// many inside a block would otherwise throw every later block off its columns. A block
// whose marker is misprinted stays where it is: the next marker lies 41 lines on, beyond
// the search.
int OntoMarkerLine(const ReportLines& lines, int q) {
    if (IsMarkerLine(lines, q + kMarkerLine))
        return q;
    for (int k = kMarkerLine + 1; k < kMarkerSearchLines; ++k)
        if (IsMarkerLine(lines, q + k))
            return q + k - kMarkerLine;
    return q;
}

// The lines of the block that starts at line q; a line before the report's start or past
// its end reads empty.
class BlockLines {
public:
    BlockLines(const ReportLines& lines, int q, int own) : lines_(lines), q_(q), own_(own) {}
    std::string_view operator()(int k) const {
        const int at = q_ + k;
        return at >= 0 && lines_.Has(at) ? lines_[at] : std::string_view();
    }
    // How many lines are the block's own: up to the next block's start or the report's end.
    int Own() const { return own_; }
    // The report's line (from 1) of block line k.
    int ReportLine(int k) const { return q_ + k + 1; }
    // Where block line k is in the report and what it says, or that the report has none.
    std::string Where(int k) const;

private:
    const ReportLines& lines_;
    int q_;
    int own_;
};

// A line longer than this is no line of a printout: its start says enough.
constexpr std::size_t kShownLineLength = 100;

std::string BlockLines::Where(int k) const {
    const int at = q_ + k;
    if (at < 0 || !lines_.Has(at))
        return "строки " + std::to_string(at + 1) + " в отчете нет: отчет кончился раньше";
    std::string_view text = lines_[at];
    const std::size_t first = text.find_first_not_of(" \t");
    text = first == std::string_view::npos
               ? std::string_view()
               : text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    std::string shown = platform::Cp1251ToUtf8(text.substr(0, kShownLineLength));
    if (text.size() > kShownLineLength)
        shown += "…";
    return "строка " + std::to_string(at + 1) + " отчета: \"" + shown + "\"";
}

// A block's notes as they are made. Where a note's line is given, its text is made only
// once the block is read: a DLU block drops the notes of its reading as TGRP, and most of
// a large report's notes are those.
struct PendingNote {
    UnreadNote note;
    int line = -1;
};
using PendingNotes = std::vector<PendingNote>;

// Reads the counters of block line k from counter first on, and notes where the report has
// them when they do not convert.
bool ReadNoted(const BlockLines& line, int k, std::span<const Field> fields, tApoint& record,
               int first, PendingNotes& notes) {
    if (ReadCounters(line(k), fields, record.counters.data() + first))
        return true;
    notes.push_back({{first, static_cast<int>(fields.size()), {}}, k});
    return false;
}

// The counters of a block in the DLU layout, over those read as the TGRP layout.
void ReadDluCounters(const BlockLines& line, tApoint& record, PendingNotes& notes) {
    std::erase_if(notes, [](const PendingNote& p) { return p.note.firstCounter >= 16; });
    for (int i = 16; i <= 19; ++i)
        record.counters[static_cast<std::size_t>(i)] = -1;
    ReadNoted(line, 17, kWide, record, 24, notes);
    ReadNoted(line, 22, kNarrow, record, 28, notes);
    ReadNoted(line, 21, kNarrow, record, 32, notes);
    ReadNoted(line, 26, kPair, record, 36, notes);
    ReadNoted(line, 27, kPair, record, 38, notes);
    ReadNoted(line, 31, kPair, record, 40, notes);
    ReadNoted(line, 35, kSlip, record, 42, notes);
}

void KeepNotes(const BlockLines& line, PendingNotes& notes, tApoint& record) {
    record.unread.reserve(notes.size());
    for (PendingNote& p : notes) {
        if (p.line >= 0)
            p.note.text = line.Where(p.line);
        record.unread.push_back(std::move(p.note));
    }
}

// A run of counter lines, and the fields they hold; the line below a run is a label line.
struct CounterRun {
    int last;
    std::span<const Field> fields;
};

constexpr CounterRun kTgrpRuns[] = {
    {20, kWide}, {24, kNarrow}, {30, kPair}, {34, kPair}, {38, kSlip}};
constexpr CounterRun kDluRuns[] = {{22, kNarrow}, {27, kPair}, {31, kPair}, {35, kSlip}};

// A line too many inside a block moves every run below it down by one: the label line
// under each of those runs then holds the run's last line. Numbers under one run but not
// under a later one are no shift, only another printout's labels.
bool ShiftShown(const BlockLines& line, std::span<const CounterRun> runs) {
    bool shifted = false;
    for (const CounterRun& run : runs) {
        const int below = run.last + 1;
        if (below >= line.Own())
            break;
        const bool numbers = Converts(line(below), run.fields);
        if (shifted && !numbers)
            return false;
        shifted = numbers;
    }
    return shifted;
}

// The record of one block. A shift shown by the block's shape spoils all its counters:
// "err" is better than a value under another counter's title.
std::string BlockText(const BlockLines& line) {
    return "блок со строкой OPTS6 в строке " + std::to_string(line.ReportLine(kMarkerLine)) +
           " отчета";
}

tApoint ReadBlock(const BlockLines& line, bool shortBlock) {
    tApoint record;
    if (!ReadLtgLine(line(kLtgLine), record)) {
        record.SetError();
        record.unread.push_back({UnreadNote::kWholeRecord, 0, line.Where(kLtgLine)});
        return record;
    }

    PendingNotes notes;
    bool dlu = false;
    for (int k = 13; k <= 20; ++k) {
        if (!ReadNoted(line, k, kWide, record, (k - 13) * 4, notes) && k == 20)
            dlu = StartsWith(line(22), "DERCO");
    }
    ReadNoted(line, 24, kNarrow, record, 32, notes);
    ReadNoted(line, 29, kPair, record, 36, notes);
    ReadNoted(line, 30, kPair, record, 38, notes);
    ReadNoted(line, 34, kPair, record, 40, notes);
    if (shortBlock) {
        record.counters[42] = -1;
        notes.push_back(
            {{42, 1, BlockText(line) + " короче обычного: следующий начинается раньше"}});
    } else {
        ReadNoted(line, 38, kSlip, record, 42, notes);
    }

    // A DLU block with a line too many above its DERCO line has it at line 23, and reads
    // as TGRP.
    const bool movedDlu = !dlu && line.Own() > 23 && StartsWith(line(23), "DERCO");
    record.isDlu = dlu || movedDlu ? 1 : 0;
    if (dlu)
        ReadDluCounters(line, record, notes);
    if (movedDlu || ShiftShown(line, dlu ? std::span<const CounterRun>(kDluRuns) : kTgrpRuns)) {
        std::fill(record.counters.begin(), record.counters.end(), -1);
        record.unread = {{0, kCounterCount,
                          BlockText(line) + ": лишняя строка сдвинула счетчики, они не прочитаны"}};
        return record;
    }
    KeepNotes(line, notes, record);
    return record;
}

// A block is read when its lines hold every counter line but the slip counter's; a block
// cut short at the report's end must also begin where a marker line shows one.
constexpr int kLinesRead = 35;

bool Readable(const ReportLines& lines, int q) {
    if (lines.Has(q + kBlockLines - 1))
        return true;
    return lines.Has(q + kLinesRead - 1) && IsMarkerLine(lines, q + kMarkerLine);
}

// A capture begun inside the first block has that block's marker line among its first
// four lines: the block starts before the report. The fields all lie below the marker line.
int FirstBlockStart(const ReportLines& lines) {
    if (!IsMarkerLine(lines, kMarkerLine))
        for (int m = kMarkerLine - 1; m >= 0; --m)
            if (IsMarkerLine(lines, m))
                return m - kMarkerLine;
    return OntoMarkerLine(lines, 0);
}

} // namespace

std::string CutBlockWarning(const std::string& path, int markerLine) {
    return "В отчете \"" + path + "\" блок счетчиков со строкой OPTS6 в строке " +
           std::to_string(markerLine + 1) + " оборван концом отчета и не прочитан.";
}

ParsedReport ParseReport(std::string_view text, sTeck<tApoint>& records) {
    std::optional<std::string> recoded = platform::RecodeToCp1251(text);
    std::string_view report = recoded ? std::string_view(*recoded) : text;
    // A NUL reads as a blank: a stray one in a capture costs a field at most, not every
    // block after it.
    if (std::memchr(report.data(), '\0', report.size())) {
        if (!recoded)
            recoded.emplace(text);
        std::replace(recoded->begin(), recoded->end(), '\0', ' ');
        report = *recoded;
    }
    ParsedReport parsed;
    // Another file picked by mistake would otherwise give a row of "err".
    if (!AnyMarkerLine(report))
        return parsed;
    ReportLines lines(report);

    int q = FirstBlockStart(lines);
    std::optional<int> nextStart;
    for (;;) {
        if (nextStart) {
            q = *nextStart;
            nextStart.reset();
        } else if (parsed.records > 0) {
            q = OntoMarkerLine(lines, q + kBlockLines);
        }
        // Every look from here on is at the block or below it.
        lines.Forget(q);
        if (!Readable(lines, q))
            break;
        nextStart = ShortBlockNextStart(lines, q);
        int own = nextStart ? *nextStart - q : kBlockLines;
        if (!lines.Has(q + own - 1))
            own = lines.Count() - q;
        records.Push(ReadBlock(BlockLines(lines, q, own), nextStart.has_value()));
        ++parsed.records;
    }
    if (IsMarkerLine(lines, q + kMarkerLine))
        parsed.cutBlockMarker = q + kMarkerLine;
    return parsed;
}

} // namespace readers
