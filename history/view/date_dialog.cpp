/*
 * Asks for a report's taken time in a date-time editor that starts at takenAt, shown in local
 * time, and gives the edited instant back through Taken as seconds since 1970.
 */
#include "history/view/date_dialog.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace history::view {

DateDialog::DateDialog(const std::string& fileName, int64_t takenAt, QWidget* parent)
    : QDialog(parent) {
    setObjectName("DateDialog");
    setWindowTitle("Дата отчета");
    auto* label = new QLabel("Когда снят отчет \"" + QString::fromStdString(fileName) +
                             "\" (местное время этого компьютера):");
    // Plain text, so the file name is shown as written and never read as markup.
    label->setTextFormat(Qt::PlainText);
    edit_ = new QDateTimeEdit(QDateTime::fromSecsSinceEpoch(takenAt));
    edit_->setObjectName("TakenAt");
    edit_->setDisplayFormat("dd.MM.yyyy HH:mm");
    edit_->setCalendarPopup(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
}

int64_t DateDialog::Taken() const {
    return edit_->dateTime().toSecsSinceEpoch();
}

} // namespace history::view
