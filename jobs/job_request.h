#pragma once

#include <functional>
#include <string>

#include "history/history.h"
#include "session/excel_class.h"
#include "table/selection.h"

namespace platform {
class FileDialog;
class UserDialogs;
} // namespace platform

// The jobs the worker thread runs.
enum class JobKind { Table, Comparison };

// All that a job is given when it starts; it asks its starter for nothing else and tells
// what it did by its signals. The readers and the dialogs are called on the user-interface
// thread only, in synchronized steps.
struct JobRequest {
    JobKind kind = JobKind::Table;
    platform::UserDialogs* dialogs = nullptr;
    // Where the job's files are chosen. It keeps the last name from one run to the next, for
    // the window's other tasks too; the job reads the name right after the dialog's step.
    platform::FileDialog* openDialog = nullptr;
    // The job's session gets it with dialogs that hand every box to the user-interface thread.
    SessionEnv session;
    // The counters ticked when the table is written, and their counts.
    std::function<TableSelection()> selection;
    // Whether the job's reports go into the history, and where, asked once the table is
    // written; an empty location is defaultHistoryLocation.
    std::function<history::HistorySettings()> historyChoice;
    std::string defaultHistoryLocation;
    // The caption of the box that shows an error that escaped the job.
    std::string errorCaption;
};
