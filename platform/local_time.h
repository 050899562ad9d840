#pragma once

#include <chrono>
#include <string>

namespace platform {

// "05.03.2026 08:07": a moment in the computer's own time zone, as the staff write it.
std::string LocalTimeText(std::chrono::system_clock::time_point at);

} // namespace platform
