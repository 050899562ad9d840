#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/command_line.h"
#include "history/keeping.h"

// The history from the command line: `pelvar-batch history ...`, and the table's and the
// comparison's reports kept after their workbook is saved.

// Each returns the exit code, or throws what the program prints on standard error.
int RunHistoryAdd(const BatchArguments& args);
int RunHistoryLines(const BatchArguments& args);
int RunHistoryTrend(const BatchArguments& args);
int RunHistoryWorse(const BatchArguments& args);
int RunHistoryMark(const BatchArguments& args);
int RunHistoryUnmark(const BatchArguments& args);
int RunHistoryCopy(const BatchArguments& args);
int RunHistoryReports(const BatchArguments& args);
int RunHistorySetDate(const BatchArguments& args);
int RunHistoryRenameExchange(const BatchArguments& args);

// The time --taken gives the report at path (absolute), if any.
std::optional<int64_t> TakenFor(const HistoryOptions& options, const std::string& path);
// Every --taken names one of the reports, and one without a report name stands alone.
// Throws UsageError.
void CheckTaken(const HistoryOptions& options, const std::vector<std::string>& reports);

// After the workbook is saved. A failure is a warning line on standard error: the table is
// the job, and it is written.
void KeepInHistory(const HistoryOptions& options, std::vector<history::ReadReport> reports);
// Tells on standard error which kept report a report offered again matched.
void TellOutcome(const history::AddOutcome& outcome);

// The history the run would use, its --history or else the default, noted as an input of
// the run that no output may replace; nothing when there is none.
void NoteHistoryOfRun(const std::optional<std::string>& location);
