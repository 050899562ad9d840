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

// After the workbook is saved. A failure is a warning line on standard error: the table is
// the job, and it is written.
void KeepInHistory(const HistoryOptions& options, std::vector<history::ReadReport> reports);

// The history the run would use, its --history or else the default, noted as an input of
// the run that no output may replace; nothing when there is none.
void NoteHistoryOfRun(const std::optional<std::string>& location);
