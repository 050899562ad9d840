#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "spreadsheet/engine/model/access_gate.h"
#include "spreadsheet/engine/model/workbook.h"

namespace engine {

// The embedded spreadsheet application: its open workbooks and settings.
//
// One thread at a time works on the model. Automation calls run each inside an access;
// other code (the engine's window, the saving of a file) reads through Read and changes
// through Modify, which are accesses too. Every other member function expects to run
// inside one. Never start an access inside another: they do not nest.
//
// Accesses go through an AccessGate, which lets a thread that has the model to itself in
// without a lock.
//
// Listeners run after the access has ended, on the thread that made the change.
class Application {
public:
    Application() = default;
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    template <typename F> decltype(auto) Read(F&& f) const {
        Access access(const_cast<Application&>(*this));
        return std::forward<F>(f)(*this);
    }
    template <typename F> decltype(auto) Modify(F&& f) {
        Access access(*this);
        return std::forward<F>(f)(*this);
    }

    // Open workbooks in the order they were made or opened.
    const std::vector<std::shared_ptr<Workbook>>& Workbooks() const { return books_; }
    // Null when no workbook is open.
    std::shared_ptr<Workbook> ActiveWorkbook() const;

    // A new workbook "КнигаN" with SheetsInNewWorkbook sheets "Лист1", "Лист2", ...; it
    // becomes the active one.
    std::shared_ptr<Workbook> AddWorkbook();
    // A workbook read from path joins the open ones and becomes the active one; from now on
    // the application hears of its changes.
    std::shared_ptr<Workbook> AddOpenedWorkbook(std::shared_ptr<Workbook> book,
                                                const std::string& path);
    // The workbook active before it becomes active again.
    void CloseWorkbook(Workbook& book);
    void ActivateWorkbook(Workbook& book);

    int SheetsInNewWorkbook() const { return sheetsInNewWorkbook_; }
    void SetSheetsInNewWorkbook(int count); // 1..255
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    // Goes up with every change of any workbook or setting.
    uint64_t ChangeCount() const { return notes_.count; }
    void NoteChange() { notes_.Note(); }
    // Where the workbooks note their changes.
    ChangeNotes& Notes() { return notes_; }

    // Set outside Read and Modify. The visibility listener hears every put of "Visible".
    // The change listener hears the first change after it was set or after the last
    // ChangesSeen, so that a burst of changes costs one notice.
    void SetVisibilityListener(std::function<void(bool)> listener);
    void SetChangeListener(std::function<void()> listener);
    // The change listener's owner is about to look at the model: the next change is news.
    // From any thread, outside an access.
    void ChangesSeen() { changeHeard_.store(false, std::memory_order_relaxed); }

private:
    // What an access has to tell the listeners once it has ended.
    struct Notices {
        std::optional<bool> visible;
        std::function<void(bool)> onVisible;
        std::function<void()> onChange;
    };
    class Access {
    public:
        explicit Access(Application& app) : app_(app), locked_(app.gate_.Enter()) {}
        ~Access() {
            // Nearly every call changes something, and mostly nobody is to be told.
            if (app_.pendingVisible_ || (app_.notes_.pending && app_.onChange_ &&
                                         !app_.changeHeard_.load(std::memory_order_relaxed))) {
                app_.LeaveAndTell(locked_);
                return;
            }
            app_.notes_.pending = false;
            app_.gate_.Leave(locked_);
        }
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;

    private:
        Application& app_;
        bool locked_;
    };

    // Ends the access, then tells the listeners what happened in it.
    void LeaveAndTell(bool locked);

    AccessGate gate_;

    std::vector<std::shared_ptr<Workbook>> books_;
    std::shared_ptr<Workbook> active_;
    int sheetsInNewWorkbook_ = 3;
    int bookCounter_ = 0;
    uint64_t activationClock_ = 0;
    bool visible_ = false;
    ChangeNotes notes_;
    std::optional<bool> pendingVisible_;
    std::function<void(bool)> onVisible_;
    std::function<void()> onChange_;
    std::atomic<bool> changeHeard_{false};
};

// A fresh application of its own, apart from the process-wide one.
std::shared_ptr<Application> NewApplication(int sheetsInNewWorkbook = 3);

} // namespace engine
