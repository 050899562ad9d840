// The engine's window on a result of 10,000 records by 45 formatted columns: showing it,
// painting it while scrolling, and the refresh that a job's changes cause.
//
// window_bench [Google Benchmark flags]; runs under QT_QPA_PLATFORM=offscreen unless the
// environment names another platform.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/view/sheet_view.h"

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
// titles.
std::shared_ptr<engine::Application> MakeResult() {
    auto app = engine::NewApplication(2);
    app->Modify([](engine::Application& a) {
        auto book = a.AddWorkbook();
        engine::Worksheet& s = book->Sheet(0);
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
        for (int r = 3; r < 3 + kRecords; ++r) {
            s.SetValue(CellRange::Cell(r, 1), std::string("Направление ") + std::to_string(r));
            s.SetValue(CellRange::Cell(r, 2), std::to_string(r % 16) + "-" + std::to_string(r % 4) +
                                                  "-" + std::to_string(r % 31));
            for (int c = 3; c <= kColumns; ++c) {
                const int v = (r * 7 + c * 13) % 11 - 1;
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
        s.ChangeStyle(CellRange{3, 1, 2 + kRecords, 2}, framed);
        s.ChangeStyle(CellRange{3, 3, 2 + kRecords, kColumns}, [](Style& st) {
            for (Border& edge : st.edges)
                edge = Border{LineStyle::Continuous, LineWeight::Thin};
        });
        s.SetColumnWidth(CellRange{1, 1, 1, 2}, 13);
        s.SetColumnWidth(CellRange{1, 3, 1, kColumns}, 6.14f);
        s.SetRowHeight(CellRange{1, 1, 1, 1}, 13.75f);
        s.SetRowHeight(CellRange{2, 1, 2, 1}, 24.75f);
        s.SetRowHeight(CellRange{3, 1, 2 + kRecords, 1}, 13.75f);
        s.Freeze({3, 3});
    });
    return app;
}

const std::shared_ptr<engine::Application>& Result() {
    static const std::shared_ptr<engine::Application> app = MakeResult();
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

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    Result(); // the workload is built once, outside every measurement
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
