#pragma once

#include <string>
#include <vector>

namespace platform {

// The staff's guide, "user-guide.md" with its pictures in "images/" beside it. Looked for,
// in this order, where the package installs it, <program's folder>/../share/doc/pelvar/,
// then where the build puts a copy, <program's folder>/doc/.
std::vector<std::string> UserGuidePlaces(const std::string& programFile);

// The first of those places that holds the guide; empty when none does.
std::string FindUserGuide(const std::string& programFile);

} // namespace platform
