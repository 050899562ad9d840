#pragma once

#include <string>

namespace platform {

class UserDialogs;

// Opens a help file at a topic.
class Help {
public:
    virtual ~Help() = default;
    virtual void HelpJump(const std::string& helpFile, const std::string& topic) = 0;
};

} // namespace platform
