#pragma once

#include <string>

#include "records/records.h"
#include "records/steck.h"

namespace platform {
class FileDialog;
class UserDialogs;
} // namespace platform

// The exchange's command file: one "<DISPPCMAC:LTG=" command per journal row between the
// fixed opening and closing commands, each line ended by CR LF.
namespace cmdfile {

std::string CommandFileText(const sTeck<Small_tApoint>& rows);

// Asks for the target with the save dialog and writes text there whole, under the name
// exactly as chosen. False when the user cancels.
bool SaveCommandFile(const std::string& text, platform::FileDialog& saveDialog,
                     platform::UserDialogs& dialogs);

} // namespace cmdfile
