/*
 * Compares the two report files' modification times to warn of a swapped pair, and names both
 * reports for the summary heading by file name and last write time, all read through
 * std::filesystem with error codes instead of exceptions.
 */
#include "compare/report_order.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/local_time.h"

namespace compare {

std::string SwappedReportsWarning(const std::string& older, const std::string& newer) {
    std::error_code olderError, newerError;
    const auto olderTime = std::filesystem::last_write_time(older, olderError);
    const auto newerTime = std::filesystem::last_write_time(newer, newerError);
    // Equal times give no warning; only an older file written strictly later does.
    if (olderError || newerError || olderTime <= newerTime)
        return {};
    return "Отчет \"" + older + "\" новее отчета \"" + newer + "\": возможно, они перепутаны.";
}

namespace {

std::string ReportText(const char* which, const std::string& path) {
    if (path.empty())
        return which;
    std::string text =
        std::string(which) + " \"" + std::filesystem::path(path).filename().string() + "\"";
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (!error)
        text += " от " + platform::LocalTimeText(
                             std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                                 std::chrono::file_clock::to_sys(written)));
    return text;
}

} // namespace

std::string ComparedReportsText(const std::string& older, const std::string& newer) {
    return ReportText("старый", older) + ", " + ReportText("новый", newer);
}

} // namespace compare
