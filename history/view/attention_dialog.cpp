/*
 * Edits, for each counter group, the growth rates that make a line degraded or unacceptable, in a
 * table with one row per group. The constructor builds the table and fills it through Fill, which
 * the restore-defaults button also calls. accept reads every cell back and checks it. Only when
 * all cells pass does it store the result in rates_ and close the dialog.
 */
#include "history/view/attention_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "history/counter_choice.h"
#include "platform/dialogs.h"

namespace history::view {

namespace {

// Indexed by AttentionColumn, so their order must follow kDegradedColumn and kUnacceptableColumn.
const char* const kColumnTitles[] = {"Ухудшение: рост за 24 ч больше",
                                     "Недопустимо: рост за 24 ч больше"};

} // namespace

AttentionDialog::AttentionDialog(const AttentionRates& rates, platform::UserDialogs& dialogs,
                                 QWidget* parent)
    : QDialog(parent), rates_(rates), dialogs_(dialogs), table_(new QTableWidget(kGroupCount, 2)) {
    setObjectName("AttentionDialog");
    setWindowTitle("Пороги внимания");
    table_->setObjectName("AttentionRates");
    table_->setHorizontalHeaderLabels({kColumnTitles[0], kColumnTitles[1]});
    QStringList groups;
    for (int g = 0; g < kGroupCount; ++g)
        groups << QString::fromStdString(GroupName(g));
    table_->setVerticalHeaderLabels(groups);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Fill(rates);
    auto* note = new QLabel("Линия требует внимания, когда хоть один счетчик группы растет "
                            "быстрее порога; пустая клетка — без порога.");
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                         QDialogButtonBox::RestoreDefaults);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
    QPushButton* defaults = buttons->button(QDialogButtonBox::RestoreDefaults);
    defaults->setText("По умолчанию");
    defaults->setObjectName("AttentionDefaults");
    connect(buttons, &QDialogButtonBox::accepted, this, &AttentionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AttentionDialog::reject);
    // Restoring defaults only refills the cells; rates_ keeps its value until accept succeeds.
    connect(defaults, &QPushButton::clicked, this, [this] { Fill(DefaultAttentionRates()); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(560, 480);
}

// Each call puts new items in every cell; setItem gives the table ownership and deletes the items
// they replace.
void AttentionDialog::Fill(const AttentionRates& rates) {
    for (int g = 0; g < kGroupCount; ++g) {
        const AttentionRate& rate = rates[static_cast<std::size_t>(g)];
        table_->setItem(g, kDegradedColumn,
                        new QTableWidgetItem(QString::fromStdString(RateText(rate.degraded))));
        table_->setItem(g, kUnacceptableColumn,
                        new QTableWidgetItem(QString::fromStdString(RateText(rate.unacceptable))));
    }
}

void AttentionDialog::accept() {
    // Built fresh, so a refusal partway through leaves rates_ untouched.
    AttentionRates rates{};
    for (int g = 0; g < kGroupCount; ++g) {
        AttentionRate& rate = rates[static_cast<std::size_t>(g)];
        for (int column : {kDegradedColumn, kUnacceptableColumn}) {
            const QTableWidgetItem* item = table_->item(g, column);
            // A cell with no item reads as empty text, which ParseRate judges like any other.
            const std::string text = item ? item->text().toStdString() : std::string();
            const std::optional<AttentionRate::Value> value = ParseRate(text);
            // The first cell that fails to parse shows a warning and returns without closing;
            // later cells are not checked.
            if (!value) {
                dialogs_.MessageBox("Порог \"" + GroupName(g) + "\", \"" + kColumnTitles[column] +
                                        "\": нужно число не меньше 0, а не \"" + text + "\"",
                                    {}, platform::MsgIcon::Warning);
                return;
            }
            (column == kDegradedColumn ? rate.degraded : rate.unacceptable) = *value;
        }
        // Checked once both cells of the group are read. Equal rates are refused too, for example
        // degraded 100 with unacceptable 100.
        if (rate.degraded && rate.unacceptable && *rate.unacceptable <= *rate.degraded) {
            dialogs_.MessageBox("Порог \"" + GroupName(g) +
                                    "\": недопустимый рост должен быть больше ухудшения",
                                {}, platform::MsgIcon::Warning);
            return;
        }
    }
    rates_ = rates;
    QDialog::accept();
}

} // namespace history::view
