/*
 * Lets the session run with nobody to answer it: each message box becomes a thrown BatchError of
 * one line, and a save dialog gets the target from the command line.
 */
#include "batch/batch_dialogs.h"

void BatchDialogs::MessageBox(const std::string& text, const std::string& /*caption*/,
                              platform::MsgIcon /*icon*/) {
    // One line on standard error: the box's lines joined.
    std::string line = text;
    for (std::size_t at; (at = line.find('\n')) != std::string::npos;)
        line.replace(at, 1, ": ");
    throw BatchError(line);
}

std::optional<std::string> BatchDialogs::RunFileDialog(platform::FileDialogKind kind,
                                                       const std::string& /*filter*/,
                                                       const std::string& /*fileName*/) {
    // With no target given, a save dialog is cancelled just as an open dialog is.
    if (kind == platform::FileDialogKind::Save && !saveTarget_.empty())
        return saveTarget_;
    return std::nullopt;
}
