// Opening .xls workbooks that other writers made (see tests/fixtures/make_xls_fixtures.py).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/child_process.h"
#include "spreadsheet/engine/formats/book_reading.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/dispatch.h"
#include "tests/support/reader_in_process.h"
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

// The reader's child misbehaving in the ways a library tripped up by a file makes it
// misbehave: each becomes the damaged-file error, and the engine is as it was.
struct ChildFault {
    const char* name;
    // Runs in the child with the whole answer the reader would hand over.
    std::function<int(int out, const std::string& answer)> handOver;
    bool opens = false;
};

bool WriteAll(int out, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(out, bytes.data(), bytes.size());
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void PrintTo(const ChildFault& c, std::ostream* os) {
    *os << c.name;
}

const ChildFault kChildFaults[] = {
    {"WholeAnswer",
     [](int out, const std::string& answer) { return WriteAll(out, answer) ? 0 : 1; }, true},
    {"Crashes",
     [](int out, const std::string& answer) {
         WriteAll(out, answer.substr(0, answer.size() / 2));
         std::raise(SIGSEGV);
         return 0;
     }},
    {"Hangs",
     [](int out, const std::string& answer) {
         WriteAll(out, answer.substr(0, answer.size() / 2));
         for (;;)
             ::pause();
         return 0;
     }},
    {"WritesTruncatedBytes",
     [](int out, const std::string& answer) {
         return WriteAll(out, answer.substr(0, answer.size() - 3)) ? 0 : 1;
     }},
    {"WritesNothing", [](int, const std::string&) { return 0; }},
};

class ReaderContainment : public ::testing::TestWithParam<ChildFault> {
protected:
    void SetUp() override {
        const auto handOver = GetParam().handOver;
        engine::SetReaderIsolation(
            {[handOver](const engine::ReaderIsolation::Work& work,
                        std::chrono::milliseconds limit) {
                 return platform::RunInChild(
                     [&](int out) { return handOver(out, testreader::RunInThisProcess(work)); },
                     limit);
             },
             kLimit});
    }
    void TearDown() override { engine::SetReaderIsolation({}); }

    struct State {
        std::vector<std::string> books;
        std::string active;
        std::string activeSheet;
        uint64_t changes = 0;
        bool operator==(const State&) const = default;
    };
    State Now() const {
        return app->Read([](const engine::Application& a) {
            State state;
            for (const auto& book : a.Workbooks())
                state.books.push_back(book->Name());
            state.active = a.ActiveWorkbook()->Name();
            state.activeSheet = a.ActiveWorkbook()->ActiveSheet().Name();
            state.changes = a.ChangeCount();
            return state;
        });
    }

    static constexpr std::chrono::milliseconds kLimit{300};
    std::shared_ptr<engine::Application> app = engine::NewApplication();
    Object excel = engine::ApplicationObject(app);
};

TEST_P(ReaderContainment, ABadChildIsADamagedFileAndTheEngineIsAsItWas) {
    excel.get("WorkBooks").call("add");
    const State before = Now();
    const std::string path = Fixture("journal_small.xls");
    if (GetParam().opens) {
        const Object journal = excel.get("WorkBooks").call("Open", path);
        EXPECT_EQ(journal.get("WorkSheets", 1).get("Cells", 3, 4).get("Value"), Variant("Москва"));
        return;
    }
    try {
        excel.get("WorkBooks").call("Open", path);
        FAIL() << "opened";
    } catch (const AutomationError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("файл повреждён"), std::string::npos) << message;
    }
    EXPECT_EQ(Now(), before);
    EXPECT_EQ(excel.get("WorkSheets", 1).get("Cells", 3, 4).get("Value"), Variant());
}

INSTANTIATE_TEST_SUITE_P(Faults, ReaderContainment, ::testing::ValuesIn(kChildFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReaderContainmentLimit, AStuckChildIsEndedAtTheLimitSetForIt) {
    engine::SetReaderIsolation(
        {[](const engine::ReaderIsolation::Work&, std::chrono::milliseconds limit) {
             return platform::RunInChild(
                 [](int) {
                     for (;;)
                         ::pause();
                     return 0;
                 },
                 limit);
         },
         std::chrono::milliseconds(250)});
    const auto app = engine::NewApplication();
    const Object excel = engine::ApplicationObject(app);
    try {
        excel.get("WorkBooks").call("Open", Fixture("journal_small.xls"));
        ADD_FAILURE() << "opened";
    } catch (const AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("не уложился в 250 мс"), std::string::npos)
            << e.what();
    }
    engine::SetReaderIsolation({});
}

} // namespace
