#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>

#include "platform/dialogs.h"
#include "platform/help.h"

class QWidget;

namespace platform {

// Real dialogs, Qt's own rather than the desktop's (those hang headless runs).
// Must be used on the user-interface thread.
class QtDialogs : public UserDialogs {
public:
    void SetParent(QWidget* parent) { parent_ = parent; }

    void MessageBox(const std::string& text, const std::string& caption, MsgIcon icon) override;
    std::optional<std::string> RunFileDialog(FileDialogKind kind, const std::string& filter,
                                             const std::string& fileName) override;
    SaveAnswer AskSaveChanges(const std::string& workbookName) override;
    SaveAnswer AskSaveAll(const std::vector<std::string>& workbookNames) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;

private:
    QWidget* Owner() const;

    QPointer<QWidget> parent_;
};

// "desc|pattern|desc|pattern" as a Qt name filter list.
QString ToQtFilter(const std::string& filter);

class GuideWindow;

// Opens the help file with the desktop's handler when it is there; else shows the staff's
// guide (guidePath, a Markdown file) in a window of the program; else says that the help
// file is missing.
class QtHelp : public Help {
public:
    QtHelp(UserDialogs& dialogs, std::string guidePath);
    ~QtHelp() override;
    void HelpJump(const std::string& helpFile, const std::string& topic) override;

    // The guide's window once it has been shown; null before.
    GuideWindow* Guide() const;

private:
    bool ShowGuide();

    UserDialogs& dialogs_;
    std::string guidePath_;
    QPointer<GuideWindow> guide_;
};

} // namespace platform
