/*
 * Runs the counter-table job on the worker thread. Start stores the request and resumes the
 * thread; Execute runs one job and then sets the end mark to 1. RunJob builds a session whose
 * boxes go through SyncDialogs, picks the table or comparison steps, and turns any escaping error
 * into an interrupted status and an error box. Each dialog and memo update runs as a Sync().Run
 * step; a file name is read from the open dialog after its step returns, and a cancelled dialog
 * clears continueFlag_ to end the steps early.
 */
#include "jobs/worker.h"

#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "history/report_lines.h"
#include "jobs/job_texts.h"
#include "jobs/sync_dialogs.h"
#include "jobs/synchronizer.h"
#include "platform/cp1251.h"
#include "platform/dialogs.h"
#include "platform/error_text.h"
#include "session/excel_class.h"

namespace {

// The lines of a single-byte text file, as the memo shows them.
QString MemoTextOf(const std::string& path) {
    // Read as raw bytes and converted from CP1251 to UTF-8.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("Не удалось открыть файл \"" + path + "\"");
    std::ostringstream bytes;
    bytes << file.rdbuf();
    QString text = QString::fromStdString(platform::Cp1251ToUtf8(bytes.str()));
    // Example: the bytes "a\r\nb\r\n" become "a\nb\n", and the chop leaves "a\nb", so the memo
    // gets no empty last line.
    text.replace("\r\n", "\n");
    if (text.endsWith('\n'))
        text.chop(1);
    return text;
}

} // namespace

bool Thred_Progress::Start(JobRequest request, QThread::Priority priority) {
    // While the thread waits nothing reads the request.
    if (Busy())
        return false;
    // Written only while no job runs; Resume then wakes the thread that reads it.
    request_ = std::move(request);
    Resume(priority);
    return true;
}

void Thred_Progress::ChooseReportFile() {
    emit StatusChanged(kStatusStarted);
    Dialogs().MessageBox("Выберете путь к текстовому файлу");
    OpenDialog().SetFilter("*.txt|*.txt");
    // A cancel clears continueFlag_, which RunSteps checks once this step has returned.
    if (!OpenDialog().Execute(Dialogs())) {
        continueFlag_ = false;
        Dialogs().MessageBox("Полный гамбит1");
    }
}

void Thred_Progress::ChooseJournalFile() {
    Dialogs().MessageBox("Путь к журналу кроссировок");
    OpenDialog().SetFilter(kJournalFilter);
    if (!OpenDialog().Execute(Dialogs())) {
        continueFlag_ = false;
        Dialogs().MessageBox("Полный гамбит2");
    }
}

void Thred_Progress::ShowShortfallNote() {
    emit MemoChanged(MemoTextOf(notePath_));
    emit StatusChanged(kStatusFinished);
}

// Shown last, when the table it explains is in front of the user.
void Thred_Progress::ShowWarnings(const std::string& warning) {
    Dialogs().MessageBox(warning, {}, platform::MsgIcon::Warning);
}

void Thred_Progress::Execute() {
    // Reset for each job, since a cancel in the previous one left it false.
    continueFlag_ = true;
    RunJob();
    // Set after RunJob on every path, errors included, so a Timer watching this mark leaves its
    // loop.
    endMark_ = 1;
}

void Thred_Progress::RunJob() {
    // Declared before session, so it outlives the session whose environment points at it.
    SyncDialogs dialogs(Sync(), Dialogs());
    std::unique_ptr<Excel_Class> session;
    try {
        // Copied, so request_ keeps its own environment and only this job's copy gets the
        // synchronized dialogs.
        SessionEnv env = request_.session;
        env.dialogs = &dialogs;
        session = std::make_unique<Excel_Class>(std::move(env));
        if (request_.kind == JobKind::Comparison)
            RunComparisonSteps(*session);
        else
            RunSteps(*session);
    } catch (const JournalNotOpen&) {
        // The journal's own box has said why; the job ends as after any error.
        ShowStatus(kStatusInterrupted);
    } catch (const std::exception& error) {
        // The job must still end cleanly, or the ticker would run on and the second task
        // would stay locked.
        ReportFailure(dialogs, platform::ErrorText(error));
    } catch (...) {
        ReportFailure(dialogs, "Неизвестная ошибка");
    }
    // Reached after errors too; session stays null if its constructor threw.
    if (session)
        session->CloseUnusedResultBook();
    session.reset();
}

void Thred_Progress::RunSteps(Excel_Class& session) {
    // Connected before any dialog, so a failure here ends the job without asking for files.
    session.Connect();
    Sync().Run([this] { ChooseReportFile(); });
    if (!continueFlag_)
        return;
    const std::string report = OpenDialog().FileName();
    session.ParseReport(report);
    session.FreezeTitles("C3");
    Sync().Run([this] { ChooseJournalFile(); });
    if (!continueFlag_)
        return;
    const std::string journal = OpenDialog().FileName();
    session.MatchJournal(journal);
    session.CloseJournalBook();
    session.WriteTable([this] { return TakeSelection(); });
    // notePath_ must be written before the step that reads it.
    notePath_ = session.WriteShortfallNote();
    Sync().Run([this] { ShowShortfallNote(); });
    if (const std::string warnings = session.Warnings(); !warnings.empty())
        Sync().Run([&] { ShowWarnings(warnings); });
    // The report goes with its stamp, its kept lines and the journal it was matched against.
    KeepInHistory(
        {{report, session.ReportStamp(), history::KeptLines(session.counterRecords), {}, journal}});
}

void Thred_Progress::ReportFailure(platform::UserDialogs& dialogs, const std::string& text) {
    ShowStatus(kStatusInterrupted);
    // Goes through the SyncDialogs wrapper, so the box shows on the user-interface thread.
    dialogs.MessageBox(text, request_.errorCaption, platform::MsgIcon::Error);
}

void Thred_Progress::ShowStatus(const char* text) {
    Sync().Run([this, text] { emit StatusChanged(text); });
}

TableSelection Thred_Progress::TakeSelection() {
    // The dialog belongs to the user-interface thread: its selection is taken there, once.
    TableSelection selection;
    // request_.selection runs on the user-interface thread; its result is copied out after Run
    // returns.
    Sync().Run([&] { selection = request_.selection(); });
    return selection;
}
