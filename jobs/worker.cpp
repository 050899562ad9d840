#include "jobs/worker.h"

#include <exception>
#include <memory>

#include <QCoreApplication>

#include "app/application.h"
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "jobs/sync_dialogs.h"
#include "jobs/synchronizer.h"
#include "session/excel_class.h"

std::atomic<bool> ContinueFlag{true};

void Thred_Progress::ChooseReportFile() {
    Form1->DrawText("ПРОЦЕСС ПОШЕЛ");
    Form1->Dialogs().MessageBox("Выберете путь к текстовому файлу");
    Form1->OpenDialog1.SetFilter("*.txt|*.txt");
    if (!Form1->OpenDialog1.Execute(Form1->Dialogs())) {
        ContinueFlag = false;
        Form1->Dialogs().MessageBox("Полный гамбит1");
    }
}

void Thred_Progress::ChooseJournalFile() {
    Form1->Dialogs().MessageBox("Путь к журналу кроссировок");
    Form1->OpenDialog1.SetFilter("*.xls|*.xls");
    if (!Form1->OpenDialog1.Execute(Form1->Dialogs())) {
        ContinueFlag = false;
        Form1->Dialogs().MessageBox("Полный гамбит2");
    }
}

void Thred_Progress::ShowShortfallNote() {
    Form1->LoadMemoFromFile(Excel_Class::ShortfallNoteFileName());
    Form1->DrawText("ПРОЦЕСС ЗАВЕРШЕН");
}

void Thred_Progress::Execute() {
    ContinueFlag = true;
    RunJob();
    Form1->ProgressBar1->SetTag(1);
}

void Thred_Progress::RunJob() {
    SyncDialogs dialogs(Sync(), Form1->Dialogs());
    SessionEnv env;
    env.registry = &Form1->Registry();
    env.dialogs = &dialogs;
    env.processMessages = [] { QCoreApplication::processEvents(); };
    std::unique_ptr<Excel_Class> session;
    try {
        session = std::make_unique<Excel_Class>(env);
        session->Connect();
        Sync().Run([this] { ChooseReportFile(); });
        if (ContinueFlag) {
            session->ParseReport(Form1->OpenDialog1.FileName());
            session->FreezeTitles("C3");
            Sync().Run([this] { ChooseJournalFile(); });
            if (ContinueFlag) {
                session->MatchJournal(Form1->OpenDialog1.FileName());
                session->CloseJournalBook();
                // The dialog belongs to the user-interface thread: its selection is taken
                // there, once.
                session->WriteTable([this] {
                    TableSelection selection = TableSelection::All();
                    Sync().Run([&] {
                        if (Form2)
                            selection = Form2->Selection();
                    });
                    return selection;
                });
                session->WriteShortfallNote();
                Sync().Run([this] { ShowShortfallNote(); });
            }
        }
    } catch (const std::exception& error) {
        // The job must still end cleanly, or the ticker would run on and the second task
        // would stay locked.
        dialogs.MessageBox(error.what(), Application().Title, platform::MsgIcon::Error);
    } catch (...) {
        dialogs.MessageBox("Неизвестная ошибка", Application().Title, platform::MsgIcon::Error);
    }
    session.reset();
}
