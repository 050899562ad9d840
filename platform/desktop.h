#pragma once

#include <string>

namespace platform {

// Hands a file to the desktop's default application for its type.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // False when the desktop has no application for such files or could not start one.
    virtual bool OpenWithDefaultApplication(const std::string& path) = 0;
};

} // namespace platform
