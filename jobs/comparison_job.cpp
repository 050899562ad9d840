/*
 * Runs the comparison of two counter reports against a journal on the job's thread. Each file is
 * chosen in a dialog step that Sync().Run hands to the user-interface thread, and the chosen name
 * is read from the host's open dialog after that step returns. A cleared ContinueFlag after any
 * choice ends the job before the session is connected. After the three choices the session
 * compares the reports, the count of grown lines goes to the memo, warnings are shown, and both
 * reports go to KeepInHistory.
 */
#include <string>

#include "history/report_lines.h"
#include "jobs/job_host.h"
#include "jobs/synchronizer.h"
#include "jobs/worker.h"
#include "platform/dialogs.h"
#include "session/excel_class.h"

bool Thred_Progress::ChooseComparisonFile(const char* prompt, const char* filter) {
    host_.Dialogs().MessageBox(prompt);
    host_.OpenDialog().SetFilter(filter);
    if (host_.OpenDialog().Execute(host_.Dialogs()))
        return true;
    // Cleared so that RunComparisonSteps returns after this step; the status line then shows the
    // cancellation text instead of a result.
    ContinueFlag = false;
    host_.DrawText(kStatusComparisonCancelled);
    return false;
}

void Thred_Progress::ChooseOlderReport() {
    host_.DrawText(kStatusStarted);
    ChooseComparisonFile("Выберите старый отчёт", "*.txt|*.txt");
}

void Thred_Progress::ChooseNewerReport() {
    ChooseComparisonFile("Выберите новый отчёт", "*.txt|*.txt");
}

void Thred_Progress::ChooseComparisonJournal() {
    ChooseComparisonFile("Путь к журналу кроссировок", kJournalFilter);
}

void Thred_Progress::ShowComparisonResult(int linesGrown) {
    host_.ShowMemoText("Линий, у которых выросли счетчики: " + std::to_string(linesGrown));
    host_.DrawText(kStatusFinished);
}

void Thred_Progress::RunComparisonSteps(Excel_Class& session) {
    Sync().Run([this] { ChooseOlderReport(); });
    if (!ContinueFlag)
        return;
    // Read right after the step has returned, before the next dialog replaces the last file name.
    const std::string older = host_.OpenDialog().FileName();
    Sync().Run([this] { ChooseNewerReport(); });
    if (!ContinueFlag)
        return;
    const std::string newer = host_.OpenDialog().FileName();
    // Told at once, while the choice is fresh; the comparison goes on all the same.
    const std::string swapped = Excel_Class::SwappedReportsWarning(older, newer);
    if (!swapped.empty())
        Sync().Run([&] { ShowWarnings(swapped); });
    Sync().Run([this] { ChooseComparisonJournal(); });
    if (!ContinueFlag)
        return;
    const std::string journal = host_.OpenDialog().FileName();

    // Connected only after all three files are chosen, so a cancel leaves no workbook open.
    session.ConnectComparison();
    const int grown =
        session.CompareReports(older, newer, journal, [this] { return TakeSelection(); });
    Sync().Run([&] { ShowComparisonResult(grown); });
    if (const std::string warnings = session.Warnings(); !warnings.empty())
        Sync().Run([&] { ShowWarnings(warnings); });
    KeepInHistory({{older, history::LinesOf(session.olderRecords)},
                   {newer, history::LinesOf(session.counterRecords)}});
}
