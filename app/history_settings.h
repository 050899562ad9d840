#pragma once

#include "history/attention.h"
#include "history/history.h"
#include "platform/settings_file.h"

// Whether the desktop program keeps its history, where, and for which exchange: three of
// the further settings of the remembered choice, "history" ("1" or "0", kept when missing),
// "historyLocation" (a file or a server's connection string, never with a password written
// in it; missing or empty for the default) and "historyExchange" (missing or empty: the
// journal's file name names it).
history::HistorySettings HistorySettingsOf(const platform::Settings& settings);
void PutHistorySettings(platform::Settings& settings, const history::HistorySettings& history);

// The rates above which a line needs attention, one setting per group of counters that the
// staff set: "attention.SLIP=5 720", a group's title without its blanks, then the degraded
// and the unacceptable rate, "-" for no rule. A group without its setting, or with one that
// cannot be read, has the default rates.
history::AttentionRates AttentionRatesOf(const platform::Settings& settings);
void PutAttentionRates(platform::Settings& settings, const history::AttentionRates& rates);
