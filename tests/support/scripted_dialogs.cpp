/*
 * Each answer queue is a deque under one mutex, taken from the front, and every call first records
 * what was shown through Record, then takes its answer. Record copies the hook under the lock and
 * calls it after releasing the lock. A hook can therefore call back into the object, for example
 * to queue an answer or read History, without deadlocking. Because the answer is taken only after
 * the hook has run, an answer the hook queues is the one that dialog returns.
 */
#include "tests/support/scripted_dialogs.h"

namespace fake {

void ScriptedDialogs::QueueFile(std::optional<std::string> answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
}

void ScriptedDialogs::QueueSaveAnswer(SaveAnswer answer) {
    std::lock_guard lock(mutex_);
    saveAnswers_.push_back(answer);
}

void ScriptedDialogs::SetOnShown(std::function<void(const Shown&)> hook) {
    std::lock_guard lock(mutex_);
    onShown_ = std::move(hook);
}

void ScriptedDialogs::Record(const Shown& shown) {
    std::function<void(const Shown&)> hook;
    {
        std::lock_guard lock(mutex_);
        history_.push_back(shown);
        hook = onShown_;
    }
    if (hook)
        hook(shown);
}

void ScriptedDialogs::MessageBox(const std::string& text, const std::string& caption,
                                 MsgIcon icon) {
    Record(Shown{Shown::Message, text, caption, icon, {}});
}

std::optional<std::string> ScriptedDialogs::RunFileDialog(FileDialogKind kind,
                                                          const std::string& filter,
                                                          const std::string& fileName) {
    // Any kind other than Open or Save is recorded as SaveDialogAskingToReplace.
    const Shown::Kind shownKind = kind == FileDialogKind::Open   ? Shown::OpenDialog
                                  : kind == FileDialogKind::Save ? Shown::SaveDialog
                                                                 : Shown::SaveDialogAskingToReplace;
    // The starting file name goes in text and the filter in filter; the caption stays empty.
    Record(Shown{shownKind, fileName, {}, MsgIcon::None, filter});
    std::lock_guard lock(mutex_);
    if (answers_.empty())
        return std::nullopt;
    std::optional<std::string> answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

SaveAnswer ScriptedDialogs::AskSaveChanges(const std::string& workbookName) {
    Record(Shown{Shown::AskSave, workbookName, {}, MsgIcon::None, {}});
    return NextSaveAnswer();
}

SaveAnswer ScriptedDialogs::AskSaveAll(const std::vector<std::string>& workbookNames) {
    std::string names;
    for (const std::string& name : workbookNames)
        names += (names.empty() ? "" : "\n") + name;
    Record(Shown{Shown::AskSaveAll, names, {}, MsgIcon::None, {}});
    return NextSaveAnswer();
}

SaveAnswer ScriptedDialogs::NextSaveAnswer() {
    std::lock_guard lock(mutex_);
    if (saveAnswers_.empty())
        return SaveAnswer::Cancel;
    const SaveAnswer answer = saveAnswers_.front();
    saveAnswers_.pop_front();
    return answer;
}

void ScriptedDialogs::QueueYesNo(bool yes) {
    std::lock_guard lock(mutex_);
    yesNoAnswers_.push_back(yes);
}

bool ScriptedDialogs::AskYesNo(const std::string& text, const std::string& caption) {
    Record(Shown{Shown::AskYesNo, text, caption, MsgIcon::None, {}});
    std::lock_guard lock(mutex_);
    if (yesNoAnswers_.empty())
        return false;
    const bool yes = yesNoAnswers_.front();
    yesNoAnswers_.pop_front();
    return yes;
}

std::vector<ScriptedDialogs::Shown> ScriptedDialogs::History() const {
    std::lock_guard lock(mutex_);
    return history_;
}

std::vector<std::string> ScriptedDialogs::Messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const Shown& s : history_)
        if (s.kind == Shown::Message)
            texts.push_back(s.text);
    return texts;
}

void ScriptedDialogs::Clear() {
    std::lock_guard lock(mutex_);
    // Only the history is cleared; queued answers and the hook stay.
    history_.clear();
}

int ScriptedDialogs::PendingAnswers() const {
    std::lock_guard lock(mutex_);
    // Counts file-dialog answers only, not save or yes/no answers.
    return static_cast<int>(answers_.size());
}

} // namespace fake
