/*
 * Converts a moment to local calendar time with the reentrant localtime_r, then formats it with
 * strftime into a 32-byte buffer.
 */
#include "platform/local_time.h"

#include <ctime>

namespace platform {

std::string LocalTimeText(std::chrono::system_clock::time_point at, const char* format) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

} // namespace platform
