#include "jobs/worker.h"

#include <exception>
#include <memory>

#include "history/report_lines.h"
#include "jobs/job_host.h"
#include "jobs/sync_dialogs.h"
#include "jobs/synchronizer.h"
#include "platform/dialogs.h"
#include "platform/error_text.h"
#include "session/excel_class.h"

std::atomic<bool> ContinueFlag{true};

void Thred_Progress::ChooseReportFile() {
    host_.DrawText(kStatusStarted);
    host_.Dialogs().MessageBox("Выберете путь к текстовому файлу");
    host_.OpenDialog().SetFilter("*.txt|*.txt");
    if (!host_.OpenDialog().Execute(host_.Dialogs())) {
        ContinueFlag = false;
        host_.Dialogs().MessageBox("Полный гамбит1");
    }
}

void Thred_Progress::ChooseJournalFile() {
    host_.Dialogs().MessageBox("Путь к журналу кроссировок");
    host_.OpenDialog().SetFilter(kJournalFilter);
    if (!host_.OpenDialog().Execute(host_.Dialogs())) {
        ContinueFlag = false;
        host_.Dialogs().MessageBox("Полный гамбит2");
    }
}

void Thred_Progress::ShowShortfallNote() {
    host_.LoadMemoFromFile(notePath_);
    host_.DrawText(kStatusFinished);
}

// Shown last, when the table it explains is in front of the user.
void Thred_Progress::ShowWarnings(const std::string& warning) {
    host_.Dialogs().MessageBox(warning, {}, platform::MsgIcon::Warning);
}

void Thred_Progress::Execute() {
    ContinueFlag = true;
    RunJob(nextJob_.exchange(JobKind::Table));
    host_.SetEndMark(1);
}

void Thred_Progress::RunJob(JobKind kind) {
    SyncDialogs dialogs(Sync(), host_.Dialogs());
    std::unique_ptr<Excel_Class> session;
    try {
        session = std::make_unique<Excel_Class>(host_.SessionEnvironment(dialogs));
        if (kind == JobKind::Comparison)
            RunComparisonSteps(*session);
        else
            RunSteps(*session);
    } catch (const JournalNotOpen&) {
        // The journal's own box has said why; the job ends as after any error.
        Sync().Run([this] { host_.DrawText(kStatusInterrupted); });
    } catch (const std::exception& error) {
        // The job must still end cleanly, or the ticker would run on and the second task
        // would stay locked.
        ReportFailure(dialogs, platform::ErrorText(error));
    } catch (...) {
        ReportFailure(dialogs, "Неизвестная ошибка");
    }
    if (session)
        session->CloseUnusedResultBook();
    session.reset();
}

void Thred_Progress::RunSteps(Excel_Class& session) {
    session.Connect();
    Sync().Run([this] { ChooseReportFile(); });
    if (!ContinueFlag)
        return;
    const std::string report = host_.OpenDialog().FileName();
    session.ParseReport(report);
    session.FreezeTitles("C3");
    Sync().Run([this] { ChooseJournalFile(); });
    if (!ContinueFlag)
        return;
    session.MatchJournal(host_.OpenDialog().FileName());
    session.CloseJournalBook();
    session.WriteTable([this] { return TakeSelection(); });
    notePath_ = session.WriteShortfallNote();
    Sync().Run([this] { ShowShortfallNote(); });
    if (const std::string warnings = session.Warnings(); !warnings.empty())
        Sync().Run([&] { ShowWarnings(warnings); });
    KeepInHistory({{report, history::LinesOf(session.counterRecords)}});
}

void Thred_Progress::ReportFailure(platform::UserDialogs& dialogs, const std::string& text) {
    Sync().Run([this] { host_.DrawText(kStatusInterrupted); });
    dialogs.MessageBox(text, host_.ErrorCaption(), platform::MsgIcon::Error);
}

TableSelection Thred_Progress::TakeSelection() {
    // The dialog belongs to the user-interface thread: its selection is taken there, once.
    TableSelection selection;
    Sync().Run([&] { selection = host_.Selection(); });
    return selection;
}
