#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "spreadsheet/automation.h"

namespace platform {
class DesktopOpener;
class UserDialogs;
} // namespace platform

namespace engine {

class Application;
class EngineWindow;

// Gives the engine its window: shown while "Visible" is true, hidden when it is put false,
// and redrawn as the engine changes. The engine tells of its changes on whatever thread
// made them, often the job's; the host carries them over to the user-interface thread and
// lets a burst of changes cause one redraw, at most ten a second.
class EngineWindowHost : public QObject {
    Q_OBJECT
public:
    EngineWindowHost(platform::UserDialogs& dialogs, platform::DesktopOpener& desktop,
                     QObject* parent = nullptr);
    ~EngineWindowHost() override;

    // Starts following app. From any thread; a second call for the same app does nothing.
    // Notices that app sends after this returns all reach the window.
    void Attach(std::shared_ptr<Application> app);

    // Null until an application is attached and the user-interface thread has taken it.
    EngineWindow* Window() const { return window_; }

    // Whether the program may end now. Runs what the engine has told meanwhile; while the
    // engine's window is open the program goes on. Then asks about every workbook that has
    // been shown and not saved since its last change; "Отмена" brings the window back and
    // the program goes on. Workbooks never shown, and those without values, are left
    // unasked.
    bool ReadyToEnd();

signals:
    void WindowCreated(QWidget* window);

private:
    // Shared with the listeners, which may outlive the host on another thread.
    struct Link {
        std::mutex mutex;
        EngineWindowHost* host = nullptr;
    };

    Q_INVOKABLE void Adopt();
    Q_INVOKABLE void ApplyVisible(bool visible);
    Q_INVOKABLE void ScheduleRefresh();
    void RefreshNow();

    platform::UserDialogs& dialogs_;
    platform::DesktopOpener& desktop_;
    std::shared_ptr<Link> link_;
    std::mutex mutex_;
    std::shared_ptr<Application> attached_; // set on any thread
    std::shared_ptr<Application> app_;      // the user-interface thread's copy
    EngineWindow* window_ = nullptr;
    QTimer refreshTimer_;
    QElapsedTimer sinceRefresh_;
};

// A registry that hands every engine it reaches to the host before the caller gets it,
// so that the window hears the engine's first "Visible".
class WindowedRegistry : public automation::ServerRegistry {
public:
    WindowedRegistry(automation::ServerRegistry& inner,
                     std::function<std::shared_ptr<Application>()> running, EngineWindowHost& host)
        : inner_(inner), running_(std::move(running)), host_(host) {}

    automation::Object GetActiveObject(const std::string& progId) override;
    automation::Object CreateObject(const std::string& progId) override;

private:
    void AttachRunning();

    automation::ServerRegistry& inner_;
    std::function<std::shared_ptr<Application>()> running_;
    EngineWindowHost& host_;
};

} // namespace engine
