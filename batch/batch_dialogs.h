#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/dialogs.h"

// Nobody sits at a batch run: a message box of the session is an error that ends the run,
// and the save dialog answers with the target given on the command line.
class BatchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BatchDialogs : public platform::UserDialogs {
public:
    explicit BatchDialogs(std::string saveTarget = {}) : saveTarget_(std::move(saveTarget)) {}

    // Throws BatchError with the box's text, its lines joined by ": ".
    void MessageBox(const std::string& text, const std::string& caption,
                    platform::MsgIcon icon) override;
    // The save target for a save dialog; an open dialog is cancelled.
    std::optional<std::string> RunFileDialog(platform::FileDialogKind kind,
                                             const std::string& filter,
                                             const std::string& fileName) override;

private:
    std::string saveTarget_;
};
