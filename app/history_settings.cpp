#include "app/history_settings.h"

namespace {
constexpr const char* kKeep = "history";
constexpr const char* kLocation = "historyLocation";
} // namespace

history::HistorySettings HistorySettingsOf(const platform::Settings& settings) {
    history::HistorySettings history;
    const auto keep = settings.find(kKeep);
    history.keep = keep == settings.end() || keep->second != "0";
    const auto location = settings.find(kLocation);
    if (location != settings.end())
        history.location = location->second;
    return history;
}

void PutHistorySettings(platform::Settings& settings, const history::HistorySettings& history) {
    settings[kKeep] = history.keep ? "1" : "0";
    if (history.location.empty())
        settings.erase(kLocation);
    else
        settings[kLocation] = history::TakePassword(history.location).location;
}
