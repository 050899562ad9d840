#pragma once

#include <string>

// The application-wide settings made at start.
struct TApplication {
    std::string HelpFile;
    std::string Title;
};

TApplication& Application();
