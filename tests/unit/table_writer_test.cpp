/*
 * Tests the table writer by driving an Excel_Class session against a fake recording server and
 * reading back the server's call log. Some tests compare the exact call sequence, with sheet and
 * workbook paths shortened to S1, S2 and "book". Others hand the log to Interpret and check the
 * resulting Workbook: cell values, styles, widths, heights, merged ranges and frames. The fixture
 * connects the session first, then clears the log, so each log holds only the writer's calls. An
 * optional message hook records where in the log the writer let platform messages through; Log()
 * shows those points as "<messages>" lines.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "records/records.h"
#include "session/excel_class.h"
#include "table/merge_notes.h"
#include "table/selection.h"
#include "table/table_writer.h"
#include "table/title_ranges.h"
#include "tests/support/call_log_workbook.h"
#include "tests/support/recording_server.h"
#include "tests/support/report_builder.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using automation::AutomationError;
using automation::Variant;
using calllog::Address;
using calllog::CellState;
using calllog::Interpret;
using calllog::Parse;
using calllog::SheetState;
using calllog::Workbook;

// Resumes each search just past the inserted text, so the replacement itself is never matched
// again.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to), at += to.size();
    return text;
}

// The opposite of AllBut: every flag starts cleared and only the listed counters are set.
std::array<bool, kCounterCount> Only(std::initializer_list<int> counters) {
    std::array<bool, kCounterCount> shown{};
    for (int n : counters)
        shown[n] = true;
    return shown;
}

// Sets the column counts by hand instead of deriving them, so a test can give counts that disagree
// with the flags, as CountsDifferFromColumns does.
TableSelection Selection(const std::array<bool, kCounterCount>& shown, int full, int shortCount) {
    TableSelection s;
    s.shown = shown;
    s.fullColumnCount = full;
    s.shortColumnCount = shortCount;
    return s;
}

// Members are built in declaration order, so the server, registry, dialogs and message fields all
// exist before the session that refers to them.
class TableWriter : public ::testing::Test {
protected:
    fake::RecordingServer server;
    fake::Registry registry{server, fake::Registry::Mode::Running};
    fake::ScriptedDialogs dialogs;
    // Where in the call log the writer let the platform dispatch messages. Only for the tests
    // that look at it: each mark copies the whole log.
    bool markMessages = false;
    // Each entry is the log size at the moment of a dispatch, which is the index of the next call
    // logged after it.
    std::vector<std::size_t> messagePoints;
    // The third SessionEnv member is the hook the writer calls whenever it lets messages through.
    Excel_Class session{SessionEnv{&registry, &dialogs, [this] {
                                       if (markMessages)
                                           messagePoints.push_back(server.Log().size());
                                   }}};

    // Connecting issues server calls of its own; clearing the log afterwards makes each test's log
    // start with the writer's first call. The assert checks that connecting raised no dialog
    // message.
    void SetUp() override {
        session.Connect();
        ASSERT_TRUE(dialogs.Messages().empty());
        server.ClearLog();
    }

    // The log with the result workbook's sheets shortened to S1, S2 and the workbook to
    // "book", and "<messages>" where the writer let messages through.
    std::vector<std::string> Log() const {
        std::vector<std::string> raw = server.Log();
        std::vector<std::string> out;
        std::size_t point = 0;
        // Runs one step past the last call, so a dispatch recorded after the final call still
        // shows up at the end.
        for (std::size_t i = 0; i <= raw.size(); ++i) {
            // A while loop, because several dispatches can fall on the same log position.
            while (point < messagePoints.size() && messagePoints[point] == i) {
                out.push_back("<messages>");
                ++point;
            }
            if (i == raw.size())
                break;
            std::string line = raw[i];
            // The sheet paths are replaced before the bare workbook path, since the workbook path
            // is their prefix; the reverse order would leave "book.WorkSheets().Item(1)".
            line = Replace(line, "app.WorkBooks().add().WorkSheets().Item(1)", "S1");
            line = Replace(line, "app.WorkBooks().add().WorkSheets().Item(2)", "S2");
            line = Replace(line, "app.WorkBooks().add()", "book");
            out.push_back(line);
        }
        return out;
    }

    // Shortens only the sheet paths and ignores message points. The workbook path is left whole
    // before the log goes to Interpret.
    Workbook Written() const {
        std::vector<std::string> log;
        for (std::string line : server.Log()) {
            line = Replace(line, "app.WorkBooks().add().WorkSheets().Item(1)", "S1");
            line = Replace(line, "app.WorkBooks().add().WorkSheets().Item(2)", "S2");
            log.push_back(line);
        }
        return Interpret(log);
    }

    void WriteTable(const TableSelection& selection) {
        // The source always answers the same fixed selection, however often it is asked.
        session.WriteTable([&] { return selection; });
    }
};

// The calls of one edge pair, as every framed cell and range issues them.
void AddEdges(std::vector<std::string>& calls, const std::string& range, int weight,
              bool rangeFetchedAgain) {
    // For each of the four border items, LineStyle(7) is put before Weight(weight), and every put
    // fetches Borders() and Item(i) again. That is 3 calls per put, or 4 when the range itself is
    // fetched again, giving 24 or 32 lines per range.
    for (int item = 1; item <= 4; ++item) {
        const std::string i = std::to_string(item);
        for (const std::string& put :
             {std::string("LineStyle(7)"), "Weight(" + std::to_string(weight) + ")"}) {
            if (rangeFetchedAgain)
                calls.push_back("S1 get Range(\"" + range + "\")");
            calls.push_back("S1.Range(\"" + range + "\") get Borders()");
            calls.push_back("S1.Range(\"" + range + "\").Borders() get Item(" + i + ")");
            calls.push_back("S1.Range(\"" + range + "\").Borders().Item(" + i + ") put " + put);
        }
    }
}

// ---- CellAddress --------------------------------------------------------------------------

TEST(CellAddress, ColumnLettersThenRowDigits) {
    // Columns count in letters with no zero digit: 26 is Z, 27 is AA, 702 is ZZ and 703 is AAA.
    // The last case is the largest row and column a sheet has, at XFD1048576.
    struct Case {
        int row, column;
        const char* address;
    } cases[] = {{3, 3, "C3"},       {1, 1, "A1"},     {1, 26, "Z1"},
                 {1, 27, "AA1"},     {12, 45, "AS12"}, {10, 31, "AE10"},
                 {122, 45, "AS122"}, {7, 52, "AZ7"},   {2, 2, "B2"},
                 {1, 702, "ZZ1"},    {1, 703, "AAA1"}, {1048576, 16384, "XFD1048576"}};
    for (const Case& c : cases)
        EXPECT_EQ(table::CellAddress(c.row, c.column), c.address) << c.row << "," << c.column;
}

// A zero or negative row or column throws std::out_of_range instead of yielding an address.
TEST(CellAddress, RejectsPlacesOutsideTheSheet) {
    EXPECT_THROW(table::CellAddress(0, 3), std::out_of_range);
    EXPECT_THROW(table::CellAddress(3, 0), std::out_of_range);
    EXPECT_THROW(table::CellAddress(-1, -1), std::out_of_range);
}

// ---- WriteCell, WriteErrorCell, MergeRange: the call sequences ----------------------------

struct WriteCellCase {
    const char* name;
    table::CellStyle style;
    std::vector<std::string> styleCalls; // after the "Size" put, before the alignments
};

class WriteCellSequence : public TableWriter,
                          public ::testing::WithParamInterface<WriteCellCase> {};

// Sheet 1, row 2, column 3 gives address C2. Each cell starts with one dispatch, then fetches its
// sheet by number. It puts the "@" format before the value, so the value is stored as text. Width,
// height and font size follow. The style's extra font calls, each fetching Font() anew, come after
// the size. The three alignment puts come next, and a framed cell ends with weight-3 edges on a
// range fetched only once.
TEST_P(WriteCellSequence, IssuesTheCallsInOrder) {
    const WriteCellCase& c = GetParam();
    markMessages = true;
    table::WriteCell(session.TableTarget(), 1, 2, 3, "SYN", c.style);

    std::vector<std::string> expected = {
        "<messages>",
        "book get WorkSheets()",
        "book.WorkSheets() get Item(1)",
        "S1 get Cells(2, 3)",
        "S1.Cells(2, 3) put NumberFormat(\"@\")",
        "S1.Cells(2, 3) put Value(\"SYN\")",
        "S1 get Columns(\"C:C\")",
        "S1.Columns(\"C:C\") put ColumnWidth(6.14f)",
        "S1 get Rows(\"2:2\")",
        "S1.Rows(\"2:2\") put RowHeight(24.75f)",
        "S1 get Range(\"C2\")",
        "S1.Range(\"C2\") get Font()",
        "S1.Range(\"C2\").Font() put Size(8)",
    };
    expected.insert(expected.end(), c.styleCalls.begin(), c.styleCalls.end());
    expected.push_back("S1.Range(\"C2\") put HorizontalAlignment(3)");
    expected.push_back("S1.Range(\"C2\") put VerticalAlignment(2)");
    expected.push_back("S1.Range(\"C2\") put WrapText(true)");
    if (c.style.framed)
        AddEdges(expected, "C2", 3, false);
    EXPECT_EQ(Log(), expected);
}

// The style fields run height, width, framed, size, bold and colour, as the expected puts show.
// Red becomes ColorIndex(3) and Blue ColorIndex(5). A plain style adds no font calls beyond Size.
INSTANTIATE_TEST_SUITE_P(
    Styles, WriteCellSequence,
    ::testing::Values(
        WriteCellCase{"FramedBoldRed",
                      {24.75, 6.14, true, 8, true, table::CellColour::Red},
                      {"S1.Range(\"C2\") get Font()", "S1.Range(\"C2\").Font() put Bold(true)",
                       "S1.Range(\"C2\") get Font()", "S1.Range(\"C2\").Font() put ColorIndex(3)"}},
        WriteCellCase{"Plain", {24.75, 6.14, false, 8, false, table::CellColour::None}, {}},
        WriteCellCase{"BoldBlue",
                      {24.75, 6.14, false, 8, true, table::CellColour::Blue},
                      {"S1.Range(\"C2\") get Font()", "S1.Range(\"C2\").Font() put Bold(true)",
                       "S1.Range(\"C2\") get Font()", "S1.Range(\"C2\").Font() put ColorIndex(5)"}},
        WriteCellCase{
            "RedNotBold",
            {24.75, 6.14, false, 8, false, table::CellColour::Red},
            {"S1.Range(\"C2\") get Font()", "S1.Range(\"C2\").Font() put ColorIndex(3)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sheet 2 is reached through Item(2), and column 31 becomes AE. The log indexes count the leading
// "<messages>" line: 2 is the sheet fetch, 3 the cell, 6 and 8 the column and row, and 10 the
// range.
TEST_F(TableWriter, WriteCellReachesTheSheetByItsNumberEveryTime) {
    markMessages = true;
    table::WriteCell(session.TableTarget(), 2, 40, 31, "x",
                     {12.57, 13, false, 10, false, table::CellColour::None});
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 9u);
    EXPECT_EQ(log[2], "book.WorkSheets() get Item(2)");
    EXPECT_EQ(log[3], "S2 get Cells(40, 31)");
    EXPECT_EQ(log[6], "S2 get Columns(\"AE:AE\")");
    EXPECT_EQ(log[8], "S2 get Rows(\"40:40\")");
    EXPECT_EQ(log[10], "S2 get Range(\"AE40\")");
}

// An error cell sets no width, height, size, alignment or frame. It has only the text format, the
// value "err" and a red font.
TEST_F(TableWriter, WriteErrorCellPutsRedErrAndNothingElse) {
    markMessages = true;
    table::WriteErrorCell(session.TableTarget(), 1, 4, 2);
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "<messages>",
                         "book get WorkSheets()",
                         "book.WorkSheets() get Item(1)",
                         "S1 get Cells(4, 2)",
                         "S1.Cells(4, 2) put NumberFormat(\"@\")",
                         "S1.Cells(4, 2) put Value(\"err\")",
                         "S1 get Range(\"B4\")",
                         "S1.Range(\"B4\") get Font()",
                         "S1.Range(\"B4\").Font() put ColorIndex(3)",
                     }));
}

// Rows 2 and 1 in column 1 give the range A2:A1. Unlike WriteCell, every one of the six puts and
// every edge put fetches the range from the sheet again. The note text never appears in the calls.
TEST_F(TableWriter, MergeRangeFetchesTheRangeForEveryPutAndLeavesTheNoteOut) {
    table::MergeRange(session.TableTarget(), 1, 2, 1, 1, 1, "пояснение к диапазону");
    std::vector<std::string> expected = {"book get WorkSheets()", "book.WorkSheets() get Item(1)"};
    for (const char* put : {"WrapText(true)", "Orientation(0)", "ShrinkToFit(false)",
                            "MergeCells(true)", "HorizontalAlignment(3)", "VerticalAlignment(2)"}) {
        expected.push_back("S1 get Range(\"A2:A1\")");
        expected.push_back(std::string("S1.Range(\"A2:A1\") put ") + put);
    }
    AddEdges(expected, "A2:A1", 3, true);
    EXPECT_EQ(Log(), expected);
}

// With TGRP taken as S1 and DLU as S2, this checks three things: all 14 TGRP ranges are merged
// before any of the 12 DLU ranges, each range gets all four edges at weight 3, and one dispatch
// comes before the first call.
TEST_F(TableWriter, MergeTitleRangesMergesTheFixedRangesInOrder) {
    markMessages = true;
    table::MergeTitleRanges(session.TableTarget(), 2, 1, TableSelection::All());
    const std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "<messages>");

    const Workbook book = Written();
    EXPECT_EQ(book.Tgrp().merged,
              (std::vector<std::string>{"A2:A1", "B2:B1", "C1:F1", "G1:J1", "K1:N1", "O1:R1",
                                        "S1:V1", "W1:Z1", "AA1:AD1", "AE1:AH1", "AI1:AL1",
                                        "AM1:AN1", "AO1:AP1", "AQ1:AR1"}));
    EXPECT_EQ(book.Dlu().merged, (std::vector<std::string>{
                                     "A2:A1", "B2:B1", "C1:F1", "G1:J1", "K1:N1", "O1:R1", "S1:V1",
                                     "W1:Z1", "AA1:AD1", "AE1:AF1", "AG1:AH1", "AI1:AJ1"}));
    // Every "TGRP" range comes before every "DLU" range.
    std::size_t lastTgrp = 0, firstDlu = log.size();
    // A line belongs to a sheet when it starts with that sheet's short name. The last TGRP line
    // must precede the first DLU line.
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].rfind("S1", 0) == 0)
            lastTgrp = i;
        if (log[i].rfind("S2", 0) == 0 && firstDlu == log.size())
            firstDlu = i;
    }
    EXPECT_LT(lastTgrp, firstDlu);
    for (const SheetState* sheet : {&book.Tgrp(), &book.Dlu()})
        for (const std::string& range : sheet->merged) {
            EXPECT_EQ(sheet->rangeEdges.at(range), (std::set<int>{1, 2, 3, 4})) << range;
            EXPECT_EQ(sheet->rangeWeights.at(range), (std::set<std::string>{"3"})) << range;
        }
    // The group notes never reach the server: no logged call carries their text.
    for (const std::string& line : server.Log())
        EXPECT_EQ(line.find("аврия"), std::string::npos) << line;
}

// Moving the arguments from (2, 1) to (3, 2) shifts every range one row down and one column right.
// A2:A1 becomes B3:B2, C1:F1 becomes D2:G2, the last TGRP range AQ1:AR1 becomes AR2:AS2, and the
// last DLU range AI1:AJ1 becomes AJ2:AK2.
TEST_F(TableWriter, MergeTitleRangesMovesWithItsArguments) {
    table::MergeTitleRanges(session.TableTarget(), 3, 2, TableSelection::All());
    const Workbook book = Written();
    ASSERT_EQ(book.Tgrp().merged.size(), 14u);
    ASSERT_EQ(book.Dlu().merged.size(), 12u);
    EXPECT_EQ(book.Tgrp().merged[0], "B3:B2");
    EXPECT_EQ(book.Tgrp().merged[2], "D2:G2");
    EXPECT_EQ(book.Tgrp().merged[13], "AR2:AS2");
    EXPECT_EQ(book.Dlu().merged[11], "AJ2:AK2");
}

// ---- FreezeTitles ------------------------------------------------------------------------

const std::vector<std::string> kFreezeCalls = {
    "book get WorkSheets(1)",
    "S1 get Range(\"C3\")",
    "S1.Range(\"C3\") get Select()",
    "app get ActiveWindow()",
    "app.ActiveWindow() put FreezePanes(true)",
    "book get Sheets(\"DLU\")",
    "book.Sheets(\"DLU\") get Select()",
    "book.Sheets(\"DLU\") get Range(\"C3\")",
    "book.Sheets(\"DLU\").Range(\"C3\") get Select()",
    "app get ActiveWindow()",
    "app.ActiveWindow() put FreezePanes(true)",
};

TEST_F(TableWriter, FreezeTitlesFreezesBothSheets) {
    session.FreezeTitles("C3");
    std::vector<std::string> log = Log();
    // The first sheet is reached as WorkSheets(1) rather than through Item, which the fixture's
    // Log() does not shorten, so the test maps it to S1 itself.
    for (std::string& line : log)
        line = Replace(line, "book.WorkSheets(1)", "S1");
    EXPECT_EQ(log, kFreezeCalls);
}

// callsMade counts the calls of kFreezeCalls made, the failing one included; freezes is how many
// FreezePanes puts got through.
struct FreezeFailure {
    const char* name;
    const char* failingMember;
    std::size_t callsMade; // calls of kFreezeCalls made, the failing one included
    int freezes;
};

class FreezeTitlesFailure : public TableWriter,
                            public ::testing::WithParamInterface<FreezeFailure> {};

// The responder throws only for calls to the named member. FreezeTitles must swallow the error
// without a dialog, and the log must end exactly at the failing call.
TEST_P(FreezeTitlesFailure, StopsQuietlyAtTheFailingCall) {
    const FreezeFailure& c = GetParam();
    server.SetResponder([&](const fake::Call& call) -> std::optional<Variant> {
        if (call.member == c.failingMember)
            throw AutomationError(call.member, "нет такого листа");
        return std::nullopt;
    });
    EXPECT_NO_THROW(session.FreezeTitles("C3"));
    std::vector<std::string> log = Log();
    for (std::string& line : log)
        line = Replace(line, "book.WorkSheets(1)", "S1");
    EXPECT_EQ(log,
              std::vector<std::string>(kFreezeCalls.begin(), kFreezeCalls.begin() + c.callsMade));
    EXPECT_EQ(Written().freezes, c.freezes);
    EXPECT_TRUE(dialogs.History().empty());
}

// A failing Sheets call comes at call 6, after the first sheet is already frozen, so one freeze
// remains. A failing WorkSheets call stops everything at call 1. A failing ActiveWindow call at
// call 4 stops before any freeze, and the DLU sheet is never tried.
INSTANTIATE_TEST_SUITE_P(Steps, FreezeTitlesFailure,
                         ::testing::Values(FreezeFailure{"NoDluSheet", "Sheets", 6, 1},
                                           FreezeFailure{"NoFirstSheet", "WorkSheets", 1, 0},
                                           FreezeFailure{"NoWindow", "ActiveWindow", 4, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- WriteTable: the selection snapshot and the end ----------------------------------------

TEST_F(TableWriter, TakesTheSelectionOnceBeforeAnyServerCall) {
    session.counterRecords.Push(fake::LineRecord(0, "Москва", 1, 2, 3));
    session.counterRecords.Push(fake::LineRecord(1, "Тверь", 4, 5, 6));
    int asked = 0;
    std::size_t callsBefore = 99;
    // A source that would answer differently if it were asked again.
    session.WriteTable([&] {
        ++asked;
        callsBefore = server.Log().size();
        return asked == 1 ? Selection(Only({0}), 1, 1) : TableSelection::All();
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(callsBefore, 0u);
    const Workbook book = Written();
    EXPECT_EQ(book.Tgrp().RowColumns(3), (std::set<int>{1, 2, 3}));
    EXPECT_EQ(book.Dlu().RowColumns(3), (std::set<int>{1, 2, 3}));
    EXPECT_EQ(book.Tgrp().Row(1), (std::map<std::string, std::string>{{"C1", "AIS"}}));
}

// Making the application visible is the writer's last call and is made only once.
TEST_F(TableWriter, ShowsTheServerLastWhenItHasOne) {
    WriteTable(TableSelection::All());
    const std::vector<std::string> log = server.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "app put Visible(true)");
    EXPECT_EQ(server.LogOf("Visible").size(), 1u);
}

// With the application released, the writer skips the Visible put but still writes the whole
// table.
TEST_F(TableWriter, DoesNotShowAnEmptyApplication) {
    session.app.Release();
    WriteTable(TableSelection::All());
    EXPECT_TRUE(server.LogOf("Visible").empty());
    // The table itself went through the result workbook all the same.
    EXPECT_EQ(Written().Tgrp().Value("A2"), "Направление");
}

// Only sheet 2 fails. In the header pass, the first call for DLU comes right after TGRP's A2, so
// the throw leaves A2 as TGRP's only row-2 cell. No data row is written, and the application is
// never shown.
TEST_F(TableWriter, FailingCallEndsTheTableThere) {
    // A result workbook with a single worksheet.
    server.SetResponder([](const fake::Call& call) -> std::optional<Variant> {
        if (call.member == "Item" && call.target.ends_with("WorkSheets()") &&
            call.args.at(0) == Variant(2))
            throw AutomationError("Item", "нет такого листа");
        return std::nullopt;
    });
    session.counterRecords.Push(fake::LineRecord(0, "Москва", 1, 2, 3));
    EXPECT_THROW(WriteTable(TableSelection::All()), AutomationError);
    const Workbook book = Written();
    EXPECT_EQ(book.Tgrp().Row(2), (std::map<std::string, std::string>{{"A2", "Направление"}}));
    EXPECT_TRUE(book.Tgrp().Row(3).empty());
    EXPECT_FALSE(book.visible);
}

// ---- The header pass ---------------------------------------------------------------------

using Cells = std::map<std::string, std::string>;

// Row 1 holds the group titles, row 2 the column titles; the column counts are the last column of
// each sheet's row 2.
struct HeaderCase {
    const char* name;
    std::array<bool, kCounterCount> shown;
    Cells tgrpRow1, dluRow1;
    Cells tgrpRow2, dluRow2;     // the cells to check in row 2
    int tgrpColumns, dluColumns; // row 2 runs from column 1 to here without gaps
};

class HeaderPass : public TableWriter, public ::testing::WithParamInterface<HeaderCase> {};

// Row 2 must cover columns 1 through the last one with no gap. No merged range may end past it;
// Parse's second value is the column of the range's end.
TEST_P(HeaderPass, PlacesTitlesAboveTheShownCounters) {
    const HeaderCase& c = GetParam();
    WriteTable(SelectionOf(c.shown));
    const Workbook book = Written();
    EXPECT_EQ(book.Tgrp().Row(1), c.tgrpRow1);
    EXPECT_EQ(book.Dlu().Row(1), c.dluRow1);
    for (const auto& [address, text] : c.tgrpRow2)
        EXPECT_EQ(book.Tgrp().Value(address), text) << "TGRP " << address;
    for (const auto& [address, text] : c.dluRow2)
        EXPECT_EQ(book.Dlu().Value(address), text) << "DLU " << address;
    std::set<int> tgrpColumns, dluColumns;
    for (int i = 1; i <= c.tgrpColumns; ++i)
        tgrpColumns.insert(i);
    for (int i = 1; i <= c.dluColumns; ++i)
        dluColumns.insert(i);
    EXPECT_EQ(book.Tgrp().RowColumns(2), tgrpColumns);
    EXPECT_EQ(book.Dlu().RowColumns(2), dluColumns);
    // No merged range reaches past the sheet's last column.
    for (const auto& [sheet, last] :
         {std::pair{&book.Tgrp(), c.tgrpColumns}, std::pair{&book.Dlu(), c.dluColumns}})
        for (const std::string& range : sheet->merged)
            EXPECT_LE(Parse(range.substr(range.find(':') + 1)).second, last) << range;
}

std::array<bool, kCounterCount> AllShown() {
    std::array<bool, kCounterCount> shown;
    shown.fill(true);
    return shown;
}

const Cells kBothFirst = {{"A2", "Направление"}, {"B2", "LTG"}};

// With all counters shown, TGRP row 2 has 2 + 43 = 45 columns, ending at AS, and DLU row 2 has 2 +
// 35 = 37, ending at AK. With 16 to 23 only, TGRP gets two four-column groups, C to J, and DLU
// keeps only A and B. With 1, 2, 5 and 34, counters 1 and 2 share the AIS title over C and D, 5
// follows at E and 34 at F, leaving no gap.
INSTANTIATE_TEST_SUITE_P(
    Selections, HeaderPass,
    ::testing::Values(
        HeaderCase{"All",
                   AllShown(),
                   {{"C1", "AIS"},
                    {"G1", "SYN"},
                    {"K1", "SSYN"},
                    {"O1", "D-BIT"},
                    {"S1", "SD-BIT"},
                    {"W1", "SN-BIT"},
                    {"AA1", "INC LOSS"},
                    {"AE1", "AIS MULT"},
                    {"AI1", "ERCO"},
                    {"AM1", "HDB3-5"},
                    {"AO1", "HDB3-3"},
                    {"AQ1", "CAPCTL"},
                    {"AS1", "SLIP"}},
                   {{"C1", "AIS"},
                    {"G1", "SYN"},
                    {"K1", "DAIS"},
                    {"O1", "DSYN"},
                    {"S1", "INC LOSS"},
                    {"W1", "DERCO"},
                    {"AA1", "ERCO"},
                    {"AE1", "HDB3-5"},
                    {"AG1", "HDB3-3"},
                    {"AI1", "CAPCTL"},
                    {"AK1", "SLIP"}},
                   {{"A2", "Направление"},
                    {"B2", "LTG"},
                    {"C2", "12-50 MS"},
                    {"D2", "50-100 MS"},
                    {"E2", "100- 2000MS"},
                    {"F2", ">2000 MS"},
                    {"S2", "12-50 MS"},
                    {"AI2", "<10"},
                    {"AL2", ">36"},
                    {"AM2", "SECONDS"},
                    {"AN2", "MINUTES"},
                    {"AQ2", "BLOCKING"},
                    {"AR2", "RELEASE"},
                    {"AS2", "COUNTER VALUE"}},
                   {{"A2", "Направление"},
                    {"B2", "LTG"},
                    {"R2", ">2000 MS"},
                    {"S2", "12-50 MS"},
                    {"AA2", "<10"},
                    {"AE2", "SECONDS"},
                    {"AI2", "BLOCKING"},
                    {"AK2", "COUNTER VALUE"}},
                   45,
                   37},
        HeaderCase{"OnlySlip",
                   Only({42}),
                   {{"C1", "SLIP"}},
                   {{"C1", "SLIP"}},
                   {{"A2", "Направление"}, {"B2", "LTG"}, {"C2", "COUNTER VALUE"}},
                   {{"A2", "Направление"}, {"B2", "LTG"}, {"C2", "COUNTER VALUE"}},
                   3,
                   3},
        HeaderCase{"OnlyTheGroupsWithoutDluColumns",
                   Only({16, 17, 18, 19, 20, 21, 22, 23}),
                   {{"C1", "SD-BIT"}, {"G1", "SN-BIT"}},
                   {},
                   {{"C2", "12-50 MS"}, {"F2", ">2000 MS"}, {"G2", "12-50 MS"}, {"J2", ">2000 MS"}},
                   kBothFirst,
                   10,
                   2},
        HeaderCase{"TwoInnerCountersOfTheFirstGroup",
                   Only({1, 2}),
                   {{"C1", "AIS"}},
                   {{"C1", "AIS"}},
                   {{"C2", "50-100 MS"}, {"D2", "100- 2000MS"}},
                   {{"C2", "50-100 MS"}, {"D2", "100- 2000MS"}},
                   4,
                   4},
        HeaderCase{"NextShownCounterFollowsWithoutGap",
                   Only({1, 2, 5, 34}),
                   {{"C1", "AIS"}, {"E1", "SYN"}, {"F1", "ERCO"}},
                   {{"C1", "AIS"}, {"E1", "SYN"}, {"F1", "ERCO"}},
                   {{"E2", "50-100 MS"}, {"F2", "33-36"}},
                   {{"E2", "50-100 MS"}, {"F2", "33-36"}},
                   6,
                   6},
        HeaderCase{"None", {}, {}, {}, kBothFirst, kBothFirst, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Title cells are all bold, uncoloured, text-formatted and framed at weight 3. Counter column
// titles such as C2 and AL2 are size 8; the rest, AM2 and AS2 included, are size 10.
TEST_F(TableWriter, TitleCellsAreFramedBoldAndSized) {
    WriteTable(TableSelection::All());
    const Workbook book = Written();
    const SheetState& tgrp = book.Tgrp();
    struct Case {
        const char* address;
        int size;
    } cases[] = {{"A2", 10}, {"B2", 10},  {"C1", 10},  {"C2", 8},
                 {"AL2", 8}, {"AM2", 10}, {"AS2", 10}, {"AS1", 10}};
    for (const Case& c : cases) {
        const CellState& cell = tgrp.At(c.address);
        EXPECT_EQ(cell.size, c.size) << c.address;
        EXPECT_TRUE(cell.bold) << c.address;
        EXPECT_EQ(cell.colour, 0) << c.address;
        EXPECT_EQ(cell.edges, (std::set<int>{1, 2, 3, 4})) << c.address;
        EXPECT_EQ(cell.weights, (std::set<int>{3})) << c.address;
        EXPECT_EQ(cell.format, "@") << c.address;
    }
}

TEST_F(TableWriter, HeaderAloneSetsTheTitleWidthsAndHeights) {
    WriteTable(TableSelection::All());
    const Workbook book = Written();
    const std::map<std::string, std::string> tgrpWidths = {
        {"A", "13f"},    {"B", "8.43f"},  {"C", "6.14f"},  {"AL", "6.14f"},
        {"AM", "9.14f"}, {"AN", "8.43f"}, {"AO", "9.14f"}, {"AP", "8.43f"},
        {"AQ", "9.71f"}, {"AR", "8.84f"}, {"AS", "9.29f"}};
    for (const auto& [column, width] : tgrpWidths)
        EXPECT_EQ(book.Tgrp().widths.at(column), width) << column;
    EXPECT_EQ(book.Dlu().widths.at("AE"), "9.14f");
    EXPECT_EQ(book.Dlu().widths.at("AK"), "9.29f");
    EXPECT_EQ(book.Dlu().widths.count("AL"), 0u);
    for (const SheetState* sheet : {&book.Tgrp(), &book.Dlu()}) {
        EXPECT_EQ(sheet->heights.at(1), "13.75f");
        EXPECT_EQ(sheet->heights.at(2), "24.75f");
    }
}

// ---- The data rows -----------------------------------------------------------------------

TEST_F(TableWriter, RecordsGoToTheirSheetInOrder) {
    session.counterRecords.Push(fake::LineRecord(0, "Москва", 1, 1, 1));
    session.counterRecords.Push(fake::LineRecord(1, "Тверь", 2, 2, 2));
    session.counterRecords.Push(fake::LineRecord(0, "Казань", 3, 3, 3));
    WriteTable(TableSelection::All());
    const Workbook book = Written();
    EXPECT_EQ(book.Tgrp().Value("A3"), "Москва");
    EXPECT_EQ(book.Tgrp().Value("B3"), "1-1-1");
    EXPECT_EQ(book.Tgrp().Value("A4"), "Казань");
    EXPECT_EQ(book.Tgrp().Value("B4"), "3-3-3");
    EXPECT_EQ(book.Dlu().Value("A3"), "Тверь");
    EXPECT_EQ(book.Dlu().Value("B3"), "2-2-2");
    EXPECT_TRUE(book.Tgrp().Row(5).empty());
    EXPECT_TRUE(book.Dlu().Row(4).empty());
    EXPECT_EQ(book.Tgrp().RowColumns(4).size(), 45u);
    EXPECT_EQ(book.Dlu().RowColumns(3).size(), 37u);
}

struct LtgCase {
    const char* name;
    int isDlu;
    int ltg1, ltg2, pdc;
    const char* text;
    bool bold, framed;
    int colour;
};

class LtgCell : public TableWriter, public ::testing::WithParamInterface<LtgCase> {};

// The numbers are joined with '-' as printed, so -1 reads "7--1--1". Only ltg1 equal to -1 turns
// the cell into a red, unbold, unframed "err"; ltg1 of -5 does not. Counters are filled with 4 so
// C3 shows that counters still start in column C.
TEST_P(LtgCell, ShowsTheLinePairOrErr) {
    const LtgCase& c = GetParam();
    tApoint record = fake::LineRecord(c.isDlu, "Омск", c.ltg1, c.ltg2, c.pdc);
    record.counters.fill(4);
    session.counterRecords.Push(record);
    WriteTable(TableSelection::All());
    const Workbook book = Written();
    const SheetState& sheet = c.isDlu ? book.Dlu() : book.Tgrp();
    const CellState& cell = sheet.At("B3");
    EXPECT_EQ(cell.value, c.text);
    EXPECT_EQ(cell.format, "@");
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_EQ(cell.colour, c.colour);
    EXPECT_EQ(!cell.edges.empty(), c.framed);
    // The counters start in column C whatever the LTG cell holds.
    EXPECT_EQ(sheet.Value("C3"), "4");
    EXPECT_EQ(sheet.Value("A3"), "Омск");
}

INSTANTIATE_TEST_SUITE_P(
    Values, LtgCell,
    ::testing::Values(LtgCase{"Pair", 0, 12, 3, 5, "12-3-5", true, true, 0},
                      LtgCase{"PairOnDlu", 1, 12, 3, 5, "12-3-5", true, true, 0},
                      LtgCase{"OnlyLtg1DecidesTheError", 0, 7, -1, -1, "7--1--1", true, true, 0},
                      LtgCase{"OtherNegativeLtg1", 0, -5, 2, 3, "-5-2-3", true, true, 0},
                      LtgCase{"Zeros", 0, 0, 0, 0, "0-0-0", true, true, 0},
                      LtgCase{"Err", 0, -1, 3, 5, "err", false, false, 3},
                      LtgCase{"ErrOnDlu", 1, -1, -1, -1, "err", false, false, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The error LTG cell goes through the error-cell path, which sets no width or height. With no
// counter shown, column B keeps the header's 8.43f and row 3 keeps 12.57f. A normal row ends at
// 13f and 13.75f, as the next test shows.
TEST_F(TableWriter, ErrorCellKeepsTheWidthTheSheetHad) {
    session.counterRecords.Push(fake::LineRecord(0, "err", -1, -1, -1));
    WriteTable(Selection({}, 0, 0));
    const Workbook book = Written();
    EXPECT_EQ(book.Tgrp().widths.at("B"), "8.43f");
    EXPECT_EQ(book.Tgrp().widths.at("A"), "13f");
    EXPECT_EQ(book.Tgrp().heights.at(3), "12.57f");
}

TEST_F(TableWriter, DataRowsSetTheirOwnWidthsAndHeights) {
    session.counterRecords.Push(fake::LineRecord(0, "Москва", 1, 2, 3));
    session.counterRecords.Push(fake::LineRecord(1, "Тверь", 1, 2, 3));
    WriteTable(SelectionOf(Only({36, 37})));
    const Workbook book = Written();
    EXPECT_EQ(book.Tgrp().widths.at("A"), "13f");
    EXPECT_EQ(book.Tgrp().widths.at("B"), "13f");
    EXPECT_EQ(book.Tgrp().widths.at("C"), "6.14f");
    EXPECT_EQ(book.Tgrp().widths.at("D"), "6.14f");
    EXPECT_EQ(book.Tgrp().heights.at(3), "13.75f");
    EXPECT_EQ(book.Dlu().heights.at(3), "13.75f");
}

// Column A grows to the longest direction of its own sheet, up to the limit; a name longer
// still gets a row tall enough for its lines, and every other row keeps its height.
TEST_F(TableWriter, TheDirectionColumnGrowsToItsLongestNameWithinTheLimit) {
    // The session keeps its records across both WriteTable calls, so in the second pass the
    // longest name lands in TGRP row 5, after the two records already there.
    const std::string longest = "Санкт-Петербург, междугородная станция № 3, резервный пучок";
    session.counterRecords.Push(fake::LineRecord(0, "Москва-Центр АМТС-2", 1, 2, 3));
    session.counterRecords.Push(fake::LineRecord(0, "Тула", 2, 2, 3));
    session.counterRecords.Push(fake::LineRecord(1, "Тверь", 1, 2, 3));
    WriteTable(TableSelection::All());
    const float fitted = std::stof(Written().Tgrp().widths.at("A"));
    EXPECT_GT(fitted, 13);
    EXPECT_LT(fitted, table::kDirectionWidthLimit);
    EXPECT_EQ(Written().Dlu().widths.at("A"), "13f") << "DLU's names are short";

    // Only the log is cleared, so Written() reads just the second pass.
    server.ClearLog();
    session.counterRecords.Push(fake::LineRecord(0, longest, 3, 2, 3));
    session.counterRecords.Push(fake::LineRecord(1, "Тверь, второе направление", 2, 2, 3));
    WriteTable(TableSelection::All());
    const Workbook book = Written();
    EXPECT_FLOAT_EQ(std::stof(book.Tgrp().widths.at("A")), table::kDirectionWidthLimit);
    // Past the width limit the name wraps, so its row must hold at least two lines of 12.75.
    EXPECT_GE(std::stof(book.Tgrp().heights.at(5)), 2 * 12.75f) << "two lines at least";
    for (const int row : {3, 4})
        EXPECT_EQ(book.Tgrp().heights.at(row), "13.75f") << row;
    const float dlu = std::stof(book.Dlu().widths.at("A"));
    EXPECT_GT(dlu, 13);
    EXPECT_LT(dlu, table::kDirectionWidthLimit);
    EXPECT_EQ(book.Dlu().heights.at(3), "13.75f");
    EXPECT_EQ(book.Dlu().heights.at(4), "13.75f");
}

struct CounterCase {
    const char* name;
    int isDlu;
    int counter;
    int value;
    const char* address;
    const char* text;
    bool bold;
    int colour;
};

class CounterCell : public TableWriter, public ::testing::WithParamInterface<CounterCase> {};

// 0 shows plainly, -1 is a blue "err", and any other value is bold red, negatives included. On DLU
// the first counter is never coloured except as "err". Because DLU has no columns for counters 16
// to 23, counter 24 lands at 3 + 24 - 8 = 19, or S, there, but at 3 + 24 = 27, or AA, on TGRP.
TEST_P(CounterCell, TextBoldAndColourFollowTheValue) {
    const CounterCase& c = GetParam();
    tApoint record = fake::LineRecord(c.isDlu, "Омск", 1, 2, 3);
    record.counters[c.counter] = c.value;
    session.counterRecords.Push(record);
    WriteTable(TableSelection::All());
    const Workbook book = Written();
    const CellState& cell = (c.isDlu ? book.Dlu() : book.Tgrp()).At(c.address);
    EXPECT_EQ(cell.value, c.text);
    EXPECT_EQ(cell.format, "@");
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_EQ(cell.colour, c.colour);
    EXPECT_EQ(cell.size, 10);
    EXPECT_TRUE(cell.edges.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, CounterCell,
    ::testing::Values(CounterCase{"Zero", 0, 0, 0, "C3", "0", false, 0},
                      CounterCase{"Err", 0, 0, -1, "C3", "err", true, 5},
                      CounterCase{"Fifteen", 0, 0, 15, "C3", "15", true, 3},
                      CounterCase{"NegativeIsRed", 0, 42, -7, "AS3", "-7", true, 3},
                      CounterCase{"DluFirstCounterHasNoColour", 1, 0, 15, "C3", "15", true, 0},
                      CounterCase{"DluFirstCounterErrIsBlue", 1, 0, -1, "C3", "err", true, 5},
                      CounterCase{"DluSecondCounterIsRed", 1, 1, 15, "D3", "15", true, 3},
                      CounterCase{"DluSkipsSixteenToTwentyThree", 1, 24, 2, "S3", "2", true, 3},
                      CounterCase{"TgrpKeepsSixteenToTwentyThree", 0, 24, 2, "AA3", "2", true, 3},
                      CounterCase{"TgrpCounterSixteen", 0, 16, 9, "S3", "9", true, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// An error record writes "err" in every cell of its row. The LTG cell is red like any error LTG,
// and the counter cells are blue like any -1 counter.
TEST_F(TableWriter, ErrorRecordShowsErrEverywhere) {
    tApoint record;
    record.SetError();
    session.counterRecords.Push(record);
    WriteTable(SelectionOf(Only({0, 42})));
    const Workbook book = Written();
    EXPECT_EQ(book.Tgrp().Row(3),
              (Cells{{"A3", "err"}, {"B3", "err"}, {"C3", "err"}, {"D3", "err"}}));
    EXPECT_EQ(book.Tgrp().At("B3").colour, 3);
    EXPECT_EQ(book.Tgrp().At("C3").colour, 5);
    EXPECT_EQ(book.Tgrp().At("D3").colour, 5);
}

// Each "err" written tells why, where the record knows: the cells of the columns shown,
// on the record's own sheet and row.
TEST_F(TableWriter, EachErrIsToldWithWhyItSaysSo) {
    tApoint misprinted;
    misprinted.SetError();
    misprinted.unread = {{UnreadNote::kWholeRecord, 0, "строка 8"}};
    tApoint syn = fake::LineRecord(1, "Тверь", 1, 2, 3);
    for (int n = 4; n < 8; ++n)
        syn.counters[static_cast<std::size_t>(n)] = -1;
    syn.unread = {{4, 4, "строка 56"}};
    tApoint printed = fake::LineRecord(0, "Омск", 1, 2, 3);
    printed.counters[5] = -1; // as the report printed it: nothing to tell
    session.counterRecords.Push(misprinted);
    session.counterRecords.Push(syn);
    session.counterRecords.Push(printed);
    std::vector<table::CellNote> notes;
    table::Target target = session.TableTarget();
    target.notes = &notes;
    table::WriteTable(target, session.counterRecords, SelectionOf(Only({0, 5, 6})));
    EXPECT_EQ(notes, (std::vector<table::CellNote>{{1, 3, 1, "строка 8"},
                                                   {1, 3, 2, "строка 8"},
                                                   {1, 3, 3, "строка 8"},
                                                   {1, 3, 4, "строка 8"},
                                                   {1, 3, 5, "строка 8"},
                                                   {2, 3, 4, "строка 56"},
                                                   {2, 3, 5, "строка 56"}}));
    const Workbook book = Written();
    for (const char* cell : {"A3", "B3", "C3", "D3", "E3"})
        EXPECT_EQ(book.Tgrp().Value(cell), "err") << cell;
    EXPECT_EQ(book.Dlu().Value("D3"), "err");
    EXPECT_EQ(book.Dlu().Value("C3"), "0");
    EXPECT_EQ(book.Tgrp().Value("D4"), "err");
}

// Each counter holds 100 plus its index, so each cell shows which counter it came from. On DLU, 16
// and 23 have no column, so 15 and 24 sit side by side in C and D; TGRP shows all four. The same
// record is pushed twice with only isDlu changed, DLU first.
TEST_F(TableWriter, DluRowsSkipTheCountersWithoutDluColumns) {
    tApoint record = fake::LineRecord(1, "Тверь", 1, 2, 3);
    for (int n = 0; n < kCounterCount; ++n)
        record.counters[n] = 100 + n;
    session.counterRecords.Push(record);
    record.isDlu = 0;
    session.counterRecords.Push(record);
    WriteTable(SelectionOf(Only({15, 16, 23, 24})));
    const Workbook book = Written();
    EXPECT_EQ(book.Dlu().Row(3),
              (Cells{{"A3", "Тверь"}, {"B3", "1-2-3"}, {"C3", "115"}, {"D3", "124"}}));
    EXPECT_EQ(book.Tgrp().Row(3), (Cells{{"A3", "Тверь"},
                                         {"B3", "1-2-3"},
                                         {"C3", "115"},
                                         {"D3", "116"},
                                         {"E3", "123"},
                                         {"F3", "124"}}));
}

// ---- The frames --------------------------------------------------------------------------

struct FrameCase {
    const char* name;
    int tgrpRecords, dluRecords;
    int full, shortCount;
    const char* tgrpFrame;
    const char* dluFrame;
};

class CounterBlockFrame : public TableWriter, public ::testing::WithParamInterface<FrameCase> {};

// The frame spans from C3 to the last counter column given by the counts and down to the last
// record row. With no records the range ends in row 2, as in C3:AS2. It is thin (weight 2), and
// every put fetches the range anew. A count of 0 leaves that sheet without a frame.
TEST_P(CounterBlockFrame, FollowsTheRecordsAndTheDialogsCounts) {
    const FrameCase& c = GetParam();
    for (int i = 0; i < c.tgrpRecords; ++i)
        session.counterRecords.Push(fake::LineRecord(0, "Москва", i, 0, 0));
    for (int i = 0; i < c.dluRecords; ++i)
        session.counterRecords.Push(fake::LineRecord(1, "Тверь", i, 0, 0));
    WriteTable(Selection(AllShown(), c.full, c.shortCount));

    // The frame is the last thing on each sheet: thin, all four edges, range fetched anew.
    const std::vector<std::string> log = server.Log();
    const std::string tgrp = "app.WorkBooks().add().WorkSheets().Item(1)";
    const std::string dlu = "app.WorkBooks().add().WorkSheets().Item(2)";
    std::vector<std::string> expected;
    for (const auto& [sheet, frame] : {std::pair{tgrp, c.tgrpFrame}, {dlu, c.dluFrame}}) {
        if (frame == nullptr) {
            // A count of 0: no block, and no thin edge anywhere on the sheet.
            for (const std::string& line : log)
                EXPECT_FALSE(line.starts_with(sheet) && line.ends_with("put Weight(2)")) << line;
            continue;
        }
        expected.push_back("app.WorkBooks().add() get WorkSheets()");
        expected.push_back("app.WorkBooks().add().WorkSheets() get Item(" +
                           std::string(sheet == tgrp ? "1" : "2") + ")");
        const std::string range = sheet + ".Range(\"" + frame + "\")";
        for (int item = 1; item <= 4; ++item)
            for (const char* put : {"LineStyle(7)", "Weight(2)"}) {
                expected.push_back(sheet + " get Range(\"" + frame + "\")");
                expected.push_back(range + " get Borders()");
                expected.push_back(range + ".Borders() get Item(" + std::to_string(item) + ")");
                expected.push_back(range + ".Borders().Item(" + std::to_string(item) + ") put " +
                                   put);
            }
    }
    expected.push_back("app put Visible(true)");
    ASSERT_GE(log.size(), expected.size());
    // Only the tail of the log is compared: both frames, then the Visible put.
    EXPECT_EQ(std::vector<std::string>(log.end() - expected.size(), log.end()), expected);
}

// With 120 TGRP records, rows 3 to 122 are framed. Full count 43 ends at AS and short count 35 at
// AK. In CountsDifferFromColumns the frame follows the counts 3 and 1, to E and C, and not the 43
// columns shown.
INSTANTIATE_TEST_SUITE_P(
    Blocks, CounterBlockFrame,
    ::testing::Values(FrameCase{"ManyRecords", 120, 5, 43, 35, "C3:AS122", "C3:AK7"},
                      FrameCase{"NoRecords", 0, 0, 43, 35, "C3:AS2", "C3:AK2"},
                      FrameCase{"NoCounterColumns", 2, 1, 0, 0, nullptr, nullptr},
                      FrameCase{"DluCountZero", 2, 1, 8, 0, "C3:J4", nullptr},
                      FrameCase{"CountsDifferFromColumns", 1, 1, 3, 1, "C3:E3", "C3:C3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TableWriter, LetsMessagesThroughBeforeEveryRecordAndCell) {
    markMessages = true;
    session.counterRecords.Push(fake::LineRecord(0, "Москва", 1, 2, 3));
    session.counterRecords.Push(fake::LineRecord(1, "Тверь", 1, 2, 3));
    WriteTable(SelectionOf(Only({0})));
    const std::vector<std::string> log = Log();
    // Each cell starts with its own dispatch; a record adds one before its first cell.
    int cells = 0;
    // A cell write is recognised by a sheet fetch whose second next line gets Cells. Cells(3, 1)
    // is the first cell of a record, which must have a second dispatch before its own.
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i] != "book get WorkSheets()" || i + 2 >= log.size() ||
            log[i + 2].find(" get Cells(") == std::string::npos)
            continue;
        ++cells;
        ASSERT_GE(i, 1u);
        EXPECT_EQ(log[i - 1], "<messages>") << "before " << log[i + 2];
        if (log[i + 2].find("Cells(3, 1)") != std::string::npos) {
            ASSERT_GE(i, 2u);
            EXPECT_EQ(log[i - 2], "<messages>") << "record at " << log[i + 2];
        }
    }
    // 2 + 2 titles, 1 group title and 1 column title per sheet, 3 cells per record.
    EXPECT_EQ(cells, 4 + 4 + 6);
}

// ---- The notes ---------------------------------------------------------------------------

TEST(MergeNotes, EachNoteExplainsTheGroupItNames) {
    // Groups 5, 6, 9 and 11 have no note. Indexes outside 0 to 12 give an empty view instead of
    // failing.
    struct Case {
        int group;
        const char* starts;
    } cases[] = {{0, "AIS- аврия"},   {1, "SYN-аврия"}, {2, "SSYN-аврия"}, {3, "D-BIT-аврия"},
                 {4, "SD-BIT-аврия"}, {5, ""},          {6, ""},           {7, "DERCO-аврия"},
                 {8, "ERCO-аврия"},   {9, ""},          {10, "HDB3-3-в"},  {11, ""},
                 {12, "SLIP-число"}};
    for (const Case& c : cases) {
        const std::string_view note = GroupNote(c.group);
        EXPECT_TRUE(note.starts_with(c.starts)) << c.group << ": " << note;
        EXPECT_EQ(note.empty(), std::string_view(c.starts).empty()) << c.group;
    }
    EXPECT_TRUE(GroupNote(-1).empty());
    EXPECT_TRUE(GroupNote(13).empty());
    EXPECT_TRUE(GroupNote(2).ends_with("сигнализации "));
}

// All 26 ranges are built: 14 for TGRP and 12 for DLU. Nine groups have notes, but SLIP spans one
// column and gets no merged range, so 8 ranges carry one, all on TGRP. ranges[10] is ERCO's
// four-column range AI1:AL1.
TEST(MergeNotes, EveryTgrpRangeCarriesItsGroupsNoteAndNoDluRangeDoes) {
    const std::vector<TitleRange> ranges = TitleRanges(TableSelection::All(), 2, 1);
    ASSERT_EQ(ranges.size(), 26u);
    int withNote = 0;
    for (const TitleRange& range : ranges) {
        if (range.sheet == 2) {
            EXPECT_TRUE(range.note.empty()) << TitleRangeText(range);
        }
        withNote += range.note.empty() ? 0 : 1;
    }
    // Of the notes, only that of "SLIP", a single column, has no range to stand with.
    EXPECT_EQ(withNote, 8);
    EXPECT_EQ(TitleRangeText(ranges[10]), "AI1:AL1");
    EXPECT_TRUE(ranges[10].note.starts_with("ERCO-"));
}

} // namespace
