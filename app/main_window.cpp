#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/application.h"
#include "app/settings_dialog.h"
#include "history/history.h"
#include "history/history_files.h"
#include "history/view/history_window.h"
#include "jobs/job_texts.h"
#include "jobs/message_pump.h"
#include "jobs/synchronizer.h"
#include "jobs/ticker.h"
#include "jobs/worker.h"
#include "platform/error_text.h"
#include "platform/help.h"
#include "session/excel_class.h"

TForm1* Form1 = nullptr;

namespace {
// The toolkit has no "Ignore" glyph of its own; a green arrow reads as "start".
QIcon StartGlyph() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 100, 0), 1));
    painter.setBrush(QColor(40, 160, 40));
    painter.drawPolygon(QPolygon({QPoint(4, 2), QPoint(13, 8), QPoint(4, 14)}));
    return QIcon(pixmap);
}
} // namespace

// Over 50 lines: the form's layout, widget by widget in the order the window shows them.
TForm1::TForm1(MainWindowEnv env, QWidget* parent) : QMainWindow(parent), env_(env) {
    Form1 = this;
    sync_ = new Synchronizer(this);
    // The job's threads exist, waiting, before the window does.
    worker_ = std::make_unique<Thred_Progress>(*sync_, endMark_);
    ticker_ = std::make_unique<Timer>(*sync_, endMark_);

    setObjectName("Form1");
    setWindowTitle("Form1");
    setFont(FormFont());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    Client = new ClientArea(this);
    Client->setFixedSize(381, 285);
    setCentralWidget(Client);

    // A command file is looked for by its extension: a bare name typed in the dialog gets it.
    SaveDialog1.SetDefaultExt("cf");

    RadioGroup1 = new TRadioGroup("Выберете вид задания",
                                  {"Обработка  *.txt", "Создание командного файла"}, Client);
    RadioGroup1->setObjectName("RadioGroup1");
    RadioGroup1->setGeometry(16, 56, 185, 105);
    RadioGroup1->SetItemIndex(0);

    BitBtn1 = new QPushButton(StartGlyph(), "&Пуск", Client);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(256, 56, 75, 25);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

    Memo1 = new QPlainTextEdit(Client);
    Memo1->setObjectName("Memo1");
    Memo1->setGeometry(16, 168, 185, 89);
    Memo1->setPlainText(QString());

    ProgressBar1 = new TProgressBar(endMark_, Client);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(184, 8, 150, 17);

    FileMenu = menuBar()->addMenu("&File");
    FileMenu->setObjectName("FileMenu");
    N5 = FileMenu->addAction("Сравнить два отчёта…");
    N5->setObjectName("N5");
    connect(N5, &QAction::triggered, this, [this] { N5Click(); });
    N6 = FileMenu->addAction("История отчетов…");
    N6->setObjectName("N6");
    connect(N6, &QAction::triggered, this, [this] { N6Click(); });
    N3 = FileMenu->addSeparator();
    N3->setObjectName("N3");
    N4 = FileMenu->addAction("&выход");
    N4->setObjectName("N4");
    connect(N4, &QAction::triggered, this, [this] { N4Click(); });
    N1Menu = menuBar()->addMenu("&Настроички");
    N1 = N1Menu->menuAction();
    N1->setObjectName("N1");
    N2 = N1Menu->addAction("Настройка таблици");
    N2->setObjectName("N2");
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });

    // Where a kept report is told: below the form, so that its own layout stays as it is.
    statusBar()->setSizeGripEnabled(false);
    ConnectJobThreads();
    move(542, 256);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    qApp->installEventFilter(this);
    NoteHistoryInEffect();
}

void TForm1::NoteHistoryInEffect() const {
    // One chosen later in the settings dialog is noted there.
    history::NoteHistoryFiles(DefaultHistoryLocation());
    history::NoteHistoryFiles(HistoryChoice().location);
}

void TForm1::ConnectJobThreads() {
    connect(worker_.get(), &Thred_Progress::StatusChanged, Client, &ClientArea::SetText);
    connect(worker_.get(), &Thred_Progress::MemoChanged, Memo1, &QPlainTextEdit::setPlainText);
    connect(worker_.get(), &Thred_Progress::ReportsKept, this, [this](const QString& told) {
        if (!told.isEmpty())
            statusBar()->showMessage(told);
        if (auto* window = qobject_cast<history::view::HistoryWindow*>(historyWindow_.data()))
            window->Refresh();
    });
    connect(ticker_.get(), &Timer::Stepped, ProgressBar1, &TProgressBar::StepIt);
    connect(ticker_.get(), &Timer::Stopped, ProgressBar1, [this] { ProgressBar1->setValue(0); });
}

TForm1::~TForm1() {
    qApp->removeEventFilter(this);
    FormDestroy();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::BitBtn1Click() {
    switch (RadioGroup1->ItemIndex()) {
    case 0:
        StartJob(JobKind::Table);
        break;
    case 1:
        RunCommandFileTask();
        break;
    default:
        break;
    }
}

void TForm1::N5Click() {
    StartJob(JobKind::Comparison);
}

void TForm1::N6Click() {
    if (historyWindow_) {
        historyWindow_->raise();
        historyWindow_->activateWindow();
        return;
    }
    const history::HistorySettings choice = HistoryChoice();
    const std::string location =
        choice.location.empty() ? DefaultHistoryLocation() : choice.location;
    // A server far away takes its time to answer: the window opens it on its own thread.
    auto* window = new history::view::HistoryWindow(
        [location, password = choice.password] { return history::OpenHistory(location, password); },
        history::ShownLocation(location), Dialogs(), this,
        Form2 ? Form2->AttentionChoice() : history::DefaultAttentionRates());
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The rates set in the window are kept with the rest of the settings.
    connect(window, &history::view::HistoryWindow::AttentionRatesChanged, this,
            [](const history::AttentionRates& rates) {
                if (Form2)
                    Form2->SetAttentionChoice(rates);
            });
    historyWindow_ = window;
    window->show();
}

void TForm1::StartJob(JobKind kind) {
    if (worker_->Busy()) {
        // Reopening the settings for a job that cannot start would only confuse.
        Dialogs().MessageBox("Ждем завершения первой задачи");
        return;
    }
    if (Form2 && Form2->CheckBox1->isChecked())
        Form2->exec();
    ProgressBar1->SetTag(0);
    worker_->Start(RequestFor(kind), QThread::LowPriority);
    ticker_->Resume(QThread::LowPriority);
}

JobRequest TForm1::RequestFor(JobKind kind) {
    JobRequest request;
    request.kind = kind;
    request.dialogs = env_.dialogs;
    request.openDialog = &OpenDialog1;
    request.session = SessionEnvironment(Dialogs());
    request.selection = [this] { return Selection(); };
    request.historyChoice = [this] { return HistoryChoice(); };
    request.defaultHistoryLocation = DefaultHistoryLocation();
    request.errorCaption = ErrorCaption();
    return request;
}

void TForm1::RunCommandFileTask() {
    if (worker_->Busy()) {
        Dialogs().MessageBox("Ждем завершения первой задачи");
        return;
    }
    Excel_Class session(SessionEnvironment(Dialogs()));
    // The status tells how the task ended, as after a job: a text left from an earlier task
    // must not stand for this one.
    try {
        if (RunCommandFileSteps(session))
            DrawText(kStatusFinished);
    } catch (const JournalNotOpen&) {
        // The journal's own box has said why.
        DrawText(kStatusInterrupted);
    } catch (const std::exception& error) {
        // Shown the way the toolkit shows an error that escapes a handler; the task ends.
        DrawText(kStatusInterrupted);
        Dialogs().MessageBox(platform::ErrorText(error), ErrorCaption(), platform::MsgIcon::Error);
    }
    // The task writes no table: its workbook must not linger in the table window.
    session.CloseUnusedResultBook();
}

bool TForm1::RunCommandFileSteps(Excel_Class& session) {
    Dialogs().MessageBox("Путь к журналу кроссировок");
    OpenDialog1.SetFilter(kJournalFilter);
    if (!OpenDialog1.Execute(Dialogs()))
        return false;
    session.Connect();
    if (!session.WriteCommandFile(OpenDialog1.FileName(), SaveDialog1))
        return false;
    // Where it went, under the words the staff know.
    Dialogs().MessageBox("Сохранение завершено\n" + SaveDialog1.FileName());
    if (const std::string warnings = session.Warnings(); !warnings.empty())
        Dialogs().MessageBox(warnings, {}, platform::MsgIcon::Warning);
    return true;
}

void TForm1::N2Click() {
    if (Form2)
        Form2->exec();
}

void TForm1::N4Click() {
    close();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // A key press travels from the focus widget up to the window; take it once, where it
    // starts, before the controls and the menu see it.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        if (widget->window() == this && (focus ? widget == focus : widget == this))
            FormShortCut(static_cast<QKeyEvent*>(event)->key());
    }
    return QMainWindow::eventFilter(watched, event);
}

void JumpToHelp(platform::Help* help) {
    Application().HelpFile = "Rovel.hlp";
    if (help)
        help->HelpJump(Application().HelpFile, "TApplication_HelpJump");
}

void TForm1::FormShortCut(int key) {
    if (key == Qt::Key_F1)
        JumpToHelp(env_.help);
}

void TForm1::FormDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    worker_.reset();
    ticker_.reset();
    if (Form2) {
        Form2->WriteOptionsFile();
        WriteRememberedChoiceQuietly(env_.configFolder, Form2->Choice());
    }
}

void TForm1::DrawText(const std::string& text) {
    Client->SetText(QString::fromStdString(text));
}

SessionEnv TForm1::SessionEnvironment(platform::UserDialogs& dialogs) const {
    SessionEnv env;
    env.registry = env_.registry;
    env.dialogs = &dialogs;
    auto pump = std::make_shared<MessagePump>([] { QCoreApplication::processEvents(); });
    env.processMessages = [pump] { (*pump)(); };
    env.dataFolder = env_.dataFolder;
    env.tableMade = env_.tableMade;
    return env;
}

TableSelection TForm1::Selection() const {
    return Form2 ? Form2->Selection() : TableSelection::All();
}

history::HistorySettings TForm1::HistoryChoice() const {
    if (!Form2)
        return {true, env_.historyLocation};
    return Form2->HistoryChoice();
}

std::string TForm1::DefaultHistoryLocation() const {
    return history::DefaultLocation(env_.dataFolder);
}

std::string TForm1::ErrorCaption() const {
    return Application().Title;
}
