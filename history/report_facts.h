#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/report_lines.h"
#include "history/store/history_store.h"
#include "platform/input_reading.h"

// What the history keeps of a report file besides its lines.
namespace history {

// The report at path as it was read: the size and content hash of the bytes its lines were
// parsed from, the file's modification time then (or takenAt when given); the time it is
// added is now.
ReportFacts FactsOf(const std::string& path, const platform::ReadStamp& stamp,
                    std::optional<int64_t> takenAt = {});

// A report after its table is written: its facts and lines in one add.
AddResult AddReportFile(HistoryStore& store, const std::string& path,
                        const platform::ReadStamp& stamp, const KeptLines& lines,
                        std::optional<int64_t> takenAt = {}, const AddProgress& progress = {});

} // namespace history
