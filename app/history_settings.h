#pragma once

#include "history/history.h"
#include "platform/settings_file.h"

// Whether the desktop program keeps its history, and where: two of the further settings
// of the remembered choice, "history" ("1" or "0", kept when missing) and
// "historyLocation" (a file or a server's connection string, never with a password written
// in it; missing or empty for the default).
history::HistorySettings HistorySettingsOf(const platform::Settings& settings);
void PutHistorySettings(platform::Settings& settings, const history::HistorySettings& history);
