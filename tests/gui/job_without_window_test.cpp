/*
 * Runs the job's worker and ticker threads from a JobRequest built by the test and follows them
 * through their Qt signals, with no main window. Recorder turns status, memo, step and stop
 * signals into text events and counts those handled off the application's main thread; it also
 * serves the request's selection callback, so that call is logged in order too. The worker and the
 * ticker share one Synchronizer and one atomic end mark held by the fixture. RunJob clears the
 * mark, starts the worker with a fresh request, resumes the ticker and waits until neither is
 * busy.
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

#include "jobs/job_request.h"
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

// The job's threads started with a request of the test's own and heard through their
// signals: no main window, no settings dialog.
namespace {

namespace fs = std::filesystem;
using automation::Variant;

// Both jobs below read one journal row more than their report has blocks.
const std::string kNote = "В команднике не хватает 1  кол-ва записей";

// What the job and the ticker told, and what the job asked, in order.
class Recorder {
public:
    // Each connection names context_ as its context object, so the lambdas run on the thread that
    // owns context_, the test's main thread here, even when a signal comes from a job thread.
    // Destroying context_ also drops the connections.
    Recorder(Thred_Progress& worker, Timer& ticker) {
        QObject::connect(&worker, &Thred_Progress::StatusChanged, &context_,
                         [this](const QString& text) { Note("draw " + text.toStdString()); });
        QObject::connect(&worker, &Thred_Progress::MemoChanged, &context_,
                         [this](const QString& text) { Note("memo " + text.toStdString()); });
        QObject::connect(&ticker, &Timer::Stepped, &context_, [this] { Note("step"); });
        QObject::connect(&ticker, &Timer::Stopped, &context_, [this] { Note("reset"); });
    }

    // The job calls this through request.selection; it returns an empty selection with entry 42
    // marked shown, and the call is logged so the tests can see when it happened.
    TableSelection Selection() const {
        Note("selection");
        TableSelection s = SelectionOf({});
        s.shown[42] = true;
        return s;
    }

    // What was told and asked, without the ticker's steps.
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
    // Signals heard and readers called on another thread than the widgets'.
    int OffThreadCalls() const { return offThread_; }

private:
    // Counts the event as off-thread when it is handled on any thread other than the application's
    // main thread.
    void Note(const std::string& event) const {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++offThread_;
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }

    QObject context_;
    mutable std::mutex mutex_;
    mutable std::vector<std::string> events_;
    mutable std::atomic<int> offThread_{0};
};

class JobWithoutWindow : public ::testing::Test {
protected:
    void SetUp() override {
        previousDir_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("pelvar_host_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        platform::OverrideProgramFileName((dir_ / "pelvar").string());
        ticker.SetPeriod(5);
    }
    void TearDown() override {
        // A test that failed half-way may leave the ticker stepping: let it end.
        mark = 1;
        platform::OverrideProgramFileName({});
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

    // Built fresh for each run. The selection callback goes through the recorder so the call shows
    // in its events, and the error caption is the text the error test looks for.
    JobRequest Request() {
        JobRequest request;
        request.dialogs = &dialogs;
        request.openDialog = &open;
        request.session = SessionEnv{&registry, nullptr, {}};
        request.selection = [this] { return recorder.Selection(); };
        // No history: the job's events are the table's alone.
        request.historyChoice = [] { return history::HistorySettings{false, {}}; };
        request.errorCaption = "Ошибка задания";
        return request;
    }

    // Starts both threads as the main window does; true once both have finished.
    [[nodiscard]] bool RunJob() {
        // The mark is cleared before the worker starts, so the ticker does not begin on a finished
        // mark.
        mark = 0;
        // If the worker refuses the request, the ticker is never resumed and RunJob returns false.
        if (!worker.Start(Request()))
            return false;
        ticker.Resume();
        return testwait::WaitFor([this] { return !worker.Busy() && !ticker.Busy(); });
    }

    fs::path dir_;
    fs::path previousDir_;
    fake::RecordingServer server;
    fake::Registry registry{server, fake::Registry::Mode::Running};
    fake::JournalFiles journals{server};
    fake::ScriptedDialogs dialogs;
    platform::FileDialog open{platform::FileDialogKind::Open, ""};
    std::atomic<int> mark{1};
    Synchronizer sync;
    // The worker and the ticker share sync and mark; both are declared after them, so they are
    // built after them and destroyed before them.
    Thred_Progress worker{sync, mark};
    Timer ticker{sync, mark};
    // Declared after worker and ticker because its constructor connects to their signals; it is
    // destroyed first, which drops those connections.
    Recorder recorder{worker, ticker};
};

TEST_F(JobWithoutWindow, TheJobTellsAndAsksOnlyOnTheWidgetsThread) {
    const std::string journal = (dir_ / "journal.xls").string();
    journals.Add(journal, {{Variant::Number(12), Variant::Number(3), Variant::Number(5), "Тверь"},
                           {Variant::Number(1), Variant::Number(1), Variant::Number(1), "Псков"}});
    dialogs.QueueFile(WriteReport());
    dialogs.QueueFile(journal);

    ASSERT_TRUE(RunJob());

    EXPECT_EQ(dialogs.Messages(), (std::vector<std::string>{
                                      "Выберете путь к текстовому файлу",
                                      "Путь к журналу кроссировок",
                                  }));
    // The memo event carries the note's text itself, kNote, rather than a file path.
    EXPECT_EQ(recorder.Events(),
              (std::vector<std::string>{"draw ПРОЦЕСС ПОШЕЛ", "selection", "memo " + kNote,
                                        "draw ПРОЦЕСС ЗАВЕРШЕН", "reset"}));
    EXPECT_GE(recorder.Steps(), 1);
    EXPECT_EQ(recorder.Last(), "reset");
    EXPECT_EQ(recorder.OffThreadCalls(), 0);
    EXPECT_EQ(mark, 1);
    // The selection the request gave is the one the table follows: one counter column.
    const auto columnTitles = server.LogOf("Value");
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
    dialogs.QueueFile(report);
    dialogs.QueueFile(journal);

    ASSERT_TRUE(RunJob());

    const auto shown = dialogs.History();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), (fake::ScriptedDialogs::Shown{
                                fake::ScriptedDialogs::Shown::Message,
                                "В отчете \"" + report +
                                    "\" не найдено ни одного блока счетчиков. Таблица пуста.",
                                "", platform::MsgIcon::Warning, ""}));
    EXPECT_EQ(recorder.Events(),
              (std::vector<std::string>{"draw ПРОЦЕСС ПОШЕЛ", "selection", "memo " + kNote,
                                        "draw ПРОЦЕСС ЗАВЕРШЕН", "reset"}));
    EXPECT_EQ(recorder.OffThreadCalls(), 0);
    EXPECT_EQ(mark, 1);
}

TEST_F(JobWithoutWindow, AnErrorIsShownWithTheRequestsCaptionAndTheJobStillEnds) {
    // Only the report is queued, and its file does not exist; the error box must carry the
    // request's errorCaption with the error icon.
    dialogs.QueueFile((dir_ / "нет такого.txt").string());

    ASSERT_TRUE(RunJob());

    const auto shown = dialogs.History();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().caption, "Ошибка задания");
    EXPECT_EQ(shown.back().icon, platform::MsgIcon::Error);
    EXPECT_EQ(mark, 1);
    EXPECT_EQ(recorder.Last(), "reset");
    EXPECT_EQ(recorder.OffThreadCalls(), 0);
}

} // namespace
