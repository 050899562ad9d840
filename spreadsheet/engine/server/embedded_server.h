#pragma once

#include <memory>
#include <mutex>

#include "spreadsheet/automation.h"

namespace engine {

class Application;

// The embedded engine registered as "Excel.Application" (the name compares without case):
// the first CreateObject starts the instance, later ones and GetActiveObject return it.
// GetActiveObject fails until it has been started. Any other name fails.
class EmbeddedServerRegistry : public automation::ServerRegistry {
public:
    automation::Object GetActiveObject(const std::string& progId) override;
    automation::Object CreateObject(const std::string& progId) override;

    // The running instance, or null before the first start.
    std::shared_ptr<Application> Running() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<Application> running_;
};

// The process-wide registry; it needs no window.
automation::ServerRegistry& EmbeddedRegistry();

// The running process-wide instance, or null before the first start.
std::shared_ptr<Application> RunningApplication();

} // namespace engine
