#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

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

private:
    QPointer<QWidget> parent_;
};

// "desc|pattern|desc|pattern" as a Qt name filter list.
QString ToQtFilter(const std::string& filter);

// Opens the help file with the desktop's handler, or says that it is missing.
class QtHelp : public Help {
public:
    explicit QtHelp(UserDialogs& dialogs) : dialogs_(dialogs) {}
    void HelpJump(const std::string& helpFile, const std::string& topic) override;

private:
    UserDialogs& dialogs_;
};

} // namespace platform
