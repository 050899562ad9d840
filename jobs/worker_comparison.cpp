/*
 * Runs the comparison of two reports against a journal on the job's thread. Each file is chosen in
 * a step run on the user-interface thread, and its name is read from the open dialog after that
 * step returns; a cancel clears continueFlag_ and ends the steps before the session is connected.
 * The session then compares the reports, the memo shows how many lines grew, warnings are shown,
 * and both reports with their stamps go to KeepInHistory.
 */
#include <string>

#include "history/report_lines.h"
#include "jobs/job_texts.h"
#include "jobs/synchronizer.h"
#include "jobs/worker.h"
#include "platform/dialogs.h"
#include "session/excel_class.h"

bool Thred_Progress::ChooseComparisonFile(const char* prompt, const char* filter) {
    Dialogs().MessageBox(prompt);
    OpenDialog().SetFilter(filter);
    if (OpenDialog().Execute(Dialogs()))
        return true;
    // Cleared so that RunComparisonSteps returns after this step, with the cancellation text on
    // the status line.
    continueFlag_ = false;
    emit StatusChanged(kStatusComparisonCancelled);
    return false;
}

void Thred_Progress::ChooseOlderReport() {
    // Shown only with the first choice, as the comparison's start.
    emit StatusChanged(kStatusStarted);
    ChooseComparisonFile("Выберите старый отчёт", "*.txt|*.txt");
}

void Thred_Progress::ChooseNewerReport() {
    ChooseComparisonFile("Выберите новый отчёт", "*.txt|*.txt");
}

void Thred_Progress::ChooseComparisonJournal() {
    ChooseComparisonFile("Путь к журналу кроссировок", kJournalFilter);
}

void Thred_Progress::ShowComparisonResult(int linesGrown) {
    emit MemoChanged(
        QString::fromStdString("Линий, у которых выросли счетчики: " + std::to_string(linesGrown)));
    emit StatusChanged(kStatusFinished);
}

void Thred_Progress::RunComparisonSteps(Excel_Class& session) {
    Sync().Run([this] { ChooseOlderReport(); });
    if (!continueFlag_)
        return;
    // Read right after the step has returned, before the next dialog replaces the last file name.
    const std::string older = OpenDialog().FileName();
    Sync().Run([this] { ChooseNewerReport(); });
    if (!continueFlag_)
        return;
    const std::string newer = OpenDialog().FileName();
    // Told at once, while the choice is fresh; the comparison goes on all the same.
    const std::string swapped = Excel_Class::SwappedReportsWarning(older, newer);
    if (!swapped.empty())
        Sync().Run([&] { ShowWarnings(swapped); });
    Sync().Run([this] { ChooseComparisonJournal(); });
    if (!continueFlag_)
        return;
    const std::string journal = OpenDialog().FileName();

    // Connected only after all three files are chosen, so a cancel leaves no workbook open.
    session.ConnectComparison();
    const int grown =
        session.CompareReports(older, newer, journal, [this] { return TakeSelection(); });
    Sync().Run([&] { ShowComparisonResult(grown); });
    if (const std::string warnings = session.Warnings(); !warnings.empty())
        Sync().Run([&] { ShowWarnings(warnings); });
    // Both reports are tied to the same journal; the older one carries the older stamp and
    // records.
    KeepInHistory(
        {{older, session.OlderReportStamp(), history::KeptLines(session.olderRecords), {}, journal},
         {newer, session.ReportStamp(), history::KeptLines(session.counterRecords), {}, journal}});
}
