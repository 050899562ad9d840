#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/store/history_store.h"

// What the history keeps of a report file besides its lines.
namespace history {

// The report file's size, content hash and modification time (or takenAt when given); the
// time it is added is now. Throws HistoryError naming the file when it cannot be read.
ReportFacts ReadReportFacts(const std::string& path, std::optional<int64_t> takenAt = {});

// A report after its table is written: its facts and lines in one add.
AddResult AddReportFile(HistoryStore& store, const std::string& path,
                        const std::vector<StoredLine>& lines, std::optional<int64_t> takenAt = {},
                        const AddProgress& progress = {});

} // namespace history
