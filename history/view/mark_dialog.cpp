/*
 * Asks for the note a line is marked known with, starting from the note it already has, and keeps
 * the dialog open while the note is refused. The constructor builds the text, the field and the
 * buttons. accept checks Note() with NoteRefusal before closing, so a caller that reads Note()
 * after an accepted exec gets a trimmed note that passed that check.
 */
#include "history/view/mark_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "history/line_names.h"
#include "history/marks.h"
#include "platform/dialogs.h"

namespace history::view {

MarkDialog::MarkDialog(const LineKey& line, const std::string& note, platform::UserDialogs& dialogs,
                       QWidget* parent)
    : QDialog(parent), line_(line), dialogs_(dialogs), note_(new QLineEdit) {
    setObjectName("MarkDialog");
    setWindowTitle("Линия известна");
    auto* said = new QLabel(QString::fromStdString(
        "Линия " + LineName(line) +
        " уйдет из верха списка и из «Что ухудшилось…», пока ее счетчики не вырастут после "
        "отметки. Кто и почему:"));
    said->setWordWrap(true);
    note_->setObjectName("MarkNote");
    note_->setText(QString::fromStdString(note));
    note_->setPlaceholderText("например: Иванов, в ремонте, заявка 1234");
    // QLineEdit cuts text longer than this cap, including a longer note passed in to start from.
    note_->setMaxLength(static_cast<int>(kMostNoteCharacters));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
    connect(buttons, &QDialogButtonBox::accepted, this, &MarkDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MarkDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(said);
    layout->addWidget(note_);
    layout->addWidget(buttons);
    resize(480, 140);
}

std::string MarkDialog::Note() const {
    // Trimmed, so a note of spaces alone reaches NoteRefusal as an empty string.
    return note_->text().trimmed().toStdString();
}

void MarkDialog::accept() {
    // Any refusal text shows a box naming the line and the reason. Returning before
    // QDialog::accept leaves the dialog open with the note as typed.
    if (const std::string refusal = NoteRefusal(Note()); !refusal.empty()) {
        dialogs_.MessageBox("Заметка к линии " + LineName(line_) + ": " + refusal, {},
                            platform::MsgIcon::Warning);
        return;
    }
    QDialog::accept();
}

} // namespace history::view
