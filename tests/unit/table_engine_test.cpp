/*
 * Runs whole table jobs of Excel_Class on the embedded engine, then inspects the engine's own
 * model. It checks sheet names and order, the freeze, cell values and whether they are stored as
 * text, font, colour, frames, merges, column widths and row heights. TableOnEngine starts an
 * engine application with a chosen number of sheets per new workbook, wraps it in an OwnEngine
 * registry and connects a session. Tests then push counter records and call FreezeTitles and
 * WriteTable with a selection. Every read goes through app->Read, the engine's lock. The last part
 * saves the result as xlsx, reads it back with testfiles::ReadBack, and checks that titles shift
 * left with hidden counters.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "records/records.h"
#include "session/excel_class.h"
#include "spreadsheet/engine/formats/xlsx_writer.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/model/cell_range.h"
#include "spreadsheet/engine/server/dispatch.h"
#include "table/selection.h"
#include "tests/support/own_engine.h"
#include "tests/support/report_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_files.h"

// The table as the embedded engine keeps it after a whole job's table steps, read back
// through the engine's model rather than through the calls that made it.
namespace {

using fake::OwnEngine;

// Turns an A1-style address into one cell; a range or bad text records a failure and returns a
// default position so the test keeps going.
engine::CellPos At(const std::string& address) {
    const auto range = engine::ParseAddress(address);
    EXPECT_TRUE(range && range->IsSingleCell()) << address;
    return range ? range->TopLeft() : engine::CellPos{};
}

class TableOnEngine : public ::testing::Test {
protected:
    // sheetsInNewWorkbook sets how many sheets the engine gives each new workbook; with 1,
    // Connect's naming of the second sheet fails. The session's third field, the data folder, is
    // left empty.
    void Start(int sheetsInNewWorkbook) {
        app = engine::NewApplication(sheetsInNewWorkbook);
        registry = std::make_unique<OwnEngine>(app);
        session = std::make_unique<Excel_Class>(SessionEnv{registry.get(), &dialogs, {}});
        session->Connect();
    }

    // Runs f on the result workbook's sheet with that name, under the engine's lock.
    template <typename F> void OnSheet(const std::string& name, F&& f) {
        // An ASSERT inside the lambda returns from the lambda only, so f is skipped when the sheet
        // is missing. The front workbook is the one Connect added.
        app->Read([&](const engine::Application& a) {
            ASSERT_FALSE(a.Workbooks().empty());
            const engine::Worksheet* sheet = a.Workbooks().front()->FindSheet(name);
            ASSERT_NE(sheet, nullptr) << name;
            f(*sheet);
        });
    }

    // Declared in build order, so destruction runs in reverse: the session releases its handles
    // while the registry and the application still exist.
    std::shared_ptr<engine::Application> app;
    std::unique_ptr<OwnEngine> registry;
    fake::ScriptedDialogs dialogs;
    std::unique_ptr<Excel_Class> session;
};

// One table of three records, a line, a DLU line and a broken one, written under frozen
// titles; each test below reads one side of it.
class WholeTable : public TableOnEngine {
protected:
    // Three records. A TGRP line whose LTG is 12-3-5, with counter 1 at -1 and counter 2 at 15. A
    // DLU line, first argument 1, with 15 in counters 0 and 1 and 2 in counter 24. A record marked
    // as an error. The line and the broken record fill TGRP rows 3 and 4; the DLU line fills row 3
    // of DLU.
    void SetUp() override {
        Start(2);
        ASSERT_TRUE(dialogs.Messages().empty());
        tApoint first = fake::LineRecord(0, "Москва", 12, 3, 5);
        first.counters[1] = -1;
        first.counters[2] = 15;
        tApoint dlu = fake::LineRecord(1, "Тверь", 7, -1, -1);
        dlu.counters[0] = 15;
        dlu.counters[1] = 15;
        dlu.counters[24] = 2;
        tApoint broken;
        broken.SetError();
        session->counterRecords.Push(first);
        session->counterRecords.Push(dlu);
        session->counterRecords.Push(broken);

        session->FreezeTitles("C3");
        session->WriteTable([] { return TableSelection::All(); });
    }
};

TEST_F(WholeTable, ShowsTgrpAndDluWithDluActive) {
    // After a full job the application is visible, and both sheets keep the names Connect gave
    // them, in that order.
    EXPECT_TRUE(app->Read([](const engine::Application& a) { return a.Visible(); }));
    app->Read([](const engine::Application& a) {
        const engine::Workbook& book = *a.Workbooks().front();
        ASSERT_EQ(book.SheetCount(), 2);
        EXPECT_EQ(book.Sheet(0).Name(), "TGRP");
        EXPECT_EQ(book.Sheet(1).Name(), "DLU");
        // The user sees "DLU" first: the freeze left it selected and nothing selected since.
        EXPECT_EQ(book.ActiveSheet().Name(), "DLU");
    });
}

TEST_F(WholeTable, TgrpIsFrozenAtC3) {
    OnSheet("TGRP", [](const engine::Worksheet& s) {
        // "C3" becomes row 3, column 3.
        EXPECT_EQ(s.FrozenAt(), (engine::CellPos{3, 3}));
    });
}

TEST_F(WholeTable, TgrpValuesAreTexts) {
    OnSheet("TGRP", [](const engine::Worksheet& s) {
        struct Expect {
            const char* address;
            const char* text;
        } values[] = {{"A2", "Направление"},
                      {"B2", "LTG"},
                      {"C1", "AIS"},
                      {"AS1", "SLIP"},
                      {"AS2", "COUNTER VALUE"},
                      {"A3", "Москва"},
                      {"B3", "12-3-5"},
                      {"C3", "0"},
                      {"D3", "err"},
                      {"E3", "15"},
                      {"A4", "err"},
                      {"B4", "err"},
                      {"AS4", "err"}};
        // Every listed cell, counters such as "0" and "15" included, holds a string and carries a
        // text format. A counter of -1 shows "err" (D3), and the broken record shows "err" in A, B
        // and the counter columns. Nothing lies past the last column AS or below the two TGRP
        // rows.
        for (const Expect& e : values) {
            EXPECT_EQ(s.ValueTextAt(At(e.address)), e.text) << e.address;
            // Stored as text, not as a number.
            EXPECT_TRUE(std::holds_alternative<std::string>(s.Value(At(e.address)))) << e.address;
            EXPECT_TRUE(s.Book().Styles().IsText(s.StyleAt(At(e.address)))) << e.address;
        }
        EXPECT_EQ(s.ValueTextAt(At("AT3")), "");
        EXPECT_EQ(s.ValueTextAt(At("A5")), "");
    });
}

TEST_F(WholeTable, TgrpBoldColourSizeAndAlignment) {
    OnSheet("TGRP", [](const engine::Worksheet& s) {
        struct Look {
            const char* address;
            bool bold;
            int colour;
            float size;
        } looks[] = {{"B3", true, 0, 10},  {"C3", false, 0, 10}, {"D3", true, 5, 10},
                     {"E3", true, 3, 10},  {"B4", false, 3, 11}, {"C2", true, 0, 8},
                     {"AM2", true, 0, 10}, {"C1", true, 0, 10}};
        // From the records above: the LTG cell B3 is bold black, and a plain 0 counter is not
        // bold. A -1 ("err") is bold in colour 5, and 15 is bold in colour 3. The broken record's
        // LTG is size 11, colour 3, not bold. The row-2 title over C is size 8, that over AM size
        // 10.
        for (const Look& l : looks) {
            const engine::Style& style = s.StyleAt(At(l.address));
            EXPECT_EQ(style.bold, l.bold) << l.address;
            EXPECT_EQ(style.colorIndex, l.colour) << l.address;
            EXPECT_EQ(style.fontSize, l.size) << l.address;
        }
        // The direction name is centred both ways and wraps.
        const engine::Style& name = s.StyleAt(At("A3"));
        EXPECT_EQ(name.hAlign, engine::HAlign::Center);
        EXPECT_EQ(name.vAlign, engine::VAlign::Center);
        EXPECT_TRUE(name.wrap);
    });
}

TEST_F(WholeTable, TgrpFramesAreMediumOutsideAndThinInTheBlock) {
    OnSheet("TGRP", [](const engine::Worksheet& s) {
        // Framed cells outside the counter block keep their medium edges; the block is thin.
        for (engine::Edge e :
             {engine::Edge::Left, engine::Edge::Right, engine::Edge::Top, engine::Edge::Bottom}) {
            EXPECT_EQ(s.StyleAt(At("B3")).edge(e),
                      (engine::Border{engine::LineStyle::Continuous, engine::LineWeight::Medium}));
            EXPECT_EQ(s.StyleAt(At("AS1")).edge(e),
                      (engine::Border{engine::LineStyle::Continuous, engine::LineWeight::Medium}));
            for (const char* inside : {"C3", "AS3", "C4", "AS4", "W4"})
                EXPECT_EQ(s.StyleAt(At(inside)).edge(e),
                          (engine::Border{engine::LineStyle::Continuous, engine::LineWeight::Thin}))
                    << inside;
            // The "err" cell of the LTG column has no frame of its own.
            EXPECT_EQ(s.StyleAt(At("B4")).edge(e).style, engine::LineStyle::None);
            EXPECT_EQ(s.StyleAt(At("AT3")).edge(e).style, engine::LineStyle::None);
            EXPECT_EQ(s.StyleAt(At("C5")).edge(e).style, engine::LineStyle::None);
        }
    });
}

TEST_F(WholeTable, TgrpMergesWidthsAndHeights) {
    OnSheet("TGRP", [](const engine::Worksheet& s) {
        std::set<std::string> merges;
        for (const engine::CellRange& r : s.Merges())
            merges.insert(engine::AddressText(r));
        // Row 1 merges each counter group's title across its columns. The first nine groups span
        // four columns each (C1:F1 to AI1:AL1), HDB3-5, HDB3-3 and CAPCTL span two each, and SLIP
        // stands alone in AS. A and B merge down over rows 1 and 2.
        EXPECT_EQ(merges, (std::set<std::string>{"A1:A2", "B1:B2", "C1:F1", "G1:J1", "K1:N1",
                                                 "O1:R1", "S1:V1", "W1:Z1", "AA1:AD1", "AE1:AH1",
                                                 "AI1:AL1", "AM1:AN1", "AO1:AP1", "AQ1:AR1"}));

        // Columns A and B are 13 wide, and each counter column is 6.14, column 39 being AM. Rows 1
        // and 3 are 13.75 high, and the title row 2 is 24.75.
        EXPECT_FLOAT_EQ(s.ColumnWidth(1), 13);
        EXPECT_FLOAT_EQ(s.ColumnWidth(2), 13);
        EXPECT_FLOAT_EQ(s.ColumnWidth(3), 6.14f);
        EXPECT_FLOAT_EQ(s.ColumnWidth(39), 6.14f);
        EXPECT_FLOAT_EQ(s.RowHeight(1), 13.75f);
        EXPECT_FLOAT_EQ(s.RowHeight(2), 24.75f);
        EXPECT_FLOAT_EQ(s.RowHeight(3), 13.75f);
    });
}

TEST_F(WholeTable, DluHasItsOwnColumnsFramesAndMerges) {
    OnSheet("DLU", [](const engine::Worksheet& s) {
        // DLU has 11 titles, ending with SLIP in AK. Its columns skip counters 16–23, so counter
        // 24 lands in S: counters 0–3 fill C–F, 4–7 G–J, 8–11 K–N, 12–15 O–R, and 24 onward
        // follow. The 12 merges are A, B and ten groups; the frame ends at AK, leaving AL bare.
        EXPECT_EQ(s.FrozenAt(), (engine::CellPos{3, 3}));
        EXPECT_EQ(s.ValueTextAt(At("K1")), "DAIS");
        EXPECT_EQ(s.ValueTextAt(At("W1")), "DERCO");
        EXPECT_EQ(s.ValueTextAt(At("AK1")), "SLIP");
        EXPECT_EQ(s.ValueTextAt(At("A3")), "Тверь");
        EXPECT_EQ(s.ValueTextAt(At("B3")), "7--1--1");
        EXPECT_EQ(s.ValueTextAt(At("C3")), "15");
        EXPECT_EQ(s.StyleAt(At("C3")).colorIndex, 0);
        EXPECT_TRUE(s.StyleAt(At("C3")).bold);
        EXPECT_EQ(s.StyleAt(At("D3")).colorIndex, 3);
        EXPECT_EQ(s.ValueTextAt(At("S3")), "2");
        EXPECT_EQ(s.ValueTextAt(At("AK3")), "0");
        EXPECT_EQ(s.ValueTextAt(At("AL3")), "");
        EXPECT_EQ(s.Merges().size(), 12u);
        EXPECT_EQ(s.StyleAt(At("AK3")).edge(engine::Edge::Right),
                  (engine::Border{engine::LineStyle::Continuous, engine::LineWeight::Thin}));
        EXPECT_EQ(s.StyleAt(At("AL3")).edge(engine::Edge::Left).style, engine::LineStyle::None);
    });
}

TEST_F(TableOnEngine, WithoutCountersNothingReachesPastColumnB) {
    Start(2);
    session->FreezeTitles("C3");
    // An empty selection leaves only the two heading columns on both sheets.
    session->WriteTable([] { return SelectionOf({}); });
    for (const char* name : {"TGRP", "DLU"})
        OnSheet(name, [](const engine::Worksheet& s) {
            EXPECT_EQ(s.ValueTextAt(At("A2")), "Направление");
            EXPECT_EQ(s.ValueTextAt(At("B2")), "LTG");
            EXPECT_EQ(s.ValueTextAt(At("C1")), "");
            // No counter block, so no thin frame over the title of column B or beside it.
            EXPECT_EQ(s.StyleAt(At("B2")).edge(engine::Edge::Top).weight,
                      engine::LineWeight::Medium);
            EXPECT_EQ(s.StyleAt(At("C3")).edge(engine::Edge::Top).style, engine::LineStyle::None);
            std::set<std::string> merges;
            for (const engine::CellRange& r : s.Merges())
                merges.insert(engine::AddressText(r));
            EXPECT_EQ(merges, (std::set<std::string>{"A1:A2", "B1:B2"}));
        });
}

TEST_F(TableOnEngine, SingleSheetWorkbookEndsAfterTheFirstTitle) {
    // With single-sheet workbooks, Connect reports the failure but keeps going. FreezeTitles still
    // works on the first sheet. WriteTable throws after A2's title and before B2's and writes no
    // record. The application stays invisible, so making it visible comes after the failing step.
    Start(1);
    // Naming the second sheet failed inside Connect.
    EXPECT_EQ(dialogs.Messages(),
              (std::vector<std::string>{"Ошибка открытия книги Microsoft Excel!"}));
    session->counterRecords.Push(fake::LineRecord(0, "Москва", 1, 2, 3));
    EXPECT_NO_THROW(session->FreezeTitles("C3"));
    EXPECT_THROW(session->WriteTable([] { return TableSelection::All(); }),
                 automation::AutomationError);
    OnSheet("TGRP", [](const engine::Worksheet& s) {
        // The freeze got as far as the first sheet.
        EXPECT_EQ(s.FrozenAt(), (engine::CellPos{3, 3}));
        EXPECT_EQ(s.ValueTextAt(At("A2")), "Направление");
        EXPECT_EQ(s.ValueTextAt(At("B2")), "");
        EXPECT_EQ(s.ValueTextAt(At("A3")), "");
    });
    EXPECT_FALSE(app->Read([](const engine::Application& a) { return a.Visible(); }));
}

TEST_F(TableOnEngine, ManyRecordsFrameTheConfirmedColumns) {
    Start(2);
    // 120 TGRP records fill rows 3–122 and 5 DLU records fill rows 3–7. The thin frame closes on
    // the last record's row at the last counter column (AS on TGRP, AK on DLU) and reaches neither
    // the next row nor the next column.
    for (int i = 0; i < 120; ++i)
        session->counterRecords.Push(fake::LineRecord(0, "Москва", i, 0, 0));
    for (int i = 0; i < 5; ++i)
        session->counterRecords.Push(fake::LineRecord(1, "Тверь", i, 0, 0));
    session->WriteTable([] { return TableSelection::All(); });
    const auto thin = engine::Border{engine::LineStyle::Continuous, engine::LineWeight::Thin};
    OnSheet("TGRP", [&](const engine::Worksheet& s) {
        EXPECT_EQ(s.ValueTextAt(At("B122")), "119-0-0");
        EXPECT_EQ(s.ValueTextAt(At("A123")), "");
        EXPECT_EQ(s.StyleAt(At("AS122")).edge(engine::Edge::Bottom), thin);
        EXPECT_EQ(s.StyleAt(At("AS123")).edge(engine::Edge::Top).style, engine::LineStyle::None);
        EXPECT_EQ(s.StyleAt(At("AT122")).edge(engine::Edge::Left).style, engine::LineStyle::None);
    });
    OnSheet("DLU", [&](const engine::Worksheet& s) {
        EXPECT_EQ(s.ValueTextAt(At("B7")), "4-0-0");
        EXPECT_EQ(s.StyleAt(At("AK7")).edge(engine::Edge::Bottom), thin);
        EXPECT_EQ(s.StyleAt(At("AK8")).edge(engine::Edge::Top).style, engine::LineStyle::None);
        EXPECT_EQ(s.StyleAt(At("AL7")).edge(engine::Edge::Left).style, engine::LineStyle::None);
    });
}

// ---- Titles over the chosen counters, as another reader finds them in the saved file ----

namespace fs = std::filesystem;

// Flags for all kCounterCount counters, true except at the given indices.
std::array<bool, kCounterCount> AllBut(std::initializer_list<int> hidden) {
    std::array<bool, kCounterCount> shown;
    shown.fill(true);
    for (int n : hidden)
        shown[n] = false;
    return shown;
}

// The reverse of AllBut: value-initialised to false, then true only at the given indices.
std::array<bool, kCounterCount> OnlyThese(std::initializer_list<int> counters) {
    std::array<bool, kCounterCount> shown{};
    for (int n : counters)
        shown[n] = true;
    return shown;
}

// Splits on white space into a set, so merge lists compare whatever their order or spacing.
std::set<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::set<std::string> words;
    for (std::string word; in >> word;)
        words.insert(word);
    return words;
}

// "TGRP!AB12.value" -> {"AB", 12} for the sheet's value keys.
std::optional<std::pair<std::string, int>> CellOfKey(const std::string& key,
                                                     const std::string& sheet) {
    const std::string prefix = sheet + "!";
    const std::string suffix = ".value";
    if (!key.starts_with(prefix) || !key.ends_with(suffix))
        return std::nullopt;
    const std::string address =
        key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
    // The leading capitals are the column and the rest the row. A key with no letters, or nothing
    // after them, gives nothing; "TGRP!merges" already fails the suffix test.
    std::size_t digits = 0;
    while (digits < address.size() && std::isupper(static_cast<unsigned char>(address[digits])))
        ++digits;
    if (digits == 0 || digits == address.size())
        return std::nullopt;
    return std::pair(address.substr(0, digits), std::stoi(address.substr(digits)));
}

// Letters read as base 26 with A as 1: "AS" is 1×26 + 19 = 45, "AK" is 37, and "C" is 3.
int ColumnNumber(const std::string& letters) {
    int column = 0;
    for (char c : letters)
        column = column * 26 + (c - 'A' + 1);
    return column;
}

// Expected row 1 of one sheet: its merges as one space-separated list, the title that starts each
// counter group by its address, and the rightmost column anything may use.
struct SheetTitles {
    const char* merges; // as the reader lists them, in any order
    std::map<std::string, std::string> row1;
    const char* lastColumn;
};

struct TitleCase {
    const char* name;
    std::array<bool, kCounterCount> shown;
    SheetTitles tgrp, dlu;
};

// Lets the framework print a failing parameter by its case name rather than its bytes.
void PrintTo(const TitleCase& c, std::ostream* out) {
    *out << c.name;
}

class TitlesOfASelection : public TableOnEngine, public ::testing::WithParamInterface<TitleCase> {
protected:
    // Each test gets its own folder; dir is declared after scratch, so it refers to a folder that
    // already exists.
    testfiles::ScratchFolder scratch{"pelvar_titles"};
    const fs::path& dir = scratch.Path();
};

// facts holds "sheet!merges" and one "sheet!<cell>.value" entry per cell read back. Every cell key
// of the sheet must lie within the last column. Row-1 keys right of B whose value is not "-"
// become titles, with the value's first two characters dropped.
void ExpectSheet(const std::map<std::string, std::string>& facts, const std::string& sheet,
                 const SheetTitles& expected) {
    EXPECT_EQ(Words(facts.at(sheet + "!merges")), Words(expected.merges)) << sheet;
    std::map<std::string, std::string> row1;
    const int last = ColumnNumber(expected.lastColumn);
    for (const auto& [key, value] : facts) {
        const auto cell = CellOfKey(key, sheet);
        if (!cell)
            continue;
        // Nothing is written, merged, framed or formatted past the last column.
        EXPECT_LE(ColumnNumber(cell->first), last) << key;
        // "Направление" and "LTG" stand in A1 and B1, the top of their merged ranges.
        if (cell->second == 1 && value != "-" && ColumnNumber(cell->first) > 2)
            row1[cell->first + "1"] = value.substr(2);
    }
    EXPECT_EQ(row1, expected.row1) << sheet;
}

TEST_P(TitlesOfASelection, StandOverTheirOwnColumnsOnBothSheets) {
    const TitleCase& c = GetParam();
    Start(2);
    tApoint line = fake::LineRecord(0, "Москва", 12, 3, 5);
    // Counters of 1 on the line and 2 on the DLU record put a value in every cell of the block.
    // The Cyrillic file name sends the save and the read-back through a non-ASCII path.
    line.counters.fill(1);
    tApoint dlu = fake::LineRecord(1, "Тверь", 7, 1, 1);
    dlu.counters.fill(2);
    session->counterRecords.Push(line);
    session->counterRecords.Push(dlu);
    session->FreezeTitles("C3");
    session->WriteTable([&] { return SelectionOf(c.shown); });

    const fs::path saved = dir / "таблица.xlsx";
    app->Modify([&](engine::Application& a) {
        engine::SaveWorkbook(*a.Workbooks().front(), saved.string());
    });
    const std::map<std::string, std::string> facts = testfiles::ReadBack(saved);
    ExpectSheet(facts, "TGRP", c.tgrp);
    ExpectSheet(facts, "DLU", c.dlu);
}

// The two heading merges, present in every selection.
const char* const kHeads = "A1:A2 B1:B2";

// Each case keeps or hides counters by index and lists where each group's title lands on TGRP and
// DLU. Titles shift left by the hidden columns: with 8–11 off, SLIP moves from AS to AO on TGRP
// and from AK to AG on DLU. A group left with one column gets no merge. A sheet without any chosen
// counter ends at B, as counters 16–23 show on DLU.
INSTANTIATE_TEST_SUITE_P(
    Selections, TitlesOfASelection,
    ::testing::Values(
        TitleCase{"All",
                  AllBut({}),
                  {"A1:A2 B1:B2 C1:F1 G1:J1 K1:N1 O1:R1 S1:V1 W1:Z1 AA1:AD1 AE1:AH1 AI1:AL1 "
                   "AM1:AN1 AO1:AP1 AQ1:AR1",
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
                   "AS"},
                  {"A1:A2 B1:B2 C1:F1 G1:J1 K1:N1 O1:R1 S1:V1 W1:Z1 AA1:AD1 AE1:AF1 AG1:AH1 "
                   "AI1:AJ1",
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
                   "AK"}},
        // The group "SSYN" ("DAIS" on "DLU") off: the later titles move left with it.
        TitleCase{"OneGroupOff",
                  AllBut({8, 9, 10, 11}),
                  {"A1:A2 B1:B2 C1:F1 G1:J1 K1:N1 O1:R1 S1:V1 W1:Z1 AA1:AD1 AE1:AH1 AI1:AJ1 "
                   "AK1:AL1 AM1:AN1",
                   {{"C1", "AIS"},
                    {"G1", "SYN"},
                    {"K1", "D-BIT"},
                    {"O1", "SD-BIT"},
                    {"S1", "SN-BIT"},
                    {"W1", "INC LOSS"},
                    {"AA1", "AIS MULT"},
                    {"AE1", "ERCO"},
                    {"AI1", "HDB3-5"},
                    {"AK1", "HDB3-3"},
                    {"AM1", "CAPCTL"},
                    {"AO1", "SLIP"}},
                   "AO"},
                  {"A1:A2 B1:B2 C1:F1 G1:J1 K1:N1 O1:R1 S1:V1 W1:Z1 AA1:AB1 AC1:AD1 AE1:AF1",
                   {{"C1", "AIS"},
                    {"G1", "SYN"},
                    {"K1", "DSYN"},
                    {"O1", "INC LOSS"},
                    {"S1", "DERCO"},
                    {"W1", "ERCO"},
                    {"AA1", "HDB3-5"},
                    {"AC1", "HDB3-3"},
                    {"AE1", "CAPCTL"},
                    {"AG1", "SLIP"}},
                   "AG"}},
        // "D-BIT" keeps three columns, "HDB3-5" one: the first merges three, the second none.
        TitleCase{"OneCounterOffInAFourAndATwoColumnGroup",
                  AllBut({13, 37}),
                  {"A1:A2 B1:B2 C1:F1 G1:J1 K1:N1 O1:Q1 R1:U1 V1:Y1 Z1:AC1 AD1:AG1 AH1:AK1 "
                   "AM1:AN1 AO1:AP1",
                   {{"C1", "AIS"},
                    {"G1", "SYN"},
                    {"K1", "SSYN"},
                    {"O1", "D-BIT"},
                    {"R1", "SD-BIT"},
                    {"V1", "SN-BIT"},
                    {"Z1", "INC LOSS"},
                    {"AD1", "AIS MULT"},
                    {"AH1", "ERCO"},
                    {"AL1", "HDB3-5"},
                    {"AM1", "HDB3-3"},
                    {"AO1", "CAPCTL"},
                    {"AQ1", "SLIP"}},
                   "AQ"},
                  {"A1:A2 B1:B2 C1:F1 G1:J1 K1:N1 O1:Q1 R1:U1 V1:Y1 Z1:AC1 AE1:AF1 AG1:AH1",
                   {{"C1", "AIS"},
                    {"G1", "SYN"},
                    {"K1", "DAIS"},
                    {"O1", "DSYN"},
                    {"R1", "INC LOSS"},
                    {"V1", "DERCO"},
                    {"Z1", "ERCO"},
                    {"AD1", "HDB3-5"},
                    {"AE1", "HDB3-3"},
                    {"AG1", "CAPCTL"},
                    {"AI1", "SLIP"}},
                   "AI"}},
        TitleCase{"OnlySlip",
                  OnlyThese({42}),
                  {kHeads, {{"C1", "SLIP"}}, "C"},
                  {kHeads, {{"C1", "SLIP"}}, "C"}},
        TitleCase{"OnlyTheGroupsWithoutDluColumns",
                  OnlyThese({16, 17, 18, 19, 20, 21, 22, 23}),
                  {"A1:A2 B1:B2 C1:F1 G1:J1", {{"C1", "SD-BIT"}, {"G1", "SN-BIT"}}, "J"},
                  {kHeads, {}, "B"}},
        TitleCase{"None", OnlyThese({}), {kHeads, {}, "B"}, {kHeads, {}, "B"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
