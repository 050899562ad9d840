/*
 * Drives the list of what got worse since the previous report, opened from the history window,
 * with real widgets. Keep seeds an SQLite history with three reports a day apart; WorseShown shows
 * the history window, waits for its read, clicks the button and waits until the worse window is
 * visible. The tests then read its table, clipboard, printed PDF and saved workbook, check the
 * case of a single report, and mark and unmark a line as known. Only the last two reports decide
 * the list.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>

#include "history/sqlite/sqlite_history.h"
#include "history/view/history_window.h"
#include "history/view/mark_dialog.h"
#include "history/view/worse_window.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/test_files.h"

// «Что ухудшилось с прошлого отчета» in the history window: read off the window's thread,
// shown, copied, printed and saved, with the real widgets.
namespace {

using history::view::HistoryWindow;
using history::view::WorseWindow;

constexpr int64_t kStart = 1764547200; // 2025-12-01 00:00 UTC
// Seconds in one day, the spacing of the reports.
constexpr int64_t kDay = 86400;

class WorseGui : public GuiTest {
protected:
    // The history lies directly in dir_, not in the data folder.
    std::string HistoryFile() const { return (dir_ / "history.sqlite").string(); }

    // Three reports a day apart. Between the last two, line 10-0-0's slips go 2 -> 9 (+7, more
    // than 5 a day) and its AIS 12-50 MS 1 -> 2; line 11-0-0's HDB3-5 SECONDS 0 -> 40; line 12-0-0
    // stays. The first report's values would make every line grow.
    void Keep() {
        auto store = history::OpenSqliteHistory(HistoryFile());
        // Values of each line per report, indexed by r.
        const int32_t slips[] = {0, 2, 9}, ais[] = {0, 1, 2}, hdb[] = {0, 0, 40};
        for (int r = 0; r < 3; ++r) {
            history::StoredLine slipping, coding, quiet;
            slipping.key = {10, 0, 0};
            slipping.direction = "Тверь";
            // Counter 42 shows as SLIP COUNTER VALUE, 0 as AIS 12-50 MS and 36 as HDB3-5 SECONDS
            // in the worse table.
            slipping.counters[42] = slips[r];
            slipping.counters[0] = ais[r];
            coding.key = {11, 0, 0};
            coding.direction = "Клин";
            coding.counters[36] = hdb[r];
            quiet.key = {12, 0, 0};
            // 0, then 3 and 3: the line grows only between the first two reports, so it stays off
            // the list.
            quiet.counters[5] = r == 0 ? 0 : 3;
            // Paths and hashes differ per report, so all three are stored.
            store->AddReport({"/a/r" + std::to_string(r) + ".txt", 1, "h" + std::to_string(r),
                              kStart + r * kDay, 0},
                             {slipping, coding, quiet});
        }
    }

    [[nodiscard]] static bool Settled(const HistoryWindow& window) {
        return testwait::WaitFor([&] { return !window.Reading(); });
    }

    // The window shown and what got worse read and shown from it.
    [[nodiscard]] static bool WorseShown(HistoryWindow& window) {
        // The window is shown before the wait, as the worse window is opened from it.
        window.show();
        if (!Settled(window))
            return false;
        window.WorseButton()->click();
        // Worse() stays null until the button is clicked, so the wait checks it before asking
        // whether it is visible.
        return testwait::WaitFor([&] { return window.Worse() && window.Worse()->isVisible(); });
    }

    // Reads each cell's text row by row, column by column.
    static std::vector<std::vector<QString>> Cells(const QTableWidget& table) {
        std::vector<std::vector<QString>> rows;
        for (int r = 0; r < table.rowCount(); ++r) {
            std::vector<QString> row;
            for (int c = 0; c < table.columnCount(); ++c)
                row.push_back(table.item(r, c)->text());
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(WorseGui, TheListIsReadShownCopiedPrintedAndSaved) {
    Keep();
    HistoryWindow window(history::OpenSqliteHistory(HistoryFile()), dialogs);
    ASSERT_TRUE(WorseShown(window));
    WorseWindow& worse = *window.Worse();

    // HDB3-5's 40 first: the line that grew most.
    const std::vector<std::vector<QString>> want = {
        {"Клин", "11-0-0", "HDB3-5 SECONDS", "0", "40", "40", "", ""},
        {"Тверь", "10-0-0", "SLIP COUNTER VALUE", "2", "9", "7", "ухудшение", ""},
        {"Тверь", "10-0-0", "AIS 12-50 MS", "1", "2", "1", "", ""},
    };
    // Rows come by growth, highest first: 40, 7, 1; only the slips, +7 in a day against more than
    // 5 a day, get the attention mark.
    EXPECT_EQ(Cells(*worse.Table()), want);
    EXPECT_EQ(worse.Table()->horizontalHeaderItem(history::view::kWorseGrowth)->text(), "Рост");
    // The row with an attention mark has a different background from the plain first row.
    EXPECT_NE(worse.Table()->item(1, 0)->background(), worse.Table()->item(0, 0)->background())
        << "the row that needs attention is shaded";
    // The label names the two compared reports, r1 then r2.
    EXPECT_TRUE(worse.Reports()->text().contains("r1.txt → "))
        << worse.Reports()->text().toStdString();
    EXPECT_TRUE(worse.Reports()->text().endsWith("r2.txt"))
        << worse.Reports()->text().toStdString();

    // With nothing selected the copy holds every row, tab-separated, under a header line.
    worse.CopyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(),
              "Направление\tLTG\tСчетчик\tБыло\tСтало\tРост\tВнимание\tОтметка\n"
              "Клин\t11-0-0\tHDB3-5 SECONDS\t0\t40\t40\t\t\n"
              "Тверь\t10-0-0\tSLIP COUNTER VALUE\t2\t9\t7\tухудшение\t\n"
              "Тверь\t10-0-0\tAIS 12-50 MS\t1\t2\t1\t\t\n");
    // The rows chosen alone, with the heads.
    worse.Table()->selectRow(2);
    // With row 2 selected only that row is copied, still under the header.
    worse.CopyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(),
              "Направление\tLTG\tСчетчик\tБыло\tСтало\tРост\tВнимание\tОтметка\n"
              "Тверь\t10-0-0\tAIS 12-50 MS\t1\t2\t1\t\t\n");

    const std::filesystem::path pdf = dir_ / "ухудшилось.pdf";
    // The print dialog is replaced by one that sends the output to a PDF file and reports
    // acceptance.
    worse.SetPrintDialog([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        return true;
    });
    worse.PrintButton()->click();
    const testfiles::Outcome printed =
        testfiles::Shell("pdftotext -layout " + testfiles::ShellQuote(pdf.string()) + " -", dir_);
    // pdftotext turns the printed PDF into text for the checks below.
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_NE(printed.out.find("Что ухудшилось с прошлого отчета"), std::string::npos)
        << printed.out;
    EXPECT_NE(printed.out.find("SLIP COUNTER VALUE"), std::string::npos) << printed.out;
    EXPECT_NE(printed.out.find("ухудшение"), std::string::npos) << printed.out;

    const std::string book = (dir_ / "ухудшилось.xlsx").string();
    dialogs.QueueFile(book);
    // No selection is left behind, so the workbook is checked against all rows: row 3 is the
    // first, row 4 the second, and nothing is in row 6.
    worse.SaveButton()->click();
    const auto facts = testfiles::ReadBack(book);
    EXPECT_EQ(facts.at("Ухудшилось!B3.value"), "s:11-0-0");
    EXPECT_EQ(facts.at("Ухудшилось!F3.value"), "n:40");
    EXPECT_EQ(facts.at("Ухудшилось!D4.value"), "n:2");
    EXPECT_EQ(facts.at("Ухудшилось!G4.value"), "s:ухудшение");
    EXPECT_EQ(facts.count("Ухудшилось!A6.value"), 0u);
    // Copying, printing and saving raised no message.
    EXPECT_TRUE(dialogs.Messages().empty());
}

TEST_F(WorseGui, OneReportHasNothingToCompareWith) {
    auto store = history::OpenSqliteHistory(HistoryFile());
    // One report holding one default line, so there is no previous report.
    store->AddReport({"/a/r.txt", 1, "h", kStart, 0}, std::vector<history::StoredLine>(1));
    // The store is released before the window opens the same file.
    store.reset();
    HistoryWindow window(history::OpenSqliteHistory(HistoryFile()), dialogs);
    ASSERT_TRUE(WorseShown(window));
    EXPECT_EQ(window.Worse()->Table()->rowCount(), 0);
    // With no pair of reports the list is empty, so saving and printing are disabled.
    EXPECT_EQ(window.Worse()->Reports()->text(), "Отчеты: в истории меньше двух отчетов");
    EXPECT_FALSE(window.Worse()->SaveButton()->isEnabled());
    EXPECT_FALSE(window.Worse()->PrintButton()->isEnabled());
}

// A line marked known in the window: the note asked for and refused when empty, the mark
// kept in the history, the line last in the list and out of what got worse, shown greyed
// with its note; the mark taken off again.
TEST_F(WorseGui, ALineMarkedKnownLeavesTheTopAndComesBackWhenUnmarked) {
    Keep();
    HistoryWindow window(history::OpenSqliteHistory(HistoryFile()), dialogs);
    ASSERT_TRUE(WorseShown(window));
    const QAbstractItemModel* lines = window.Lines()->model();
    const auto ltgAt = [&](int row) {
        return lines->index(row, history::view::kLtgColumn).data().toString();
    };
    // 11-0-0 grew most over the last reports: first, and chosen.
    ASSERT_EQ(ltgAt(0), "11-0-0");
    ASSERT_EQ(window.ChosenLine(), (LineKey{11, 0, 0}));
    EXPECT_TRUE(window.MarkButton()->isEnabled());
    EXPECT_FALSE(window.UnmarkButton()->isEnabled()) << "no mark to take off";

    window.MarkButton()->click();
    auto* dialog = window.findChild<history::view::MarkDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    // A note of spaces only is refused with one message, and the dialog stays open.
    dialog->NoteField()->setText("  ");
    dialog->accept();
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_NE(dialogs.Messages()[0].find("нужна заметка"), std::string::npos);
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays";
    dialog->NoteField()->setText("Иванов: в ремонте, заявка 1234");
    dialog->accept();
    // The mark reorders the list, so the wait lasts until 10-0-0 is on top.
    ASSERT_TRUE(testwait::WaitFor([&] { return !window.Reading() && ltgAt(0) == "10-0-0"; }));

    // A new handle on the file sees the single stored mark.
    EXPECT_EQ(history::OpenSqliteHistory(HistoryFile())->Marks().size(), 1u);
    const int last = lines->rowCount() - 1;
    // A known line sorts last.
    EXPECT_EQ(ltgAt(last), "11-0-0");
    const QModelIndex mark = lines->index(last, history::view::kMarkColumn);
    EXPECT_EQ(mark.data().toString(), "известна: Иванов: в ремонте, заявка 1234");
    // The tooltip ends with the note; what comes before it is not checked.
    EXPECT_TRUE(mark.data(Qt::ToolTipRole).toString().endsWith(": Иванов: в ремонте, заявка 1234"))
        << mark.data(Qt::ToolTipRole).toString().toStdString();
    EXPECT_NE(lines->index(last, 0).data(Qt::ForegroundRole),
              lines->index(0, 0).data(Qt::ForegroundRole))
        << "a known line is greyed";
    // What got worse is read again: without the known line, and says so.
    ASSERT_TRUE(testwait::WaitFor([&] { return !window.Reading(); }));
    // 11-0-0 leaves the worse list, and the label counts one hidden known line.
    EXPECT_EQ(window.Worse()->Table()->rowCount(), 2);
    EXPECT_EQ(window.Worse()->Table()->item(0, history::view::kWorseLtg)->text(), "10-0-0");
    EXPECT_TRUE(window.Worse()->Reports()->text().endsWith(
        "Не показаны известные линии, которые не выросли после отметки: 1"))
        << window.Worse()->Reports()->text().toStdString();

    // Chosen again, its mark taken off: first again.
    window.ChooseLine(last);
    ASSERT_TRUE(Settled(window));
    ASSERT_EQ(window.ChosenLine(), (LineKey{11, 0, 0}));
    EXPECT_TRUE(window.UnmarkButton()->isEnabled());
    window.UnmarkButton()->click();
    // With the mark removed the line is first again and its mark cell is empty.
    ASSERT_TRUE(testwait::WaitFor([&] { return !window.Reading() && ltgAt(0) == "11-0-0"; }));
    EXPECT_TRUE(history::OpenSqliteHistory(HistoryFile())->Marks().empty());
    EXPECT_EQ(lines->index(0, history::view::kMarkColumn).data().toString(), "");
    // The worse list is read again with all three rows.
    ASSERT_TRUE(testwait::WaitFor([&] { return window.Worse()->Table()->rowCount() == 3; }));
    // Still only the one message about the empty note.
    EXPECT_EQ(dialogs.Messages().size(), 1u);
}

} // namespace
