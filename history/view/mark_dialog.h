#pragma once

#include <string>

#include <QDialog>

#include "records/line_key.h"

QT_BEGIN_NAMESPACE
class QLineEdit;
QT_END_NAMESPACE

namespace platform {
class UserDialogs;
}

namespace history::view {

// «Линия известна»: the note a line is marked with, who and why. A note that cannot be
// kept is refused in a box and the dialog stays.
class MarkDialog : public QDialog {
    Q_OBJECT
public:
    MarkDialog(const LineKey& line, const std::string& note, platform::UserDialogs& dialogs,
               QWidget* parent = nullptr);

    QLineEdit* NoteField() const { return note_; }
    const LineKey& Line() const { return line_; }
    // As accepted.
    std::string Note() const;

    void accept() override;

private:
    LineKey line_;
    platform::UserDialogs& dialogs_;
    QLineEdit* note_;
};

} // namespace history::view
