// Opening .xls workbooks that other writers made (see tests/fixtures/make_xls_fixtures.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/dispatch.h"
#include "tests/support/variant_printer.h"

namespace {

using automation::AutomationError;
using automation::Object;
using automation::Variant;

std::string Fixture(const std::string& name) {
    return std::string(PELVAR_FIXTURES) + "/" + name;
}

class EngineXls : public ::testing::TestWithParam<const char*> {
protected:
    std::shared_ptr<engine::Application> app = engine::NewApplication();
    Object excel = engine::ApplicationObject(app);
};

TEST_P(EngineXls, OpensEverySheetWithItsValues) {
    const Object result = excel.get("WorkBooks").call("add");
    const Object journal = excel.get("WorkBooks").call("Open", Fixture(GetParam()));
    EXPECT_EQ(journal.get("Name"), Variant(GetParam()));
    EXPECT_EQ(excel.get("WorkBooks", 2).get("Name"), Variant(GetParam()));
    EXPECT_EQ(journal.get("WorkSheets").get("Count"), Variant(2));

    // The application reaches the journal, now the active workbook.
    const Object first = excel.get("WorkSheets", 1);
    EXPECT_EQ(first.get("Name"), Variant("Журнал"));
    struct Case {
        int row;
        int column;
        Variant value;
        const char* text;
    };
    const Case cases[] = {
        {1, 1, Variant("Кросс-журнал"), "Кросс-журнал"},
        {2, 4, Variant("Направление"), "Направление"},
        {3, 1, Variant::Number(12), "12"},
        {3, 2, Variant::Number(3), "3"},
        {3, 4, Variant("Москва"), "Москва"},
        {4, 4, Variant("Санкт-Петербург"), "Санкт-Петербург"},
        {5, 1, Variant("14"), "14"}, // digits stored as text stay text
        {6, 1, Variant::Number(12.5), "12.5"},
        {6, 2, Variant::Number(-4), "-4"},
        {6, 4, Variant(), ""},
        {7, 1, Variant("2024-03-15"), "2024-03-15"}, // a date comes as text
        {7, 5, Variant("за пустой строкой"), "за пустой строкой"},
        {8, 1, Variant(), ""},
    };
    for (const Case& c : cases) {
        const Variant v = first.get("Cells", c.row, c.column).get("Value");
        EXPECT_EQ(v, c.value) << "row " << c.row << ", column " << c.column;
        EXPECT_EQ(v.ToText(), c.text) << "row " << c.row << ", column " << c.column;
    }

    const Object second = journal.get("WorkSheets", 2);
    EXPECT_EQ(second.get("Name"), Variant("Второй лист"));
    EXPECT_EQ(second.get("Cells", 1, 1).get("Value"), Variant("B-лист"));
    EXPECT_EQ(second.get("Cells", 3, 2).get("Value").ToText(), "1000000");
    EXPECT_EQ(second.get("Cells", 4, 3).get("Value").ToText(), "0.25");

    app->Read([](const engine::Application& a) {
        const auto& book = *a.ActiveWorkbook();
        EXPECT_FALSE(book.Modified());
        EXPECT_EQ(book.Sheet(0).UsedExtent(), (engine::CellPos{7, 5}));
    });

    // Closing the journal makes the result workbook active again.
    excel.get("WorkBooks", 2).call("Close");
    EXPECT_EQ(excel.get("WorkSheets", 1).get("Name"), Variant("Лист1"));
    (void)result;
}

INSTANTIATE_TEST_SUITE_P(Biff, EngineXls,
                         ::testing::Values("journal_small.xls", "journal_small_biff5.xls"),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "Biff8" : "Biff5");
                         });

TEST(EngineXlsOpen, SamePathTwiceGivesTwoWorkbooks) {
    const auto app = engine::NewApplication();
    const Object excel = engine::ApplicationObject(app);
    const Object a = excel.get("WorkBooks").call("Open", Fixture("journal_small.xls"));
    const Object b = excel.get("WorkBooks").call("Open", Fixture("journal_small.xls"));
    a.get("WorkSheets", 1).get("Cells", 3, 1).put("Value", "изменено");
    EXPECT_EQ(b.get("WorkSheets", 1).get("Cells", 3, 1).get("Value"), Variant::Number(12));
    EXPECT_EQ(excel.get("WorkBooks").get("Count"), Variant(2));
}

TEST(EngineXlsOpen, WhatIsNoWorkbookFailsAndChangesNothing) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("pelvar_engine_xls_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "empty.xls").close();
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {(dir / "missing.xls").string(), "не найден"},
        {Fixture("not_a_workbook.xls"), "не является книгой"},
        {Fixture("truncated.xls"), "файл повреждён"},
        {(dir / "empty.xls").string(), "файл пуст"},
        {dir.string(), "не файл"},
        {"", "не найден"},
    };
    const auto app = engine::NewApplication();
    const Object excel = engine::ApplicationObject(app);
    excel.get("WorkBooks").call("add");
    for (const Case& c : cases) {
        try {
            excel.get("WorkBooks").call("Open", c.path);
            ADD_FAILURE() << "opened " << c.path;
        } catch (const AutomationError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("\"Open\""), std::string::npos) << message;
            EXPECT_NE(message.find(c.path), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        EXPECT_EQ(excel.get("WorkBooks").get("Count"), Variant(1)) << c.path;
        EXPECT_EQ(excel.get("WorkSheets", 1).get("Name"), Variant("Лист1")) << c.path;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
