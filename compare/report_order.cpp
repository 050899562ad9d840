#include "compare/report_order.h"

#include <filesystem>
#include <system_error>

namespace compare {

std::string SwappedReportsWarning(const std::string& older, const std::string& newer) {
    std::error_code olderError, newerError;
    const auto olderTime = std::filesystem::last_write_time(older, olderError);
    const auto newerTime = std::filesystem::last_write_time(newer, newerError);
    if (olderError || newerError || olderTime <= newerTime)
        return {};
    return "Отчет \"" + older + "\" новее отчета \"" + newer + "\": возможно, они перепутаны.";
}

} // namespace compare
