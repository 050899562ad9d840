#pragma once

#include <string>

namespace platform {

// A number as a cell shows it: a whole number its decimal digits, any other number its
// shortest decimal form. The number must be finite.
std::string NumberText(double v);
std::string NumberText(float v);

} // namespace platform
