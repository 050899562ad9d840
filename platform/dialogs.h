#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class MsgIcon { None, Warning, Error };

// A plain save replaces an existing file without a question, as the command file wants;
// SaveAskingToReplace asks first and adds the filter's extension to a bare name.
enum class FileDialogKind { Open, Save, SaveAskingToReplace };

// The answer to "save the changes before closing?".
enum class SaveAnswer { Save, Discard, Cancel };

// What the program asks of the desktop's user dialogs. The Qt implementation shows real
// dialogs; the scripted one answers from a queue and records what was shown.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // A message box with one OK button; returns when the user closes it.
    virtual void MessageBox(const std::string& text, const std::string& caption = {},
                            MsgIcon icon = MsgIcon::None) = 0;

    // filter is "desc|pattern|desc|pattern"; fileName the name the dialog starts from.
    // Returns the chosen path, or nothing when the user cancels.
    virtual std::optional<std::string> RunFileDialog(FileDialogKind kind, const std::string& filter,
                                                     const std::string& fileName) = 0;

    // Asks whether a changed workbook is saved before it is closed. Dialogs that cannot ask
    // keep the workbook: Cancel.
    virtual SaveAnswer AskSaveChanges(const std::string& workbookName) {
        (void)workbookName;
        return SaveAnswer::Cancel;
    }

    // Asks once about several changed workbooks: Save stands for saving them all.
    virtual SaveAnswer AskSaveAll(const std::vector<std::string>& workbookNames) {
        (void)workbookNames;
        return SaveAnswer::Cancel;
    }

    // A question answered "Да" or "Нет". Dialogs that cannot ask answer "Нет", so that
    // nothing is done that was not agreed to.
    virtual bool AskYesNo(const std::string& text, const std::string& caption = {}) {
        (void)text;
        (void)caption;
        return false;
    }
};

// The open and save dialogs of the main window: they keep their filter and the last chosen
// name between runs.
// path with "." + extension added when its name has no extension of its own.
std::string WithDefaultExtension(const std::string& path, const std::string& extension);

class FileDialog {
public:
    FileDialog(FileDialogKind kind, std::string filter) : kind_(kind), filter_(std::move(filter)) {}

    void SetFilter(std::string filter) { filter_ = std::move(filter); }
    const std::string& Filter() const { return filter_; }
    const std::string& FileName() const { return fileName_; }
    void SetFileName(std::string name) { fileName_ = std::move(name); }
    // The extension, without its dot, that a chosen name without one gets; none when empty.
    void SetDefaultExt(std::string extension) { defaultExt_ = std::move(extension); }

    // True when the user confirmed. A confirmed choice also moves the process's current
    // directory to the chosen file's folder, which is where the options file lands later.
    bool Execute(UserDialogs& dialogs);

private:
    FileDialogKind kind_;
    std::string filter_;
    std::string fileName_;
    std::string defaultExt_;
};

} // namespace platform
