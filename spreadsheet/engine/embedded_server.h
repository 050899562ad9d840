#pragma once

#include <memory>

#include "spreadsheet/automation.h"

namespace engine {

class Application;

// The embedded engine registered as "Excel.Application": the first CreateObject starts the
// process-wide instance, GetActiveObject attaches to it once it runs.
automation::ServerRegistry& EmbeddedRegistry();

// The running process-wide instance, or null before the first start.
std::shared_ptr<Application> RunningApplication();

} // namespace engine
