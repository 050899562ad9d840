#pragma once

#include <chrono>
#include <string>

namespace platform {

// "05.03.2026 08:07": a moment in the computer's own time zone, as the staff write it, or
// in another strftime format.
std::string LocalTimeText(std::chrono::system_clock::time_point at,
                          const char* format = "%d.%m.%Y %H:%M");

} // namespace platform
