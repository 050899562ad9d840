// Saving workbooks as .xlsx, read back by openpyxl (tests/support/read_xlsx.py).
#include <gtest/gtest.h>

#include "tests/support/scratch_folder.h"
#include "tests/support/test_files.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

#include "spreadsheet/engine/formats/xlsx_writer.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/dispatch.h"

namespace {

namespace fs = std::filesystem;
using automation::Object;
using automation::Variant;

// Joins the fixtures folder, which the PELVAR_FIXTURES macro fixes at build time, with the name;
// it does not check that the file exists.
std::string Fixture(const std::string& name) {
    return std::string(PELVAR_FIXTURES) + "/" + name;
}

using testfiles::ReadBack;

// Collects every entry under dir, files and folders at any depth, as paths relative to dir. Two
// listings compare equal only if nothing was added, removed or renamed, which is how the tests
// notice a leftover temporary file.
std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(entry.path(), dir).string());
    return names;
}

std::string Contents(const fs::path& file) {
    // A file that cannot be opened gives an empty string, because the stream iterator then reads
    // nothing.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own scratch folder, application and automation object. Members are built in
// the order they are declared: dir binds to scratch's path and excel wraps app, so scratch must
// come before dir and app before excel.
class EngineXlsx : public ::testing::Test {
protected:
    std::shared_ptr<engine::Workbook> Active() const {
        // Reads the active workbook through a lambda that gets a const Application, so the lookup
        // cannot change the model.
        return app->Read([](const engine::Application& a) { return a.ActiveWorkbook(); });
    }
    void Save(const std::shared_ptr<engine::Workbook>& book, const fs::path& path) {
        // Saving goes through Modify because it changes the book: it clears the modified flag and
        // records the path. The failing-save test relies on SaveWorkbook's runtime_error passing
        // out through Modify and Save.
        app->Modify([&](engine::Application&) { engine::SaveWorkbook(*book, path.string()); });
    }

    testfiles::ScratchFolder scratch{"pelvar_engine"};
    const fs::path& dir = scratch.Path();
    std::shared_ptr<engine::Application> app = engine::NewApplication();
    // The tests drive the model through this object by property and method names.
    Object excel = engine::ApplicationObject(app);
};

// The calls of the table writer for one framed, bold title cell.
void TitleCell(const Object& sheet, int row, int column, const char* text, float width) {
    const Object cell = sheet.get("Cells", row, column);
    // Sets the "@" format before the value. The expectations show this makes the cell read back as
    // a string, "s:", even when a number is put into it, as C4 shows below.
    cell.put("NumberFormat", "@");
    cell.put("Value", text);
    // Turns the 1-based column into its letter: 1 gives 'A' and 3 gives 'C'. This only works for
    // columns 1 to 26.
    const std::string letter(1, char('A' + column - 1));
    sheet.get("Columns", letter + ":" + letter).put("ColumnWidth", width);
    sheet.get("Rows", std::to_string(row) + ":" + std::to_string(row)).put("RowHeight", 24.75f);
    const Object range = sheet.get("Range", letter + std::to_string(row));
    range.get("Font").put("Size", 10);
    range.get("Font").put("Bold", true);
    // The read-back expects these two values as h=center v=center.
    range.put("HorizontalAlignment", 3);
    range.put("VerticalAlignment", 2);
    range.put("WrapText", true);
    // All four Borders items get LineStyle 7 and Weight 3, which read back as medium on the left,
    // right, top and bottom.
    for (int item = 1; item <= 4; ++item) {
        range.get("Borders").get("Item", item).put("LineStyle", 7);
        range.get("Borders").get("Item", item).put("Weight", 3);
    }
}

bool Near(const std::string& text, double expected, double tolerance) {
    // An empty fact gives false, so a missing width fails instead of counting as zero. Example:
    // "13.71" against 13 differs by 0.71, which is within 0.75.
    return !text.empty() && std::fabs(std::stod(text) - expected) <= tolerance;
}

TEST_F(EngineXlsx, EverythingTheModelHoldsReadsBack) {
    // add makes a book of three sheets; the third keeps its default name Лист3, as the "sheets"
    // expectation shows.
    excel.get("WorkBooks").call("add");
    const Object tgrp = excel.get("WorkSheets").get("Item", 1);
    tgrp.put("Name", "TGRP");
    excel.get("WorkSheets").get("Item", 2).put("Name", "DLU");

    TitleCell(tgrp, 2, 1, "Направление", 13);
    // The address is given bottom-up, yet it reads back as the merge A1:A2. The title written to
    // A2 comes back in A1, the merge's top-left cell. A2 reads as empty "-" and keeps only its own
    // "cellborder".
    const Object merged = tgrp.get("Range", "A2:A1");
    merged.put("WrapText", true);
    merged.put("Orientation", 0);
    merged.put("ShrinkToFit", false);
    merged.put("MergeCells", true);
    merged.put("HorizontalAlignment", 3);
    merged.put("VerticalAlignment", 2);
    for (int item = 1; item <= 4; ++item) {
        tgrp.get("Range", "A2:A1").get("Borders").get("Item", item).put("LineStyle", 7);
        tgrp.get("Range", "A2:A1").get("Borders").get("Item", item).put("Weight", 3);
    }

    // C3 and D3 both hold 15: C3 as "@" text reads back "s:15", D3 as a plain number reads back
    // "n:15".
    const Object c3 = tgrp.get("Cells", 3, 3);
    c3.put("NumberFormat", "@");
    c3.put("Value", "15");
    c3.get("Font").put("Size", 8);
    c3.get("Font").put("Bold", true);
    // ColorIndex 3 and 5 read back as FF0000 and 0000FF. D3 keeps the default size 11 and is not
    // bold.
    c3.get("Font").put("ColorIndex", 3);
    tgrp.get("Cells", 3, 4).put("Value", 15);
    tgrp.get("Cells", 3, 4).get("Font").put("ColorIndex", 5);
    tgrp.get("Cells", 3, 5).put("Value", Variant::Number(12.5));
    // Rotation and shrink read back as set, while the untouched alignments stay general and
    // bottom.
    tgrp.get("Cells", 3, 5).put("Orientation", 90);
    tgrp.get("Cells", 3, 5).put("ShrinkToFit", true);
    tgrp.get("Cells", 4, 3).put("NumberFormat", "@");
    // A number put into a cell formatted "@" is stored as the string "s:7".
    tgrp.get("Cells", 4, 3).put("Value", 7);
    for (int item = 1; item <= 4; ++item) {
        // Weight 2 reads back as thin. The expectations check both corners, C3 and D4, with all
        // four sides.
        tgrp.get("Range", "C3:D4").get("Borders").get("Item", item).put("LineStyle", 7);
        tgrp.get("Range", "C3:D4").get("Borders").get("Item", item).put("Weight", 2);
    }
    // Only columns A and C get widths, so col.B must be missing from the read-back altogether.
    tgrp.get("Columns", "C:C").put("ColumnWidth", 6.14f);

    // FreezePanes freezes at the active sheet's selected cell: C3 on TGRP, then B2 on DLU. DLU
    // stays selected, so it is the "active" sheet in the file. Лист3 is never frozen.
    tgrp.get("Range", "C3").get("Select");
    excel.get("ActiveWindow").put("FreezePanes", true);
    const Object dlu = excel.get("Sheets", "DLU");
    dlu.get("Select");
    dlu.get("Range", "B2").get("Select");
    excel.get("ActiveWindow").put("FreezePanes", true);

    const auto book = Active();
    EXPECT_TRUE(book->Modified());
    const fs::path path = dir / "result.xlsx";
    Save(book, path);
    EXPECT_FALSE(book->Modified());
    EXPECT_EQ(book->Path(), path.string());

    // facts maps "sheet!cell.aspect" to text: "s:" marks strings, "n:" numbers, and "-" an empty
    // cell. operator[] turns a missing key into "", which is what Лист3!freeze expects. Checks
    // that a key is missing use count instead.
    auto facts = ReadBack(path.string());
    const std::map<std::string, std::string> expected = {
        {"sheets", "TGRP|DLU|Лист3"},
        {"active", "DLU"},
        {"TGRP!freeze", "C3"},
        {"DLU!freeze", "B2"},
        {"Лист3!freeze", ""},
        {"TGRP!merges", "A1:A2"},
        {"TGRP!row.2", "24.75"},
        {"TGRP!A1.value", "s:Направление"},
        {"TGRP!A1.format", "@"},
        {"TGRP!A1.font", "size=10 bold=1 color=auto"},
        {"TGRP!A1.align", "h=center v=center wrap=1 shrink=0 rotation=0"},
        {"TGRP!A1.border", "left=medium right=medium top=medium bottom=medium"},
        {"TGRP!A2.value", "-"},
        {"TGRP!A2.cellborder", "left=medium right=medium top=medium bottom=medium"},
        {"TGRP!C3.value", "s:15"},
        {"TGRP!C3.font", "size=8 bold=1 color=FF0000"},
        {"TGRP!C3.border", "left=thin right=thin top=thin bottom=thin"},
        {"TGRP!D3.value", "n:15"},
        {"TGRP!D3.font", "size=11 bold=0 color=0000FF"},
        {"TGRP!D4.border", "left=thin right=thin top=thin bottom=thin"},
        {"TGRP!E3.value", "n:12.5"},
        {"TGRP!E3.align", "h=general v=bottom wrap=0 shrink=1 rotation=90"},
        {"TGRP!C4.value", "s:7"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(facts[key], value) << key;
    // Widths come back padded to whole pixels.
    EXPECT_TRUE(Near(facts["TGRP!col.A"], 13, 0.75)) << facts["TGRP!col.A"];
    EXPECT_TRUE(Near(facts["TGRP!col.C"], 6.14, 0.75)) << facts["TGRP!col.C"];
    EXPECT_EQ(facts.count("TGRP!col.B"), 0u);
    // Nothing was ever put in A3, so the file must hold no entry for it.
    EXPECT_EQ(facts.count("TGRP!A3.value"), 0u);
}

// The file is written one row after the other: merges over rows without cells, values
// hidden under a merge, heights below the last cell all come out as the model holds them.
// (openpyxl shows a merged cell's own border only as "cellborder".)
TEST_F(EngineXlsx, RowsMergesAndHeightsBeyondTheCells) {
    excel.get("WorkBooks").call("add");
    const Object sheet = excel.get("WorkSheets", 1);
    // Only Weight is set, with no LineStyle: weight 3 still reads back as medium and weight 2 as
    // thin.
    const auto frame = [&sheet](const char* address, int weight) {
        for (int item = 1; item <= 4; ++item)
            sheet.get("Range", address).get("Borders").get("Item", item).put("Weight", weight);
    };
    sheet.get("Cells", 2, 2).put("Value", "сверху");
    frame("B2", 3);
    // B2 is framed before the merge. The frame then shows as cellborder on the hidden cells C3, B4
    // and C4.
    sheet.get("Range", "B2:C4").put("MergeCells", true);
    // Values put into cells under a merge, before or after it, read back as empty "-".
    sheet.get("Cells", 3, 3).put("Value", "под слиянием");
    sheet.get("Cells", 4, 2).put("Value", 7);
    // This merge covers cells never written: the merge is listed, but F8 gets no border.
    sheet.get("Range", "E6:F8").put("MergeCells", true);
    frame("E10", 2);
    sheet.get("Range", "E10:E12").put("MergeCells", true);
    // Row 15 lies below every cell, and its height is still written.
    sheet.get("Rows", "15:15").put("RowHeight", 30.0f);

    const fs::path path = dir / "rows.xlsx";
    Save(Active(), path);
    auto facts = ReadBack(path.string());
    const std::string medium = "left=medium right=medium top=medium bottom=medium";
    const std::map<std::string, std::string> expected = {
        {"Лист1!merges", "B2:C4 E10:E12 E6:F8"},
        {"Лист1!B2.value", "s:сверху"},
        {"Лист1!C3.value", "-"},
        {"Лист1!C3.cellborder", medium},
        {"Лист1!B4.value", "-"},
        {"Лист1!B4.cellborder", medium},
        {"Лист1!C4.cellborder", medium},
        {"Лист1!E12.cellborder", "left=thin right=thin top=thin bottom=thin"},
        {"Лист1!F8.cellborder", "-"}, // a merge over unstyled cells writes none of them
        {"Лист1!row.15", "30"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(facts[key], value) << key;
}

TEST_F(EngineXlsx, OpenedJournalSavesItsValues) {
    // Values keep their types: A5 stays the string "14", and A7 stays the text "2024-03-15" rather
    // than becoming a date.
    excel.get("WorkBooks").call("Open", Fixture("journal_small.xls"));
    const fs::path path = dir / "journal.xlsx";
    Save(Active(), path);
    auto facts = ReadBack(path.string());
    const std::map<std::string, std::string> expected = {
        {"sheets", "Журнал|Второй лист"},      {"Журнал!A3.value", "n:12"},
        {"Журнал!D3.value", "s:Москва"},       {"Журнал!A5.value", "s:14"},
        {"Журнал!A6.value", "n:12.5"},         {"Журнал!A7.value", "s:2024-03-15"},
        {"Второй лист!B3.value", "n:1000000"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(facts[key], value) << key;
}

// The program with a window runs in its user's locale, as Qt sets it from LANG; the staff's
// is Russian, whose numbers have a decimal comma.
TEST_F(EngineXlsx, SavedInARussianLocaleTheNumbersStillRead) {
    excel.get("WorkBooks").call("add");
    const Object sheet = excel.get("WorkSheets", 1);
    sheet.get("Cells", 1, 1).put("Value", Variant::Number(12.5));
    sheet.get("Columns", "A:A").put("ColumnWidth", 6.14f);
    sheet.get("Rows", "1:1").put("RowHeight", 24.75f);
    // ASSERT stops the test when the locale is missing, instead of letting it pass in the C
    // locale. A failed setlocale leaves the locale unchanged.
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr)
        << "no ru_RU.UTF-8 locale: scripts/install-deps.sh makes it";
    const fs::path path = dir / "ru.xlsx";
    Save(Active(), path);
    char shown[8];
    // Formatted after the save: "0,5" shows the Russian locale is still in force, so the saver
    // restored whatever it changed. Eight bytes hold "0,5" easily.
    std::snprintf(shown, sizeof shown, "%.1f", 0.5);
    // Goes back to "C" before any check, so later tests do not run with a decimal comma.
    std::setlocale(LC_ALL, "C");
    EXPECT_STREQ(shown, "0,5") << "the saving changed the locale it ran in";

    auto facts = ReadBack(path.string());
    // The file holds numbers with a decimal point: 12.5 and 24.75 read back unchanged, although
    // they were written under a comma locale.
    EXPECT_EQ(facts["Лист1!A1.value"], "n:12.5");
    EXPECT_EQ(facts["Лист1!row.1"], "24.75");
    EXPECT_TRUE(Near(facts["Лист1!col.A"], 6.14, 0.75)) << facts["Лист1!col.A"];
}

TEST_F(EngineXlsx, ControlCharactersStillGiveAReadableFile) {
    excel.get("WorkBooks").call("add");
    const Object sheet = excel.get("WorkSheets", 1);
    // The literals are split because 'b' and 'c' are hex digits: "\x01b" would be read as one
    // escape. The length 5 keeps all five bytes.
    sheet.get("Cells", 1, 1)
        .put("Value", std::string("a\x01"
                                  "b\x1f"
                                  "c",
                                  5));
    // The explicit length 7 keeps the embedded NUL, where a plain char pointer would end the
    // string.
    sheet.get("Cells", 1, 2).put("Value", std::string("nul\0end", 7));
    sheet.get("Cells", 1, 3)
        .put("Value", "bad\xff"
                      "byte");
    sheet.get("Cells", 1, 4).put("Value", "tab\tand\nline");
    sheet.get("Cells", 1, 5).put("Value", "<&>\"'");
    const fs::path path = dir / "control.xlsx";
    Save(Active(), path);
    auto facts = ReadBack(path.string());
    // The control bytes, the NUL and the invalid byte 0xff each come back as U+FFFD. The tab
    // survives, and the newline appears in the fact as a backslash followed by n.
    EXPECT_EQ(facts["Лист1!A1.value"], "s:a\uFFFDb\uFFFDc");
    EXPECT_EQ(facts["Лист1!B1.value"], "s:nul\uFFFDend");
    EXPECT_EQ(facts["Лист1!C1.value"], "s:bad\uFFFDbyte");
    EXPECT_EQ(facts["Лист1!D1.value"], "s:tab\tand\\nline");
    // The characters XML escapes come back unchanged.
    EXPECT_EQ(facts["Лист1!E1.value"], "s:<&>\"'");
}

TEST_F(EngineXlsx, SaveReplacesAnExistingFileWhole) {
    const fs::path path = dir / "book.xlsx";
    // The old content is plain text, not a workbook; the save has to replace it.
    std::ofstream(path) << "старое содержимое";
    excel.get("WorkBooks").call("add");
    excel.get("WorkSheets", 1).get("Cells", 1, 1).put("Value", "новое");
    Save(Active(), path);
    EXPECT_EQ(ReadBack(path.string())["Лист1!A1.value"], "s:новое");
    // Only book.xlsx is left in the folder, with no temporary file beside it.
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"book.xlsx"}));
}

TEST_F(EngineXlsx, FailedSaveLeavesTheTargetAndNoTemporary) {
    // A regular file where a folder should be.
    std::ofstream(dir / "afile") << "x";
    // A folder with content where the file should go: only the rename can fail.
    fs::create_directories(dir / "folder.xlsx");
    std::ofstream(dir / "folder.xlsx" / "inside.txt") << "внутри";
    // A name too long for the file system.
    const fs::path longName = dir / (std::string(251, 'x') + ".xlsx");

    excel.get("WorkBooks").call("add");
    excel.get("WorkSheets", 1).get("Cells", 1, 1).put("Value", "новое");
    const auto book = Active();
    const std::set<std::string> before = Listing(dir);
    // Each target must throw a runtime_error that names it. The book stays modified and the folder
    // listing stays as it was.
    for (const fs::path& target : {dir / "afile" / "out.xlsx", dir / "folder.xlsx", longName,
                                   fs::path("/proc/pelvar_engine_test.xlsx")}) {
        try {
            Save(book, target);
            // ADD_FAILURE rather than FAIL, so the loop still tries the remaining targets.
            ADD_FAILURE() << "saved " << target;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
        }
        EXPECT_TRUE(book->Modified()) << target;
        EXPECT_EQ(Listing(dir), before) << target;
    }
    // The files already in the folder keep their contents after the failed saves.
    EXPECT_EQ(Contents(dir / "folder.xlsx" / "inside.txt"), "внутри");
    EXPECT_EQ(Contents(dir / "afile"), "x");
}

// The file names the font the window draws its cells in, also as its default: a
// spreadsheet application counts the column widths in that font's digits, and so shows
// the columns as wide as the window does.
TEST_F(EngineXlsx, CellsAndWidthsAreInTheFontTheWindowDrawsThemIn) {
    excel.get("WorkBooks").call("add");
    const Object sheet = excel.get("WorkSheets").get("Item", 1);
    TitleCell(sheet, 2, 1, "Направление", 13);
    sheet.get("Cells", 3, 2).put("Value", "plain");
    const fs::path path = dir / "fonts.xlsx";
    Save(Active(), path);
    // facts is const, so .at throws on a missing key rather than inserting an empty one.
    const auto facts = ReadBack(path);
    EXPECT_EQ(facts.at("defaultfont"), "Arial 11");
    EXPECT_EQ(facts.at("Лист1!A2.fontname"), "Arial");
    EXPECT_EQ(facts.at("Лист1!B3.fontname"), "Arial");
    // The title's size 10 and bold stay its own, while the font name comes from the default.
    EXPECT_EQ(facts.at("Лист1!A2.font"), "size=10 bold=1 color=auto");
}

// ---- The page setup a spreadsheet application prints with ----------------------------

// As the program's own printout: landscape A4, the rows and columns above and left of the
// frozen cell on every page, the sheet and where the table came from above, the page below.
TEST_F(EngineXlsx, SheetsPrintAsTheProgramsOwnPrintout) {
    excel.get("WorkBooks").call("add");
    const Object tgrp = excel.get("WorkSheets").get("Item", 1);
    tgrp.put("Name", "TGRP");
    tgrp.get("Cells", 3, 3).put("Value", "15");
    tgrp.get("Range", "C3").get("Select");
    excel.get("ActiveWindow").put("FreezePanes", true);
    const Object dlu = excel.get("Sheets", 2);
    dlu.put("Name", "DLU");
    dlu.get("Cells", 1, 1).put("Value", "x");
    const auto book = Active();
    app->Modify([&](engine::Application&) {
        // The origin is set inside Modify, like the save. The header later shows only the file
        // names, not their folders, and the time as 05.03.2026 08:07.
        book->SetOrigin({"/srv/отчеты/R&D 05.03.txt",
                         {},
                         "/srv/журнал.xls",
                         testfiles::LocalTime(2026, 3, 5, 8, 7)});
    });
    const fs::path path = dir / "printed.xlsx";
    Save(book, path);
    const auto facts = ReadBack(path);
    // The file writes "&" as "&&", the way a header says it is no code.
    const std::string heading =
        "Отчёт: R&&D 05.03.txt   Журнал: журнал.xls   Таблица составлена 05.03.2026 08:07";
    // Every sheet gets the same page setup, including Лист3, which the test never touched.
    for (const char* sheet : {"TGRP", "DLU", "Лист3"}) {
        SCOPED_TRACE(sheet);
        const std::string s = sheet;
        EXPECT_EQ(facts.at(s + "!page"), "orientation=landscape paper=9");
        EXPECT_EQ(facts.at(s + "!margins"),
                  "left=0.3937007874015748 right=0.3937007874015748 top=0.75 bottom=0.75 "
                  "header=0.3 footer=0.3");
        EXPECT_EQ(facts.at(s + "!header.left"), "&A");
        EXPECT_EQ(facts.at(s + "!header.left.font"), "-,Bold");
        EXPECT_EQ(facts.at(s + "!header.right"), heading);
        EXPECT_EQ(facts.at(s + "!footer.center"), "стр. &P из &N");
    }
    // The freeze at C3 repeats rows 1 to 2 and columns A to B on every page: the rows above the
    // frozen cell and the columns to its left.
    EXPECT_EQ(facts.at("TGRP!titles"), "rows=$1:$2 columns=$A:$B");
    EXPECT_EQ(facts.at("DLU!titles"), "rows=- columns=-") << "nothing frozen there";
}

// A header holds 255 characters: a long name is cut short, and the file still reads; a
// book opened from a file names nothing.
TEST_F(EngineXlsx, APageHeaderStaysWithinItsLimit) {
    excel.get("WorkBooks").call("add");
    excel.get("WorkSheets").get("Item", 1).get("Cells", 1, 1).put("Value", "x");
    const auto book = Active();
    const fs::path plain = dir / "plain.xlsx";
    Save(book, plain);
    // A book with no origin gets no right header at all.
    EXPECT_EQ(ReadBack(plain).count("Лист1!header.right"), 0u);

    // 300 characters are more than the 255 a header can hold on its own.
    const std::string name(300, 'a');
    app->Modify([&](engine::Application&) {
        book->SetOrigin({"/srv/" + name + "&.txt",
                         {},
                         "/srv/journal.xls",
                         testfiles::LocalTime(2026, 3, 5, 8, 7)});
    });
    const fs::path path = dir / "long.xlsx";
    Save(book, path);
    // .at throws if the header is missing, so even the shortened header has to be in the file.
    const std::string header = ReadBack(path).at("Лист1!header.right");
    EXPECT_TRUE(header.starts_with("Отчёт: aaaa")) << header;
    // The cut drops the end of the name, including the "&" and the journal and date parts, and
    // marks the cut with an ellipsis.
    EXPECT_TRUE(header.ends_with("a…")) << header;
    // The whole header, with its left part "&L&\"-,Bold\"&A&R", within 255 bytes.
    EXPECT_LE(header.size() + 14, 255u);
}

} // namespace
