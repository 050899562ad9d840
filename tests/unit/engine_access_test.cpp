// Who gets at the engine's model when: calls and readers on several threads, and the
// notices that listeners hear.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/dispatch.h"
#include "tests/support/variant_printer.h"

namespace {

using automation::Object;
using automation::Variant;
using engine::Application;

class EngineAccess : public ::testing::Test {
protected:
    void SetUp() override { excel.get("WorkBooks").call("add"); }

    // Texts of A1 and B1 of the first sheet, read in one access.
    std::pair<std::string, std::string> FirstRow() const {
        return app->Read([](const Application& a) {
            const engine::Worksheet& s = a.ActiveWorkbook()->Sheet(0);
            return std::pair{s.ValueTextAt({1, 1}), s.ValueTextAt({1, 2})};
        });
    }

    std::shared_ptr<Application> app = engine::NewApplication();
    Object excel = engine::ApplicationObject(app);
};

// A thread that calls often enough goes without the lock; a reader on another thread must
// still never see a call half done.
TEST_F(EngineAccess, ReadersNeverSeeHalfACallOfABusyThread) {
    constexpr int kReads = 40;
    const Object pair = excel.get("WorkSheets", 1).get("Range", "A1:B1");
    pair.put("Value", "0");
    std::atomic<int> reads{0};
    std::atomic<int> written{0};
    std::atomic<bool> torn{false};
    // Writes on until every read has come in the middle of its writing.
    std::thread writer([&] {
        for (int i = 1; reads < kReads && !torn; ++i) {
            pair.put("Value", std::to_string(i));
            written = i;
        }
    });
    while (written == 0)
        std::this_thread::yield();
    // Reads now and then, so that the writer has the model to itself in between.
    std::string seen;
    for (; reads < kReads && !torn; ++reads) {
        const auto [a, b] = FirstRow();
        if (a != b) {
            seen = "A1 " + a + ", B1 " + b + " at read " + std::to_string(reads);
            torn = true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(reads % 2 ? 10 : 2000));
    }
    writer.join();
    EXPECT_FALSE(torn) << seen;
    const std::string last = std::to_string(written);
    EXPECT_EQ(FirstRow(), (std::pair<std::string, std::string>{last, last}));
}

// The calling thread has had the model to itself for a long time; a reader that comes now
// still holds the calls off until it is done.
TEST_F(EngineAccess, AThreadThatWentWithoutTheLockWaitsForAReader) {
    const Object cell = excel.get("WorkSheets", 1).get("Cells", 1, 1);
    for (int i = 0; i < 5000; ++i)
        cell.put("Value", "x");
    std::atomic<bool> reading{false};
    std::atomic<bool> written{false};
    std::thread reader([&] {
        app->Read([&](const Application&) {
            reading = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(written.load()) << "a call ran while the model was being read";
        });
    });
    while (!reading)
        std::this_thread::yield();
    cell.put("Value", "y");
    written = true;
    reader.join();
    EXPECT_EQ(cell.get("Value"), Variant("y"));
}

TEST_F(EngineAccess, ABurstOfChangesIsOneNoticeUntilItHasBeenSeen) {
    int notices = 0;
    app->SetChangeListener([&notices] { ++notices; });
    const Object cell = excel.get("WorkSheets", 1).get("Cells", 1, 1);
    cell.put("Value", "a");
    cell.put("Value", "b");
    cell.get("Font").put("Bold", true);
    EXPECT_EQ(notices, 1);
    app->ChangesSeen();
    cell.get("Value"); // reading is no change
    EXPECT_EQ(notices, 1);
    cell.put("Value", "c");
    cell.put("Value", "d");
    EXPECT_EQ(notices, 2);
    // A new listener hears the next change.
    int heardByNew = 0;
    app->SetChangeListener([&heardByNew] { ++heardByNew; });
    cell.put("Value", "e");
    EXPECT_EQ(heardByNew, 1);
    EXPECT_EQ(notices, 2);
}

} // namespace
