#pragma once

#include <string>

namespace platform {

// A number as a cell shows it: a whole number its decimal digits, any other number its
// shortest decimal form. The number must be finite.
std::string NumberText(double v);
std::string NumberText(float v);

// A number as a spreadsheet application shows a cell's value: rounded to 15 significant
// digits first, so that 0.1*3*30 shows as 9 and 0.1+0.2 as 0.3. The number must be finite.
std::string ShownNumberText(double v);

} // namespace platform
