#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "spreadsheet/automation.h"

// A stand-in automation server that records every call in order. Every get and call answers
// with a new object unless the responder says otherwise; every put is accepted.
namespace fake {

struct Call {
    std::string target; // label of the object called, e.g. app.WorkBooks()
    automation::CallKind kind;
    std::string member;
    std::vector<automation::Variant> args;

    // "app.WorkBooks() call add()", "app put SheetsInNewWorkbook(2)"
    std::string Text() const;
};

class RecordingServer {
public:
    // Returns a value to answer with, or nothing for the default answer; may throw
    // automation::AutomationError to make the call fail.
    using Responder = std::function<std::optional<automation::Variant>(const Call&)>;

    RecordingServer();

    automation::Object App() const { return app_; }
    void SetResponder(Responder responder) { responder_ = std::move(responder); }
    // Every later call of member fails, before the responder is asked.
    void FailOn(std::string member);

    std::vector<std::string> Log() const;                            // every call as Text()
    std::vector<std::string> LogOf(const std::string& member) const; // calls of one member
    void ClearLog();
    // Objects answered so far that are still held by someone besides the server.
    int LiveObjects() const;

    // Used by the objects.
    automation::Variant Answer(Call call);

private:
    mutable std::mutex mutex_;
    Responder responder_;
    std::string failOn_;
    std::vector<Call> calls_;
    std::shared_ptr<std::atomic<int>> live_;
    automation::Object app_;
};

// A registry with the recording server behind "Excel.Application".
class Registry : public automation::ServerRegistry {
public:
    enum class Mode { Running, StartOnly, Nothing };
    Registry(RecordingServer& server, Mode mode) : server_(server), mode_(mode) {}

    automation::Object GetActiveObject(const std::string& progId) override;
    automation::Object CreateObject(const std::string& progId) override;

    std::vector<std::string> requests; // "GetActiveObject Excel.Application", ...

private:
    RecordingServer& server_;
    Mode mode_;
};

} // namespace fake
