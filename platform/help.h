#pragma once

#include <string>
#include <vector>

namespace platform {

class UserDialogs;

// Opens a help file at a topic.
class Help {
public:
    virtual ~Help() = default;
    virtual void HelpJump(const std::string& helpFile, const std::string& topic) = 0;
};

// Remembers every request; for tests.
class RecordingHelp : public Help {
public:
    struct Request {
        std::string helpFile;
        std::string topic;
        bool operator==(const Request&) const = default;
    };
    void HelpJump(const std::string& helpFile, const std::string& topic) override {
        requests.push_back({helpFile, topic});
    }
    std::vector<Request> requests;
};

} // namespace platform
