#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace fake {

using platform::FileDialogKind;
using platform::MsgIcon;
using platform::SaveAnswer;

// Answers file dialogs from a queue and records every box and dialog, in order.
// Thread-safe, so a test can read the record while a job runs.
class ScriptedDialogs : public platform::UserDialogs {
public:
    struct Shown {
        enum Kind {
            Message,
            OpenDialog,
            SaveDialog,
            SaveDialogAskingToReplace,
            AskSave,
            AskYesNo,
            AskSaveAll
        } kind;
        std::string
            text; // message text, the dialog's starting file name, or the workbook(s), one a line
        std::string caption;
        MsgIcon icon = MsgIcon::None;
        std::string filter;

        bool operator==(const Shown&) const = default;
    };

    // Next file dialog picks this path; nullopt cancels it. An empty queue cancels too.
    void QueueFile(std::optional<std::string> answer);
    // Next save question gets this answer. An empty queue cancels.
    void QueueSaveAnswer(SaveAnswer answer);
    // Next yes/no question gets this answer. An empty queue answers no.
    void QueueYesNo(bool yes);

    // Called (outside the lock) after a box or dialog has been recorded, before it returns.
    // Lets a test act while the program waits on a dialog.
    void SetOnShown(std::function<void(const Shown&)> hook);

    void MessageBox(const std::string& text, const std::string& caption, MsgIcon icon) override;
    std::optional<std::string> RunFileDialog(FileDialogKind kind, const std::string& filter,
                                             const std::string& fileName) override;
    SaveAnswer AskSaveChanges(const std::string& workbookName) override;
    // Answered from the same queue as AskSaveChanges.
    SaveAnswer AskSaveAll(const std::vector<std::string>& workbookNames) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;

    std::vector<Shown> History() const;
    std::vector<std::string> Messages() const; // texts of the message boxes only
    void Clear();
    int PendingAnswers() const;

private:
    void Record(const Shown& shown);
    SaveAnswer NextSaveAnswer();

    mutable std::mutex mutex_;
    std::deque<std::optional<std::string>> answers_;
    std::deque<SaveAnswer> saveAnswers_;
    std::deque<bool> yesNoAnswers_;
    std::vector<Shown> history_;
    std::function<void(const Shown&)> onShown_;
};

} // namespace fake

namespace fake {
// Readable test failures.
inline void PrintTo(const ScriptedDialogs::Shown& s, std::ostream* os) {
    static const char* kinds[] = {
        "Message", "OpenDialog", "SaveDialog", "SaveDialogAskingToReplace",
        "AskSave", "AskYesNo",   "AskSaveAll"};
    *os << "{" << kinds[s.kind] << " \"" << s.text << "\" caption \"" << s.caption << "\" icon "
        << (s.icon == MsgIcon::Error     ? "error"
            : s.icon == MsgIcon::Warning ? "warning"
                                         : "none")
        << " filter \"" << s.filter << "\"}";
}
} // namespace fake
