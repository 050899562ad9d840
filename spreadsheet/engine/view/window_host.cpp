/*
 * Keeps the engine's window on the thread that owns this host, whichever thread the engine changes
 * on. Attach may run on any thread: it records the application under mutex_ and installs two
 * listeners. Those listeners post work back through the shared Link, and Adopt, on the host's
 * thread, builds the window. Visibility notices show or hide the window directly. Change notices
 * pass through ScheduleRefresh, whose single-shot timer keeps redraws at least kRefreshGapMs
 * apart. The WindowedRegistry at the end attaches each engine it hands out, and ReadyToEnd decides
 * at shutdown whether unsaved workbooks still need the user.
 */
#include "spreadsheet/engine/view/window_host.h"

#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/view/window.h"

namespace engine {

namespace {
constexpr qint64 kRefreshGapMs = 100;
}

EngineWindowHost::EngineWindowHost(platform::UserDialogs& dialogs, platform::DesktopOpener& desktop,
                                   QObject* parent)
    : QObject(parent), dialogs_(dialogs), desktop_(desktop), link_(std::make_shared<Link>()) {
    // Set without Link's lock because no listener holds the Link yet.
    link_->host = this;
    // Single-shot, so a burst of changes arms one pending refresh, not one per change.
    refreshTimer_.setSingleShot(true);
    connect(&refreshTimer_, &QTimer::timeout, this, &EngineWindowHost::RefreshNow);
    // Started here so the first ScheduleRefresh measures its gap from construction.
    sinceRefresh_.start();
}

EngineWindowHost::~EngineWindowHost() {
    {
        std::lock_guard lock(link_->mutex);
        // Cleared under Link's lock, so a listener on another thread either finishes posting
        // before this line or finds null afterwards. A call that was posted but not yet run is
        // dropped by Qt once its context object, this host, is destroyed.
        link_->host = nullptr;
    }
    std::shared_ptr<Application> app;
    {
        std::lock_guard lock(mutex_);
        // Only copied under mutex_; the listeners are cleared outside the lock.
        app = attached_;
    }
    if (app) {
        app->SetVisibilityListener({});
        // Replacing the listeners drops the application's copies of link_.
        app->SetChangeListener({});
    }
    delete window_;
}

void EngineWindowHost::Attach(std::shared_ptr<Application> app) {
    {
        std::lock_guard lock(mutex_);
        // A null app, or the app already recorded, returns before any listener is replaced, so
        // repeated calls change nothing.
        if (!app || attached_ == app)
            return;
        attached_ = app;
    }
    // The listeners reach the host only while it lives, and only on its own thread.
    std::shared_ptr<Link> link = link_;
    // The Link lock is held while posting, so the destructor cannot finish clearing host between
    // the check and the post.
    app->SetVisibilityListener([link](bool visible) {
        std::lock_guard lock(link->mutex);
        if (EngineWindowHost* host = link->host)
            QMetaObject::invokeMethod(
                host, [host, visible] { host->ApplyVisible(visible); }, Qt::QueuedConnection);
    });
    // Heard once until the next refresh says the changes have been seen.
    app->SetChangeListener([link] {
        std::lock_guard lock(link->mutex);
        if (EngineWindowHost* host = link->host)
            QMetaObject::invokeMethod(
                host, [host] { host->ScheduleRefresh(); }, Qt::QueuedConnection);
    });
    // On the host's own thread the window exists when Attach returns; from any other thread Adopt
    // is queued behind the listeners' earlier posts.
    if (QThread::currentThread() == thread())
        Adopt();
    else
        QMetaObject::invokeMethod(
            this, [this] { Adopt(); }, Qt::QueuedConnection);
}

void EngineWindowHost::Adopt() {
    std::shared_ptr<Application> app;
    {
        std::lock_guard lock(mutex_);
        app = attached_;
    }
    // Returns when nothing is attached, or when an earlier queued Adopt already took this app.
    if (!app || app == app_)
        return;
    app_ = app;
    app_->ChangesSeen(); // the new window reads everything
    // A later application replaces the window of the earlier one.
    delete window_;
    window_ = new EngineWindow(app_, dialogs_, desktop_);
    emit WindowCreated(window_);
    // The first visibility is read from the model, not from a notice, since notices sent before
    // the listeners were installed were never heard.
    ApplyVisible(app_->Read([](const Application& a) { return a.Visible(); }));
}

void EngineWindowHost::ApplyVisible(bool visible) {
    if (!window_)
        return;
    if (!visible) {
        window_->hide();
        return;
    }
    // Redrawn before showing, so the first paint is current. The restart makes the next scheduled
    // refresh wait a full gap.
    window_->Refresh();
    sinceRefresh_.restart();
    // Show, raise and activate happen only on the step from hidden to shown, so a repeated
    // "Visible" true does not take the focus again.
    if (!window_->isVisible()) {
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
}

void EngineWindowHost::ScheduleRefresh() {
    // A pending timer already covers this change, because RefreshNow reads everything.
    if (refreshTimer_.isActive())
        return;
    // Waits out the rest of the gap. Last refresh 30 ms ago gives 70 ms; 250 ms ago gives -150,
    // clamped to 0, so the timer fires on the next pass of the event loop.
    refreshTimer_.start(static_cast<int>(
        std::clamp<qint64>(kRefreshGapMs - sinceRefresh_.elapsed(), 0, kRefreshGapMs)));
}

void EngineWindowHost::RefreshNow() {
    // Before reading, so that a change made meanwhile asks for the next refresh.
    if (app_)
        app_->ChangesSeen();
    // A hidden window is not redrawn; ApplyVisible(true) refreshes it when it is shown.
    if (window_ && window_->isVisible())
        window_->Refresh();
    sinceRefresh_.restart();
}

bool EngineWindowHost::ReadyToEnd() {
    // Delivers posted events queued for this host now, so queued Adopt or visibility calls act
    // before the decision.
    QCoreApplication::sendPostedEvents(this);
    // No window means no engine was ever adopted, so nothing holds the program.
    if (!window_)
        return true;
    if (window_->isVisible())
        return false;
    // Collected inside Read, then asked about outside it, so the dialogs run without the model
    // being held.
    std::vector<std::shared_ptr<Workbook>> unsaved;
    app_->Read([&](const Application& a) {
        for (const auto& book : a.Workbooks())
            if (book->ShownEver() && book->Modified() && book->HoldsValues())
                unsaved.push_back(book);
    });
    // A false CloseBooks puts "Visible" back to true in the model as well as on screen, and ending
    // is refused.
    if (!window_->CloseBooks(unsaved)) {
        app_->Modify([](Application& a) { a.SetVisible(true); });
        ApplyVisible(true);
        return false;
    }
    return true;
}

automation::Object WindowedRegistry::GetActiveObject(const std::string& progId) {
    // The inner registry is called first; if it throws, nothing is attached and the exception
    // reaches the caller.
    automation::Object server = inner_.GetActiveObject(progId);
    AttachRunning();
    return server;
}

automation::Object WindowedRegistry::CreateObject(const std::string& progId) {
    automation::Object server = inner_.CreateObject(progId);
    AttachRunning();
    return server;
}

void WindowedRegistry::AttachRunning() {
    // running_ may yield null, for example when no engine is running; then nothing is attached.
    if (std::shared_ptr<Application> app = running_())
        host_.Attach(std::move(app));
}

} // namespace engine
