#pragma once

#include <string>

#include "platform/settings_file.h"
#include "table/options_file.h"

// What the program keeps of the user's choice from one run to the next, in the user's
// configuration folder:
// - "save_option.txt": the settings dialog's 44 boxes, the same lines the program also
//   writes into the current folder at exit;
// - "settings.txt": every further setting, one "name=value" a line, so that a new setting
//   never changes the 44 lines.
struct RememberedChoice {
    Options options = Options::AllTicked();
    platform::Settings settings;
};

inline constexpr const char* kRememberedOptionsName = "save_option.txt";
inline constexpr const char* kRememberedSettingsName = "settings.txt";

// What the last exit kept. A missing, short or damaged "save_option.txt" gives every box
// ticked; a missing "settings.txt" gives no further setting. Never throws.
RememberedChoice ReadRememberedChoice(const std::string& folder);

// Creates the folder when needed. Every failure is ignored: the program writes the choice
// while it closes, and closing must go on.
void WriteRememberedChoiceQuietly(const std::string& folder, const RememberedChoice& choice);
