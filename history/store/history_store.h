#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/line_key.h"
#include "records/records.h"

// The history of counter reports: every report read is kept with its lines, so that each
// line's counters can be followed over time. The store is reached only through this
// interface; what keeps it (a database file, a server) is the implementation's affair.
namespace history {

// A counter the report could not read: the history keeps it as unknown, never as 0.
inline constexpr int32_t kUnknown = -1;

// Where a report's time came from.
enum class TakenFrom {
    Earlier,   // kept before the history recorded it: the file's time or one the user gave
    Given,     // told with the report
    FileName,  // a date in the file's name
    FileTime,  // the file's modification time
    Corrected, // set again after the report was kept
};

// What is known of a report file before its lines are kept.
struct ReportFacts {
    std::string fileName; // the full path it was read from
    int64_t fileSize = 0;
    // SHA-256 of its bytes, in hexadecimal: the same report is kept once in an exchange
    std::string contentHash;
    int64_t takenAt = 0;       // seconds since 1970 (UTC): when the exchange printed it
    int64_t addedAt = 0;       // seconds since 1970 (UTC)
    std::string exchange = {}; // the exchange that printed it: its lines are that exchange's
    TakenFrom takenFrom = TakenFrom::FileTime;
};

struct KeptReport {
    int64_t id = 0;
    ReportFacts facts;
    int lineCount = 0;
};

// One PCM line as one report gave it.
struct StoredLine {
    LineKey key{0, 0, 0};
    bool isDlu = false;
    std::string direction; // as the journal named it then
    std::array<int32_t, kCounterCount> counters{};

    bool operator==(const StoredLine&) const = default;
};

// A line the staff know already, «известна»: who and why in their own words, and when they
// said so.
struct LineMark {
    LineKey key{0, 0, 0};
    std::string note;
    int64_t markedAt = 0;      // seconds since 1970 (UTC)
    std::string exchange = {}; // whose line it is

    bool operator==(const LineMark&) const = default;
};

enum class AddResult { Added, AlreadyKept };

// The lines of one report as an add takes them: how many first, since the report's row
// holds it, then each once, in one pass, so that a caller can make them as they are asked
// for.
class LineSource {
public:
    virtual ~LineSource() = default;
    virtual int Count() const = 0;
    // The next line, valid until the next call; nullptr after the last.
    virtual const StoredLine* Next() = 0;
};

// Lines a caller holds already.
class HeldLines : public LineSource {
public:
    explicit HeldLines(const std::vector<StoredLine>& lines) : lines_(lines) {}
    int Count() const override { return static_cast<int>(lines_.size()); }
    const StoredLine* Next() override { return next_ < lines_.size() ? &lines_[next_++] : nullptr; }

private:
    const std::vector<StoredLine>& lines_;
    std::size_t next_ = 0;
};

// Lines stored so far of all; called now and then while a report is added.
using AddProgress = std::function<void(int stored, int total)>;

// Every failure of a store: the message names the history and says what to do.
class HistoryError : public std::runtime_error {
public:
    enum class Kind {
        CannotOpen,  // the place cannot be written or reached: the history is off
        NotAHistory, // some other file or database: refused, never touched
        Damaged,     // refused, never touched
        TooNew,      // written by a later version of the program
        Busy,        // another program held it longer than we wait
        Failed,      // anything else while reading or writing
    };
    HistoryError(Kind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class HistoryStore {
public:
    virtual ~HistoryStore() = default;

    // The file or server, as messages name it.
    virtual std::string Location() const = 0;
    virtual int SchemaVersion() = 0;

    // The report and all its lines in one transaction: after a failure or a crash the
    // history is as it was. A report whose content is kept already is not added again.
    virtual AddResult AddReport(const ReportFacts& facts, LineSource& lines,
                                const AddProgress& progress = {}) = 0;
    AddResult AddReport(const ReportFacts& facts, const std::vector<StoredLine>& lines,
                        const AddProgress& progress = {}) {
        HeldLines held(lines);
        return AddReport(facts, held, progress);
    }
    // Oldest first, by the time they were taken.
    virtual std::vector<KeptReport> Reports() = 0;
    // The report and its lines; an id no longer kept is no error.
    virtual void RemoveReport(int64_t id) = 0;
    // Every line of one report, in no particular order.
    virtual void ReadReportLines(int64_t report,
                                 const std::function<void(const StoredLine&)>& visit) = 0;
    // One line of the exchange in every report that has it, oldest first; an empty
    // exchange reads it in every exchange.
    virtual std::vector<std::pair<KeptReport, StoredLine>> ReadLine(const std::string& exchange,
                                                                    const LineKey& key) = 0;
    std::vector<std::pair<KeptReport, StoredLine>> ReadLine(const LineKey& key) {
        return ReadLine({}, key);
    }
    // The report kept with this content in the exchange.
    virtual std::optional<KeptReport> ReportWithContent(const std::string& exchange,
                                                        const std::string& contentHash) = 0;
    // False when the report is no longer kept.
    virtual bool SetTakenAt(int64_t id, int64_t takenAt, TakenFrom from) = 0;
    // Every report of the exchange from moved to the exchange to; how many there were. A
    // report whose content the other exchange keeps already is refused, and nothing moves.
    virtual int RenameExchange(const std::string& from, const std::string& to) = 0;

    // A line's mark, in place of the one it had in its exchange.
    virtual void MarkLine(const LineMark& mark) = 0;
    // False when the line had none in the exchange.
    virtual bool UnmarkLine(const std::string& exchange, const LineKey& key) = 0;
    // Every mark of every exchange, by exchange, then line.
    virtual std::vector<LineMark> Marks() = 0;
    // The line of the exchange in its reports from the last one taken at or before since on
    // (from its first report after since when there is none), oldest first: visit(report's
    // time, line).
    virtual void ReadLineSince(const std::string& exchange, const LineKey& key, int64_t since,
                               const std::function<void(int64_t, const StoredLine&)>& visit) = 0;
};

} // namespace history
