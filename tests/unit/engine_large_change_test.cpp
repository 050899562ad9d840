/*
 * Checks that the per-change cell limit counts only the cells a change would add. The fixture
 * stores more cells than kMaxCellsPerChange by writing them one row at a time. The tests then
 * restyle all of them in one call, and expect ranges that reach past the stored rows or columns to
 * throw std::invalid_argument with the store untouched. Merge still counts its whole range. A
 * separate test restyles a range that holds thirty distinct font sizes and counts the resulting
 * entries in the style table.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/model/workbook.h"
#include "spreadsheet/engine/model/worksheet.h"

// A change over a range larger than the limit is fine when its cells are already stored (the
// frame of a long table); only cells it would add count against the limit.
namespace {

using engine::CellRange;
using engine::kMaxCellsPerChange;

constexpr int kColumns = 1000;
// Worked number: the rows times 1000 columns is floor(limit/1000)*1000 + 50000, which is always
// more than the limit by over 49,000 cells.
constexpr int kRows = kMaxCellsPerChange / kColumns + 50; // more stored cells than the limit

class LargeChange : public ::testing::Test {
protected:
    void SetUp() override {
        app = engine::NewApplication(1);
        app->Modify([&](engine::Application& a) {
            engine::Worksheet& sheet = a.AddWorkbook()->Sheet(0);
            // Each SetValue covers a single row of kColumns cells, so no single call reaches the
            // total that the tests below change at once.
            for (int r = 1; r <= kRows; ++r)
                sheet.SetValue(CellRange{r, 1, r, kColumns}, std::string("0"));
        });
    }

    // Every call reaches the first sheet of the only workbook, through Modify, so the tests change
    // the model the same way the fixture filled it.
    template <typename F> void OnSheet(F&& f) {
        app->Modify([&](engine::Application& a) { f(a.Workbooks().front()->Sheet(0)); });
    }

    std::shared_ptr<engine::Application> app;
};

TEST_F(LargeChange, StyleOfStoredCellsBeyondTheLimit) {
    const CellRange all{1, 1, kRows, kColumns};
    // Guards the premise: if the stored block fit under the limit, the no-throw check below would
    // prove nothing.
    ASSERT_GT(all.CellCount(), kMaxCellsPerChange);
    OnSheet([&](engine::Worksheet& sheet) {
        EXPECT_NO_THROW(sheet.ChangeStyle(all, [](engine::Style& s) { s.bold = true; }));
        EXPECT_TRUE(sheet.StyleAt({1, 1}).bold);
        EXPECT_TRUE(sheet.StyleAt({kRows, kColumns}).bold);
        // Extents staying at kRows by kColumns show that the restyle added no cells.
        EXPECT_EQ(sheet.Cells().RowCount(), kRows);
        EXPECT_EQ(sheet.Cells().ColumnCount(), kColumns);
    });
}

TEST_F(LargeChange, NewCellsBeyondTheLimitAreRefusedAndNothingChanges) {
    struct Case {
        const char* what;
        CellRange range;
    };
    // Each range holds cells beyond the stored block: new rows below it, new columns to its right
    // (one column more than double), or a column spanning every row of the sheet.
    const Case cases[] = {
        {"below the stored rows", CellRange{kRows + 1, 1, kRows + 1001, kColumns}},
        {"right of the stored columns", CellRange{1, 1, kRows, kColumns * 2 + 1}},
        {"a whole column", CellRange{1, kColumns + 1, engine::kMaxRows, kColumns + 1}},
    };
    for (const Case& c : cases) {
        OnSheet([&](engine::Worksheet& sheet) {
            EXPECT_THROW(sheet.ChangeStyle(c.range, [](engine::Style& s) { s.bold = true; }),
                         std::invalid_argument)
                << c.what;
            EXPECT_THROW(sheet.SetValue(c.range, 1.0), std::invalid_argument) << c.what;
            // The unchanged extents and the unbolded A1, which lies inside the second range, show
            // that a refused change applies nothing, not even to stored cells.
            EXPECT_EQ(sheet.Cells().RowCount(), kRows) << c.what;
            EXPECT_EQ(sheet.Cells().ColumnCount(), kColumns) << c.what;
            EXPECT_FALSE(sheet.StyleAt({1, 1}).bold) << c.what;
        });
    }
}

TEST_F(LargeChange, MergeStillCountsEveryCellOfItsRange) {
    OnSheet([&](engine::Worksheet& sheet) {
        // The block is entirely stored, yet Merge is refused: unlike style and value changes, its
        // count includes cells that already exist.
        EXPECT_THROW(sheet.Merge(CellRange{1, 1, kRows, kColumns}), std::invalid_argument);
        EXPECT_TRUE(sheet.Merges().empty());
    });
}

} // namespace

namespace {

// Each cell keeps what set it apart and gets the change, however many styles the range has.
TEST(RangeRestyle, EveryStyleOfTheRangeChangedOnce) {
    const auto app = engine::NewApplication(1);
    app->Modify([](engine::Application& a) {
        engine::Worksheet& sheet = a.AddWorkbook()->Sheet(0);
        constexpr int kStyles = 30; // more than fit the short memo
        for (int c = 1; c <= kStyles; ++c)
            for (int r = 1; r <= 3; ++r)
                sheet.ChangeStyle(CellRange::Cell(r, c), [c](engine::Style& s) {
                    // Column c gets size 20 + c, so the columns hold 30 different styles, sizes 21
                    // to 50.
                    s.fontSize = static_cast<float>(20 + c);
                });
        // One change over 90 cells that carry 30 different starting styles.
        sheet.ChangeStyle(CellRange{1, 1, 3, kStyles}, [](engine::Style& s) { s.bold = true; });
        for (int c = 1; c <= kStyles; ++c)
            for (int r = 1; r <= 3; ++r) {
                EXPECT_TRUE(sheet.StyleAt({r, c}).bold) << r << "," << c;
                EXPECT_EQ(sheet.StyleAt({r, c}).fontSize, static_cast<float>(20 + c))
                    << r << "," << c;
            }
        // The default style, the 30 sizes and the 30 bold sizes.
        EXPECT_EQ(a.Workbooks().front()->Styles().Count(), 61u);
    });
}

} // namespace
