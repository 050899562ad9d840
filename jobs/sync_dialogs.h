/*
 * Wraps a UserDialogs so that each call made on a worker thread runs on the user-interface thread
 * through Synchronizer::Run, which blocks until the call has returned. Each result is written by
 * reference into a local inside the step and returned once Run is back. An exception from the
 * wrapped call comes back out of Run to the caller.
 */
#pragma once

#include "jobs/synchronizer.h"
#include "platform/dialogs.h"

// Hands every box and dialog of a worker thread to the user-interface thread and waits.
class SyncDialogs : public platform::UserDialogs {
public:
    SyncDialogs(Synchronizer& sync, platform::UserDialogs& target) : sync_(sync), target_(target) {}

    void MessageBox(const std::string& text, const std::string& caption,
                    platform::MsgIcon icon) override {
        sync_.Run([&] { target_.MessageBox(text, caption, icon); });
    }

    std::optional<std::string> RunFileDialog(platform::FileDialogKind kind,
                                             const std::string& filter,
                                             const std::string& fileName) override {
        std::optional<std::string> chosen;
        // chosen is written on the user-interface thread; Run's wait on the same mutex orders that
        // write before this read.
        sync_.Run([&] { chosen = target_.RunFileDialog(kind, filter, fileName); });
        return chosen;
    }

    platform::SaveAnswer AskSaveChanges(const std::string& workbookName) override {
        platform::SaveAnswer answer = platform::SaveAnswer::Cancel;
        sync_.Run([&] { answer = target_.AskSaveChanges(workbookName); });
        return answer;
    }

private:
    Synchronizer& sync_;
    platform::UserDialogs& target_;
};
