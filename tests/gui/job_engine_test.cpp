#include <fstream>

#include <QPlainTextEdit>

#include "spreadsheet/engine/formats/xlsx_writer.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/embedded_server.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/report_builder.h"
#include "tests/support/test_files.h"

// The whole counter-table job on the embedded engine, with real files.
namespace {

class JobOnEngine : public GuiTest {
protected:
    automation::ServerRegistry& JobRegistry() override { return engineRegistry; }

    std::string WriteReport(const std::vector<fake::ReportBlock>& blocks) {
        std::vector<std::string> lines;
        for (const fake::ReportBlock& block : blocks)
            lines.insert(lines.end(), block.lines.begin(), block.lines.end());
        for (int i = 0; i < 4; ++i)
            lines.push_back("");
        const std::string path = (dir_ / "отчет 1.txt").string();
        std::ofstream(path, std::ios::binary) << fake::JoinLines(lines);
        return path;
    }

    // Text of a cell of the result workbook: sheet 0 "TGRP", 1 "DLU".
    std::string Cell(int sheet, int row, int column) {
        return app()->Read([&](const engine::Application& a) {
            return a.Workbooks().at(0)->Sheet(sheet).ValueTextAt({row, column});
        });
    }
    engine::Style StyleOf(int sheet, int row, int column) {
        return app()->Read([&](const engine::Application& a) {
            return a.Workbooks().at(0)->Sheet(sheet).StyleAt({row, column});
        });
    }
    std::shared_ptr<engine::Application> app() { return engineRegistry.Running(); }

    // A copy in the test's folder: the dialogs move the current directory to the chosen
    // file's folder, and the options file follows it at the end.
    std::string Journal() {
        const std::filesystem::path copy = dir_ / "журнал.xls";
        std::filesystem::copy_file(std::string(PELVAR_FIXTURES) + "/job_journal.xls", copy,
                                   std::filesystem::copy_options::overwrite_existing);
        return copy.string();
    }

    engine::EmbeddedServerRegistry engineRegistry;
};

TEST_F(JobOnEngine, ReportAndJournalBecomeTheResultWorkbook) {
    const std::string report = WriteReport({
        fake::ReportBlock::Tgrp(12, 3, 5, 0),
        fake::ReportBlock::Dlu(7, 1, 2, 100),
        fake::ReportBlock::Tgrp(1, 1, 1, 200),
    });
    dialogs.QueueFile(report);
    dialogs.QueueFile(Journal());
    ASSERT_TRUE(RunJob());

    EXPECT_EQ(dialogs.Messages(), (std::vector<std::string>{"Выберете путь к текстовому файлу",
                                                            "Путь к журналу кроссировок"}));
    EXPECT_EQ(form1->Memo1->toPlainText(), "В команднике не хватает 1  кол-ва записей");
    EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ЗАВЕРШЕН");

    ASSERT_TRUE(app());
    app()->Read([](const engine::Application& a) {
        ASSERT_EQ(a.Workbooks().size(), 1u); // the journal was closed
        const engine::Workbook& book = *a.Workbooks()[0];
        ASSERT_EQ(book.SheetCount(), 3);
        EXPECT_EQ(book.Sheet(0).Name(), "TGRP");
        EXPECT_EQ(book.Sheet(1).Name(), "DLU");
        EXPECT_EQ(book.ActiveSheet().Name(), "DLU");
        EXPECT_TRUE(a.Visible());
        for (int s = 0; s < 2; ++s)
            EXPECT_EQ(book.Sheet(s).FrozenAt(), (engine::CellPos{3, 3}));
    });

    // Titles, then one row per record on its own sheet; the upper of two equal journal
    // rows wins; an unmatched record keeps its empty direction.
    EXPECT_EQ(Cell(0, 1, 3), "AIS");
    EXPECT_EQ(Cell(0, 2, 1), "Направление");
    EXPECT_EQ(Cell(0, 1, 1), "Направление"); // merged with the empty cell above it
    EXPECT_EQ(Cell(0, 3, 1), "Москва");
    EXPECT_EQ(Cell(0, 3, 2), "12-3-5");
    EXPECT_EQ(Cell(0, 3, 3), "0");
    EXPECT_EQ(Cell(0, 3, 4), "1");
    EXPECT_EQ(Cell(0, 4, 1), "");
    EXPECT_EQ(Cell(0, 4, 2), "1-1-1");
    EXPECT_EQ(Cell(1, 1, 11), "DAIS");
    EXPECT_EQ(Cell(1, 3, 1), "Псков");
    EXPECT_EQ(Cell(1, 3, 2), "7-1-2");
    EXPECT_EQ(Cell(1, 3, 3), "100"); // counter 0 on "DLU": not red
    EXPECT_EQ(StyleOf(1, 3, 3).colorIndex, 0);
    EXPECT_EQ(StyleOf(0, 3, 4).colorIndex, 3);
    EXPECT_TRUE(StyleOf(0, 3, 4).bold);
    EXPECT_FALSE(StyleOf(0, 3, 3).bold);
}

// The empty table of a text without counter blocks holds only titles: nothing to lose, so
// neither closing it nor the end of the program asks to save it. A table with lines does.
TEST_F(JobOnEngine, TheEmptyTableOfATextWithoutBlocksIsNotOfferedForSaving) {
    const std::string notes = (dir_ / "заметки.txt").string();
    std::ofstream(notes, std::ios::binary) << "Просто заметки\r\n";
    struct Case {
        std::string report;
        bool offered;
    } cases[] = {{notes, false}, {WriteReport({fake::ReportBlock::Tgrp(12, 3, 5, 0)}), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        dialogs.QueueFile(c.report);
        dialogs.QueueFile(Journal());
        ASSERT_TRUE(RunJob());
        EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ЗАВЕРШЕН");
        app()->Read([&](const engine::Application& a) {
            const engine::Workbook& book = *a.Workbooks().back();
            EXPECT_TRUE(book.HoldsValues()); // the titles
            EXPECT_EQ(book.Modified(), c.offered);
        });
    }
    EXPECT_EQ(dialogs.History().back().icon, platform::MsgIcon::None);
}

TEST_F(JobOnEngine, TwoJobsMakeTwoResultWorkbooksAndNeverWriteTheJournal) {
    const std::string report = WriteReport({fake::ReportBlock::Tgrp(12, 3, 5, 0)});
    const std::string journal = Journal();
    for (int job = 0; job < 2; ++job) {
        dialogs.QueueFile(report);
        dialogs.QueueFile(journal);
        ASSERT_TRUE(RunJob());
    }
    app()->Read([](const engine::Application& a) {
        ASSERT_EQ(a.Workbooks().size(), 2u);
        for (const auto& book : a.Workbooks()) {
            EXPECT_EQ(book->Sheet(0).ValueTextAt({3, 1}), "Москва");
            EXPECT_EQ(book->Sheet(0).ValueTextAt({3, 2}), "12-3-5");
            EXPECT_EQ(book->Sheet(1).Name(), "DLU");
            EXPECT_TRUE(book->Path().empty()) << book->Path(); // neither is the journal
        }
        EXPECT_EQ(a.Workbooks()[0]->Name(), "Книга1");
        EXPECT_EQ(a.Workbooks()[1]->Name(), "Книга2");
        // The second result keeps the sheet count the first job set.
        EXPECT_EQ(a.Workbooks()[0]->SheetCount(), 3);
        EXPECT_EQ(a.Workbooks()[1]->SheetCount(), 2);
    });
}

// The result saved over the job's own journal, however the window's save names it: refused,
// and the journal kept.
TEST_F(JobOnEngine, TheResultCannotBeSavedOverTheJobsInputs) {
    const std::string report = WriteReport({fake::ReportBlock::Tgrp(12, 3, 5, 0)});
    const std::filesystem::path journal = dir_ / "журнал.xlsx";
    std::filesystem::copy_file(std::string(PELVAR_FIXTURES) + "/journals/journal.xlsx", journal);
    const std::string bytes = testfiles::ReadFile(journal);
    std::filesystem::create_hard_link(journal, dir_ / "копия.xlsx");
    dialogs.QueueFile(report);
    dialogs.QueueFile(journal.string());
    ASSERT_TRUE(RunJob());

    for (const std::filesystem::path& target : {journal, dir_ / "копия.xlsx"}) {
        SCOPED_TRACE(target.string());
        try {
            app()->Modify([&](engine::Application& a) {
                engine::SaveWorkbook(*a.Workbooks().at(0), target.string());
            });
            ADD_FAILURE() << "saved";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Файл результата совпадает с входным файлом \"" + journal.string() + "\"");
        }
        EXPECT_EQ(testfiles::ReadFile(journal), bytes);
    }
    app()->Modify([&](engine::Application& a) {
        engine::SaveWorkbook(*a.Workbooks().at(0), (dir_ / "итог.xlsx").string());
    });
    EXPECT_EQ(testfiles::ReadBack(dir_ / "итог.xlsx").at("TGRP!A3.value"), "s:Москва");
}

} // namespace

namespace {

// The journal as today's spreadsheet applications save it, then one that cannot be opened.
TEST_F(JobOnEngine, XlsxJournalThenOneThatCannotBeOpened) {
    const std::string report = WriteReport({
        fake::ReportBlock::Tgrp(12, 3, 5, 0),
        fake::ReportBlock::Dlu(7, 1, 2, 100),
        fake::ReportBlock::Tgrp(14, 0, 1, 200),
    });
    const auto copy = [&](const std::string& name) {
        const std::filesystem::path target = dir_ / name;
        std::filesystem::copy_file(std::string(PELVAR_FIXTURES) + "/journals/" + name, target,
                                   std::filesystem::copy_options::overwrite_existing);
        return target.string();
    };
    dialogs.QueueFile(report);
    dialogs.QueueFile(copy("journal.xlsx"));
    ASSERT_TRUE(RunJob());
    // The journal's rows after its empty row 8 are not read, and the last box says so.
    EXPECT_EQ(
        dialogs.Messages(),
        (std::vector<std::string>{"Выберете путь к текстовому файлу", "Путь к журналу кроссировок",
                                  "В журнале \"journal.xlsx\" после пустой строки 8 есть "
                                  "заполненные строки: они не прочитаны."}));
    EXPECT_EQ(form1->Memo1->toPlainText(), "В команднике не хватает 2  кол-ва записей");
    EXPECT_EQ(Cell(0, 3, 1), "Москва");
    EXPECT_EQ(Cell(0, 4, 1), "#DIV/0!"); // a formula's error value, as the sheet shows it
    EXPECT_EQ(Cell(1, 3, 1), "Тула АМТС");

    dialogs.Clear();
    const std::string encrypted = copy("encrypted.xlsx");
    dialogs.QueueFile(report);
    dialogs.QueueFile(encrypted);
    ASSERT_TRUE(RunJob());
    // One box that says why; none about closing a journal that never opened.
    EXPECT_EQ(dialogs.Messages(),
              (std::vector<std::string>{
                  "Выберете путь к текстовому файлу", "Путь к журналу кроссировок",
                  "Не могу открыть файл\nФайл \"" + encrypted + "\": книга защищена паролем"}));
    EXPECT_EQ(form1->ProgressBar1->Tag(), 1);
    EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ПРЕРВАН");
    EXPECT_EQ(form1->Memo1->toPlainText(), "В команднике не хватает 2  кол-ва записей");
}

} // namespace
