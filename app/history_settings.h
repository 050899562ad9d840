#pragma once

#include "history/history.h"

// Whether the desktop program keeps its history, and where: for now a small file of their
// own in the user's configuration folder, read at start and written at exit, beside which
// the rest of the user's choice will live.
history::HistorySettings LoadHistorySettings();
// Every failure is ignored: the program writes this while it closes.
void SaveHistorySettings(const history::HistorySettings& settings);
