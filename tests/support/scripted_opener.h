#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace fake {

// A desktop that has, or has not, an application for every file; remembers what it was
// given.
class ScriptedOpener : public platform::DesktopOpener {
public:
    bool OpenWithDefaultApplication(const std::string& path) override {
        opened.push_back(path);
        if (onOpen)
            onOpen(path);
        return hasApplication;
    }

    bool hasApplication = true;
    std::vector<std::string> opened;
    // Runs while the program waits for the answer, as an application reading the file would.
    std::function<void(const std::string&)> onOpen;
};

} // namespace fake
