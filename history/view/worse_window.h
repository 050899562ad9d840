#pragma once

#include <functional>

#include <QWidget>

#include "history/worse.h"

QT_BEGIN_NAMESPACE
class QLabel;
class QPrinter;
class QPushButton;
class QTableWidget;
QT_END_NAMESPACE

namespace platform {
class UserDialogs;
}

namespace history::view {

// The columns of the list, in order.
enum WorseColumn {
    kWorseDirection,
    kWorseLtg,
    kWorseCounter,
    kWorseBefore,
    kWorseAfter,
    kWorseGrowth,
    kWorseAttention,
    kWorseMark
};

// «Что ухудшилось с прошлого отчета»: a list the history window read, shown to be printed,
// copied into a spreadsheet or saved as a workbook.
class WorseWindow : public QWidget {
    Q_OBJECT
public:
    // Asks where and how to print; false: not at all.
    using PrintDialog = std::function<bool(QPrinter& printer, QWidget* parent)>;

    WorseWindow(platform::UserDialogs& dialogs, QWidget* parent = nullptr);

    void Show(WorseList list);
    const WorseList& List() const { return list_; }

    QLabel* Reports() const { return reports_; }
    QTableWidget* Table() const { return table_; }
    QPushButton* CopyButton() const { return copy_; }
    QPushButton* PrintButton() const { return print_; }
    QPushButton* SaveButton() const { return save_; }

    // The rows chosen, or all of them, with the heads, as a spreadsheet takes them pasted:
    // columns by tabs, rows by line breaks.
    void Copy();
    void Print();
    void Save();
    void SetPrintDialog(PrintDialog dialog) { printDialog_ = std::move(dialog); }

private:
    void Fill();
    QString PrintedText() const;

    platform::UserDialogs& dialogs_;
    WorseList list_;
    PrintDialog printDialog_;
    QLabel* reports_;
    QTableWidget* table_;
    QPushButton* copy_;
    QPushButton* print_;
    QPushButton* save_;
};

} // namespace history::view
