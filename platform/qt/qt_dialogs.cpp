/*
 * Implements the program's dialogs with Qt widgets, and its help: each box or file dialog runs
 * modally through exec() under the window Owner picks, and QtHelp either hands the help file to
 * the desktop or builds one GuideWindow from the guide path on first need.
 */
#include "platform/qt/qt_dialogs.h"

#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QUrl>

#include "platform/qt/guide_window.h"

namespace platform {

// Parts are taken two by two: "Text|*.txt;*.csv|All|*" gives "Text (*.txt *.csv);;All (*)", and an
// odd last part without a pattern is dropped.
QString ToQtFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(u'|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries << QStringLiteral("%1 (%2)").arg(parts[i],
                                                 QString(parts[i + 1]).replace(u';', u' '));
    return entries.join(QStringLiteral(";;"));
}

// The window the user works in owns the box, so that it comes back to the front after it:
// a dialog of the history window must not raise the main window.
QWidget* QtDialogs::Owner() const {
    // parent_ is a QPointer, so when the parent has been destroyed the last choice is null and the
    // box opens without an owner.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return parent_;
}

void QtDialogs::MessageBox(const std::string& text, const std::string& caption, MsgIcon icon) {
    // Any icon other than Error and Warning shows none.
    const QMessageBox::Icon shown = icon == MsgIcon::Error     ? QMessageBox::Critical
                                    : icon == MsgIcon::Warning ? QMessageBox::Warning
                                                               : QMessageBox::NoIcon;
    QMessageBox box(shown, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, Owner());
    box.exec();
}

std::optional<std::string> QtDialogs::RunFileDialog(FileDialogKind kind, const std::string& filter,
                                                    const std::string& fileName) {
    QFileDialog dialog(Owner());
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Qt's own overwrite question is switched off for every kind but SaveAskingToReplace, so only
    // that kind asks before a file is replaced.
    dialog.setOption(QFileDialog::DontConfirmOverwrite,
                     kind != FileDialogKind::SaveAskingToReplace);
    dialog.setNameFilters(ToQtFilter(filter).split(QStringLiteral(";;")));
    if (kind == FileDialogKind::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    if (kind == FileDialogKind::SaveAskingToReplace) {
        // The question must be about the name that will be written.
        const QString pattern = QString::fromStdString(filter).section(u'|', 1, 1);
        if (pattern.startsWith(QStringLiteral("*.")))
            dialog.setDefaultSuffix(pattern.mid(2));
    }
    if (!fileName.empty())
        dialog.selectFile(QString::fromStdString(fileName));
    // A cancelled dialog or an empty selection gives nullopt; otherwise the first selected path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst().toStdString();
}

namespace {
// Enter picks Save and Escape picks Cancel; anything but a click on Save or Discard answers
// Cancel.
SaveAnswer AskSave(QWidget* parent, const QString& text, const QString& saveText) {
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), text,
                    QMessageBox::NoButton, parent);
    QPushButton* save = box.addButton(saveText, QMessageBox::AcceptRole);
    QPushButton* discard =
        box.addButton(QStringLiteral("Не сохранять"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return SaveAnswer::Save;
    if (box.clickedButton() == discard)
        return SaveAnswer::Discard;
    return SaveAnswer::Cancel;
}
} // namespace

SaveAnswer QtDialogs::AskSaveChanges(const std::string& workbookName) {
    return AskSave(Owner(),
                   QStringLiteral("Сохранить изменения в книге «%1»?")
                       .arg(QString::fromStdString(workbookName)),
                   QStringLiteral("Сохранить"));
}

SaveAnswer QtDialogs::AskSaveAll(const std::vector<std::string>& workbookNames) {
    // The names follow the question, one a line, after a blank line.
    QString text = QStringLiteral("Сохранить изменения в книгах?\n");
    for (const std::string& name : workbookNames)
        text += QStringLiteral("\n«%1»").arg(QString::fromStdString(name));
    return AskSave(Owner(), text, QStringLiteral("Сохранить все"));
}

bool QtDialogs::AskYesNo(const std::string& text, const std::string& caption) {
    // An empty caption falls back to the application's name.
    QMessageBox box(QMessageBox::Question,
                    caption.empty() ? QCoreApplication::applicationName()
                                    : QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::NoButton, Owner());
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    // A stray Enter must not destroy anything.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    // Escape, closing the box, or anything but the Yes button answers no.
    return box.clickedButton() == yes;
}

QtHelp::QtHelp(UserDialogs& dialogs, std::string guidePath)
    : dialogs_(dialogs), guidePath_(std::move(guidePath)) {}

// The guide window has no Qt parent, so nothing else deletes it; data() is null once it is gone,
// and deleting null does nothing.
QtHelp::~QtHelp() {
    delete guide_.data();
}

GuideWindow* QtHelp::Guide() const {
    return guide_.data();
}

void QtHelp::HelpJump(const std::string& helpFile, const std::string& topic) {
    (void)topic; // the desktop's viewers take no topic
    const QFileInfo file(QString::fromStdString(helpFile));
    // An existing help file goes to the desktop's handler, and the guide is then not shown.
    if (file.exists()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
        return;
    }
    if (!ShowGuide())
        dialogs_.MessageBox("Файл справки не найден: " + helpFile);
}

bool QtHelp::ShowGuide() {
    if (guidePath_.empty())
        return false;
    // The window is built once and kept, and later calls only bring it forward; one whose guide
    // cannot be opened is deleted, so the next call tries anew.
    if (!guide_) {
        guide_ = new GuideWindow();
        if (!guide_->Open(QString::fromStdString(guidePath_))) {
            delete guide_.data();
            return false;
        }
    }
    guide_->show();
    guide_->raise();
    guide_->activateWindow();
    return true;
}

} // namespace platform
