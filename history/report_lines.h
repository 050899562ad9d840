#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/store/history_store.h"
#include "records/line_key.h"
#include "records/records.h"
#include "records/steck.h"

// Turning a report that was read into what the history keeps, and the names and times the
// history shows.
namespace history {

// The report file's size, content hash and modification time (or takenAt when given); the
// time it is added is now. Throws HistoryError naming the file when it cannot be read.
ReportFacts ReadReportFacts(const std::string& path, std::optional<int64_t> takenAt = {});

// The records as lines: a block whose LTG line could not be read names no line and is left
// out; a line printed twice in one report is kept with its last printing, the latest values.
std::vector<StoredLine> LinesOf(const sTeck<tApoint>& records);

// A report after its table is written: its facts and lines in one add.
AddResult AddReportFile(HistoryStore& store, const std::string& path,
                        const std::vector<StoredLine>& lines, std::optional<int64_t> takenAt = {},
                        const AddProgress& progress = {});

// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM", local time; nothing for any other text.
std::optional<int64_t> ParseTakenTime(std::string_view text);
// Local time as "YYYY-MM-DD HH:MM".
std::string FormatTime(int64_t secondsSince1970);

// A line as the table names it: "10-0-0".
std::string LineName(const LineKey& key);
std::optional<LineKey> ParseLineName(std::string_view text);

} // namespace history
