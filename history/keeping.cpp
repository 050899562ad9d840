/*
 * Filters a job's read reports down to those with lines, picks the history location, opens the
 * store once and adds each report in turn, collecting one AddOutcome per report. Every failure
 * becomes a message in KeepOutcome instead of an exception; turnOff says whether the history stays
 * off for the run.
 */
#include "history/keeping.h"

#include <exception>

#include "history/exchanges.h"
#include "history/report_facts.h"
#include "platform/error_text.h"

namespace history {

KeepOutcome KeepReports(const HistorySettings& settings, const std::string& defaultLocation,
                        const std::vector<ReadReport>& reports) {
    // A report that named no line (another file chosen by mistake) has nothing to keep.
    std::vector<const ReadReport*> kept;
    for (const ReadReport& report : reports)
        if (!report.lines.empty())
            kept.push_back(&report);
    // Keeping switched off or nothing to keep returns the empty outcome, with no message and
    // turnOff false, and no store is opened.
    if (!settings.keep || kept.empty())
        return {};
    const std::string location = settings.location.empty() ? defaultLocation : settings.location;
    if (location.empty())
        return {"История отчетов не ведется: не найдена папка данных пользователя.", true};
    try {
        const std::unique_ptr<HistoryStore> store = OpenHistory(location, settings.password);
        KeepOutcome outcome;
        // If an add throws partway, the outcomes gathered so far are dropped; the catch returns
        // only a message.
        for (const ReadReport* report : kept)
            outcome.reports.push_back(AddReportFile(*store, report->path, report->stamp,
                                                    ExchangeOf(settings.exchange, report->journal),
                                                    report->lines, report->takenAt));
        return outcome;
    } catch (const HistoryError& error) {
        // Busy and Failed lose only this job's reports, so turnOff stays false; every other kind
        // turns the history off.
        switch (error.kind()) {
        case HistoryError::Kind::Busy:
        case HistoryError::Kind::Failed:
            return {std::string(error.what()) + "\nОтчет не добавлен в историю.", false};
        default:
            return {std::string(error.what()) +
                        "\nИстория отчетов не ведется, пока не изменена «База истории».",
                    true};
        }
    } catch (const std::exception& error) {
        return {platform::ErrorText(error) + "\nОтчет не добавлен в историю.", false};
    }
}

} // namespace history
