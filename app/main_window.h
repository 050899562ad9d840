#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <QMainWindow>
#include <QPointer>

#include "app/form_widgets.h"
#include "jobs/job_request.h"
#include "platform/dialogs.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class Synchronizer;
class Thred_Progress;
class Timer;
class Excel_Class;

namespace automation {
class ServerRegistry;
}
namespace platform {
class Help;
}

// F1, in the main window or in the table's: the help file "Rovel.hlp" at its topic; help
// shows the staff's guide when that file is not there.
void JumpToHelp(platform::Help* help);

struct MainWindowEnv {
    platform::UserDialogs* dialogs = nullptr;
    platform::Help* help = nullptr;
    automation::ServerRegistry* registry = nullptr;
    // Where the shortfall note goes when the program's folder cannot take it, and the
    // history's file when no other is chosen.
    std::string dataFolder = {};
    // The history's file chosen instead; empty for the default.
    std::string historyLocation = {};
    // Where the choice of the settings dialog is kept from one run to the next; nothing is
    // kept when empty.
    std::string configFolder = {};
    // Told of each table a job writes: see SessionEnv.
    std::function<void(const automation::Object& book, const TableOrigin& origin)> tableMade = {};
};

// The main window. It owns the job's threads, starts the job with a request and shows what
// the job's signals tell.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(MainWindowEnv env, QWidget* parent = nullptr);
    ~TForm1() override;

    TRadioGroup* RadioGroup1;
    QPushButton* BitBtn1;
    QPlainTextEdit* Memo1;
    TProgressBar* ProgressBar1;
    QMenu* FileMenu;
    QAction* N5;
    QAction* N6;
    QAction* N3;
    QAction* N4;
    QMenu* N1Menu;
    QAction* N1;
    QAction* N2;
    platform::FileDialog OpenDialog1{platform::FileDialogKind::Open, "*.txt|*.txt|*.xls|*.xls"};
    platform::FileDialog SaveDialog1{platform::FileDialogKind::Save, "*.cf|*.cf"};
    ClientArea* Client;

    void BitBtn1Click();
    void N5Click();
    void N6Click();
    void N2Click();
    void N4Click();
    void FormShortCut(int key);
    void FormDestroy();

    platform::UserDialogs& Dialogs() const { return *env_.dialogs; }
    // Text at (10, 10) of the window; the next text replaces it.
    void DrawText(const std::string& text);
    // Sessions of the window and of its job dispatch the platform's messages between cells,
    // at most once every few milliseconds.
    SessionEnv SessionEnvironment(platform::UserDialogs& dialogs) const;
    // The caption of the box that shows an error that escaped a task.
    std::string ErrorCaption() const;
    // The counters ticked in the settings dialog now, and its counts.
    virtual TableSelection Selection() const;
    // Whether the reports go into the history, and where; an empty location is
    // DefaultHistoryLocation.
    history::HistorySettings HistoryChoice() const;
    std::string DefaultHistoryLocation() const;
    // The window N6 opened last, while it is open.
    QWidget* HistoryWindow() const { return historyWindow_; }
    Synchronizer& Sync() const { return *sync_; }
    Thred_Progress& Worker() const { return *worker_; }
    Timer& Ticker() const { return *ticker_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the job's threads tell, shown in the window.
    void ConnectJobThreads();
    // The table job or the comparison on the worker thread, with the ticker.
    void StartJob(JobKind kind);
    JobRequest RequestFor(JobKind kind);
    void RunCommandFileTask();
    // True when the file was written.
    bool RunCommandFileSteps(Excel_Class& session);
    // No save of this run may replace the history it would use.
    void NoteHistoryInEffect() const;

    MainWindowEnv env_;
    // The end mark, ProgressBar1's tag: 0 while a job runs, 1 once it has ended. Written by
    // this window and the job, read by the ticker.
    std::atomic<int> endMark_{0};
    Synchronizer* sync_;
    std::unique_ptr<Thred_Progress> worker_;
    std::unique_ptr<Timer> ticker_;
    bool destroyed_ = false;
    QPointer<QWidget> historyWindow_;
};

extern TForm1* Form1;
