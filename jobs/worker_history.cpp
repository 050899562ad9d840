/*
 * Keeps a job's reports in the history with the settings read on the user-interface thread,
 * skipping the attempt when they match the place and password that last failed for good. A failure
 * is shown in a warning box, each report already kept gets its own box, and ReportsKept is emitted
 * with the added reports' texts joined.
 */
#include "history/keeping.h"
#include "jobs/synchronizer.h"
#include "jobs/worker.h"
#include "platform/dialogs.h"

void Thred_Progress::KeepInHistory(const std::vector<history::ReadReport>& reports) {
    history::HistorySettings settings;
    std::string defaultLocation;
    Sync().Run([&] {
        settings = request_.historyChoice();
        defaultLocation = request_.defaultHistoryLocation;
    });
    const std::pair<std::string, std::string> chosen{settings.location, settings.password};
    // Example: a lasting failure at location L with password P stores (L, P); later jobs with that
    // pair return here, while a changed location or password is tried again.
    if (historyOffFor_ == chosen)
        return;
    // Cleared before trying, so a success with a new pair forgets the old failure.
    historyOffFor_.reset();
    const history::KeepOutcome outcome = history::KeepReports(settings, defaultLocation, reports);
    if (outcome.turnOff)
        historyOffFor_ = chosen;
    if (!outcome.message.empty())
        Sync().Run([&] { ShowHistoryFailure(outcome.message); });
    // A report kept already is told, with the one it matched; one added, without a question.
    QString added;
    for (const history::AddOutcome& report : outcome.reports) {
        if (report.result == history::AddResult::AlreadyKept)
            Sync().Run([&] {
                Dialogs().MessageBox(history::OutcomeText(report), {}, platform::MsgIcon::None);
            });
        else if (report.result == history::AddResult::Added)
            added +=
                (added.isEmpty() ? "" : " ") + QString::fromStdString(history::OutcomeText(report));
    }
    // Emitted even when nothing was added, with an empty text.
    Sync().Run([&] { emit ReportsKept(added); });
}

void Thred_Progress::ShowHistoryFailure(const std::string& text) {
    Dialogs().MessageBox(text, {}, platform::MsgIcon::Warning);
}
