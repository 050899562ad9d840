#pragma once

#include <string>

#include "history/history.h"
#include "session/excel_class.h"
#include "table/selection.h"

namespace platform {
class FileDialog;
class UserDialogs;
} // namespace platform

// The journal's file dialog: "*.xls" first, as it always was, then one entry for every
// kind of workbook the journal may be.
inline constexpr const char* kJournalFilter = "*.xls|*.xls|Книги|*.xls;*.xlsx;*.ods";

// The status line's texts, drawn at (10, 10) of the window by DrawText: a job has started,
// has ended, was cut short; a comparison was given up before it began.
inline constexpr const char* kStatusStarted = "ПРОЦЕСС ПОШЕЛ";
inline constexpr const char* kStatusFinished = "ПРОЦЕСС ЗАВЕРШЕН";
inline constexpr const char* kStatusInterrupted = "ПРОЦЕСС ПРЕРВАН";
inline constexpr const char* kStatusComparisonCancelled = "СРАВНЕНИЕ ОТМЕНЕНО";

// What the job's threads ask of the window that starts them. The widgets are touched on
// the user-interface thread only, in synchronized steps; from the job's own threads come
// the end mark, the open dialog's file name right after the dialog's step has returned,
// and the parts that never change: the dialogs, the session's environment, the caption.
class JobHost {
public:
    virtual ~JobHost() = default;

    virtual platform::UserDialogs& Dialogs() const = 0;
    // The dialog in which the job's two files are chosen; it keeps the last file name.
    virtual platform::FileDialog& OpenDialog() = 0;
    // Text at (10, 10) of the window; the next text replaces it.
    virtual void DrawText(const std::string& text) = 0;
    // The memo's lines replaced with those of a single-byte text file.
    virtual void LoadMemoFromFile(const std::string& path) = 0;
    // The memo's lines replaced with text.
    virtual void ShowMemoText(const std::string& text) = 0;

    // The end mark, the progress bar's tag: 0 while a job runs, 1 once it has ended.
    virtual int EndMark() const = 0;
    virtual void SetEndMark(int mark) = 0;
    virtual void StepProgress() = 0;
    virtual void ResetProgress() = 0;

    // The counters ticked in the settings dialog now, and its counts.
    virtual TableSelection Selection() const = 0;
    // The environment of a session that shows its boxes through dialogs.
    virtual SessionEnv SessionEnvironment(platform::UserDialogs& dialogs) const = 0;
    // The caption of the box that shows an error that escaped the job.
    virtual std::string ErrorCaption() const = 0;
    // Whether the job's reports go into the history, and where; asked on the user-interface
    // thread. An empty location is DefaultHistoryLocation.
    virtual history::HistorySettings HistoryChoice() const = 0;
    virtual std::string DefaultHistoryLocation() const = 0;
    // The job has given its reports to the history; on the user-interface thread.
    virtual void HistoryKept() = 0;
};
