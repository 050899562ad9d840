#pragma once

#include <memory>
#include <string>

#include "spreadsheet/automation.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/dispatch.h"

namespace fake {

// One engine of the test's own behind "Excel.Application", running or started alike, so
// that the test can read back through the model what the calls made.
class OwnEngine : public automation::ServerRegistry {
public:
    explicit OwnEngine(std::shared_ptr<engine::Application> app) : app_(std::move(app)) {}
    automation::Object GetActiveObject(const std::string&) override {
        return engine::ApplicationObject(app_);
    }
    automation::Object CreateObject(const std::string&) override {
        return engine::ApplicationObject(app_);
    }

private:
    std::shared_ptr<engine::Application> app_;
};

} // namespace fake
