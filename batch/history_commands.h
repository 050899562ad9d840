#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/keeping.h"

// The history from the command line: `pelvar-batch history ...`, and the table's and the
// comparison's reports kept after their workbook is saved.

struct HistoryOptions {
    std::optional<std::string> location; // --history FILE
    bool off = false;                    // --no-history
    std::optional<int64_t> takenAt;      // --taken
};

// The lines of the usage that tell of the history.
extern const char* const kHistoryUsage;

// args: what follows "history". Returns the exit code; prints its own errors.
int RunHistoryCommand(const std::vector<std::string>& args);

// After the workbook is saved. A failure is a warning line on standard error: the table is
// the job, and it is written.
void KeepInHistory(const HistoryOptions& options, std::vector<history::ReadReport> reports);

// The history the run would use, its --history or else the default, noted as an input of
// the run that no output may replace; nothing when there is none.
void NoteHistoryOfRun(const std::optional<std::string>& location);

// "--taken"'s value, or nothing when it is no time.
std::optional<int64_t> ParseTaken(const std::string& text);
