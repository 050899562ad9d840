#pragma once

#include <QDialog>

#include "history/attention.h"

QT_BEGIN_NAMESPACE
class QTableWidget;
QT_END_NAMESPACE

namespace platform {
class UserDialogs;
}

namespace history::view {

// "Пороги внимания": for each group of counters, the growth per 24 hours above which a
// line is degraded, and above which it is unacceptable; an empty cell is no rule. A rate
// that is no number, or an unacceptable one not above the degraded one, is refused in a box
// and the dialog stays.
class AttentionDialog : public QDialog {
    Q_OBJECT
public:
    AttentionDialog(const AttentionRates& rates, platform::UserDialogs& dialogs,
                    QWidget* parent = nullptr);

    QTableWidget* Table() const { return table_; }
    // The rates as accepted.
    const AttentionRates& Rates() const { return rates_; }

    void accept() override;

private:
    void Fill(const AttentionRates& rates);

    AttentionRates rates_;
    platform::UserDialogs& dialogs_;
    QTableWidget* table_;
};

// The columns of its table.
enum AttentionColumn { kDegradedColumn, kUnacceptableColumn };

} // namespace history::view
