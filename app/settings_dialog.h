#pragma once

#include <array>
#include <string>

#include <QDialog>

#include "app/remembered_choice.h"
#include "history/attention.h"
#include "history/history.h"
#include "platform/dialogs.h"
#include "table/options_file.h"
#include "table/selection.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The table settings: which counters get a column, and whether the dialog shows at each
// start of the job.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // What «Обзор…» shows its file dialog through; without them the button does nothing.
    void SetDialogs(platform::UserDialogs* dialogs) { dialogs_ = dialogs; }

    // CheckBox(1) is "show at start"; CheckBox(n + 2) selects counter n.
    QCheckBox* CheckBox(int number) const { return checkBoxes_.at(number - 1); }
    // Label(1) ... Label(24).
    QLabel* Label(int number) const { return labels_.at(number - 1); }
    QCheckBox* CheckBox1;
    // Whether the job's reports are kept in the history; not one of the options file's 44.
    QCheckBox* CheckBoxHistory;
    // Where the history is: a file, or a PostgreSQL server's connection string; empty for
    // the default. A change serves the next job at once; a password written in it moves to
    // EditHistoryPassword once editing ends.
    QLabel* LabelHistoryLocation;
    QLineEdit* EditHistoryLocation;
    // «Обзор…»: a file for the history, chosen in a dialog.
    QPushButton* ButtonHistoryBrowse;
    // The server's password, masked, shown only for a connection string; kept for the run
    // only, never written anywhere.
    QLabel* LabelHistoryPassword;
    QLineEdit* EditHistoryPassword;
    // «Станция»: the exchange the reports are kept for; empty for the journal's file name.
    QLabel* LabelHistoryExchange;
    QLineEdit* EditHistoryExchange;
    QPushButton* BitBtn1;

    // The full column count (the dialog's tag) and the short one (BitBtn1's tag).
    int Tag() const { return tag_; }
    int BitBtn1Tag() const { return bitBtn1Tag_; }

    // The counters ticked now and both counts. User-interface thread only.
    TableSelection Selection() const;

    void FormCreate();
    void BitBtn1Click();

    // The states of all 44 boxes, as "save_option.txt" keeps them.
    Options CurrentOptions() const;
    // The 44 lines of "save_option.txt".
    std::string OptionsFileText() const;
    // Writes "save_option.txt" into the current directory; every failure is ignored.
    void WriteOptionsFile() const;

    // The choice to keep for the next run: the 44 boxes and the further settings.
    RememberedChoice Choice() const;
    // The boxes and the counts as a kept choice has them.
    void ApplyChoice(const RememberedChoice& choice);
    // Whether and where the job's reports are kept, with the password for this run only.
    history::HistorySettings HistoryChoice() const;
    // The rates above which the history window marks a line, as the staff set them there.
    history::AttentionRates AttentionChoice() const;
    void SetAttentionChoice(const history::AttentionRates& rates);

private:
    void CreateLabels();
    void CreateCounterBoxes();
    void CreateHistoryBox();
    void CreateBevels();
    void RecountColumns();
    // No save of this run may replace the history chosen here, nor any chosen before.
    void NoteChosenHistory() const;
    void BrowseHistoryFile();
    void ShowPasswordForServer();
    // A password typed into the place goes to its own masked field, out of sight.
    void MovePasswordToItsField();
    void ShowMergeNotes();

    std::array<QCheckBox*, 44> checkBoxes_{};
    std::array<QLabel*, 24> labels_{};
    std::array<QFrame*, 10> bevels_{};
    int tag_ = 0;
    int bitBtn1Tag_ = 0;
    // Further settings, kept as they came: a setting that this dialog does not show still
    // goes back to the file.
    platform::Settings settings_;
    platform::UserDialogs* dialogs_ = nullptr;
};

extern TForm2* Form2;
