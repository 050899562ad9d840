#include "history/report_facts.h"

#include <cerrno>
#include <chrono>
#include <sys/stat.h>

#include "history/sha256.h"
#include "platform/error_text.h"
#include "platform/input_reading.h"

namespace history {

namespace {

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

[[noreturn]] void CannotRead(const std::string& path, const std::string& why) {
    throw HistoryError(HistoryError::Kind::Failed,
                       "Отчет \"" + path + "\" не добавлен в историю: " + why);
}

} // namespace

ReportFacts ReadReportFacts(const std::string& path, std::optional<int64_t> takenAt) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        CannotRead(path, platform::SystemErrorText(errno));
    std::string bytes;
    try {
        bytes = platform::ReadInputFile(path, platform::kReportSizeLimit);
    } catch (const platform::InputFileError& error) {
        CannotRead(path, error.what());
    }
    ReportFacts facts;
    facts.fileName = path;
    facts.fileSize = static_cast<int64_t>(bytes.size());
    facts.contentHash = Sha256Hex(bytes);
    facts.takenAt = takenAt ? *takenAt : static_cast<int64_t>(info.st_mtime);
    facts.addedAt = Now();
    return facts;
}

AddResult AddReportFile(HistoryStore& store, const std::string& path,
                        const std::vector<StoredLine>& lines, std::optional<int64_t> takenAt,
                        const AddProgress& progress) {
    return store.AddReport(ReadReportFacts(path, takenAt), lines, progress);
}

} // namespace history
