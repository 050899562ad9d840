/*
 * Runs the job's worker and ticker threads against a test-built JobHost with no main window.
 * RecordingHost answers the job's host calls from scripted dialogs and a fake automation registry,
 * and records each widget call as a string, counting calls made off the application's main thread.
 * The fixture gives each process its own temporary folder and points the program file name there,
 * so the job's note file lands in that folder. RunJob clears the end mark, resumes both threads
 * and waits until neither is busy. The tests then check the order of recorded events, that no call
 * came off the main thread, and that the mark is back at 1.
 */
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include "jobs/job_host.h"
#include "jobs/synchronizer.h"
#include "jobs/ticker.h"
#include "jobs/worker.h"
#include "platform/dialogs.h"
#include "platform/program_path.h"
#include "tests/gui/wait_for.h"
#include "tests/support/fake_journal.h"
#include "tests/support/recording_server.h"
#include "tests/support/report_builder.h"
#include "tests/support/scripted_dialogs.h"

// The job's threads against a host of the test's own: no main window, no settings dialog.
namespace {

namespace fs = std::filesystem;
using automation::Variant;

// Host that logs each widget call as a text event such as "draw ..." or "memo ..." instead of
// touching widgets; the tests compare these logs with exact sequences.
class RecordingHost : public JobHost {
public:
    explicit RecordingHost(automation::ServerRegistry& registry) : registry_(registry) {}

    platform::UserDialogs& Dialogs() const override { return dialogs; }
    platform::FileDialog& OpenDialog() override { return open; }
    void DrawText(const std::string& text) override { Note("draw " + text); }
    void LoadMemoFromFile(const std::string& path) override { Note("memo " + path); }
    void ShowMemoText(const std::string& text) override { Note("memo text " + text); }
    int EndMark() const override { return mark; }
    void SetEndMark(int m) override { mark = m; }
    void StepProgress() override { Note("step"); }
    void ResetProgress() override { Note("reset"); }
    // Records the call, then returns an empty selection with entry 42 marked shown; the first test
    // checks that the table follows it and writes exactly one counter column title.
    TableSelection Selection() const override {
        Note("selection");
        TableSelection s = SelectionOf({});
        s.shown[42] = true;
        return s;
    }
    // The session gets the registry given at construction and whichever dialogs the caller passes
    // in, not necessarily this host's own dialogs.
    SessionEnv SessionEnvironment(platform::UserDialogs& d) const override {
        return SessionEnv{&registry_, &d, {}};
    }
    std::string ErrorCaption() const override { return "Ошибка задания"; }
    // This host keeps no history: the job's events are the table's alone.
    history::HistorySettings HistoryChoice() const override { return {false, {}}; }
    std::string DefaultHistoryLocation() const override { return {}; }
    void HistoryKept() override {}

    // What the host was asked to do on the widgets' behalf, without the ticker's steps.
    std::vector<std::string> Events() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const std::string& e : events_)
            if (e != "step")
                out.push_back(e);
        return out;
    }
    int Steps() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(events_.begin(), events_.end(), "step"));
    }
    std::string Last() const {
        std::lock_guard lock(mutex_);
        return events_.empty() ? std::string() : events_.back();
    }
    // Host calls that touch widgets and came from another thread than the widgets'.
    int OffThreadCalls() const { return offThread_; }

    // Mutable because the const Dialogs() hands out a non-const reference to it.
    mutable fake::ScriptedDialogs dialogs;
    platform::FileDialog open{platform::FileDialogKind::Open, ""};
    // Atomic because the job threads and the test both read and write it; RunJob sets it to 0 and
    // the tests expect 1 once the job is over.
    std::atomic<int> mark{1};

private:
    // The thread check comes before the lock; offThread_ is atomic, so it needs no lock.
    void Note(const std::string& event) const {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++offThread_;
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }

    automation::ServerRegistry& registry_;
    mutable std::mutex mutex_;
    mutable std::vector<std::string> events_;
    mutable std::atomic<int> offThread_{0};
};

class JobWithoutWindow : public ::testing::Test {
protected:
    void SetUp() override {
        previousDir_ = fs::current_path();
        // The process id keeps concurrent test processes apart, and remove_all clears anything
        // left by an earlier run with the same id.
        dir_ = fs::temp_directory_path() / ("pelvar_host_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The note file is named after the program file, so the tests expect it at
        // dir_/pelvar.AAG.
        platform::OverrideProgramFileName((dir_ / "pelvar").string());
        ticker.SetPeriod(5);
    }
    void TearDown() override {
        // A test that failed half-way may leave the ticker stepping: let it end.
        host.SetEndMark(1);
        platform::OverrideProgramFileName({});
        // The job may move the current directory into dir_; it is restored before the folder is
        // removed.
        fs::current_path(previousDir_);
        fs::remove_all(dir_);
    }

    std::string WriteReport() {
        const fake::ReportBlock block = fake::ReportBlock::Tgrp(12, 3, 5, 0);
        std::vector<std::string> lines = block.lines;
        lines.insert(lines.end(), 4, "");
        const std::string path = (dir_ / "report.txt").string();
        std::ofstream(path, std::ios::binary) << fake::JoinLines(lines);
        return path;
    }

    // Starts both threads as the main window does; true once both have finished.
    [[nodiscard]] bool RunJob() {
        // The mark is cleared before either thread resumes, so the ticker does not start on a mark
        // that already says the job has ended.
        host.SetEndMark(0);
        worker.Resume();
        ticker.Resume();
        // Returns whatever WaitFor returns; each test asserts it is true before checking any
        // results.
        return testwait::WaitFor([this] { return !worker.Busy() && !ticker.Busy(); });
    }

    fs::path dir_;
    fs::path previousDir_;
    // Members are built in declaration order: server, then registry and journals over it, then the
    // host, worker and ticker. They are destroyed in reverse, so the threads go before the host
    // and the server they use.
    fake::RecordingServer server;
    fake::Registry registry{server, fake::Registry::Mode::Running};
    fake::JournalFiles journals{server};
    Synchronizer sync;
    RecordingHost host{registry};
    Thred_Progress worker{sync, host};
    Timer ticker{sync, host};
};

TEST_F(JobWithoutWindow, TheJobTouchesTheHostOnlyFromTheWidgetsThread) {
    const std::string journal = (dir_ / "journal.xls").string();
    journals.Add(journal, {{Variant::Number(12), Variant::Number(3), Variant::Number(5), "Тверь"},
                           {Variant::Number(1), Variant::Number(1), Variant::Number(1), "Псков"}});
    host.dialogs.QueueFile(WriteReport());
    host.dialogs.QueueFile(journal);

    ASSERT_TRUE(RunJob());

    EXPECT_EQ(host.dialogs.Messages(), (std::vector<std::string>{
                                           "Выберете путь к текстовому файлу",
                                           "Путь к журналу кроссировок",
                                       }));
    // Only the journal's first row, 12-3-5, matches the report's one block; the memo event carries
    // the path of the note file.
    const std::string note = (dir_ / "pelvar.AAG").string();
    EXPECT_EQ(host.Events(),
              (std::vector<std::string>{"draw ПРОЦЕСС ПОШЕЛ", "selection", "memo " + note,
                                        "draw ПРОЦЕСС ЗАВЕРШЕН", "reset"}));
    EXPECT_GE(host.Steps(), 1);
    EXPECT_EQ(host.Last(), "reset");
    EXPECT_EQ(host.OffThreadCalls(), 0);
    EXPECT_EQ(host.mark, 1);
    // The selection the host gave is the one the table follows: one counter column.
    const auto columnTitles = server.LogOf("Value");
    // Cells(2, 3) is row 2, column 3 of the first sheet of the new workbook.
    EXPECT_NE(std::find(columnTitles.begin(), columnTitles.end(),
                        "app.WorkBooks().add().WorkSheets().Item(1).Cells(2, 3) put "
                        "Value(\"COUNTER VALUE\")"),
              columnTitles.end());
}

// A report without blocks still makes its (empty) table, then the job says why it is empty:
// here the journal, picked for the report as well.
TEST_F(JobWithoutWindow, AReportWithoutBlocksIsToldAfterTheTable) {
    // The report is a copy of a sample journal, so it holds no counter blocks.
    const std::string report = (dir_ / "журнал.xls").string();
    std::filesystem::copy_file(std::string(PELVAR_SAMPLES) + "/journal.xls", report);
    const std::string journal = (dir_ / "journal.xls").string();
    journals.Add(journal, {{Variant::Number(12), Variant::Number(3), Variant::Number(5), "Тверь"}});
    host.dialogs.QueueFile(report);
    host.dialogs.QueueFile(journal);

    ASSERT_TRUE(RunJob());

    const auto shown = host.dialogs.History();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), (fake::ScriptedDialogs::Shown{
                                fake::ScriptedDialogs::Shown::Message,
                                "В отчете \"" + report +
                                    "\" не найдено ни одного блока счетчиков. Таблица пуста.",
                                "", platform::MsgIcon::Warning, ""}));
    const std::string note = (dir_ / "pelvar.AAG").string();
    EXPECT_EQ(host.Events(),
              (std::vector<std::string>{"draw ПРОЦЕСС ПОШЕЛ", "selection", "memo " + note,
                                        "draw ПРОЦЕСС ЗАВЕРШЕН", "reset"}));
    EXPECT_EQ(host.OffThreadCalls(), 0);
    EXPECT_EQ(host.mark, 1);
}

TEST_F(JobWithoutWindow, AnErrorIsShownWithTheHostsCaptionAndTheJobStillEnds) {
    // Only the report is queued, and its file does not exist; the error box must carry the host's
    // ErrorCaption with the error icon.
    host.dialogs.QueueFile((dir_ / "нет такого.txt").string());

    ASSERT_TRUE(RunJob());

    const auto shown = host.dialogs.History();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().caption, "Ошибка задания");
    EXPECT_EQ(shown.back().icon, platform::MsgIcon::Error);
    EXPECT_EQ(host.mark, 1);
    EXPECT_EQ(host.Last(), "reset");
    EXPECT_EQ(host.OffThreadCalls(), 0);
}

} // namespace
