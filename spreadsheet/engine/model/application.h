#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "spreadsheet/engine/model/workbook.h"

namespace engine {

// The embedded spreadsheet application: its open workbooks and settings.
//
// One lock guards the whole model. Automation calls take it for each call; other threads
// (the engine's window) read through Read and change through Modify. Every other member
// function expects the lock to be held, that is, to run inside Read, Modify or a call.
// Never call Read or Modify from inside another: the lock is not recursive.
//
// Listeners run after the lock has been released, on the thread that made the change.
class Application {
public:
    Application() = default;
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    template <typename F> decltype(auto) Read(F&& f) const {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(*this);
    }
    template <typename F> decltype(auto) Modify(F&& f) {
        NoticeSender send;
        std::lock_guard lock(mutex_);
        NoticeTaker take{*this, send.notices};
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
    uint64_t ChangeCount() const { return changeCount_; }
    void NoteChange();

    // Set outside Read and Modify. The visibility listener hears every put of "Visible".
    void SetVisibilityListener(std::function<void(bool)> listener);
    void SetChangeListener(std::function<void()> listener);

private:
    struct Notices {
        std::optional<bool> visible;
        bool changed = false;
        std::function<void(bool)> onVisible;
        std::function<void()> onChange;
    };
    // Destroyed after the lock: tells the listeners.
    struct NoticeSender {
        Notices notices;
        ~NoticeSender();
    };
    // Destroyed while the lock is still held: collects what happened.
    struct NoticeTaker {
        Application& app;
        Notices& into;
        ~NoticeTaker();
    };

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Workbook>> books_;
    std::shared_ptr<Workbook> active_;
    int sheetsInNewWorkbook_ = 3;
    int bookCounter_ = 0;
    uint64_t activationClock_ = 0;
    bool visible_ = false;
    uint64_t changeCount_ = 0;
    std::optional<bool> pendingVisible_;
    bool pendingChange_ = false;
    std::function<void(bool)> onVisible_;
    std::function<void()> onChange_;
};

// A fresh application of its own, apart from the process-wide one.
std::shared_ptr<Application> NewApplication(int sheetsInNewWorkbook = 3);

} // namespace engine
