#include "history/report_facts.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "history/times.h"

namespace history {

namespace {

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string FileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

struct TakenFromName {
    TakenFrom from;
    const char* text;
};
constexpr TakenFromName kTakenFromNames[] = {
    {TakenFrom::Earlier, "не записано"},     {TakenFrom::Given, "указано при добавлении"},
    {TakenFrom::FileName, "из имени файла"}, {TakenFrom::FileTime, "время изменения файла"},
    {TakenFrom::Corrected, "исправлено"},
};

} // namespace

ReportFacts FactsOf(const std::string& path, const platform::ReadStamp& stamp,
                    const std::string& exchange, std::optional<int64_t> takenAt) {
    // Every report the same would be kept once.
    if (stamp.sha256.empty())
        throw std::logic_error("отчет \"" + path + "\" не прочитан");
    ReportFacts facts;
    facts.fileName = path;
    facts.fileSize = stamp.size;
    facts.contentHash = stamp.sha256;
    facts.exchange = exchange;
    const std::optional<int64_t> named = TimeInFileName(FileNameOf(path));
    if (takenAt) {
        facts.takenAt = *takenAt;
        facts.takenFrom = TakenFrom::Given;
    } else if (named) {
        facts.takenAt = *named;
        facts.takenFrom = TakenFrom::FileName;
    } else {
        facts.takenAt = stamp.modifiedAt;
        facts.takenFrom = TakenFrom::FileTime;
    }
    facts.addedAt = Now();
    return facts;
}

std::string TakenFromText(TakenFrom from) {
    for (const TakenFromName& row : kTakenFromNames)
        if (row.from == from)
            return row.text;
    return kTakenFromNames[0].text;
}

AddOutcome AddReportFile(HistoryStore& store, const std::string& path,
                         const platform::ReadStamp& stamp, const std::string& exchange,
                         const KeptLines& lines, std::optional<int64_t> takenAt,
                         const AddProgress& progress) {
    AddOutcome outcome;
    outcome.facts = FactsOf(path, stamp, exchange, takenAt);
    const std::unique_ptr<LineSource> source = lines.Read();
    outcome.result = store.AddReport(outcome.facts, *source, progress);
    if (outcome.result == AddResult::AlreadyKept)
        outcome.match = store.ReportWithContent(exchange, outcome.facts.contentHash);
    return outcome;
}

std::string OutcomeText(const AddOutcome& outcome) {
    const std::string name = "\"" + FileNameOf(outcome.facts.fileName) + "\"";
    if (outcome.result == AddResult::Added)
        return "Отчет " + name + " от " + FormatShownTime(outcome.facts.takenAt) +
               " добавлен в историю станции \"" + outcome.facts.exchange + "\".";
    // Removed by another program since: nothing to name but the content.
    if (!outcome.match)
        return "Отчет " + name + " уже сохранен в истории станции \"" + outcome.facts.exchange +
               "\": не добавлен.";
    return "Отчет " + name + " совпадает с отчетом \"" + FileNameOf(outcome.match->facts.fileName) +
           "\" от " + FormatShownTime(outcome.match->facts.takenAt) +
           ", уже сохраненным в истории: не добавлен. Если дата неверна, исправьте ее в окне "
           "истории.";
}

} // namespace history
