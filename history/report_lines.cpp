#include "history/report_lines.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unordered_map>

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

// Digits only, the whole text, within int range.
std::optional<int> Number(std::string_view text) {
    int value = 0;
    if (text.empty() || text.front() == '-' || text.front() == '+')
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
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

std::vector<StoredLine> LinesOf(const sTeck<tApoint>& records) {
    std::vector<StoredLine> lines;
    std::unordered_map<LineKey, std::size_t, LineKeyHash> seen;
    for (int i = 0; i < records.Count(); ++i) {
        const tApoint r = records.At(i);
        if (r.ltg1 == -1)
            continue;
        StoredLine line{KeyOf(r), r.isDlu != 0, r.direction, r.counters};
        const auto [place, added] = seen.emplace(line.key, lines.size());
        if (added)
            lines.push_back(std::move(line));
        else
            lines[place->second] = std::move(line);
    }
    return lines;
}

AddResult AddReportFile(HistoryStore& store, const std::string& path,
                        const std::vector<StoredLine>& lines, std::optional<int64_t> takenAt,
                        const AddProgress& progress) {
    return store.AddReport(ReadReportFacts(path, takenAt), lines, progress);
}

std::optional<int64_t> ParseTakenTime(std::string_view text) {
    // YYYY-MM-DD, then optionally THH:MM.
    if (text.size() != 10 && text.size() != 16)
        return std::nullopt;
    if (text[4] != '-' || text[7] != '-' ||
        (text.size() == 16 && (text[10] != 'T' || text[13] != ':')))
        return std::nullopt;
    const auto year = Number(text.substr(0, 4));
    const auto month = Number(text.substr(5, 2));
    const auto day = Number(text.substr(8, 2));
    std::optional<int> hour = 0, minute = 0;
    if (text.size() == 16) {
        hour = Number(text.substr(11, 2));
        minute = Number(text.substr(14, 2));
    }
    if (!year || !month || !day || !hour || !minute || *month < 1 || *month > 12 || *day < 1 ||
        *day > 31 || *hour > 23 || *minute > 59)
        return std::nullopt;
    std::tm local{};
    local.tm_year = *year - 1900;
    local.tm_mon = *month - 1;
    local.tm_mday = *day;
    local.tm_hour = *hour;
    local.tm_min = *minute;
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    // mktime moves 31 February on to March: such a date is no date.
    if (seconds == -1 || local.tm_mday != *day || local.tm_mon != *month - 1)
        return std::nullopt;
    return static_cast<int64_t>(seconds);
}

std::string FormatTime(int64_t secondsSince1970) {
    const std::time_t seconds = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

std::string LineName(const LineKey& key) {
    return LineText(key);
}

std::optional<LineKey> ParseLineName(std::string_view text) {
    const std::size_t first = text.find('-');
    const std::size_t second = first == std::string_view::npos ? first : text.find('-', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    const auto ltg1 = Number(text.substr(0, first));
    const auto ltg2 = Number(text.substr(first + 1, second - first - 1));
    const auto pdc = Number(text.substr(second + 1));
    if (!ltg1 || !ltg2 || !pdc)
        return std::nullopt;
    return LineKey{*ltg1, *ltg2, *pdc};
}

} // namespace history
