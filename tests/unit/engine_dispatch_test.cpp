// The engine's objects driven by member name, checked through the model.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/dispatch.h"
#include "spreadsheet/engine/server/embedded_server.h"
#include "spreadsheet/engine/server/member.h"
#include "tests/support/variant_printer.h"

namespace {

using automation::AutomationError;
using automation::Object;
using automation::Variant;
using engine::Application;
using engine::CellPos;
using engine::Edge;
using engine::LineStyle;
using engine::LineWeight;
using engine::Style;
using engine::Workbook;
using engine::Worksheet;

// Each test gets a fresh application and an automation handle on it; no workbook exists until a
// test adds one.
class EngineDispatch : public ::testing::Test {
protected:
    std::shared_ptr<Application> app = engine::NewApplication();
    Object excel = engine::ApplicationObject(app);

    // Copies the shared pointer out under the read lock, so the workbook outlives the read; it is
    // null once every workbook has been closed.
    std::shared_ptr<Workbook> Active() const {
        return app->Read([](const Application& a) { return a.ActiveWorkbook(); });
    }
    // Reads the first sheet of the active workbook under the lock.
    template <typename F> auto First(F f) const {
        // Dereferences the active workbook unchecked, so a workbook must have been added first; f
        // is captured by reference because Read runs it before returning.
        return app->Read([&](const Application& a) { return f(a.ActiveWorkbook()->Sheet(0)); });
    }
};

// One member's effect: calls on worksheet 1 of a new workbook, then what the model holds.
struct MemberCase {
    // Used as the test name suffix by the instantiation's name generator, so each must be unique
    // and usable in a test name.
    const char* name;
    // Runs through automation calls on the first worksheet handle, outside any read.
    std::function<void(const Object& sheet)> act;
    // Runs on the model's first sheet under the read lock, after act has returned.
    std::function<void(const Worksheet& sheet)> check;
};

// Row and column both count from 1, in the same order as CellPos.
const Style& At(const Worksheet& s, int row, int column) {
    return s.StyleAt({row, column});
}

// Each case starts from a fresh workbook, so checks on cells the act did not touch show what stays
// at its default.
const MemberCase kMemberCases[] = {
    {"NamePut", [](const Object& s) { s.put("Name", "TGRP"); },
     [](const Worksheet& s) { EXPECT_EQ(s.Name(), "TGRP"); }},
    {"CellsValueText", [](const Object& s) { s.get("Cells", 2, 3).put("Value", "12-3-5"); },
     [](const Worksheet& s) {
         EXPECT_EQ(s.ValueTextAt({2, 3}), "12-3-5");
         // The position with row and column swapped stays empty, which tells a row/column mix-up
         // apart from a correct write.
         EXPECT_EQ(s.ValueTextAt({3, 2}), "");
     }},
    {"RangeValueFillsEveryCell", [](const Object& s) { s.get("Range", "B2:A1").put("Value", "x"); },
     [](const Worksheet& s) {
         for (CellPos p : {CellPos{1, 1}, CellPos{1, 2}, CellPos{2, 1}, CellPos{2, 2}})
             EXPECT_EQ(s.ValueTextAt(p), "x") << p.row << "," << p.column;
         EXPECT_EQ(s.ValueTextAt({3, 1}), "");
     }},
    {"NumberFormatText", [](const Object& s) { s.get("Cells", 1, 1).put("NumberFormat", "@"); },
     [](const Worksheet& s) {
         // The text format is answered by the workbook's style table from the cell's style; the
         // neighbouring cell is not text.
         EXPECT_TRUE(s.Book().Styles().IsText(At(s, 1, 1)));
         EXPECT_FALSE(s.Book().Styles().IsText(At(s, 1, 2)));
     }},
    {"WrapAndShrink",
     [](const Object& s) {
         s.get("Range", "A1").put("WrapText", true);
         s.get("Range", "B1").put("ShrinkToFit", true);
     },
     [](const Worksheet& s) {
         EXPECT_TRUE(At(s, 1, 1).wrap);
         EXPECT_FALSE(At(s, 1, 1).shrink);
         EXPECT_TRUE(At(s, 1, 2).shrink);
         EXPECT_FALSE(At(s, 1, 2).wrap);
     }},
    {"OrientationZeroAndUpward",
     [](const Object& s) {
         // Setting 45 and then 0 shows that zero replaces an earlier angle rather than being
         // ignored.
         s.get("Range", "A1").put("Orientation", 45);
         s.get("Range", "A1").put("Orientation", 0);
         s.get("Range", "B1").put("Orientation", 90);
     },
     [](const Worksheet& s) {
         EXPECT_EQ(At(s, 1, 1).orientation, 0);
         EXPECT_EQ(At(s, 1, 2).orientation, 90);
     }},
    {"AlignmentsThreeAndTwoAreCentre",
     [](const Object& s) {
         // Alignments are numeric codes: 3 horizontally and 2 vertically both give Center, while
         // the cell to the left keeps General.
         s.get("Range", "C2").put("HorizontalAlignment", 3);
         s.get("Range", "C2").put("VerticalAlignment", 2);
     },
     [](const Worksheet& s) {
         EXPECT_EQ(At(s, 2, 3).hAlign, engine::HAlign::Center);
         EXPECT_EQ(At(s, 2, 3).vAlign, engine::VAlign::Center);
         EXPECT_EQ(At(s, 2, 2).hAlign, engine::HAlign::General);
     }},
    {"ColumnWidthOnWholeColumnMakesNoCells",
     [](const Object& s) { s.get("Columns", "C:C").put("ColumnWidth", 6.14f); },
     [](const Worksheet& s) {
         // A whole-column width is kept per column and creates no cell rows, so RowCount stays 0.
         EXPECT_FLOAT_EQ(s.ColumnWidth(3), 6.14f);
         EXPECT_FLOAT_EQ(s.ColumnWidth(4), engine::kDefaultColumnWidth);
         EXPECT_EQ(s.Cells().RowCount(), 0);
     }},
    {"ColumnWidthOfCellRangeSetsItsColumns",
     [](const Object& s) { s.get("Range", "B5:C9").put("ColumnWidth", 13.0f); },
     [](const Worksheet& s) {
         // A cell range's width goes to each column it spans, here B and C; its rows play no part,
         // and column A keeps the default.
         EXPECT_FLOAT_EQ(s.ColumnWidth(2), 13.0f);
         EXPECT_FLOAT_EQ(s.ColumnWidth(3), 13.0f);
         EXPECT_FLOAT_EQ(s.ColumnWidth(1), engine::kDefaultColumnWidth);
     }},
    {"RowHeightOnWholeRow", [](const Object& s) { s.get("Rows", "2:2").put("RowHeight", 24.75f); },
     [](const Worksheet& s) {
         // A whole-row height is kept per row, creates no cells and leaves the next row at its
         // default.
         EXPECT_FLOAT_EQ(s.RowHeight(2), 24.75f);
         EXPECT_FLOAT_EQ(s.RowHeight(3), engine::kDefaultRowHeight);
         EXPECT_EQ(s.Cells().RowCount(), 0);
     }},
    {"ColumnsByLetterNumberAndSpan",
     [](const Object& s) {
         // Columns accepts a letter, a number or a span with its ends in either order: C is column
         // 3, 5 is column E, and H:G covers columns 7 and 8.
         s.get("Columns", "C").put("ColumnWidth", 7.0f);
         s.get("Columns", 5).put("ColumnWidth", 8.0f);
         s.get("Columns", "H:G").put("ColumnWidth", 9.0f);
     },
     [](const Worksheet& s) {
         // Indexed by column minus one, so columns 3, 5, 7 and 8 hold the set widths and the rest
         // the default.
         const float widths[] = {engine::kDefaultColumnWidth,
                                 engine::kDefaultColumnWidth,
                                 7,
                                 engine::kDefaultColumnWidth,
                                 8,
                                 engine::kDefaultColumnWidth,
                                 9,
                                 9,
                                 engine::kDefaultColumnWidth};
         for (int column = 1; column <= 9; ++column)
             EXPECT_FLOAT_EQ(s.ColumnWidth(column), widths[column - 1]) << column;
         // Setting column widths leaves row heights alone.
         EXPECT_FLOAT_EQ(s.RowHeight(1), engine::kDefaultRowHeight);
     }},
    {"RowsByDigitsNumberAndSpan",
     [](const Object& s) {
         // Rows accepts digits, a number or a span with reversed ends: "3" is row 3, 5 is row 5,
         // and "8:7" covers rows 7 and 8.
         s.get("Rows", "3").put("RowHeight", 20.0f);
         s.get("Rows", 5).put("RowHeight", 21.0f);
         s.get("Rows", "8:7").put("RowHeight", 22.0f);
     },
     [](const Worksheet& s) {
         const float heights[] = {engine::kDefaultRowHeight,
                                  engine::kDefaultRowHeight,
                                  20,
                                  engine::kDefaultRowHeight,
                                  21,
                                  engine::kDefaultRowHeight,
                                  22,
                                  22,
                                  engine::kDefaultRowHeight};
         for (int row = 1; row <= 9; ++row)
             EXPECT_FLOAT_EQ(s.RowHeight(row), heights[row - 1]) << row;
         // Setting row heights leaves column widths alone.
         EXPECT_FLOAT_EQ(s.ColumnWidth(1), engine::kDefaultColumnWidth);
     }},
    {"FontSizeBoldColour",
     [](const Object& s) {
         // All three font members go to C3 alone; D3 only gets a colour, so its bold must stay
         // off.
         s.get("Range", "C3").get("Font").put("Size", 8);
         s.get("Range", "C3").get("Font").put("Bold", true);
         s.get("Range", "C3").get("Font").put("ColorIndex", 3);
         s.get("Range", "D3").get("Font").put("ColorIndex", 5);
     },
     [](const Worksheet& s) {
         EXPECT_FLOAT_EQ(At(s, 3, 3).fontSize, 8);
         EXPECT_TRUE(At(s, 3, 3).bold);
         EXPECT_EQ(At(s, 3, 3).colorIndex, 3);
         EXPECT_EQ(At(s, 3, 4).colorIndex, 5);
         EXPECT_FALSE(At(s, 3, 4).bold);
         // Indexes 3 and 5 lie inside the palette and map to these fixed values; index 57 is
         // refused in the error cases.
         EXPECT_EQ(*engine::PaletteColor(3), 0xFF0000u);
         EXPECT_EQ(*engine::PaletteColor(5), 0x0000FFu);
     }},
    {"BorderLeftOfEveryCell",
     [](const Object& s) {
         // Item 1 with LineStyle 7 and Weight 3 gives a continuous medium left line to each of the
         // four cells, not only to the range's outer edge.
         s.get("Range", "B2:C3").get("Borders").get("Item", 1).put("LineStyle", 7);
         s.get("Range", "B2:C3").get("Borders").get("Item", 1).put("Weight", 3);
     },
     [](const Worksheet& s) {
         for (CellPos p : {CellPos{2, 2}, CellPos{2, 3}, CellPos{3, 2}, CellPos{3, 3}}) {
             const auto& left = s.StyleAt(p).edge(Edge::Left);
             EXPECT_EQ(left.style, LineStyle::Continuous) << p.row << "," << p.column;
             EXPECT_EQ(left.weight, LineWeight::Medium);
             EXPECT_EQ(s.StyleAt(p).edge(Edge::Right).style, LineStyle::None);
         }
         // The cell just right of the range gets no left line: a border is not mirrored onto the
         // neighbour's shared edge.
         EXPECT_EQ(At(s, 2, 4).edge(Edge::Left).style, LineStyle::None);
     }},
    {"BorderItemsAreLeftRightTopBottom",
     [](const Object& s) {
         // Cell (1, item) gets border Item item with weight item, so one loop covers the mapping
         // of items 1..4 to edges and of weights 1..4 to line weights.
         for (int item = 1; item <= 4; ++item) {
             const Object cell = s.get("Cells", 1, item);
             cell.get("Borders").get("Item", item).put("LineStyle", 7);
             cell.get("Borders").get("Item", item).put("Weight", item);
         }
     },
     [](const Worksheet& s) {
         const Edge edges[] = {Edge::Left, Edge::Right, Edge::Top, Edge::Bottom};
         const LineWeight weights[] = {LineWeight::Hair, LineWeight::Thin, LineWeight::Medium,
                                       LineWeight::Thick};
         for (int item = 1; item <= 4; ++item) {
             const Style& st = At(s, 1, item);
             for (Edge e : edges) {
                 // Each cell must carry exactly the edge its item named, so an item mapped to the
                 // wrong edge fails on two edges.
                 const bool expected = e == edges[item - 1];
                 EXPECT_EQ(st.edge(e).style == LineStyle::Continuous, expected)
                     << "item " << item << " edge " << int(e);
             }
             EXPECT_EQ(st.edge(edges[item - 1]).weight, weights[item - 1]);
         }
     }},
    {"WeightAloneDrawsALine",
     [](const Object& s) { s.get("Range", "A1").get("Borders").get("Item", 4).put("Weight", 2); },
     [](const Worksheet& s) {
         // Weight 2 alone, with no LineStyle, still yields a continuous bottom line.
         EXPECT_EQ(At(s, 1, 1).edge(Edge::Bottom).style, LineStyle::Continuous);
     }},
    {"MergeCells", [](const Object& s) { s.get("Range", "C1:F1").put("MergeCells", true); },
     [](const Worksheet& s) {
         // ASSERT stops the check before the first element of an empty list is read; CellRange
         // lists first row, first column, last row, last column, so C1:F1 is {1, 3, 1, 6}.
         ASSERT_EQ(s.Merges().size(), 1u);
         EXPECT_EQ(s.Merges()[0], (engine::CellRange{1, 3, 1, 6}));
     }},
    {"FreezeAtSelection", [](const Object& s) { s.get("Range", "C3").get("Select"); },
     [](const Worksheet& s) {
         // Selecting a cell only records the selection; freezing needs FreezePanes on the window.
         EXPECT_EQ(s.Selection(), engine::CellRange::Cell(3, 3));
         EXPECT_FALSE(s.FrozenAt());
     }},
};

class EngineMember : public EngineDispatch, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(EngineMember, HasItsEffect) {
    // act receives the first worksheet of the new workbook; check then runs inside First under the
    // case's name.
    excel.get("WorkBooks").call("add");
    GetParam().act(excel.get("WorkSheets").get("Item", 1));
    First([&](const Worksheet& s) {
        GetParam().check(s);
        return 0;
    });
}

// Test names come from each case's name field.
INSTANTIATE_TEST_SUITE_P(Members, EngineMember, ::testing::ValuesIn(kMemberCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineDispatch, NewWorkbooksAreNamedInOrderWithThreeSheets) {
    const Object first = excel.get("WorkBooks").call("add");
    // The sheet count is read when a workbook is added: the first book, added before this put,
    // still has three sheets.
    excel.put("SheetsInNewWorkbook", 2);
    const Object second = excel.get("WorkBooks").call("add");
    // Default names count up across the application as they stand: Книга1 then Книга2.
    EXPECT_EQ(first.get("Name").ToText(), "Книга1");
    EXPECT_EQ(second.get("Name").ToText(), "Книга2");
    app->Read([](const Application& a) {
        const auto& books = a.Workbooks();
        EXPECT_EQ(books.size(), 2u);
        EXPECT_EQ(books[0]->SheetCount(), 3);
        EXPECT_EQ(books[0]->Sheet(0).Name(), "Лист1");
        EXPECT_EQ(books[0]->Sheet(2).Name(), "Лист3");
        EXPECT_EQ(books[1]->SheetCount(), 2);
        // The book added last becomes the active one.
        EXPECT_EQ(a.ActiveWorkbook(), books[1]);
        // Adding a book does not mark it modified.
        EXPECT_FALSE(books[0]->Modified());
    });
}

TEST_F(EngineDispatch, ConnectSequenceNamesTheTwoSheets) {
    excel.get("WorkBooks").call("add");
    // Set after the add, so it only changes the stored setting; the book still has the default
    // three sheets, so Item 2 exists either way.
    excel.put("SheetsInNewWorkbook", 2);
    excel.get("WorkSheets").get("Item", 1).put("Name", "TGRP");
    excel.get("WorkSheets").get("Item", 2).put("Name", "DLU");
    app->Read([](const Application& a) {
        const auto& book = *a.ActiveWorkbook();
        EXPECT_EQ(book.Sheet(0).Name(), "TGRP");
        EXPECT_EQ(book.Sheet(1).Name(), "DLU");
        EXPECT_EQ(a.SheetsInNewWorkbook(), 2);
    });
}

TEST_F(EngineDispatch, OneSheetEngineCannotReachTheSecondSheet) {
    // The fixture's application is replaced before any workbook exists, and excel is rebuilt
    // because it still pointed at the old one; this engine gives new workbooks one sheet.
    app = engine::NewApplication(1);
    excel = engine::ApplicationObject(app);
    excel.get("WorkBooks").call("add");
    excel.get("WorkSheets").get("Item", 1).put("Name", "TGRP");
    // The refused get leaves the first sheet's name as set before it.
    EXPECT_THROW(excel.get("WorkSheets").get("Item", 2), AutomationError);
    First([](const Worksheet& s) {
        EXPECT_EQ(s.Name(), "TGRP");
        return 0;
    });
}

TEST_F(EngineDispatch, WorkbookHandlesReachTheirOwnSheets) {
    const Object result = excel.get("WorkBooks").call("add");
    const Object other = excel.get("WorkBooks").call("add");
    // result is the first book while the second is active: a workbook handle reaches its own
    // sheets, not the active book's.
    result.get("WorkSheets", 2).get("Cells", 1, 1).put("Value", "в первой");
    result.get("WorkSheets").get("Item", 1).put("Name", "TGRP");
    EXPECT_EQ(excel.get("WorkBooks", 1).get("WorkSheets", 2).get("Cells", 1, 1).get("Value"),
              Variant("в первой"));
    // The sheet lookup by name matches tgrp against TGRP regardless of case.
    EXPECT_EQ(excel.get("WorkBooks", 1).get("Sheets", "tgrp").get("Name"), Variant("TGRP"));
    // The application's "WorkSheets" follows the active workbook, the second one.
    EXPECT_EQ(excel.get("WorkSheets", 1).get("Name"), Variant("Лист1"));
    EXPECT_EQ(excel.get("WorkBooks").get("Count"), Variant(2));
    (void)other;
}

TEST_F(EngineDispatch, CloseReturnsToTheMostRecentlyActiveWorkbook) {
    const Object a = excel.get("WorkBooks").call("add");
    const Object b = excel.get("WorkBooks").call("add");
    const Object c = excel.get("WorkBooks").call("add");
    // Activity order, most recent first, is now a, c, b, so closing a falls back to c.
    a.get("WorkSheets", 1).get("Select"); // a active again; c was active before it
    a.call("Close");
    app->Read([](const Application& x) {
        ASSERT_EQ(x.Workbooks().size(), 2u);
        EXPECT_EQ(x.ActiveWorkbook()->Name(), "Книга3");
    });
    b.call("Close"); // not the active one: the active one stays
    EXPECT_EQ(Active()->Name(), "Книга3");
    EXPECT_EQ(excel.get("WorkBooks", 1).get("Name"), Variant("Книга3"));
    // Closing renumbers the books: only one is left, so index 2 is out of range.
    EXPECT_THROW(excel.get("WorkBooks", 2), AutomationError);
    // Handles to a closed workbook throw on any use, a second Close included.
    EXPECT_THROW(a.get("WorkSheets", 1), AutomationError);
    EXPECT_THROW(a.call("Close"), AutomationError);
    c.call("Close");
    // With no workbook left, Active is null and members that need a workbook throw.
    EXPECT_EQ(Active(), nullptr);
    EXPECT_THROW(excel.get("WorkSheets"), AutomationError);
    EXPECT_THROW(excel.get("ActiveWindow").put("FreezePanes", true), AutomationError);
}

TEST_F(EngineDispatch, FreezePanesFollowsTheActiveSheetAndItsSelection) {
    excel.get("WorkBooks").call("add");
    Object sheet = excel.get("WorkSheets").get("Item", 1);
    // Freezing uses the active sheet's selection: C3 on the first sheet.
    sheet.get("Range", "C3").get("Select");
    excel.get("ActiveWindow").put("FreezePanes", true);
    // Selecting the second sheet makes it active and B4 then becomes its selection, so freezing
    // there gives row 4, column 2.
    sheet = excel.get("Sheets", "Лист2");
    sheet.get("Select");
    sheet.get("Range", "B4").get("Select");
    excel.get("ActiveWindow").put("FreezePanes", true);
    app->Read([](const Application& a) {
        const Workbook& book = *a.ActiveWorkbook();
        // Each sheet keeps its own frozen position; the third was never frozen.
        EXPECT_EQ(book.Sheet(0).FrozenAt(), (CellPos{3, 3}));
        EXPECT_EQ(book.Sheet(1).FrozenAt(), (CellPos{4, 2}));
        EXPECT_FALSE(book.Sheet(2).FrozenAt());
        EXPECT_EQ(&book.ActiveSheet(), &book.Sheet(1));
    });
    // Unfreezing affects only the active sheet, the second; the first stays frozen.
    excel.get("ActiveWindow").put("FreezePanes", false);
    app->Read([](const Application& a) {
        EXPECT_FALSE(a.ActiveWorkbook()->Sheet(1).FrozenAt());
        EXPECT_TRUE(a.ActiveWorkbook()->Sheet(0).FrozenAt());
    });
}

TEST_F(EngineDispatch, ValueGetGivesNumberTextOrEmpty) {
    excel.get("WorkBooks").call("add");
    const Object sheet = excel.get("WorkSheets", 1);
    sheet.get("Cells", 1, 1).put("Value", "текст");
    sheet.get("Cells", 1, 2).put("Value", 12);
    // Variant::Number stores a double; an int put, as in column 2, reads back as the same number
    // 12.
    sheet.get("Cells", 1, 3).put("Value", Variant::Number(12.5));
    sheet.get("Cells", 1, 4).put("Value", Variant::Number(-4));
    struct Case {
        int column;
        Variant value;
        const char* text;
    };
    // Column 5 was never written: it reads as an empty Variant with empty text.
    const Case cases[] = {{1, Variant("текст"), "текст"},
                          {2, Variant::Number(12), "12"},
                          {3, Variant::Number(12.5), "12.5"},
                          {4, Variant::Number(-4), "-4"},
                          {5, Variant(), ""}};
    for (const Case& c : cases) {
        const Variant v = sheet.get("Cells", 1, c.column).get("Value");
        EXPECT_EQ(v, c.value) << "column " << c.column;
        EXPECT_EQ(v.ToText(), c.text) << "column " << c.column;
        // The model's text for the cell must equal the Variant's text in every case.
        First([&](const Worksheet& s) {
            EXPECT_EQ(s.ValueTextAt({1, c.column}), c.text);
            return 0;
        });
    }
    // A range answers with its top-left cell.
    EXPECT_EQ(sheet.get("Range", "B1:D1").get("Value"), Variant::Number(12));
}

TEST_F(EngineDispatch, MergeGivesAnEmptyTopLeftTheFirstValue) {
    excel.get("WorkBooks").call("add");
    const Object sheet = excel.get("WorkSheets", 1);
    sheet.get("Cells", 2, 1).put("Value", "Направление");
    sheet.get("Cells", 2, 2).put("Value", "LTG");
    sheet.get("Cells", 2, 1).get("Font").put("Bold", true);
    // The corners are reversed; the merge moves the value of A2 into the empty top-left A1 and
    // leaves A2 empty.
    sheet.get("Range", "A2:A1").put("MergeCells", true);
    sheet.get("Range", "B2:B1").put("MergeCells", true);
    // Both cells of the merged pair answer with its value.
    EXPECT_EQ(sheet.get("Cells", 1, 1).get("Value"), Variant("Направление"));
    EXPECT_EQ(sheet.get("Cells", 2, 1).get("Value"), Variant("Направление"));
    // B1 answers LTG, moved up from B2 in the same way.
    EXPECT_EQ(sheet.get("Cells", 1, 2).get("Value"), Variant("LTG"));
    EXPECT_EQ(sheet.get("Range", "B1").get("MergeCells"), Variant(true));
    First([](const Worksheet& s) {
        const engine::Cell* top = s.Cells().Find({1, 1});
        const engine::Cell* bottom = s.Cells().Find({2, 1});
        // A2 keeps a cell entry, but it is empty once its value has moved to A1.
        EXPECT_TRUE(top && s.Cells().TextOf(*top) == "Направление");
        EXPECT_TRUE(bottom && bottom->Empty());
        // The merged cell looks as the title was written.
        EXPECT_TRUE(top && top->style == bottom->style);
        EXPECT_TRUE(s.StyleAt({1, 1}).bold);
        return 0;
    });
}

TEST_F(EngineDispatch, MergeKeepsAFilledTopLeft) {
    excel.get("WorkBooks").call("add");
    const Object sheet = excel.get("WorkSheets", 1);
    sheet.get("Cells", 1, 3).put("Value", "AIS");
    // D1's value is dropped rather than moved, since the top-left already holds one.
    sheet.get("Cells", 1, 4).put("Value", "лишнее");
    sheet.get("Range", "C1:F1").put("MergeCells", true);
    EXPECT_EQ(sheet.get("Cells", 1, 3).get("Value"), Variant("AIS"));
    EXPECT_EQ(sheet.get("Cells", 1, 4).get("Value"), Variant("AIS"));
    First([](const Worksheet& s) {
        const engine::Cell* d1 = s.Cells().Find({1, 4});
        // D1 still has a cell entry, now emptied.
        EXPECT_TRUE(d1 && d1->Empty());
        return 0;
    });
}

TEST_F(EngineDispatch, OverlappingMergeReplacesTheEarlierOne) {
    excel.get("WorkBooks").call("add");
    const Object sheet = excel.get("WorkSheets", 1);
    struct Step {
        const char* range;
        bool merge;
    };
    // Trace: A1:B2 and D1:E1 are kept; C3:B2 overlaps A1:B2 and replaces it, and is listed after
    // D1:E1; G1:H1 is added, then false on G1 removes the merge holding it, leaving D1:E1 and
    // B2:C3.
    const Step steps[] = {
        {"A1:B2", true}, {"D1:E1", true}, {"C3:B2", true}, {"G1:H1", true}, {"G1", false}};
    for (const Step& s : steps)
        sheet.get("Range", s.range).put("MergeCells", s.merge);
    First([](const Worksheet& s) {
        const std::vector<engine::CellRange> expected = {{1, 4, 1, 5}, {2, 2, 3, 3}};
        EXPECT_EQ(s.Merges(), expected);
        // No two remaining merges may overlap.
        for (std::size_t i = 0; i < s.Merges().size(); ++i)
            for (std::size_t j = i + 1; j < s.Merges().size(); ++j)
                EXPECT_FALSE(s.Merges()[i].Overlaps(s.Merges()[j]));
        return 0;
    });
}

TEST_F(EngineDispatch, FormattingAWholeColumnIsRefusedWithoutMakingCells) {
    excel.get("WorkBooks").call("add");
    const Object column = excel.get("WorkSheets", 1).get("Columns", "C:C");
    // Font and Value on a whole column are refused before any cell is made, so RowCount stays 0.
    EXPECT_THROW(column.get("Font").put("Bold", true), AutomationError);
    EXPECT_THROW(column.put("Value", "x"), AutomationError);
    First([](const Worksheet& s) {
        EXPECT_EQ(s.Cells().RowCount(), 0);
        return 0;
    });
}

TEST_F(EngineDispatch, FrameOfATableSharesItsStyles) {
    excel.get("WorkBooks").call("add");
    const Object sheet = excel.get("WorkSheets", 1);
    for (int item = 1; item <= 4; ++item) {
        // C3:AS122 spans rows 3 to 122 and columns 3 to 45 (AS is 26 + 19), so 120 × 43 = 5160
        // cells, with all four edges set to LineStyle 7 and Weight 2.
        sheet.get("Range", "C3:AS122").get("Borders").get("Item", item).put("LineStyle", 7);
        sheet.get("Range", "C3:AS122").get("Borders").get("Item", item).put("Weight", 2);
    }
    app->Read([](const Application& a) {
        const Workbook& book = *a.ActiveWorkbook();
        const Worksheet& s = book.Sheet(0);
        // The counts reach the range's last row and column, 122 and 45, though only 120 rows and
        // 43 columns hold cells.
        EXPECT_EQ(s.Cells().RowCount(), 122);
        EXPECT_EQ(s.Cells().ColumnCount(), 45);
        // The default style, then one per step of the four edges, each shared by all
        // 5160 cells.
        EXPECT_LE(book.Styles().Count(), 9u);
        // Each edge goes to every cell of the range, as in the left-border case, so opposite
        // corners end with equal styles.
        EXPECT_EQ(s.StyleAt({3, 3}), s.StyleAt({122, 45}));
        // Weight 2 is Thin.
        EXPECT_EQ(s.StyleAt({3, 3}).edge(Edge::Top).weight, LineWeight::Thin);
        // Row 2, just above the range, keeps the default style.
        EXPECT_EQ(s.StyleAt({2, 3}), Style{});
    });
}

struct ErrorCase {
    const char* name;
    // Receives the application object; the test adds the workbook first.
    std::function<void(const Object& app)> call;
    const char* member;   // named in the message
    const char* fragment; // part of the reason
};

// First worksheet of the active workbook.
Object Sheet1(const Object& app) {
    return app.get("WorkSheets", 1);
}

// Each call must throw AutomationError whose message quotes the member and contains the fragment;
// fragments are matched as raw substrings, so they must follow the engine's wording exactly.
const ErrorCase kErrorCases[] = {
    {"UnknownMember", [](const Object& a) { a.get("Quit"); }, "Quit", "нет такого"},
    {"UnknownMemberOfRange", [](const Object& a) { Sheet1(a).get("Cells", 1, 1).get("Formula"); },
     "Formula", "диапазон"},
    {"PutOnReadOnly", [](const Object& a) { a.put("WorkBooks", 1); }, "WorkBooks",
     "только для чтения"},
    {"GetOnWriteOnly", [](const Object& a) { Sheet1(a).get("Cells", 1, 1).get("WrapText"); },
     "WrapText", "только для записи"},
    {"CallOnProperty", [](const Object& a) { Sheet1(a).get("Cells", 1, 1).call("Value"); }, "Value",
     "не метод"},
    {"GetOnMethod", [](const Object& a) { a.get("WorkBooks").get("add"); }, "add", "метод"},
    {"TextForInt", [](const Object& a) { Sheet1(a).get("Cells", "1", 1); }, "Cells", "аргумент 1"},
    {"MissingArgument", [](const Object& a) { Sheet1(a).get("Cells", 1); }, "Cells", "аргументов"},
    {"CellOutsideSheet", [](const Object& a) { Sheet1(a).get("Cells", 0, 1); }, "Cells",
     "вне листа"},
    {"ColumnNumberBeyondTheSheet", [](const Object& a) { Sheet1(a).get("Columns", 16385); },
     "Columns", "номер столбца 16385 вне листа"},
    {"RowNumberZero", [](const Object& a) { Sheet1(a).get("Rows", 0); }, "Rows",
     "номер строки 0 вне листа"},
    {"RowsBadAddress", [](const Object& a) { Sheet1(a).get("Rows", "x:"); }, "Rows",
     "неверный адрес \"x:\""},
    {"SheetItemOutOfRange", [](const Object& a) { a.get("WorkSheets").get("Item", 4); }, "Item",
     "вне диапазона"},
    {"SheetItemZero", [](const Object& a) { a.get("WorkSheets").get("Item", 0); }, "Item",
     "вне диапазона"},
    {"WorkbookOutOfRange", [](const Object& a) { a.get("WorkBooks", 2); }, "WorkBooks",
     "вне диапазона"},
    {"BordersItemFive",
     [](const Object& a) { Sheet1(a).get("Range", "A1").get("Borders").get("Item", 5); }, "Item",
     "1..4"},
    {"NoSuchSheet", [](const Object& a) { a.get("Sheets", "DLU"); }, "Sheets", "DLU"},
    {"BadAddress", [](const Object& a) { Sheet1(a).get("Range", "C0"); }, "Range", "C0"},
    {"AddressBeyondLastColumn", [](const Object& a) { Sheet1(a).get("Range", "XFE1"); }, "Range",
     "XFE1"},
    {"NameTakenByAnotherSheet", [](const Object& a) { Sheet1(a).put("Name", "лист2"); }, "Name",
     "уже есть"},
    {"NameWithColon", [](const Object& a) { Sheet1(a).put("Name", "a:b"); }, "Name", "имя листа"},
    {"UnknownLineStyle",
     [](const Object& a) {
         // LineStyle 2 is refused while 7 is accepted, as the border cases show.
         Sheet1(a).get("Range", "A1").get("Borders").get("Item", 1).put("LineStyle", 2);
     },
     "LineStyle", "2"},
    {"ColourOutsidePalette",
     [](const Object& a) { Sheet1(a).get("Range", "A1").get("Font").put("ColorIndex", 57); },
     "ColorIndex", "57"},
    {"BoolAsValue", [](const Object& a) { Sheet1(a).get("Range", "A1").put("Value", true); },
     "Value", "текст или число"},
    {"NegativeWidth",
     [](const Object& a) { Sheet1(a).get("Columns", "A:A").put("ColumnWidth", -1.0f); },
     "ColumnWidth", "ширина"},
    {"NoSheetsInNewWorkbook", [](const Object& a) { a.put("SheetsInNewWorkbook", 0); },
     "SheetsInNewWorkbook", "от 1"},
    {"TextForAlignment",
     [](const Object& a) { Sheet1(a).get("Range", "A1").put("HorizontalAlignment", "центр"); },
     "HorizontalAlignment", "значение"},
};

class EngineError : public EngineDispatch, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(EngineError, NamesMemberAndReason) {
    excel.get("WorkBooks").call("add");
    // The change counter is read before the call, so that a refused call can be shown to count
    // nothing.
    const uint64_t before = app->Read([](const Application& a) { return a.ChangeCount(); });
    try {
        GetParam().call(excel);
        // Reached only if the call did not throw.
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        const std::string message = e.what();
        // The member must appear in double quotes as it was given, e.g. "Quit".
        EXPECT_NE(message.find(std::string("\"") + GetParam().member + "\""), std::string::npos)
            << message;
        EXPECT_NE(message.find(GetParam().fragment), std::string::npos) << message;
    }
    // A refused call changes nothing.
    First([](const Worksheet& s) {
        // Every case fails before a cell is written, and the two rename cases must leave the
        // default name.
        EXPECT_EQ(s.Cells().RowCount(), 0);
        EXPECT_EQ(s.Name(), "Лист1");
        return 0;
    });
    EXPECT_EQ(app->Read([](const Application& a) { return a.ChangeCount(); }), before);
}

INSTANTIATE_TEST_SUITE_P(Errors, EngineError, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Member names resolve regardless of letter case; anything else that differs gives Unknown.
TEST(EngineMembers, NamesResolveOnceWithoutCase) {
    struct Case {
        const char* name;
        engine::Member member;
    } cases[] = {
        {"WorkBooks", engine::Member::WorkBooks},
        {"workbooks", engine::Member::WorkBooks},
        {"ADD", engine::Member::Add},
        {"HorizontalAlignment", engine::Member::HorizontalAlignment},
        {"SheetsInNewWorkbook", engine::Member::SheetsInNewWorkbook},
        {"Rows", engine::Member::Rows},
        {"cells", engine::Member::Cells},
        {"SELECT", engine::Member::Select},
        {"Borders", engine::Member::Borders},
        {"wraptext", engine::Member::WrapText},
        {"verticalAlignment", engine::Member::VerticalAlignment},
        {"Quit", engine::Member::Unknown},
        // Same length, first and last letters as a known name.
        {"WxrkBooks", engine::Member::Unknown},
        {"Shoots", engine::Member::Unknown},
        {"adD ", engine::Member::Unknown},
        {"a\x01d", engine::Member::Unknown},
        {"Item ", engine::Member::Unknown},
        {"", engine::Member::Unknown},
        {"HorizontalAlignments", engine::Member::Unknown},
    };
    // A trailing space, a control byte, one extra letter or an empty string all give Unknown, as
    // do names sharing length and first and last letters with a known one.
    for (const Case& c : cases)
        EXPECT_EQ(engine::MemberOf(c.name), c.member) << '"' << c.name << '"';
}

TEST_F(EngineDispatch, MemberNamesIgnoreCase) {
    // Case is ignored both for members and for method names such as ADD, and also in range
    // addresses such as a1.
    excel.get("workbooks").call("ADD");
    excel.get("worksheets").get("item", 1).get("cells", 1, 1).put("value", "x");
    EXPECT_EQ(excel.get("WORKSHEETS", 1).get("RANGE", "a1").get("VALUE"), Variant("x"));
}

TEST_F(EngineDispatch, VisibleReachesTheListenerOutsideTheLock) {
    std::vector<bool> heard;
    int workbooksSeen = -1;
    // The listener reads the model itself, so it has to be called once the lock is released.
    app->SetVisibilityListener([&](bool visible) {
        heard.push_back(visible);
        // Reading from the listener must not deadlock.
        workbooksSeen = app->Read([](const Application& a) { return int(a.Workbooks().size()); });
    });
    // The book is added before Visible is set, so the listener sees one workbook.
    const Object book = excel.get("WorkBooks").call("add");
    excel.put("Visible", true);
    excel.put("Visible", false);
    // Two puts, true then false, are heard as those two values, in that order.
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    EXPECT_EQ(workbooksSeen, 1);
    app->Read([](const Application& a) {
        EXPECT_FALSE(a.Visible());
        // Showing the application marks the workbook as shown, and that mark stays after it is
        // hidden again.
        EXPECT_TRUE(a.Workbooks()[0]->ShownEver());
    });
}

TEST_F(EngineDispatch, ChangeCounterMovesOnChangesOnly) {
    excel.get("WorkBooks").call("add");
    int notices = 0;
    app->SetChangeListener([&notices] { ++notices; });
    auto count = [this] { return app->Read([](const Application& a) { return a.ChangeCount(); }); };
    const uint64_t start = count();
    const Object cell = excel.get("WorkSheets", 1).get("Cells", 1, 1);
    // A get counts no change and raises no notice.
    cell.get("Value");
    EXPECT_EQ(count(), start);
    EXPECT_EQ(notices, 0);
    cell.put("Value", "x");
    // A put moves the counter, notifies once and marks the workbook modified.
    EXPECT_GT(count(), start);
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(Active()->Modified());
}

// The futex word a thread of this process sleeps on, or nothing while it runs.
std::optional<std::string> FutexWaitOf(pid_t thread) {
    // Reads the first two fields of the thread's syscall file: the syscall number, then its first
    // argument, which for futex is the address of the futex word; a running thread, a failed read
    // or another syscall give nullopt.
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    std::string address;
    if (!(in >> number >> address) || number != SYS_futex)
        return std::nullopt;
    return address;
}

TEST_F(EngineDispatch, CallsWaitForAReaderToFinish) {
    excel.get("WorkBooks").call("add");
    const Object cell = excel.get("WorkSheets", 1).get("Cells", 1, 1);
    std::atomic<pid_t> writerId{0};
    std::atomic<bool> written{false};
    std::thread writer;
    // The writer starts inside a read, so its put has to wait until that read ends.
    app->Read([&](const Application&) {
        // writer is assigned inside the read and joined only after it, since joining inside would
        // block on a put that waits for the read.
        writer = std::thread([&] {
            writerId = ::gettid();
            cell.put("Value", "x");
            written = true;
        });
        // Until the writer has ended, or has slept on one futex for several looks in a row:
        // then it waits for the lock, not for a moment's contention elsewhere.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::optional<std::string> sleepsOn;
        int sameLooks = 0;
        // Stops when the writer has finished, which is a failure, when it has sat on the same
        // futex address for five looks 5 ms apart, or after 30 seconds.
        while (!written && sameLooks < 5 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Nothing can be looked at until the writer has stored its thread id.
            const std::optional<std::string> now = writerId ? FutexWaitOf(writerId) : std::nullopt;
            // Another address, or none, resets the streak: looks A, A, A give 0, 1, 2, so reaching
            // 5 takes six looks on one address.
            sameLooks = now && now == sleepsOn ? sameLooks + 1 : 0;
            sleepsOn = now;
        }
        EXPECT_FALSE(written.load()) << "a call ran while the model was being read";
        EXPECT_EQ(sameLooks, 5) << "the writer never came to wait";
    });
    // Joined after the read has ended, which lets the waiting put go through.
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(cell.get("Value"), Variant("x"));
}

TEST(EngineRegistry, StartsOnceAndAttachesAfterwards) {
    engine::EmbeddedServerRegistry registry;
    // Before anything is created, attaching fails and no application is running.
    EXPECT_THROW(registry.GetActiveObject("Excel.Application"), AutomationError);
    EXPECT_EQ(registry.Running(), nullptr);
    const Object started = registry.CreateObject("Excel.Application");
    const auto app = registry.Running();
    ASSERT_NE(app, nullptr);
    started.get("WorkBooks").call("add");
    // The class name is matched regardless of case, and the attached handle sees the book added
    // through the first.
    const Object attached = registry.GetActiveObject("excel.application");
    EXPECT_EQ(attached.get("WorkBooks").get("Count"), Variant(1));
    // A second create reuses the running application instead of starting another.
    registry.CreateObject("Excel.Application");
    EXPECT_EQ(registry.Running(), app);
    // Only the one class name is known, for both creating and attaching.
    EXPECT_THROW(registry.CreateObject("Word.Application"), AutomationError);
    EXPECT_THROW(registry.GetActiveObject("Word.Application"), AutomationError);
}

TEST(EngineRegistry, ProcessWideInstanceIsTheRunningApplication) {
    // The process-wide registry may already hold an application with books from other tests, so
    // counts are measured against the value before.
    const Object excel = engine::EmbeddedRegistry().CreateObject("Excel.Application");
    ASSERT_NE(engine::RunningApplication(), nullptr);
    const Object again = engine::EmbeddedRegistry().GetActiveObject("Excel.Application");
    const int before = again.get("WorkBooks").get("Count").AsInt();
    excel.get("WorkBooks").call("add");
    EXPECT_EQ(again.get("WorkBooks").get("Count"), Variant(before + 1));
    const Object book = engine::EmbeddedRegistry()
                            .GetActiveObject("Excel.Application")
                            .get("WorkBooks", before + 1);
    // Closes the added book, so the shared application returns to the count it had before.
    book.call("Close");
}

} // namespace
