#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "history/history.h"
#include "history/report_facts.h"
#include "history/report_lines.h"
#include "history/store/history_store.h"
#include "platform/input_reading.h"

namespace history {

// A report the table or the comparison has read, with its lines.
struct ReadReport {
    std::string path;
    platform::ReadStamp stamp; // of the bytes its lines were parsed from
    KeptLines lines;
    std::optional<int64_t> takenAt = {}; // else a date in its name, else its modification time
    std::string journal = {};            // read with it: names the exchange none is chosen for
};

// What became of keeping a job's reports.
struct KeepOutcome {
    // Empty when all went well; else for the user, naming the history and what follows.
    std::string message;
    // The history cannot work in this run (out of reach, not ours, damaged): ask no more.
    bool turnOff = false;
    // A line for each report offered: kept for which exchange, or which kept report it
    // matched.
    std::vector<AddOutcome> reports = {};
};

// The reports of a job, after its table is written, each in a transaction of its own; one
// without lines is passed over.
// Never throws: whatever fails is told, and the table is the job's, not the history's.
KeepOutcome KeepReports(const HistorySettings& settings, const std::string& defaultLocation,
                        const std::vector<ReadReport>& reports);

} // namespace history
