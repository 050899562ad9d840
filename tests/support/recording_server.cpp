/*
 * Each RecordingObject turns an Invoke into a Call carrying its label and hands it to
 * RecordingServer::Answer. Answer logs the call under the mutex, applies FailOn, then asks the
 * responder. Otherwise a put gets an empty value and anything else a new RecordingObject labelled
 * target.member(args). Labels thus spell out the path of calls, such as app, then app.WorkBooks(),
 * then app.WorkBooks().Open("a"). Registry hands out the app object as its mode allows.
 */
#include "tests/support/recording_server.h"

namespace fake {
namespace {

const char* KindName(automation::CallKind kind) {
    switch (kind) {
    case automation::CallKind::Get:
        return "get";
    case automation::CallKind::Put:
        return "put";
    case automation::CallKind::Call:
        return "call";
    }
    // Reached only for a value outside the three kinds.
    return "?";
}

// The Describe text of each argument, comma-separated inside parentheses; no arguments give ().
std::string ArgsText(const std::vector<automation::Variant>& args) {
    std::string text = "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i)
            text += ", ";
        text += args[i].Describe();
    }
    return text + ")";
}

class RecordingObject : public automation::Dispatch {
public:
    // live counts the objects alive; it outlives the server when a test keeps an object.
    RecordingObject(RecordingServer& server, std::string label,
                    std::shared_ptr<std::atomic<int>> live = nullptr)
        : server_(server), label_(std::move(label)), live_(std::move(live)) {
        // The app object is made without a counter, so LiveObjects counts only answered objects.
        if (live_)
            ++*live_;
    }
    ~RecordingObject() override {
        if (live_)
            --*live_;
    }

    automation::Variant Invoke(automation::CallKind kind, std::string_view member,
                               std::span<const automation::Variant> args) override {
        return server_.Answer(Call{label_, kind, std::string(member), {args.begin(), args.end()}});
    }

private:
    RecordingServer& server_;
    std::string label_;
    std::shared_ptr<std::atomic<int>> live_;
};

} // namespace

std::string Call::Text() const {
    return target + " " + KindName(kind) + " " + member + ArgsText(args);
}

RecordingServer::RecordingServer()
    : live_(std::make_shared<std::atomic<int>>(0)),
      app_(automation::MakeObject<RecordingObject>(*this, "app")) {}

void RecordingServer::FailOn(std::string member) {
    std::lock_guard lock(mutex_);
    failOn_ = std::move(member);
}

automation::Variant RecordingServer::Answer(Call call) {
    Responder responder;
    {
        std::lock_guard lock(mutex_);
        // Logged before the FailOn check, so calls that fail still show in Log.
        calls_.push_back(call);
        if (!failOn_.empty() && automation::SameName(call.member, failOn_))
            throw automation::AutomationError(call.member, "сервер отказал");
        // The responder is copied under the lock and called outside it, so a responder that calls
        // back into the server does not deadlock on the mutex.
        responder = responder_;
    }
    if (responder) {
        if (std::optional<automation::Variant> answer = responder(call))
            return *answer;
    }
    if (call.kind == automation::CallKind::Put)
        return {};
    return automation::MakeObject<RecordingObject>(
        *this, call.target + "." + call.member + ArgsText(call.args), live_);
}

std::vector<std::string> RecordingServer::Log() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const Call& c : calls_)
        lines.push_back(c.Text());
    return lines;
}

std::vector<std::string> RecordingServer::LogOf(const std::string& member) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const Call& c : calls_)
        if (automation::SameName(c.member, member))
            lines.push_back(c.Text());
    return lines;
}

void RecordingServer::ClearLog() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

int RecordingServer::LiveObjects() const {
    return live_->load();
}

// Only Running answers here. StartOnly lets CreateObject succeed but not this, and Nothing fails
// both. Each request is recorded even when it throws.
automation::Object Registry::GetActiveObject(const std::string& progId) {
    requests.push_back("GetActiveObject " + progId);
    if (mode_ != Mode::Running)
        throw automation::AutomationError(progId, "сервер не запущен");
    return server_.App();
}

automation::Object Registry::CreateObject(const std::string& progId) {
    requests.push_back("CreateObject " + progId);
    if (mode_ == Mode::Nothing)
        throw automation::AutomationError(progId, "сервер не установлен");
    return server_.App();
}

} // namespace fake
