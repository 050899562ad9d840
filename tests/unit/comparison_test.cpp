/*
 * Tests the comparison of two counter reports. Records of an older and a newer report are pushed
 * into an Excel_Class session running on an engine owned by the test, and WriteComparison writes
 * the TGRP and DLU block sheets plus the "Итог" summary sheet. Checks read cells, styles and
 * layout back through the engine model. A table of cases checks cell texts, colours, boldness and
 * the count of grown lines. Other tests check that the layout matches the job's counter table, the
 * summary's report names and times, where err notes point, column widths, numeric cells, the
 * summary's fifty-line limit, and how repeated printings of a line are merged.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "compare/comparison.h"
#include "compare/comparison_writer.h"
#include "records/records.h"
#include "session/excel_class.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/model/cell_range.h"
#include "table/selection.h"
#include "tests/support/own_engine.h"
#include "tests/support/report_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_files.h"

// Two reports compared by the session's steps on an engine of the test's own, read back
// through the engine's model.
namespace {

using compare::kNothingGrew;

tApoint Line(int isDlu, const std::string& direction, int ltg1, int ltg2, int pdcLink,
             std::initializer_list<std::pair<int, int32_t>> counters = {}) {
    // Only the listed counter numbers are overwritten; every other counter keeps the value
    // fake::LineRecord gives it.
    tApoint r = fake::LineRecord(isDlu, direction, ltg1, ltg2, pdcLink);
    for (const auto& [n, value] : counters)
        r.counters[n] = value;
    return r;
}

// A record marked as an error, standing for a block that could not be read.
tApoint Unreadable() {
    tApoint r;
    r.SetError();
    return r;
}

// The address must name a single cell. On failure the test is marked failed and a default position
// is returned, so the caller carries on.
engine::CellPos At(const std::string& address) {
    const auto range = engine::ParseAddress(address);
    EXPECT_TRUE(range && range->IsSingleCell()) << address;
    return range ? range->TopLeft() : engine::CellPos{};
}

// Shows only the listed counters and hides every other one. Each number must be below
// kCounterCount, since it indexes the array.
TableSelection Only(std::initializer_list<int> counters) {
    std::array<bool, kCounterCount> shown{};
    for (int n : counters)
        shown[n] = true;
    return SelectionOf(shown);
}

// What a cell must hold: its text, and for a text its colour and boldness.
struct Cell {
    const char* sheet;
    const char* address;
    std::string text;
    int colour = 0; // 3 red, 5 blue
    bool bold = false;
};

class Comparison : public ::testing::Test {
protected:
    // A running server that makes books of two sheets, as after a job.
    void Compare(const std::vector<tApoint>& older, const std::vector<tApoint>& newer,
                 const TableSelection& selection) {
        // Each call makes a new application whose new workbooks get two sheets, and a new
        // registry. Every case in a loop therefore reads only its own book.
        app = engine::NewApplication(2);
        registry = std::make_unique<fake::OwnEngine>(app);
        // The session lives only for this call. The book it writes stays in app, which the checks
        // read afterwards.
        Excel_Class session(SessionEnv{registry.get(), &dialogs, {}});
        session.ConnectComparison();
        for (const tApoint& r : older)
            session.olderRecords.Push(r);
        for (const tApoint& r : newer)
            session.counterRecords.Push(r);
        // grown receives the count of lines that grew. The selection is passed as a callback
        // rather than as a value.
        grown = session.WriteComparison([&] { return selection; });
    }

    // Runs f on the named sheet of the first workbook under the engine's read access and returns
    // f's result. A missing sheet throws, which fails the test.
    template <typename F> auto OnSheet(const std::string& name, F&& f) {
        return app->Read([&](const engine::Application& a) {
            // The comparison's book is the only workbook, as the layout test checks.
            const engine::Worksheet* sheet = a.Workbooks().front()->FindSheet(name);
            if (!sheet)
                throw std::runtime_error("no sheet " + name);
            return f(*sheet);
        });
    }

    void Expect(const Cell& c) {
        OnSheet(c.sheet, [&](const engine::Worksheet& s) {
            const engine::CellPos p = At(c.address);
            EXPECT_EQ(s.ValueTextAt(p), c.text) << c.sheet << "!" << c.address;
            // An empty cell has only its text checked; colour and boldness are compared only for
            // cells that hold text.
            if (c.text.empty())
                return 0;
            EXPECT_EQ(s.StyleAt(p).colorIndex, c.colour) << c.sheet << "!" << c.address;
            EXPECT_EQ(s.StyleAt(p).bold, c.bold) << c.sheet << "!" << c.address;
            return 0;
        });
    }

    std::shared_ptr<engine::Application> app;
    std::unique_ptr<fake::OwnEngine> registry;
    fake::ScriptedDialogs dialogs;
    // Stays -1 until a comparison has run, so checking it without comparing fails.
    int grown = -1;
};

// One row of the case table: both reports, the selection, the cells to check and the expected
// number of grown lines.
struct Case {
    const char* name;
    std::vector<tApoint> older;
    std::vector<tApoint> newer;
    TableSelection selection;
    std::vector<Cell> cells;
    int grown;
};

TEST_F(Comparison, TableOfCases) {
    const TableSelection all = TableSelection::All();
    // The base line has counter 0 at 1, counter 2 at 3 and counter 10 at 1. In "growth", counter 2
    // goes from 3 to 10, so TGRP!E3 shows 7 and the summary totals 7.
    const tApoint a = Line(0, "Москва", 12, 3, 5, {{0, 1}, {2, 3}, {10, 1}});
    // Rows 1 and 2 are headings and lines start at row 3. On TGRP, column C is counter 0, so
    // counter 2 lands in E. Growth and values as read are bold colour 3, a fall is plain colour 5,
    // and err is bold colour 5.
    const Case cases[] = {
        {"growth",
         {a},
         {Line(0, "Москва", 12, 3, 5, {{0, 1}, {2, 10}, {10, 1}})},
         all,
         {{"TGRP", "A3", "Москва", 0, true},
          {"TGRP", "B3", "12-3-5", 0, true},
          {"TGRP", "C3", "0"},
          {"TGRP", "E3", "7", 3, true},
          {"TGRP", "M3", "0"},
          {"Итог", "A3", "Москва", 0, true},
          {"Итог", "B3", "12-3-5", 0, true},
          {"Итог", "C3", "7", 3, true},
          {"Итог", "D3", "AIS 100- 2000MS: +7"},
          {"Итог", "E3", ""},
          {"Итог", "A4", ""}},
         1},
        {"no change", {a}, {a}, all, {{"TGRP", "E3", "0"}, {"Итог", "A3", kNothingGrew}}, 0},
        {"reset counter",
         {a},
         {Line(0, "Москва", 12, 3, 5, {{0, 1}, {2, 0}, {10, 1}})},
         all,
         {{"TGRP", "E3", "-3", 5, false}, {"Итог", "A3", kNothingGrew}},
         0},
        {"err on either side",
         {Line(0, "Москва", 12, 3, 5, {{0, -1}, {1, 3}})},
         {Line(0, "Москва", 12, 3, 5, {{0, 4}, {1, -1}})},
         all,
         {{"TGRP", "C3", "err", 5, true},
          {"TGRP", "D3", "err", 5, true},
          {"Итог", "A3", kNothingGrew}},
         0},
        {"line only in the newer report",
         {a},
         {a, Line(0, "Тверь", 2, 2, 2, {{0, 3}})},
         all,
         {{"TGRP", "A3", "Москва", 0, true},
          {"TGRP", "A4", "Тверь (новая)", 0, true},
          {"TGRP", "B4", "2-2-2", 0, true},
          {"TGRP", "C4", "3", 3, true}, // as read, not a difference
          {"Итог", "A3", kNothingGrew}},
         0},
        {"line only in the older report, listed after the newer report's lines",
         {Line(0, "Псков", 3, 3, 3, {{0, 9}}), a},
         {a},
         all,
         {{"TGRP", "A3", "Москва", 0, true},
          {"TGRP", "A4", "Псков (нет в новом отчёте)", 0, true},
          {"TGRP", "B4", "3-3-3", 0, true},
          {"TGRP", "C4", ""},
          {"Итог", "A3", kNothingGrew}},
         0},
        {"block layout changed",
         {Line(0, "Луга", 4, 4, 4, {{0, 1}})},
         {Line(1, "Луга", 4, 4, 4, {{0, 2}})},
         all,
         {{"DLU", "A3", "Луга (новая)", 0, true},
          {"DLU", "C3", "2", 0, true}, // as the table shows counter 0 on "DLU"
          {"TGRP", "A3", ""},
          {"Итог", "A3", kNothingGrew}},
         0},
        {"growth on DLU, counter 0 included",
         {Line(1, "Псков", 7, 1, 2, {{0, 1}, {24, 0}})},
         {Line(1, "Псков", 7, 1, 2, {{0, 4}, {24, 2}})},
         all,
         {{"DLU", "C3", "3", 3, true},
          {"DLU", "S3", "2", 3, true}, // counter 24: "DLU" has no columns for 16 to 23
          {"Итог", "C3", "5", 3, true},
          {"Итог", "D3", "AIS 12-50 MS: +3"},
          {"Итог", "E3", "INC LOSS 12-50 MS: +2"}},
         1},
        {"partial selection",
         {Line(0, "Москва", 12, 3, 5, {{0, 1}, {4, 2}, {42, 5}})},
         {Line(0, "Москва", 12, 3, 5, {{0, 100}, {4, 3}, {42, 5}})},
         Only({4, 42}),
         {{"TGRP", "C1", "SYN", 0, true},
          {"TGRP", "C2", "12-50 MS", 0, true},
          {"TGRP", "D2", "COUNTER VALUE", 0, true},
          {"TGRP", "C3", "1", 3, true},
          {"TGRP", "D3", "0"},
          {"TGRP", "E3", ""},
          // Counter 0 grew by 99 without a column in the table: the summary counts it.
          {"Итог", "C3", "100", 3, true},
          {"Итог", "D3", "AIS 12-50 MS: +99"},
          {"Итог", "E3", "SYN 12-50 MS: +1"}},
         1},
        // The line that grew most is first whatever the table leaves out; a line that grew
        // only in a counter without a column counts as grown.
        {"SYN unticked",
         {Line(0, "Москва", 12, 3, 5, {{0, 1}}), Line(0, "Тверь", 2, 2, 2, {{5, 10}}),
          Line(1, "Псков", 7, 1, 2, {{20, 1}})},
         {Line(0, "Москва", 12, 3, 5, {{0, 4}}), Line(0, "Тверь", 2, 2, 2, {{5, 510}}),
          Line(1, "Псков", 7, 1, 2, {{20, 900}})},
         Only({0, 1, 2, 3}),
         {{"TGRP", "C4", "0"},
          {"Итог", "A3", "Тверь", 0, true},
          {"Итог", "C3", "500", 3, true},
          {"Итог", "D3", "SYN 50-100 MS: +500"},
          {"Итог", "A4", "Москва", 0, true},
          {"Итог", "D4", "AIS 12-50 MS: +3"},
          // DLU has no place for counters 16 to 23: nothing of them is growth.
          {"Итог", "A5", ""}},
         2},
        {"identical reports",
         {a, Line(1, "Псков", 7, 1, 2, {{0, 7}}), Unreadable()},
         {a, Line(1, "Псков", 7, 1, 2, {{0, 7}}), Unreadable()},
         all,
         {{"TGRP", "C3", "0"},
          {"TGRP", "L3", "0"},
          {"DLU", "C3", "0"},
          // An unreadable block is shown as read in the newer report's place; the older
          // one's names no line and is left out.
          {"TGRP", "A4", "err", 0, true},
          {"TGRP", "B4", "err", 3, false},
          {"TGRP", "C4", "err", 5, true},
          {"TGRP", "A5", ""},
          {"Итог", "A3", kNothingGrew}},
         0},
        // An empty report has no lines to compare with: the other's are shown as read,
        // neither new nor gone.
        {"older report empty",
         {},
         {a, Line(0, "Тверь", 2, 2, 2, {{0, 3}})},
         all,
         {{"TGRP", "A3", "Москва", 0, true},
          {"TGRP", "C3", "1", 3, true},
          {"TGRP", "A4", "Тверь", 0, true},
          {"TGRP", "C4", "3", 3, true},
          {"Итог", "A3", kNothingGrew}},
         0},
        {"newer report empty",
         {a},
         {},
         all,
         {{"TGRP", "A3", "Москва", 0, true},
          {"TGRP", "C3", "1", 3, true},
          {"TGRP", "A4", ""},
          {"Итог", "A3", kNothingGrew}},
         0},
        // A line printed twice is one line, at its latest values.
        {"line printed twice in the newer report",
         {a},
         {Line(0, "Москва", 12, 3, 5, {{0, 1}, {2, 5}, {10, 1}}),
          Line(0, "Москва", 12, 3, 5, {{0, 1}, {2, 10}, {10, 1}})},
         all,
         {{"TGRP", "A3", "Москва", 0, true},
          {"TGRP", "E3", "7", 3, true},
          {"TGRP", "A4", ""},
          {"Итог", "C3", "7", 3, true},
          {"Итог", "A4",
           "Линий, напечатанных в отчете больше одного раза: в старом 0, в новом 1. "
           "Сравнены их последние значения."}},
         1},
        {"older printout and newer printout in the newer file",
         {a, Line(0, "Тверь", 2, 2, 2, {{0, 3}})},
         {a, Line(0, "Тверь", 2, 2, 2, {{0, 3}}), Line(0, "Москва", 12, 3, 5, {{0, 2}}),
          Line(0, "Тверь", 2, 2, 2, {{0, 1}})},
         all,
         {{"TGRP", "A3", "Москва", 0, true},
          {"TGRP", "C3", "1", 3, true},
          {"TGRP", "E3", "-3", 5, false},
          {"TGRP", "A4", "Тверь", 0, true},
          {"TGRP", "C4", "-2", 5, false},
          {"TGRP", "A5", ""},
          {"Итог", "A4",
           "Линий, напечатанных в отчете больше одного раза: в старом 0, в новом 2. "
           "Сравнены их последние значения."}},
         1},
        {"line printed twice in the older report",
         {Line(0, "Москва", 12, 3, 5, {{0, 9}}), Line(0, "Москва", 12, 3, 5, {{0, 4}})},
         {Line(0, "Москва", 12, 3, 5, {{0, 6}})},
         all,
         {{"TGRP", "C3", "2", 3, true},
          {"TGRP", "A4", ""},
          {"Итог", "A4",
           "Линий, напечатанных в отчете больше одного раза: в старом 1, в новом 0. "
           "Сравнены их последние значения."}},
         1},
    };
    // The fixture's app, registry and grown are replaced by each Compare, so each case's checks
    // see only its own book.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compare(c.older, c.newer, c.selection);
        // The comparison must not show any dialog or message box.
        EXPECT_TRUE(dialogs.History().empty());
        EXPECT_EQ(grown, c.grown);
        for (const Cell& cell : c.cells)
            Expect(cell);
    }
}

TEST_F(Comparison, LaidOutAsTheCounterTable) {
    // A scattered selection that spans both blocks and reaches the highest counter number in these
    // tests.
    const TableSelection selection = Only({0, 1, 5, 17, 30, 36, 37, 42});
    const std::vector<tApoint> lines = {Line(0, "Москва", 12, 3, 5), Line(1, "Псков", 7, 1, 2),
                                        Line(0, "Тверь", 1, 1, 1)};

    // The job's table of the same lines on an engine of its own.
    const auto jobApp = engine::NewApplication(2);
    // A separate engine builds the job's counter table for the same lines and selection, as the
    // reference layout.
    fake::OwnEngine jobEngine(jobApp);
    {
        // The job session is scoped so it is destroyed before the comparison runs, while its book
        // stays in jobApp.
        Excel_Class job(SessionEnv{&jobEngine, &dialogs, {}});
        job.Connect();
        for (const tApoint& r : lines)
            job.counterRecords.Push(r);
        // The job's table is frozen at C3, and the comparison sheets must match it.
        job.FreezeTitles("C3");
        job.WriteTable([&] { return selection; });
    }
    Compare(lines, lines, selection);

    for (const char* name : {"TGRP", "DLU"}) {
        SCOPED_TRACE(name);
        jobApp->Read([&](const engine::Application& j) {
            const engine::Worksheet& table = *j.Workbooks().front()->FindSheet(name);
            OnSheet(name, [&](const engine::Worksheet& s) {
                EXPECT_EQ(s.FrozenAt(), table.FrozenAt());
                EXPECT_EQ(s.Merges(), table.Merges());
                EXPECT_EQ(s.ColumnWidths(), table.ColumnWidths());
                EXPECT_EQ(s.RowHeights(), table.RowHeights());
                // Titles, names and LTG columns alike; every cell framed alike.
                for (int row = 1; row <= 5; ++row)
                    for (int column = 1; column <= 12; ++column) {
                        const engine::CellPos p{row, column};
                        // Values are compared only in the heading rows and in the name and LTG
                        // columns, since counter cells hold differences rather than values as
                        // read. Borders are compared in every cell.
                        if (row <= 2 || column <= 2) {
                            EXPECT_EQ(s.ValueTextAt(p), table.ValueTextAt(p))
                                << row << ":" << column;
                        }
                        EXPECT_EQ(s.StyleAt(p).edges, table.StyleAt(p).edges)
                            << row << ":" << column;
                    }
                return 0;
            });
        });
    }

    // One workbook: the two block sheets in the job's order, then the summary, which is active.
    app->Read([](const engine::Application& a) {
        ASSERT_EQ(a.Workbooks().size(), 1u);
        const engine::Workbook& book = *a.Workbooks().front();
        ASSERT_EQ(book.SheetCount(), 3);
        EXPECT_EQ(book.Sheet(0).Name(), "TGRP");
        EXPECT_EQ(book.Sheet(1).Name(), "DLU");
        EXPECT_EQ(book.Sheet(2).Name(), "Итог");
        EXPECT_EQ(book.ActiveSheet().Name(), "Итог");
        // The summary stays frozen below its two heading rows.
        EXPECT_EQ(book.Sheet(2).FrozenAt(), (engine::CellPos{3, 1}));
        EXPECT_TRUE(a.Visible());
        // The next job's book is made as the server was told before.
        EXPECT_EQ(a.SheetsInNewWorkbook(), 2);
    });
}

// Converts a local wall-clock time to the filesystem clock, so the times set below print back as
// the same local times.
std::filesystem::file_time_type LocalFileTime(int year, int month, int day, int hour, int minute) {
    return std::chrono::file_clock::from_sys(testfiles::LocalTime(year, month, day, hour, minute));
}

// "Итог" says above its lines which two reports it compares and when each was written, and
// that its growth counts every counter.
TEST_F(Comparison, TheSummaryNamesBothReportsAndWhenTheyWereWritten) {
    // Two one-block report files that differ only in the last argument. Per the check below, every
    // counter grows by 5.
    testfiles::ScratchFolder scratch{"pelvar_compare"};
    const std::filesystem::path older = scratch.Path() / "март.txt";
    const std::filesystem::path newer = scratch.Path() / "апрель.txt";
    testfiles::WriteFile(older, fake::JoinLines(fake::ReportBlock::Tgrp(1, 2, 3, 0).lines));
    testfiles::WriteFile(newer, fake::JoinLines(fake::ReportBlock::Tgrp(1, 2, 3, 5).lines));
    // Times are set after writing, because writing a file updates its time.
    std::filesystem::last_write_time(older, LocalFileTime(2026, 3, 5, 8, 7));
    std::filesystem::last_write_time(newer, LocalFileTime(2026, 4, 5, 9, 30));
    app = engine::NewApplication(2);
    registry = std::make_unique<fake::OwnEngine>(app);
    Excel_Class session(SessionEnv{registry.get(), &dialogs, {}});
    session.ConnectComparison();
    // Parsing fills the older and newer record stacks from the files. The summary's first row
    // names these files and their times.
    session.ParseOlderReport(older.string());
    session.ParseReport(newer.string());
    session.WriteComparison([] { return Only({42}); });
    // Times print as day.month.year hours:minutes, in local time.
    Expect({"Итог", "A1",
            "Сравнение отчетов: старый \"март.txt\" от 05.03.2026 08:07, новый \"апрель.txt\" от "
            "05.04.2026 09:30. Рост считается по всем счетчикам, в том числе не выбранным для "
            "таблицы."});
    Expect({"Итог", "A2", "Направление", 0, true});
    // Every counter grew by 5: 43 of them, though the table shows one.
    Expect({"Итог", "C3", "215", 3, true});
}

// An "err" of the comparison tells which report could not read the value, and where.
TEST_F(Comparison, AnErrNamesTheReportThatCouldNotReadIt) {
    // Counters 0 to 3 are unreadable in the older report, with one unread note attached. In the
    // newer report counters 3 and 42 are unreadable, with a note for counter 42.
    tApoint older = Line(0, "Москва", 12, 3, 5, {{0, -1}, {1, -1}, {2, -1}, {3, -1}});
    older.unread = {{0, 4, "строка 14 отчета: \"x\""}};
    tApoint newer = Line(0, "Москва", 12, 3, 5, {{3, -1}, {42, -1}});
    newer.unread = {{42, 1, "строки 39 в отчете нет: отчет кончился раньше"}};
    // A line found only in the older report. No note of its own is expected, since a gone line
    // shows no counter.
    tApoint gone = Line(1, "Псков", 7, 1, 2, {{0, -1}});
    gone.unread = {{0, 4, "строка 55 отчета: \"y\""}};
    app = engine::NewApplication(2);
    registry = std::make_unique<fake::OwnEngine>(app);
    std::vector<table::CellNote> told;
    SessionEnv env{registry.get(), &dialogs, {}};
    // Captures the cell notes the session hands over with its table, so the test can check which
    // report each err note names.
    env.tableMade = [&](const automation::Object&, const TableOrigin& origin) {
        told = origin.notes;
    };
    Excel_Class session(env);
    session.ConnectComparison();
    session.olderRecords.Push(older);
    session.olderRecords.Push(gone);
    session.counterRecords.Push(newer);
    session.WriteComparison([] { return Only({0, 3, 42}); });
    // Columns C, D and E show counters 0, 3 and 42; a gone line shows no counter.
    EXPECT_EQ(told, (std::vector<table::CellNote>{
                        {1, 3, 3, "старый отчет, строка 14 отчета: \"x\""},
                        {1, 3, 4, "старый отчет, строка 14 отчета: \"x\""},
                        {1, 3, 5, "новый отчет, строки 39 в отчете нет: отчет кончился раньше"}}));
}

// The marks of a new or a gone line make its direction longer: the column grows to show it.
TEST_F(Comparison, TheDirectionColumnFitsTheMarkedNames) {
    // On TGRP, Тверь is new and Москва is gone; Псков is in both reports, on DLU.
    Compare({Line(0, "Москва", 12, 3, 5), Line(1, "Псков", 7, 1, 2)},
            {Line(0, "Тверь", 1, 1, 1), Line(1, "Псков", 7, 1, 2)}, TableSelection::All());
    const std::vector<std::string> tgrp = {"Тверь (новая)", "Москва (нет в новом отчёте)"};
    OnSheet("TGRP", [&](const engine::Worksheet& s) {
        EXPECT_EQ(s.ValueTextAt(At("A3")), tgrp[0]);
        EXPECT_EQ(s.ValueTextAt(At("A4")), tgrp[1]);
        // Column 1 is widened beyond 13 so that the longest marked name fits on one line.
        EXPECT_GT(s.ColumnWidth(1), 13) << "\"" << tgrp[1] << "\" in one line";
        return 0;
    });
    OnSheet("DLU", [](const engine::Worksheet& s) {
        EXPECT_EQ(s.ValueTextAt(At("A3")), "Псков");
        // A compared line carries no mark, so the DLU column stays at 13.
        EXPECT_FLOAT_EQ(s.ColumnWidth(1), 13) << "compared, unmarked";
        return 0;
    });
}

// A spreadsheet application sums and sorts what the comparison found: its differences and
// the growth are numbers. "err" and what the tables show as read stay text.
TEST_F(Comparison, DifferencesAndGrowthAreNumbers) {
    // Counter 1 is unreadable in the older report, giving err in D3. Counter 2 goes from 3 to 10,
    // giving 7 in E3 and in the summary. Counter 3 falls from 4 to 1, giving -3 in F3.
    Compare({Line(0, "Москва", 12, 3, 5, {{0, 1}, {1, -1}, {2, 3}, {3, 4}})},
            {Line(0, "Москва", 12, 3, 5, {{0, 1}, {1, 2}, {2, 10}, {3, 1}}),
             Line(0, "Тверь", 2, 2, 2, {{0, 3}})},
            TableSelection::All());
    struct Kind {
        const char* sheet;
        const char* address;
        std::optional<double> number; // none: text
    } kinds[] = {
        {"TGRP", "C3", 0},
        {"TGRP", "E3", 7},
        {"TGRP", "F3", -3},
        {"TGRP", "D3", std::nullopt}, // "err"
        {"TGRP", "B3", std::nullopt},
        {"TGRP", "C4", std::nullopt}, // a new line, as read
        {"TGRP", "C1", std::nullopt},
        {"Итог", "C3", 7},
        {"Итог", "D3", std::nullopt},
    };
    // Each number must be stored as a double with a style that is not text. Each of the rest must
    // be stored as a string.
    for (const Kind& k : kinds)
        OnSheet(k.sheet, [&](const engine::Worksheet& s) {
            const engine::CellValue value = s.Value(At(k.address));
            if (k.number) {
                const double* number = std::get_if<double>(&value);
                EXPECT_TRUE(number && *number == *k.number) << k.sheet << "!" << k.address;
                EXPECT_FALSE(s.Book().Styles().IsText(s.StyleAt(At(k.address))))
                    << k.sheet << "!" << k.address;
            } else {
                EXPECT_TRUE(std::holds_alternative<std::string>(value))
                    << k.sheet << "!" << k.address;
            }
            return 0;
        });
}

TEST_F(Comparison, SummaryKeepsTheFiftyThatGrewMost) {
    std::vector<tApoint> older;
    std::vector<tApoint> newer;
    // Line i grows by i in counter 3; line 0 does not grow.
    for (int i = 0; i < 56; ++i) {
        // LTG 1-i-0 keeps all 56 lines distinct.
        older.push_back(Line(0, "Линия " + std::to_string(i), 1, i, 0));
        newer.push_back(Line(0, "Линия " + std::to_string(i), 1, i, 0, {{3, i}}));
    }
    // Grows by 17 in all: a fall elsewhere takes nothing off; ties keep the report's order.
    older.push_back(Line(0, "Смесь", 2, 0, 0, {{4, 100}}));
    newer.push_back(Line(0, "Смесь", 2, 0, 0, {{0, 5}, {1, 9}, {2, 1}, {3, 2}, {4, 0}}));

    Compare(older, newer, TableSelection::All());
    EXPECT_EQ(grown, 56);
    // Ranked by growth, Линия 55 is at row 3, so Линия k sits at row 58-k down to Линия 17 at row
    // 41. Смесь ties at 17 and follows it at row 42, which moves Линия 16 to row 43 and Линия 7 to
    // row 52. Rows 3 to 52 hold fifty lines, and the six left over, Линия 6 to 1, are counted in
    // row 53.
    const std::vector<Cell> cells = {
        {"Итог", "A3", "Линия 55", 0, true},      {"Итог", "C3", "55", 3, true},
        {"Итог", "D3", "AIS >2000 MS: +55"},      {"Итог", "E3", ""},
        {"Итог", "A41", "Линия 17", 0, true},     {"Итог", "A42", "Смесь", 0, true},
        {"Итог", "C42", "17", 3, true},           {"Итог", "D42", "AIS 50-100 MS: +9"},
        {"Итог", "E42", "AIS 12-50 MS: +5"},      {"Итог", "F42", "AIS >2000 MS: +2"},
        {"Итог", "A43", "Линия 16", 0, true},     {"Итог", "A52", "Линия 7", 0, true},
        {"Итог", "A53", "Еще линий с ростом: 6"}, {"Итог", "A54", ""},
    };
    for (const Cell& c : cells)
        Expect(c);
}

// Each report gives each line once: at its last printing, in the place of its first.
TEST(CompareReports, TakesEachLineAtItsLastPrinting) {
    sTeck<tApoint> older;
    sTeck<tApoint> newer;
    older.Push(Line(0, "", 1, 1, 1, {{0, 1}}));
    older.Push(Line(0, "", 2, 2, 2, {{0, 5}}));
    older.Push(Line(0, "", 1, 1, 1, {{0, 10}}));
    older.Push(Line(0, "", 1, 1, 1, {{0, 20}}));
    newer.Push(Line(0, "", 3, 3, 3, {{0, 7}}));
    newer.Push(Line(0, "", 1, 1, 1, {{0, 2}}));
    newer.Push(Line(0, "", 3, 3, 3, {{0, 8}}));
    newer.Push(Line(0, "", 1, 1, 1, {{0, 23}}));
    // The newer report first prints 3-3-3 and then 1-1-1, so they come first in that order. 3-3-3
    // is new, at its last value 8. 1-1-1 is compared as 23 - 20 = 3. 2-2-2 appears only in the
    // older report and comes last, as gone.
    const auto lines = compare::CompareReports(older, newer);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].state, compare::LineState::New);
    EXPECT_EQ(lines[0].record.counters[0], 8);
    EXPECT_EQ(lines[1].state, compare::LineState::Compared);
    EXPECT_EQ(lines[1].change[0], 3);
    EXPECT_EQ(lines[2].state, compare::LineState::Gone);
    EXPECT_EQ(lines[2].record.ltg1, 2);
    // Counts lines printed more than once, not the extra printings. The older report has one such
    // line, printed three times; the newer report has two lines printed twice each.
    EXPECT_EQ(compare::RepeatedLines(older), 1);
    EXPECT_EQ(compare::RepeatedLines(newer), 2);
}

} // namespace
