// The engine's window on a result of 10,000 records by 45 formatted columns: showing it,
// painting it while scrolling, and the refresh that a job's changes cause. Then the whole
// window on a result of 100,000 lines over both sheets: opening it, a page down, a find
// over both sheets and the fault filter, each with the screen painted after it, and the
// memory the window takes beside the engine's cells; and a 1,000-line table to PDF.
//
// window_bench [Google Benchmark flags]; runs under QT_QPA_PLATFORM=offscreen unless the
// environment names another platform.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTest>
#include <unistd.h>

#include "bench/workload.h"
#include "session/excel_class.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/embedded_server.h"
#include "spreadsheet/engine/view/find_bar.h"
#include "spreadsheet/engine/view/sheet_printer.h"
#include "spreadsheet/engine/view/sheet_view.h"
#include "spreadsheet/engine/view/window.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/scripted_opener.h"

namespace {

using engine::Border;
using engine::CellRange;
using engine::LineStyle;
using engine::LineWeight;
using engine::Style;

constexpr int kRecords = 10000;
constexpr int kColumns = 45;
const QSize kWindow(1280, 800);

// Laid out as the job leaves its table: merged, framed titles in rows 1 and 2, one row
// per record of bold framed names, counters as text in red, blue or plain, and frozen
// titles. Most counters are 0 where faults are few.
void WriteSheet(engine::Worksheet& s, int records, int faultEvery) {
    const auto framed = [](Style& st) {
        st.fontSize = 10;
        st.bold = true;
        st.hAlign = engine::HAlign::Center;
        st.vAlign = engine::VAlign::Center;
        st.wrap = true;
        for (Border& edge : st.edges)
            edge = Border{LineStyle::Continuous, LineWeight::Medium};
    };
    for (int c = 1; c <= kColumns; ++c) {
        s.SetValue(CellRange::Cell(1, c), std::string("ГРУППА"));
        s.SetValue(CellRange::Cell(2, c), std::string("50-100 MS"));
    }
    s.ChangeStyle(CellRange{1, 1, 2, kColumns}, framed);
    s.Merge(CellRange{1, 1, 2, 1});
    s.Merge(CellRange{1, 2, 2, 2});
    for (int c = 3; c + 3 <= kColumns; c += 4)
        s.Merge(CellRange{1, c, 1, c + 3});
    for (int r = 3; r < 3 + records; ++r) {
        s.SetValue(CellRange::Cell(r, 1), std::string("Направление ") + std::to_string(r));
        s.SetValue(CellRange::Cell(r, 2), std::to_string(r % 16) + "-" + std::to_string(r % 4) +
                                              "-" + std::to_string(r % 31));
        for (int c = 3; c <= kColumns; ++c) {
            int v = (r * 7 + c * 13) % 11 - 1;
            if (faultEvery > 1 && r % faultEvery != 0)
                v = 0;
            s.SetValue(CellRange::Cell(r, c), v < 0 ? std::string("err") : std::to_string(v));
            s.ChangeStyle(CellRange::Cell(r, c), [v](Style& st) {
                st.fontSize = 10;
                st.bold = v != 0;
                st.colorIndex = v < 0 ? 5 : v > 0 ? 3 : 0;
                st.hAlign = engine::HAlign::Center;
                st.vAlign = engine::VAlign::Center;
                st.wrap = true;
            });
        }
    }
    s.ChangeStyle(CellRange{3, 1, 2 + records, 2}, framed);
    s.ChangeStyle(CellRange{3, 3, 2 + records, kColumns}, [](Style& st) {
        for (Border& edge : st.edges)
            edge = Border{LineStyle::Continuous, LineWeight::Thin};
    });
    s.SetColumnWidth(CellRange{1, 1, 1, 2}, 13);
    s.SetColumnWidth(CellRange{1, 3, 1, kColumns}, 6.14f);
    s.SetRowHeight(CellRange{1, 1, 1, 1}, 13.75f);
    s.SetRowHeight(CellRange{2, 1, 2, 1}, 24.75f);
    s.SetRowHeight(CellRange{3, 1, 2 + records, 1}, 13.75f);
    s.Freeze({3, 3});
}

// lines records, nine in ten on "TGRP" and the rest on "DLU"; every faultEvery-th line
// has faults (all lines when 1).
std::shared_ptr<engine::Application> MakeResult(int lines, int faultEvery) {
    auto app = engine::NewApplication(2);
    app->Modify([&](engine::Application& a) {
        auto book = a.AddWorkbook();
        book->RenameSheet(book->Sheet(0), "TGRP");
        book->RenameSheet(book->Sheet(1), "DLU");
        const int dlu = lines / 10;
        WriteSheet(book->Sheet(0), lines - dlu, faultEvery);
        WriteSheet(book->Sheet(1), dlu, faultEvery);
    });
    return app;
}

const std::shared_ptr<engine::Application>& Result() {
    static const std::shared_ptr<engine::Application> app = MakeResult(kRecords * 10 / 9, 1);
    return app;
}

std::shared_ptr<engine::Workbook> Book() {
    return Result()->Read([](const engine::Application& a) { return a.Workbooks().front(); });
}

// The result's first sheet in a window-sized view, laid out and on screen.
void Show(engine::SheetView& view, const std::shared_ptr<engine::Workbook>& book) {
    view.resize(kWindow);
    view.SetSheet(book, &book->Sheet(0));
    view.show();
    QCoreApplication::processEvents();
}

void Paint(engine::SheetView& view, QImage& image) {
    QPainter painter(&image);
    view.render(&painter);
}

// From nothing to the first painted screen of the sheet.
void BM_ShowResult(benchmark::State& state) {
    auto book = Book();
    QImage image(kWindow, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        engine::SheetView view(Result());
        Show(view, book);
        Paint(view, image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_ShowResult)->Unit(benchmark::kMillisecond);

// One screen painted at each of several places of the sheet, as while scrolling.
void BM_ScrollAndPaint(benchmark::State& state) {
    auto book = Book();
    engine::SheetView view(Result());
    Show(view, book);
    QImage image(kWindow, QImage::Format_ARGB32_Premultiplied);
    const int places[] = {0, 40, 2500, 5000, 7500, 9950};
    int next = 0;
    for (auto _ : state) {
        const int place = places[next++ % std::size(places)];
        view.VerticalBar()->setValue(place);
        view.HorizontalBar()->setValue(place % 30);
        QCoreApplication::processEvents();
        Paint(view, image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScrollAndPaint)->Unit(benchmark::kMillisecond);

// What the window does on each burst of a job's changes: read the sheet again and repaint.
void BM_RefreshAfterAChange(benchmark::State& state) {
    auto book = Book();
    engine::SheetView view(Result());
    Show(view, book);
    QImage image(kWindow, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.Refresh();
        QCoreApplication::processEvents();
        Paint(view, image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_RefreshAfterAChange)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- 100,000 lines

constexpr int kLines = 100000;

// One line in twenty with faults, as on a working exchange.
const std::shared_ptr<engine::Application>& LargeResult() {
    static const std::shared_ptr<engine::Application> app = MakeResult(kLines, 20);
    return app;
}

double ResidentMegabytes() {
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

// The whole window on the large result, shown with the first sheet in front.
struct LargeWindow {
    fake::ScriptedDialogs dialogs;
    fake::ScriptedOpener desktop;
    engine::EngineWindow window{LargeResult(), dialogs, desktop};
    QImage image{kWindow, QImage::Format_ARGB32_Premultiplied};

    LargeWindow() {
        window.resize(kWindow);
        window.show();
        window.ShowSheet(0);
        QCoreApplication::processEvents();
    }
    void Paint() {
        QPainter painter(&image);
        window.render(&painter);
        benchmark::DoNotOptimize(image.bits());
    }
};

// From nothing to the first painted window; the memory it takes beside the cells.
void BM_OpenLargeWindow(benchmark::State& state) {
    double added = 0;
    for (auto _ : state) {
        const double before = ResidentMegabytes();
        LargeWindow large;
        large.Paint();
        added = std::max(added, ResidentMegabytes() - before);
    }
    state.counters["window_MB"] = added;
}
BENCHMARK(BM_OpenLargeWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

// Page Down in the main pane, and the screen painted after it.
void BM_PageDownLarge(benchmark::State& state) {
    LargeWindow large;
    engine::SheetView* sheets = large.window.Sheets();
    sheets->GoToCell({3, 3});
    sheets->MainPane()->setFocus();
    for (auto _ : state) {
        QTest::keyClick(sheets->MainPane(), Qt::Key_PageDown);
        QCoreApplication::processEvents();
        large.Paint();
    }
}
BENCHMARK(BM_PageDownLarge)->Unit(benchmark::kMillisecond);

// A find that goes through both sheets and round without a match: the longest there is.
void BM_FindOverBothSheets(benchmark::State& state) {
    LargeWindow large;
    large.window.Finder()->Field()->setText(QStringLiteral("Самара"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(large.window.Find(true));
        QCoreApplication::processEvents();
        large.Paint();
    }
}
BENCHMARK(BM_FindOverBothSheets)->Unit(benchmark::kMillisecond);

// Ctrl+A: the whole sheet selected, its numbers summed for the status bar, and painted.
void BM_SelectAllLarge(benchmark::State& state) {
    LargeWindow large;
    engine::SheetView* sheets = large.window.Sheets();
    for (auto _ : state) {
        sheets->SelectUsedCells();
        QCoreApplication::processEvents();
        large.Paint();
        state.PauseTiming();
        sheets->GoToCell({3, 3});
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SelectAllLarge)->Unit(benchmark::kMillisecond);

// The fault filter put on (arg 1) or off (arg 0), and the screen painted.
void BM_FaultFilter(benchmark::State& state) {
    LargeWindow large;
    QAction* filter = large.window.FaultFilterAction();
    const bool on = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        filter->setChecked(!on);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        filter->setChecked(on);
        QCoreApplication::processEvents();
        large.Paint();
    }
    state.counters["rows_shown"] = large.window.Sheets()->Model()->rowCount();
}
BENCHMARK(BM_FaultFilter)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The table that the job writes for a report of blocks lines, all counters shown, on an
// engine of its own. No journal: the directions stay empty, which changes no page.
std::shared_ptr<engine::Application> JobTable(int blocks) {
    static engine::EmbeddedServerRegistry engines;
    const std::string report = "/tmp/pelvar_window_bench_" + std::to_string(getpid()) + ".txt";
    std::ofstream(report, std::ios::binary) << bench::MakeWorkload(blocks).report;
    fake::ScriptedDialogs dialogs;
    {
        Excel_Class session(SessionEnv{&engines, &dialogs, {}});
        session.Connect();
        session.ParseReport(report);
        session.FreezeTitles("C3");
        session.WriteTable([] { return TableSelection::All(); });
    }
    std::remove(report.c_str());
    return engines.Running();
}

// The job's table of 1,000 lines exported to PDF, and the pages it takes.
void BM_PdfOfAThousandLines(benchmark::State& state) {
    static const std::shared_ptr<engine::Application> app = JobTable(1000);
    const auto book = app->Read([](const engine::Application& a) { return a.Workbooks().back(); });
    qsizetype bytes = 0;
    for (auto _ : state)
        bytes = engine::WorkbookPdf(*app, book).size();
    QPdfWriter writer(QStringLiteral("/dev/null"));
    engine::UseLandscapePages(writer);
    state.counters["pages"] = engine::WorkbookPrint(*app, book, writer).PageCount();
    state.counters["pdf_kB"] = bytes / 1024.0;
}
BENCHMARK(BM_PdfOfAThousandLines)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    // The workloads are built once, outside every measurement.
    Result();
    LargeResult();
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
