/*
 * Keeps the open workbooks, the active one and the settings, and turns the end of each access into
 * listener calls. Each setter records its change with NoteChange, and SetVisible also fills
 * pendingVisible_; when an Access ends with someone to tell, LeaveAndTell gathers what to say,
 * leaves the gate and only then calls the listeners. When the active workbook closes, the open
 * workbook with the highest activation stamp takes its place.
 */
#include "spreadsheet/engine/model/application.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

// The listeners are copied into Notices while still inside the access, because once the gate is
// left another thread's access may replace onVisible_ or onChange_.
void Application::LeaveAndTell(bool locked) {
    Notices notices;
    if (pendingVisible_) {
        notices.visible = pendingVisible_;
        // Reset so that the next access does not report the same put again.
        pendingVisible_.reset();
        if (onVisible_)
            notices.onVisible = onVisible_;
    }
    if (notes_.pending) {
        notes_.pending = false;
        // Copied only when the listener is told, once until ChangesSeen.
        if (onChange_ && !changeHeard_.load(std::memory_order_relaxed)) {
            // Set before the call, so changes made during the listener's run, or on other threads,
            // do not queue a second notice before ChangesSeen.
            changeHeard_.store(true, std::memory_order_relaxed);
            notices.onChange = onChange_;
        }
    }
    // The gate is left before any listener runs: accesses do not nest, so a listener could not
    // read the model otherwise.
    gate_.Leave(locked);
    // A listener's failure must not reach the caller, whose call has already succeeded.
    try {
        if (notices.visible && notices.onVisible)
            notices.onVisible(*notices.visible);
        if (notices.onChange)
            notices.onChange();
    } catch (...) {
    }
}

Application::~Application() {
    // Only workbooks still in books_ are detached; closed ones were removed from it by
    // CloseWorkbook.
    for (const auto& book : books_)
        book->Detach();
}

std::shared_ptr<Workbook> Application::ActiveWorkbook() const {
    return active_;
}

std::shared_ptr<Workbook> Application::AddWorkbook() {
    // bookCounter_ only grows, so a workbook made after two others gets number 3 even if one of
    // them was closed.
    auto book = std::make_shared<Workbook>("Книга" + std::to_string(++bookCounter_), this);
    for (int i = 1; i <= sheetsInNewWorkbook_; ++i)
        book->AddSheet("Лист" + std::to_string(i));
    return AddOpenedWorkbook(std::move(book), {});
}

std::shared_ptr<Workbook> Application::AddOpenedWorkbook(std::shared_ptr<Workbook> book,
                                                         const std::string& path) {
    book->Attach(this);
    book->MarkOpened(path);
    // The push_back must come before ActivateWorkbook, which throws for a workbook not in books_.
    books_.push_back(book);
    ActivateWorkbook(*book);
    // A workbook added while the application is visible is marked shown at once; SetVisible marks
    // the others when it turns visible.
    if (visible_)
        book->MarkShown();
    return book;
}

void Application::CloseWorkbook(Workbook& book) {
    const auto found = std::find_if(books_.begin(), books_.end(),
                                    [&book](const auto& b) { return b.get() == &book; });
    // Closing a workbook twice, or one this application does not hold, throws and changes nothing.
    if (found == books_.end())
        throw std::invalid_argument("книга \"" + book.Name() + "\" уже закрыта");
    book.MarkClosed();
    books_.erase(found);
    // Only closing the active workbook picks a new one. Activating A (stamp 1), B (2), then A (3)
    // and closing A makes B active; with no workbook left, active_ becomes null.
    if (active_.get() == &book) {
        const auto latest =
            std::max_element(books_.begin(), books_.end(), [](const auto& a, const auto& b) {
                return a->ActivatedAt() < b->ActivatedAt();
            });
        active_ = latest == books_.end() ? nullptr : *latest;
    }
    NoteChange();
}

void Application::ActivateWorkbook(Workbook& book) {
    const auto found = std::find_if(books_.begin(), books_.end(),
                                    [&book](const auto& b) { return b.get() == &book; });
    if (found == books_.end())
        throw std::invalid_argument("книга \"" + book.Name() + "\" закрыта");
    active_ = *found;
    // activationClock_ only grows, so each stamp is higher than all before it, which is the order
    // CloseWorkbook relies on.
    book.SetActivatedAt(++activationClock_);
    NoteChange();
}

void Application::SetSheetsInNewWorkbook(int count) {
    if (count < 1 || count > 255)
        throw std::invalid_argument("число листов должно быть от 1 до 255, а не " +
                                    std::to_string(count));
    sheetsInNewWorkbook_ = count;
    NoteChange();
}

void Application::SetVisible(bool visible) {
    visible_ = visible;
    // Only turning visible marks the workbooks shown; hiding leaves them as they are.
    if (visible)
        for (const auto& book : books_)
            book->MarkShown();
    // Every put is queued, even one that keeps the value; a second put in the same access replaces
    // the first, so the listener hears only the last.
    pendingVisible_ = visible;
    NoteChange();
}

void Application::SetVisibilityListener(std::function<void(bool)> listener) {
    Access access(*this);
    onVisible_ = std::move(listener);
}

void Application::SetChangeListener(std::function<void()> listener) {
    Access access(*this);
    onChange_ = std::move(listener);
    // A new listener hears the next change even if the previous one was told and ChangesSeen never
    // came.
    changeHeard_.store(false, std::memory_order_relaxed);
}

std::shared_ptr<Application> NewApplication(int sheetsInNewWorkbook) {
    auto app = std::make_shared<Application>();
    // Goes through Modify so the setter runs inside an access; a count outside 1..255 makes
    // NewApplication throw.
    app->Modify(
        [sheetsInNewWorkbook](Application& a) { a.SetSheetsInNewWorkbook(sheetsInNewWorkbook); });
    return app;
}

} // namespace engine
