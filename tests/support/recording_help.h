/*
 * Test double for platform::Help that appends each HelpJump's file and topic to requests, in call
 * order, so that tests can compare them with ==.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/help.h"

namespace fake {

// Remembers every request.
class RecordingHelp : public platform::Help {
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

} // namespace fake
