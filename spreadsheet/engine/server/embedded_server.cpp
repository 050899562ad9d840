/*
 * Keeps one process-wide registry whose mutex guards the single running Application. CreateObject
 * starts that instance on its first call and returns the same one afterwards, while
 * GetActiveObject and Running only read it. Both object entry points check the program name before
 * taking the lock.
 */
#include "spreadsheet/engine/server/embedded_server.h"

#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/dispatch.h"

namespace engine {

namespace {
constexpr const char* kProgId = "Excel.Application";

void CheckProgId(const std::string& progId) {
    if (!automation::SameName(progId, kProgId))
        throw automation::AutomationError(progId, "нет такого сервера");
}

// A function-local static is built on first use, so callers never see it before it is constructed.
EmbeddedServerRegistry& ProcessRegistry() {
    static EmbeddedServerRegistry registry;
    return registry;
}
} // namespace

automation::Object EmbeddedServerRegistry::GetActiveObject(const std::string& progId) {
    CheckProgId(progId);
    std::lock_guard lock(mutex_);
    if (!running_)
        throw automation::AutomationError(progId, "сервер не запущен");
    return ApplicationObject(running_);
}

automation::Object EmbeddedServerRegistry::CreateObject(const std::string& progId) {
    CheckProgId(progId);
    // The check and the start happen under one lock, so two concurrent first calls still start
    // only one instance.
    std::lock_guard lock(mutex_);
    if (!running_)
        running_ = NewApplication();
    return ApplicationObject(running_);
}

std::shared_ptr<Application> EmbeddedServerRegistry::Running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

automation::ServerRegistry& EmbeddedRegistry() {
    return ProcessRegistry();
}

std::shared_ptr<Application> RunningApplication() {
    return ProcessRegistry().Running();
}

} // namespace engine
