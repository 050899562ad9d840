// The program's stages on the generated workloads, each on its own; the table step of the
// desktop program's job against the same stage without a window; then pelvar-batch and the
// libxlsxwriter floor (in its default and its constant_memory mode) as whole processes with
// their peak memory; last the comparison of two reports against two table runs.
//
// pelvar_bench --workloads=DIR --batch=PELVAR_BATCH --floor=FLOOR [--sizes=1000,10000]
//              [Google Benchmark flags]
// DIR holds report_N.txt and journal_N.xls for every size (make_workload, make_journal.py).
// Runs under QT_QPA_PLATFORM=offscreen unless the environment names another platform.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QTimer>

#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "jobs/ticker.h"
#include "jobs/worker.h"
#include "platform/program_path.h"
#include "session/excel_class.h"
#include "spreadsheet/engine/formats/xlsx_writer.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/dispatch.h"
#include "spreadsheet/engine/server/embedded_server.h"
#include "spreadsheet/engine/view/window_host.h"
#include "tests/support/recording_help.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/scripted_opener.h"

namespace {

namespace fs = std::filesystem;

struct Settings {
    std::string workloads;
    std::string batch;
    std::string floor;
    std::vector<int> sizes{1000, 10000, 100000};
} settings;

std::string Report(int n) {
    return settings.workloads + "/report_" + std::to_string(n) + ".txt";
}
std::string Journal(int n) {
    return settings.workloads + "/journal_" + std::to_string(n) + ".xls";
}
// The same report a while later, some counters grown.
std::string NewerReport(int n) {
    return settings.workloads + "/report_" + std::to_string(n) + "_newer.txt";
}
std::string Output(const char* who, int n) {
    return settings.workloads + "/" + who + "_" + std::to_string(n) + ".xlsx";
}

// A new engine for every session: nothing of one run stays for the next.
class FreshEngine : public automation::ServerRegistry {
public:
    automation::Object GetActiveObject(const std::string& progId) override {
        throw automation::AutomationError(progId, "not running");
    }
    automation::Object CreateObject(const std::string&) override {
        app = engine::NewApplication();
        return engine::ApplicationObject(app);
    }
    std::shared_ptr<engine::Application> app;
};

// The job's steps up to a given one, on a fresh engine.
class Job {
public:
    Job() {
        SessionEnv env;
        env.registry = &registry_;
        env.dialogs = &dialogs_;
        session_ = std::make_unique<Excel_Class>(env);
        session_->Connect();
    }
    Excel_Class& Session() { return *session_; }
    engine::Application& App() { return *registry_.app; }
    void Check() const {
        if (!dialogs_.Messages().empty())
            throw std::runtime_error("the job showed \"" + dialogs_.Messages().front() + "\"");
    }
    void Parse(int n) { session_->ParseReport(Report(n)); }
    void Match(int n) {
        session_->MatchJournal(Journal(n));
        session_->CloseJournalBook();
        Check();
    }
    void Write() {
        session_->WriteTable([] { return TableSelection::All(); });
    }
    void Save(const std::string& path) {
        App().Modify(
            [&](engine::Application& a) { engine::SaveWorkbook(*a.Workbooks().front(), path); });
    }

private:
    FreshEngine registry_;
    fake::ScriptedDialogs dialogs_;
    std::unique_ptr<Excel_Class> session_;
};

void Parse(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto bytes = static_cast<int64_t>(fs::file_size(Report(n)));
    int records = 0;
    for (auto _ : state) {
        Excel_Class session{SessionEnv{}};
        session.ParseReport(Report(n));
        records = session.counterRecords.Count();
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["records"] = records;
}

void Match(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Job job;
        job.Parse(n);
        state.ResumeTiming();
        job.Match(n);
    }
}

void WriteTable(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto job = std::make_unique<Job>();
        job->Parse(n);
        job->Match(n);
        state.ResumeTiming();
        job->Write();
        state.PauseTiming();
        job.reset(); // freeing the model is not the writer's time
        state.ResumeTiming();
    }
}

void Save(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string out = Output("saved", n);
    for (auto _ : state) {
        state.PauseTiming();
        auto job = std::make_unique<Job>();
        job->Parse(n);
        job->Match(n);
        job->Write();
        state.ResumeTiming();
        job->Save(out);
        state.PauseTiming();
        job.reset();
        state.ResumeTiming();
    }
    fs::remove(out);
}

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The start of the table step: the selection that WriteTable takes first, on the
// user-interface thread.
class TimedMainWindow : public TForm1 {
public:
    using TForm1::TForm1;
    TableSelection Selection() const override {
        tableStart = Clock::now();
        return TForm1::Selection();
    }
    mutable Clock::time_point tableStart;
};

// The end of the table step: the put of "Visible" that ends WriteTable, on the worker
// thread. Every other call goes straight to the engine's application object.
class TimedApplication : public automation::Dispatch {
public:
    explicit TimedApplication(automation::Object app, Clock::time_point& shown)
        : app_(std::move(app)), shown_(shown) {}
    automation::Variant Invoke(automation::CallKind kind, std::string_view member,
                               std::span<const automation::Variant> args) override {
        automation::Variant result = app_.Invoke(kind, member, args);
        if (kind == automation::CallKind::Put && automation::SameName(member, "Visible"))
            shown_ = Clock::now();
        return result;
    }

private:
    automation::Object app_;
    Clock::time_point& shown_;
};

class TimedRegistry : public automation::ServerRegistry {
public:
    explicit TimedRegistry(automation::ServerRegistry& inner) : inner_(inner) {}
    automation::Object GetActiveObject(const std::string& progId) override {
        return automation::MakeObject<TimedApplication>(inner_.GetActiveObject(progId), shown);
    }
    automation::Object CreateObject(const std::string& progId) override {
        return automation::MakeObject<TimedApplication>(inner_.CreateObject(progId), shown);
    }
    Clock::time_point shown;

private:
    automation::ServerRegistry& inner_;
};

// One counter-table job of the desktop program on a fresh engine: the worker thread, the
// ticker, the engine's window host and its registry, the user-interface thread in its event
// loop. Returns the table step in milliseconds.
double RunProgramJob(int n) {
    engine::EmbeddedServerRegistry engines;
    fake::ScriptedDialogs engineDialogs;
    fake::ScriptedOpener desktop;
    engine::EngineWindowHost windowHost(engineDialogs, desktop);
    engine::WindowedRegistry windowed(
        engines, [&engines] { return engines.Running(); }, windowHost);
    TimedRegistry registry(windowed);
    fake::ScriptedDialogs dialogs;
    fake::RecordingHelp help;
    dialogs.QueueFile(Report(n));
    dialogs.QueueFile(Journal(n));
    double took = 0;
    {
        TimedMainWindow form(MainWindowEnv{&dialogs, &help, &registry});
        if (form.Selection().fullColumnCount != TableSelection::All().fullColumnCount)
            throw std::runtime_error("the settings dialog does not show every counter");
        form.BitBtn1Click();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!form.Worker().Busy() && !form.Ticker().Busy())
                loop.quit();
        });
        poll.start(10);
        loop.exec();
        took = Milliseconds(registry.shown - form.tableStart);
    }
    const std::vector<std::string> expected{"Выберете путь к текстовому файлу",
                                            "Путь к журналу кроссировок"};
    if (dialogs.Messages() != expected)
        throw std::runtime_error("the job showed \"" + dialogs.Messages().back() + "\"");
    return took;
}

// The table step of the desktop program's job and the same stage without a window, by
// turns; medians and the median of their ratios.
void ProgramTableStep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<double> program, batch, ratios;
    for (auto _ : state) {
        auto job = std::make_unique<Job>();
        job->Parse(n);
        job->Match(n);
        const auto start = Clock::now();
        job->Write();
        const double stage = Milliseconds(Clock::now() - start);
        job.reset();
        const double step = RunProgramJob(n);
        state.SetIterationTime(step / 1000);
        program.push_back(step);
        batch.push_back(stage);
        ratios.push_back(step / stage);
    }
    state.counters["program_ms"] = Median(program);
    state.counters["batch_ms"] = Median(batch);
    state.counters["ratio"] = Median(ratios);
}

struct ProcessRun {
    double seconds;
    double cpuSeconds; // user and system time: far less affected by other work on the machine
    long peakKiB;
};

// Runs a program to its end under GNU time, which reports its peak resident memory and its
// processor time: the kernel's figures for a child of this process would count the copy
// that fork made of us.
ProcessRun RunProcess(const std::vector<std::string>& args) {
    const std::string peakFile = settings.workloads + "/peak.txt";
    std::vector<std::string> full = {"/usr/bin/time", "-f", "%M %U %S", "-o", peakFile};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& a : full)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout))
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    const std::chrono::duration<double> took = Clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " failed with status " + std::to_string(status));
    long peakKiB = 0;
    double user = 0, system = 0;
    if (std::FILE* f = std::fopen(peakFile.c_str(), "r")) {
        if (std::fscanf(f, "%ld %lf %lf", &peakKiB, &user, &system) != 3)
            throw std::runtime_error("GNU time gave no figures for " + args[0]);
        std::fclose(f);
    }
    fs::remove(peakFile);
    return {took.count(), user + system, peakKiB};
}

// pelvar-batch and the floor in both of its modes by turns, so that a change of load on a
// shared machine falls on all three; the figures are medians and the medians of the ratios.
// pelvar-batch keeps no history here: the floor keeps none, and a benchmark leaves the
// user's own alone (bench/history_cost.py measures what keeping costs).
void EndToEnd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string ours = Output("batch", n);
    const std::string floor = Output("floor", n);
    std::vector<double> batchSeconds, batchCpu, floorSeconds, streamSeconds, ratios, streamRatios;
    long batchPeak = 0, floorPeak = 0, streamPeak = 0;
    for (auto _ : state) {
        const ProcessRun b =
            RunProcess({settings.batch, "table", Report(n), Journal(n), ours, "--no-history"});
        const ProcessRun f = RunProcess({settings.floor, Report(n), Journal(n), floor});
        const ProcessRun c =
            RunProcess({settings.floor, "--constant-memory", Report(n), Journal(n), floor});
        state.SetIterationTime(b.seconds);
        batchSeconds.push_back(b.seconds);
        batchCpu.push_back(b.cpuSeconds);
        floorSeconds.push_back(f.seconds);
        streamSeconds.push_back(c.seconds);
        ratios.push_back(b.seconds / f.seconds);
        streamRatios.push_back(b.seconds / c.seconds);
        batchPeak = std::max(batchPeak, b.peakKiB);
        floorPeak = std::max(floorPeak, f.peakKiB);
        streamPeak = std::max(streamPeak, c.peakKiB);
    }
    state.counters["batch_ms"] = Median(batchSeconds) * 1000;
    state.counters["batch_cpu_ms"] = Median(batchCpu) * 1000;
    state.counters["floor_ms"] = Median(floorSeconds) * 1000;
    state.counters["floor_cm_ms"] = Median(streamSeconds) * 1000;
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_cm"] = Median(streamRatios);
    state.counters["peak_MiB"] = static_cast<double>(batchPeak) / 1024.0;
    state.counters["floor_peak_MiB"] = static_cast<double>(floorPeak) / 1024.0;
    state.counters["floor_cm_peak_MiB"] = static_cast<double>(streamPeak) / 1024.0;
    fs::remove(ours);
    fs::remove(floor);
}

// pelvar-batch compare of a report and its grown copy against pelvar-batch table of the
// report, by turns; the ratio is the comparison's time over two tables'.
void CompareTwoReports(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string output = Output("compare", n);
    std::vector<double> compareSeconds, tableSeconds, ratios;
    long peak = 0;
    for (auto _ : state) {
        const ProcessRun t =
            RunProcess({settings.batch, "table", Report(n), Journal(n), output, "--no-history"});
        const ProcessRun c = RunProcess({settings.batch, "compare", Report(n), NewerReport(n),
                                         Journal(n), output, "--no-history"});
        state.SetIterationTime(c.seconds);
        compareSeconds.push_back(c.seconds);
        tableSeconds.push_back(t.seconds);
        ratios.push_back(c.seconds / (2 * t.seconds));
        peak = std::max(peak, c.peakKiB);
    }
    state.counters["compare_ms"] = Median(compareSeconds) * 1000;
    state.counters["table_ms"] = Median(tableSeconds) * 1000;
    state.counters["ratio_two_tables"] = Median(ratios);
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    fs::remove(output);
}

// Small sizes repeat to steady the figure; the largest runs once.
int IterationsFor(int n) {
    return n <= 1000 ? 5 : n <= 10000 ? 3 : 1;
}

bool TakeFlag(const std::string& arg, const char* name, std::string& into) {
    const std::string prefix = std::string("--") + name + "=";
    if (arg.rfind(prefix, 0) != 0)
        return false;
    into = arg.substr(prefix.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest{argv[0]};
    std::string sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!TakeFlag(arg, "workloads", settings.workloads) &&
            !TakeFlag(arg, "batch", settings.batch) && !TakeFlag(arg, "floor", settings.floor) &&
            !TakeFlag(arg, "sizes", sizes))
            rest.push_back(argv[i]);
    }
    if (settings.workloads.empty() || settings.batch.empty() || settings.floor.empty()) {
        std::fprintf(stderr, "usage: pelvar_bench --workloads=DIR --batch=PELVAR_BATCH "
                             "--floor=FLOOR [--sizes=1000,10000,100000] [benchmark flags]\n");
        return 2;
    }
    if (!sizes.empty()) {
        settings.sizes.clear();
        std::istringstream list(sizes);
        for (std::string item; std::getline(list, item, ',');)
            settings.sizes.push_back(std::stoi(item));
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform tells of every window it cannot raise.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtWarningMsg || !text.startsWith("This plugin does not support"))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);
    // The job writes its shortfall note beside the program; keep it with the workloads.
    platform::OverrideProgramFileName(settings.workloads + "/pelvar");
    TForm2 settingsDialog;
    settingsDialog.CheckBox1->setChecked(false);
    // The job's table step is timed; a history would only add a box about its folder.
    settingsDialog.CheckBoxHistory->setChecked(false);

    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 2;

    for (int n : settings.sizes) {
        const int k = IterationsFor(n);
        benchmark::RegisterBenchmark("parse", Parse)
            ->Arg(n)
            ->Iterations(k * 4)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("match", Match)
            ->Arg(n)
            ->Iterations(k)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("write_table", WriteTable)
            ->Arg(n)
            ->Iterations(k)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("save", Save)
            ->Arg(n)
            ->Iterations(k)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("program_table_step", ProgramTableStep)
            ->Arg(n)
            ->Iterations(n <= 10000 ? 5 : 1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("end_to_end", EndToEnd)
            ->Arg(n)
            ->Iterations(n <= 10000 ? 7 : 3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("compare", CompareTwoReports)
            ->Arg(n)
            ->Iterations(n <= 10000 ? 7 : 1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
