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

// The report at path as it was read for the exchange: the size and content hash of the
// bytes its lines were parsed from; its time the one given, else a date in the file's name,
// else the file's modification time then; the time it is added is now.
ReportFacts FactsOf(const std::string& path, const platform::ReadStamp& stamp,
                    const std::string& exchange, std::optional<int64_t> takenAt = {});

// Where a report's time came from, as the window and the lists show it.
std::string TakenFromText(TakenFrom from);

// What became of a report offered to the history.
struct AddOutcome {
    AddResult result = AddResult::Added;
    ReportFacts facts;               // as it was offered
    std::optional<KeptReport> match; // the kept report of the same content, when not added
};

// A report after its table is written: its facts and lines in one add.
AddOutcome AddReportFile(HistoryStore& store, const std::string& path,
                         const platform::ReadStamp& stamp, const std::string& exchange,
                         const KeptLines& lines, std::optional<int64_t> takenAt = {},
                         const AddProgress& progress = {});

// For the user: the report kept, and for which exchange; or which kept report it matched.
std::string OutcomeText(const AddOutcome& outcome);

} // namespace history
