#include "history/report_facts.h"

#include <chrono>
#include <stdexcept>

namespace history {

namespace {

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

ReportFacts FactsOf(const std::string& path, const platform::ReadStamp& stamp,
                    std::optional<int64_t> takenAt) {
    // Every report the same would be kept once.
    if (stamp.sha256.empty())
        throw std::logic_error("отчет \"" + path + "\" не прочитан");
    ReportFacts facts;
    facts.fileName = path;
    facts.fileSize = stamp.size;
    facts.contentHash = stamp.sha256;
    facts.takenAt = takenAt ? *takenAt : stamp.modifiedAt;
    facts.addedAt = Now();
    return facts;
}

AddResult AddReportFile(HistoryStore& store, const std::string& path,
                        const platform::ReadStamp& stamp, const KeptLines& lines,
                        std::optional<int64_t> takenAt, const AddProgress& progress) {
    const std::unique_ptr<LineSource> source = lines.Read();
    return store.AddReport(FactsOf(path, stamp, takenAt), *source, progress);
}

} // namespace history
