// The engine's model apart from the automation calls: addresses, values as text, names,
// styles.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/model/cell_range.h"
#include "spreadsheet/engine/model/cell_store.h"
#include "spreadsheet/engine/model/utf8_text.h"
#include "spreadsheet/engine/model/worksheet.h"
#include "spreadsheet/engine/server/dispatch.h"

namespace {

using engine::CellRange;
using engine::kMaxColumns;
using engine::kMaxRows;

TEST(EngineAddress, ParsesCellsRangesColumnsAndRows) {
    struct Case {
        const char* text;
        CellRange range;
    };
    // Ranges are {top row, left column, bottom row, right column}, and reversed ends are put in
    // order. Worked letters: AS is 26 + 19 = 45 and AE is 26 + 5 = 31.
    const Case cases[] = {
        {"C3", {3, 3, 3, 3}},
        {"c3", {3, 3, 3, 3}},
        {"$C$3", {3, 3, 3, 3}},
        {"A2:A1", {1, 1, 2, 1}},
        {"C3:AS122", {3, 3, 122, 45}},
        {"AS122:C3", {3, 3, 122, 45}},
        {"AE10", {10, 31, 10, 31}},
        {"C:C", {1, 3, kMaxRows, 3}},
        {"B:A", {1, 1, kMaxRows, 2}},
        {"2:2", {2, 1, 2, kMaxColumns}},
        {"3:1", {1, 1, 3, kMaxColumns}},
        {"XFD1048576", {kMaxRows, kMaxColumns, kMaxRows, kMaxColumns}},
    };
    for (const Case& c : cases) {
        const auto parsed = engine::ParseAddress(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(*parsed, c.range) << c.text;
    }
}

TEST(EngineAddress, RefusesWhatIsNoAddress) {
    // Refused: a lone letter or number, row 0, one row or one column past the maximum, four
    // letters, incomplete or mixed ends, three parts, digits before letters, inner or trailing
    // spaces, a dangling $, and a non-Latin letter.
    for (const char* text : {"", "C", "3", "C0", "A1048577", "XFE1", "AAAA1", "A1:", ":A1", "A1:B",
                             "A:1", "A1:B2:C3", "1A", "A 1", "A$", "Б1", "A1 "})
        EXPECT_FALSE(engine::ParseAddress(text)) << '"' << text << '"';
}

TEST(EngineAddress, WritesColumnLetters) {
    EXPECT_EQ(engine::AddressText({3, 3, 122, 45}), "C3:AS122");
    EXPECT_EQ(engine::AddressText(CellRange::Cell(1, 1)), "A1");
    // Worked number: AAA is 26 + 26*26 + 1 = 703.
    EXPECT_EQ(engine::AddressText({1, 703, 1048576, 16384}), "AAA1:XFD1048576");
}

TEST(EngineValueText, FollowsTheCallersConversion) {
    struct Case {
        engine::CellValue value;
        const char* text;
    };
    // Whole numbers print with no decimal point, 1e6 prints in full rather than in exponent form,
    // text comes back verbatim, and an empty value gives an empty string.
    const Case cases[] = {
        {std::monostate{}, ""},
        {12.0, "12"},
        {12.5, "12.5"},
        {-4.0, "-4"},
        {0.0, "0"},
        {1e6, "1000000"},
        {0.1, "0.1"},
        {std::string("текст"), "текст"},
        {std::string(" "), " "},
        {std::string("12"), "12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::ValueText(c.value), c.text);
}

TEST(EngineSheetName, RulesOfTheFileFormat) {
    struct Case {
        const char* name;
        bool allowed;
    };
    const Case cases[] = {
        {"TGRP", true},
        {"Лист1", true},
        {"Второй лист", true},
        {"1234567890123456789012345678901", true},   // 31
        {"12345678901234567890123456789012", false}, // 32
        {"Ёлки и ёжики", true},
        {"", false},
        {"a/b", false},
        {"a\\b", false},
        {"a?", false},
        {"*", false},
        {"[x]", false},
        {"'quoted'", false},
        {"it's", true},
        {"tab\there", false},
        {"\xff", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!engine::Workbook::SheetNameProblem(c.name), c.allowed) << c.name;
    // Comparison ignores case for Cyrillic as well as Latin letters, Ё and ё included.
    EXPECT_TRUE(engine::SameSheetName("Лист1", "лИСТ1"));
    EXPECT_TRUE(engine::SameSheetName("ЁЖ", "ёж"));
    EXPECT_TRUE(engine::SameSheetName("dlu", "DLU"));
    EXPECT_FALSE(engine::SameSheetName("Лист1", "Лист2"));
}

TEST(EngineUtf8, XmlSafeReplacesWhatXmlCannotHold) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Tab, newline and carriage return pass through. Other control characters, NUL, invalid bytes,
    // a truncated sequence, an encoded surrogate (one replacement per byte) and U+FFFE each become
    // U+FFFD.
    const Case cases[] = {
        {"plain", "plain"},
        {"Москва", "Москва"},
        {"tab\tnew\nline\r", "tab\tnew\nline\r"},
        {std::string("a\x01"
                     "b\x1f"
                     "c",
                     5),
         "a\uFFFDb\uFFFDc"},
        {std::string("nul\0x", 5), "nul\uFFFDx"},
        {"bad\xff"
         "byte",
         "bad\uFFFDbyte"},
        {"cut\xd0", "cut\uFFFD"},               // a letter cut in half
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate
        {"\xef\xbf\xbe", "\uFFFD"},             // U+FFFE
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::XmlSafe(c.in, 100), c.out);
    // The second argument limits code points, not bytes: "Москва" cut to 3 keeps three letters,
    // which is six bytes.
    EXPECT_EQ(engine::XmlSafe("Москва", 3), "Мос");
    EXPECT_EQ(engine::CodePointCount("Москва"), 6u);
}

TEST(EngineStyles, EqualRecordsShareOneIndex) {
    // Intern hands back one index per distinct record. The default Style is index 0, so Count is
    // 3: default, bold, and bold with a top edge.
    engine::StyleTable table;
    engine::Style bold;
    bold.bold = true;
    engine::Style framed = bold;
    framed.edge(engine::Edge::Top).style = engine::LineStyle::Continuous;
    const uint32_t a = table.Intern(bold);
    const uint32_t b = table.Intern(framed);
    EXPECT_NE(a, b);
    EXPECT_EQ(table.Intern(bold), a);
    EXPECT_EQ(table.Intern(engine::Style{}), 0u);
    EXPECT_EQ(table.Count(), 3u);
    EXPECT_EQ(table.InternNumberFormat("@"), table.InternNumberFormat("@"));
    // "General" maps to the predefined kGeneralFormat index rather than a new entry.
    EXPECT_EQ(table.InternNumberFormat("General"), engine::kGeneralFormat);
}

TEST(EngineModel, WindowApiCreatesActivatesAndCloses) {
    const auto app = engine::NewApplication(1);
    app->Modify([](engine::Application& a) {
        const auto first = a.AddWorkbook();
        const auto second = a.AddWorkbook();
        // Adding a workbook makes it the active one.
        EXPECT_EQ(a.ActiveWorkbook(), second);
        a.ActivateWorkbook(*first);
        EXPECT_EQ(a.ActiveWorkbook(), first);
        first->Sheet(0).SetValue(CellRange::Cell(2, 2), 5.0);
        EXPECT_TRUE(first->Modified());
        // UsedExtent is the bottom-right of the used cells, here the single cell at row 2, column
        // 2.
        EXPECT_EQ(first->Sheet(0).UsedExtent(), (engine::CellPos{2, 2}));
        a.CloseWorkbook(*first);
        EXPECT_TRUE(first->Closed());
        // When the active workbook closes, the other open one becomes active. Closing it a second
        // time is refused with std::invalid_argument.
        EXPECT_EQ(a.ActiveWorkbook(), second);
        EXPECT_THROW(a.CloseWorkbook(*first), std::invalid_argument);
    });
}

// A cell far down takes its own page of rows, not every row above it; the rows between
// read as empty and fill in later as any row does.
TEST(EngineCellStore, RowsFarApartCostTheirPagesOnly) {
    engine::CellStore cells;
    cells.SetNumber({engine::kMaxRows, 2}, 7);
    // RowCount reports the highest row, and ColumnCount the highest column, even though only one
    // cell is stored.
    EXPECT_EQ(cells.RowCount(), engine::kMaxRows);
    EXPECT_EQ(cells.ColumnCount(), 2);
    EXPECT_TRUE(cells.Row(500000).empty());
    EXPECT_EQ(cells.Find({500000, 1}), nullptr);
    EXPECT_EQ(cells.NumberOf(*cells.Find({engine::kMaxRows, 2})), 7);
    EXPECT_EQ(cells.Find({engine::kMaxRows, 3}), nullptr);

    // Neighbouring rows 1024 and 1025 each keep their own text, while row 1023 stays empty.
    cells.SetText({1024, 1}, "у края страницы");
    cells.SetText({1025, 1}, "на следующей");
    EXPECT_EQ(cells.TextOf(*cells.Find({1024, 1})), "у края страницы");
    EXPECT_EQ(cells.TextOf(*cells.Find({1025, 1})), "на следующей");
    EXPECT_EQ(cells.Row(1023).size(), 0u);
    EXPECT_EQ(cells.RowCount(), engine::kMaxRows);
}

// A text shared by many cells is theirs together: changing or clearing one cell leaves
// the others' text as it was.
TEST(EngineCellStore, ASharedTextOutlivesEachCellThatLetsGo) {
    engine::CellStore cells;
    const auto text = std::make_shared<const std::string>("Москва, центральная");
    for (int row = 1; row <= 3; ++row)
        cells.SetSharedText({row, 4}, text);
    // The same data pointer shows the cell holds the shared string itself, not a copy.
    EXPECT_EQ(cells.TextOf(*cells.Find({1, 4})).data(), text->data());

    cells.SetText({1, 4}, "Тула");
    cells.Clear({2, 4});
    // Writing a neighbour in the same row must not disturb the shared text of column 4.
    cells.SetNumber({3, 5}, 1);
    EXPECT_EQ(cells.TextOf(*cells.Find({1, 4})), "Тула");
    EXPECT_EQ(engine::CellStore::KindOf(*cells.Find({2, 4})), engine::CellStore::Kind::Empty);
    EXPECT_EQ(cells.TextOf(*cells.Find({3, 4})), "Москва, центральная");
    // The first cell's reference went when it was overwritten and the second's when it was
    // cleared.
    EXPECT_EQ(text.use_count(), 2); // this test's and the third cell's

    cells.SetSharedText({2, 4}, std::make_shared<const std::string>("ab"));
    // The cell now holds its own two bytes and takes no reference on the shared string.
    EXPECT_EQ(cells.TextOf(*cells.Find({2, 4})), "ab"); // short: kept in the cell
    cells.SetValue({3, 4}, engine::UncomputedFormula{});
    // Replacing the third cell with a formula drops the last cell reference, leaving only the
    // test's own.
    EXPECT_EQ(text.use_count(), 1);
    EXPECT_EQ(cells.ValueOf(*cells.Find({3, 4})), engine::CellValue(engine::UncomputedFormula{}));
}

// Where Ctrl and an arrow key stop, in the model and through "End" with Excel's
// directions, then "Row".
TEST(EngineEnd, StopsWhereCtrlAndAnArrowKeyDo) {
    using engine::Direction;
    const auto app = engine::NewApplication(1);
    // The model is wrapped in automation objects, and the same sheet is then read both directly
    // and through automation calls.
    const automation::Object excel = engine::ApplicationObject(app);
    excel.get("WorkBooks").call("add");
    const automation::Object sheet = excel.get("WorkSheets", 1);
    // Column A: 3 to 5 filled, 6 to 8 empty, 9 filled. Row 20: B and C filled.
    for (const char* address : {"A3", "A4", "A5", "A9", "B20", "C20"})
        sheet.get("Range", address).put("Value", "x");
    struct Case {
        const char* from;
        Direction direction;
        const char* to;
    };
    const Case cases[] = {
        {"A3", Direction::Down, "A5"},       // to the end of the block
        {"A5", Direction::Down, "A9"},       // past the empty cells to the next filled one
        {"A6", Direction::Down, "A9"},       // from an empty cell: the next filled one
        {"A9", Direction::Down, "A1048576"}, // nothing below: the sheet's edge
        {"A1048576", Direction::Down, "A1048576"},
        {"A9", Direction::Up, "A5"},
        {"A2", Direction::Up, "A1"},
        {"A20", Direction::Right, "B20"},
        {"B20", Direction::Right, "C20"},
        {"C20", Direction::Right, "XFD20"},
        {"C20", Direction::Left, "B20"},
        {"B20", Direction::Left, "A20"},
    };
    // Read gives const access, so End is checked without changing the model.
    app->Read([&](const engine::Application& a) {
        const engine::Worksheet& model = a.ActiveWorkbook()->Sheet(0);
        for (const Case& c : cases)
            EXPECT_EQ(model.End(engine::ParseAddress(c.from)->TopLeft(), c.direction),
                      engine::ParseAddress(c.to)->TopLeft())
                << c.from << " to " << c.to;
    });
    // End through automation takes the direction constants; Row reads the row number of the cell
    // it stops at. A direction of 1 is refused with AutomationError.
    constexpr int kXlDown = -4121, kXlUp = -4162;
    EXPECT_EQ(sheet.get("Cells", 5, 1).get("End", kXlDown).get("Row"), automation::Variant(9));
    EXPECT_EQ(sheet.get("Cells", 9, 1).get("End", kXlUp).get("Row"), automation::Variant(5));
    EXPECT_THROW(sheet.get("Cells", 1, 1).get("End", 1), automation::AutomationError);
}

} // namespace
