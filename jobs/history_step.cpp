/*
 * Passes a finished job's reports to the history unless an earlier outcome turned it off for the
 * rest of this object's life. The choice and the default location are read together in one
 * user-interface step.
 */
#include "history/keeping.h"
#include "jobs/job_host.h"
#include "jobs/synchronizer.h"
#include "jobs/worker.h"
#include "platform/dialogs.h"

void Thred_Progress::KeepInHistory(const std::vector<history::ReadReport>& reports) {
    if (historyOff_)
        return;
    history::HistorySettings settings;
    std::string defaultLocation;
    Sync().Run([&] {
        settings = host_.HistoryChoice();
        defaultLocation = host_.DefaultHistoryLocation();
    });
    const history::KeepOutcome outcome = history::KeepReports(settings, defaultLocation, reports);
    if (outcome.turnOff)
        historyOff_ = true;
    if (!outcome.message.empty())
        Sync().Run([&] { ShowHistoryFailure(outcome.message); });
    Sync().Run([this] { host_.HistoryKept(); });
}

void Thred_Progress::ShowHistoryFailure(const std::string& text) {
    host_.Dialogs().MessageBox(text, {}, platform::MsgIcon::Warning);
}
