/*
 * Builds the fixed-layout settings dialog: 24 labels, the counter boxes, the start-up box, the
 * history fields and ten dividing lines, each at a set position. Every counter box toggle recounts
 * the table's full and short column counts, which Selection hands out with the ticked counters.
 * The history fields are read into HistorySettings on demand. The further settings, attention
 * rates among them, live in settings_; ApplyChoice replaces them whole, and Choice writes them
 * back with the boxes.
 */
#include "app/settings_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "app/history_settings.h"
#include "app/main_window.h"
#include "history/history_files.h"
#include "records/counter_table.h"
#include "table/merge_notes.h"

// The live dialog, set by each constructor and cleared by its destructor; its users check it for
// null first.
TForm2* Form2 = nullptr;

namespace {

// A label's position and text; focusBox 0 means no buddy, otherwise it is the number of the
// CheckBox that the accelerator moves to.
struct LabelPlace {
    int x;
    int y;
    const char* text;
    // The check box that the label's accelerator moves to, for a label with one.
    int focusBox = 0;
};

// Label1 ... Label24 in order.
constexpr LabelPlace kLabels[24] = {
    {24, 8, "Выбирите  параметры,  которые в дальнейшем должны быть отраженны в таблице"},
    {40, 48, "AIS"},
    {40, 72, "SYN"},
    {40, 96, "SSYN"},
    {40, 120, "D-BIT"},
    {40, 144, "SD-BIT"},
    {40, 168, "SN-BIT"},
    {40, 192, "INC LOSS"},
    {40, 216, "AIS MULT"},
    {144, 29, "12-50MS   50-100MS   100-2000MS   >2000MS"},
    {40, 29, "&TIME COUNTER", 2},
    {40, 262, "CODE VIOLATION"},
    {152, 259, "<10         10-32            33-36            >36"},
    {40, 283, "ERCO"},
    {40, 331, "CODE VIOLATION"},
    {152, 331, "SECONDS  MINUTES"},
    {40, 356, "HDB3 -5"},
    {40, 380, "HDB3 -3"},
    {40, 424, "CALLP "},
    {128, 424, "BLOCKING  RELEASE"},
    {40, 444, "CAPCTL"},
    {40, 488, "COUNTER"},
    {152, 488, "COUNTER VALUE"},
    {40, 508, "SLIP  "},
};

struct BoxPlace {
    int x;
    int y;
};

// CheckBox2 ... CheckBox44.
BoxPlace CounterBoxPlace(int counter) {
    // The first 32 counters fill a grid of four columns, one row every 24 pixels: counter 5 lands
    // at x 208, y 48 + 24 × 1 = 72.
    if (counter < 32) {
        constexpr int xs[4] = {152, 208, 264, 328};
        return {xs[counter % 4], 48 + 24 * (counter / 4)};
    }
    if (counter < 36) {
        constexpr int xs[4] = {151, 207, 263, 327};
        // Counters 32 to 35 share the row at y 283, one pixel left of the grid's columns.
        return {xs[counter - 32], 283};
    }
    constexpr int ys[3] = {351, 375, 442};
    if (counter < 42)
        return {(counter % 2 == 0) ? 152 : 207, ys[(counter - 36) / 2]};
    // Any counter from 42 on, the wide box, sits at (152, 508).
    return {152, 508};
}

} // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    Form2 = this;
    setObjectName("Form2");
    setWindowTitle("Form2");
    setFont(FormFont());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(503, 717);
    // Labels are made first, so CreateCounterBoxes can give them their buddies.
    CreateLabels();
    CreateCounterBoxes();

    CheckBox1 =
        new QCheckBox("Показывать окно свойств параметров таблици в момент запуска задачи", this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setGeometry(24, 568, 401, 17);
    CheckBox1->setChecked(true);
    // Slot 0 holds CheckBox1; each counter box took slot counter + 1.
    checkBoxes_[0] = CheckBox1;
    CreateHistoryBox();

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(352, 448, 75, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    CreateBevels();

    // Counts follow every change, so the table's frames always match its columns, even
    // when the dialog is closed by its close box.
    for (int number = 2; number <= 44; ++number)
        connect(CheckBox(number), &QCheckBox::toggled, this, [this] { RecountColumns(); });
    // The connections are made after every box was ticked at creation, so those ticks recount
    // nothing; this call gives the starting counts.
    RecountColumns();
    ShowMergeNotes();
    FormCreate();
}

void TForm2::CreateLabels() {
    for (int i = 0; i < 24; ++i) {
        auto* label = new QLabel(QString::fromUtf8(kLabels[i].text), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setTextFormat(Qt::PlainText);
        label->move(kLabels[i].x, kLabels[i].y);
        label->adjustSize();
        labels_[i] = label;
    }
}

void TForm2::CreateCounterBoxes() {
    for (int counter = 0; counter < kCounterCount; ++counter) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(counter + 2));
        const BoxPlace place = CounterBoxPlace(counter);
        // Only counter 42 is 97 wide; the others are 17-pixel squares.
        box->setGeometry(place.x, place.y, counter == 42 ? 97 : 17, 17);
        // Every counter starts ticked; ApplyChoice later sets the remembered states.
        box->setChecked(true);
        checkBoxes_[counter + 1] = box;
    }
    // Qt hides a label's "&" and underlines the letter after it only for a label that has a
    // control to move to, as the accelerator does.
    for (int i = 0; i < 24; ++i)
        if (kLabels[i].focusBox != 0)
            labels_[i]->setBuddy(CheckBox(kLabels[i].focusBox));
}

void TForm2::CreateHistoryBox() {
    CheckBoxHistory = new QCheckBox("Вести историю отчетов", this);
    CheckBoxHistory->setObjectName("CheckBoxHistory");
    CheckBoxHistory->setGeometry(24, 604, 401, 17);
    CheckBoxHistory->setChecked(true);

    LabelHistoryLocation = new QLabel("База истории", this);
    LabelHistoryLocation->setObjectName("LabelHistoryLocation");
    LabelHistoryLocation->setGeometry(24, 632, 81, 17);
    EditHistoryLocation = new QLineEdit(this);
    EditHistoryLocation->setObjectName("EditHistoryLocation");
    EditHistoryLocation->setGeometry(112, 630, 290, 21);
    LabelHistoryLocation->setBuddy(EditHistoryLocation);
    // Leaving the location field, or closing the dialog by any means, moves a password typed into
    // the location into the password field.
    connect(EditHistoryLocation, &QLineEdit::editingFinished, this,
            [this] { MovePasswordToItsField(); });
    connect(this, &QDialog::finished, this, [this] {
        MovePasswordToItsField();
        NoteChosenHistory();
    });
    ButtonHistoryBrowse = new QPushButton("Обзор…", this);
    ButtonHistoryBrowse->setObjectName("ButtonHistoryBrowse");
    ButtonHistoryBrowse->setGeometry(408, 628, 79, 25);
    connect(ButtonHistoryBrowse, &QPushButton::clicked, this, [this] { BrowseHistoryFile(); });

    LabelHistoryPassword = new QLabel("Пароль", this);
    LabelHistoryPassword->setObjectName("LabelHistoryPassword");
    LabelHistoryPassword->setGeometry(24, 660, 81, 17);
    EditHistoryPassword = new QLineEdit(this);
    EditHistoryPassword->setObjectName("EditHistoryPassword");
    EditHistoryPassword->setGeometry(112, 658, 290, 21);
    EditHistoryPassword->setEchoMode(QLineEdit::Password);
    LabelHistoryPassword->setBuddy(EditHistoryPassword);
    // The password row shows only while the location reads as a server's.
    connect(EditHistoryLocation, &QLineEdit::textChanged, this,
            [this] { ShowPasswordForServer(); });
    // Sets the first visibility, since textChanged fires only on a later change.
    ShowPasswordForServer();

    LabelHistoryExchange = new QLabel("Станция", this);
    LabelHistoryExchange->setObjectName("LabelHistoryExchange");
    LabelHistoryExchange->setGeometry(24, 688, 81, 17);
    EditHistoryExchange = new QLineEdit(this);
    EditHistoryExchange->setObjectName("EditHistoryExchange");
    EditHistoryExchange->setGeometry(112, 686, 290, 21);
    EditHistoryExchange->setPlaceholderText("по имени файла журнала");
    LabelHistoryExchange->setBuddy(EditHistoryExchange);
}

void TForm2::CreateBevels() {
    constexpr int kBevelY[10] = {40, 252, 322, 400, 414, 476, 480, 545, 556, 600};
    for (int i = 0; i < 10; ++i) {
        auto* bevel = new QFrame(this);
        bevel->setObjectName(QStringLiteral("Bevel%1").arg(i + 1));
        bevel->setFrameShape(QFrame::HLine);
        bevel->setFrameShadow(QFrame::Sunken);
        bevel->setGeometry(16, kBevelY[i], 471, 2);
        // Under the labels: the line below "TIME COUNTER" would hide its underlined T.
        bevel->lower();
        bevels_[i] = bevel;
    }
}

void TForm2::BrowseHistoryFile() {
    if (!dialogs_)
        return;
    const std::string now = EditHistoryLocation->text().trimmed().toStdString();
    const std::optional<std::string> chosen = dialogs_->RunFileDialog(
        platform::FileDialogKind::Save, "История отчетов|*.sqlite|Все файлы|*",
        history::IsServerLocation(now) ? std::string() : now);
    if (chosen)
        EditHistoryLocation->setText(QString::fromStdString(*chosen));
}

void TForm2::ShowPasswordForServer() {
    const bool server =
        history::IsServerLocation(EditHistoryLocation->text().trimmed().toStdString());
    LabelHistoryPassword->setVisible(server);
    EditHistoryPassword->setVisible(server);
}

void TForm2::MovePasswordToItsField() {
    const history::LocationParts parts =
        history::TakePassword(EditHistoryLocation->text().trimmed().toStdString());
    // A location without a password leaves both fields as they are, a typed password included.
    if (parts.password.empty())
        return;
    EditHistoryPassword->setText(QString::fromStdString(parts.password));
    // Writing the location back fires textChanged, which updates the password row's visibility.
    EditHistoryLocation->setText(QString::fromStdString(parts.location));
}

TForm2::~TForm2() {
    // Cleared only if it still points here, so a newer dialog's pointer is not lost.
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::FormCreate() {
    move(0, 0);
}

void TForm2::RecountColumns() {
    const TableSelection counted = SelectionOf(CurrentOptions().shown);
    // tag_ keeps the full column count and bitBtn1Tag_ the short one, both from SelectionOf over
    // the ticked counters.
    tag_ = counted.fullColumnCount;
    bitBtn1Tag_ = counted.shortColumnCount;
}

void TForm2::BitBtn1Click() {
    RecountColumns();
    accept();
}

TableSelection TForm2::Selection() const {
    TableSelection selection;
    selection.shown = CurrentOptions().shown;
    selection.fullColumnCount = tag_;
    selection.shortColumnCount = bitBtn1Tag_;
    return selection;
}

Options TForm2::CurrentOptions() const {
    Options options;
    options.showAtStart = CheckBox1->isChecked();
    for (int counter = 0; counter < kCounterCount; ++counter)
        options.shown[counter] = CheckBox(counter + 2)->isChecked();
    return options;
}

std::string TForm2::OptionsFileText() const {
    return FormatOptions(CurrentOptions());
}

void TForm2::WriteOptionsFile() const {
    // Written into the current folder by relative name, apart from the copy in the configuration
    // folder.
    WriteOptionsFileQuietly("save_option.txt", CurrentOptions());
}

RememberedChoice TForm2::Choice() const {
    // Starting from the kept settings carries the attention rates and any other entry along
    // unchanged.
    RememberedChoice choice{CurrentOptions(), settings_};
    history::HistorySettings history = HistoryChoice();
    history.password.clear();
    PutHistorySettings(choice.settings, history);
    return choice;
}

history::HistorySettings TForm2::HistoryChoice() const {
    // Starts from the kept settings, then the fields override keep, location and exchange.
    history::HistorySettings history = HistorySettingsOf(settings_);
    history.keep = CheckBoxHistory->isChecked();
    // Also while the place is still being typed: its password is never kept with it.
    history::LocationParts parts =
        history::TakePassword(EditHistoryLocation->text().trimmed().toStdString());
    history.location = std::move(parts.location);
    // A password typed inside the location wins; otherwise the password field counts only for a
    // server location, and for a file the password stays as HistorySettingsOf gave it.
    if (!parts.password.empty())
        history.password = std::move(parts.password);
    else if (history::IsServerLocation(history.location))
        history.password = EditHistoryPassword->text().toStdString();
    history.exchange = EditHistoryExchange->text().trimmed().toStdString();
    return history;
}

history::AttentionRates TForm2::AttentionChoice() const {
    // Read anew from settings_ on each call, so a missing or unreadable group gets its default
    // rates.
    return AttentionRatesOf(settings_);
}

void TForm2::SetAttentionChoice(const history::AttentionRates& rates) {
    // Only settings_ changes; the rates reach the disk when the main window's close writes Choice.
    PutAttentionRates(settings_, rates);
}

void TForm2::ApplyChoice(const RememberedChoice& choice) {
    // Each counter box that changes fires toggled and recounts; the explicit recount below covers
    // a choice that changes no box.
    CheckBox1->setChecked(choice.options.showAtStart);
    for (int counter = 0; counter < kCounterCount; ++counter)
        CheckBox(counter + 2)->setChecked(choice.options.shown[counter]);
    const history::HistorySettings history = HistorySettingsOf(choice.settings);
    CheckBoxHistory->setChecked(history.keep);
    // Setting the location fires textChanged, which updates the password row; the password field
    // is left as it is.
    EditHistoryLocation->setText(QString::fromStdString(history.location));
    EditHistoryExchange->setText(QString::fromStdString(history.exchange));
    settings_ = choice.settings;
    RecountColumns();
    NoteChosenHistory();
}

void TForm2::NoteChosenHistory() const {
    history::NoteHistoryFiles(HistoryChoice().location);
}

void TForm2::ShowMergeNotes() {
    // The row label of each counter group, in group order.
    constexpr int kGroupLabels[kGroupCount] = {2, 3, 4, 5, 6, 7, 8, 9, 14, 17, 18, 21, 24};
    // Group 8, for one, gets its note on Label14, the ERCO row; a group with an empty note gets no
    // tooltip.
    for (int group = 0; group < kGroupCount; ++group) {
        const std::string_view note = GroupNote(group);
        if (!note.empty())
            Label(kGroupLabels[group])
                ->setToolTip(QString::fromUtf8(note.data(), static_cast<qsizetype>(note.size())));
    }
}
