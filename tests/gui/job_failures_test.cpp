// A job that fails at any step still ends cleanly: the status says it broke off, its error
// is shown once with the reason in Russian, the ticker stops, the automation references are
// released, and the next job runs.
#include <functional>
#include <stdexcept>

#include <QPlainTextEdit>

#include "tests/gui/gui_fixture.h"
#include "tests/support/test_files.h"

namespace {

class JobFailure;

struct FailureCase {
    const char* name;
    // Prepares the failure; the job is then given the report and the journal.
    std::function<void(JobFailure&)> inject;
    std::vector<const char*> inError; // parts of the error box's text
};

class JobFailure : public GuiTest, public ::testing::WithParamInterface<FailureCase> {
public:
    std::string report;
    std::string journal;
    using GuiTest::DataFolder;
    using GuiTest::dialogs;
    using GuiTest::dir_;
    using GuiTest::journals;
    using GuiTest::server;

protected:
    void SetUp() override {
        GuiTest::SetUp();
        report = (dir_ / "report.txt").string();
        journal = (dir_ / "journal.xls").string();
        testfiles::WriteFile(report, "");
        journals.Add(journal, {{automation::Variant::Number(1), automation::Variant::Number(2),
                                automation::Variant::Number(3), "Тверь"}});
    }
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

const FailureCase kFailures[] = {
    {"ReportCannotBeRead",
     [](JobFailure& t) { t.report = (t.dir_ / "нет такого.txt").string(); },
     {"нет такого.txt\": нет такого файла или папки"}},
    {"JournalCellIsNotANumber",
     [](JobFailure& t) { t.journals.SetCell(t.journal, 3, 2, automation::Variant("семь")); },
     {"семь"}},
    {"TableWriteFails", [](JobFailure& t) { t.server.FailOn("MergeCells"); }, {"сервер отказал"}},
    {"StepOnTheUserInterfaceThreadThrows",
     [](JobFailure& t) {
         t.dialogs.SetOnShown([thrown = false](const Shown& shown) mutable {
             if (thrown || shown.text != "Путь к журналу кроссировок")
                 return;
             thrown = true;
             throw std::runtime_error("шаг сорвался");
         });
     },
     {"шаг сорвался"}},
    {"NoteCannotBeWrittenAnywhere",
     [](JobFailure& t) {
         // The program's folder and the data folder are regular files.
         testfiles::WriteFile(t.dir_ / "afile", "x");
         platform::OverrideProgramFileName((t.dir_ / "afile" / "pelvar").string());
         testfiles::WriteFile(t.DataFolder(), "x");
     },
     {"afile/pelvar.AAG\": часть пути не является папкой", "Не удалось создать папку"}},
};

TEST_P(JobFailure, IsShownOnceAndTheJobEndsCleanly) {
    const FailureCase& c = GetParam();
    c.inject(*this);
    dialogs.QueueFile(report);
    dialogs.QueueFile(journal);
    ASSERT_TRUE(RunJob());

    std::vector<Shown> errors;
    for (const Shown& shown : dialogs.History())
        if (shown.caption == "Pelvar")
            errors.push_back(shown);
    ASSERT_EQ(errors.size(), 1u) << "one error box";
    EXPECT_EQ(errors[0].kind, Shown::Message);
    EXPECT_EQ(errors[0].icon, platform::MsgIcon::Error);
    for (const char* part : c.inError)
        EXPECT_NE(errors[0].text.find(part), std::string::npos) << errors[0].text;
    EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ПРЕРВАН");
    EXPECT_EQ(form1->ProgressBar1->Tag(), 1);
    EXPECT_EQ(form1->ProgressBar1->value(), 0);
    EXPECT_FALSE(form1->Worker().Busy());
    EXPECT_EQ(server.LiveObjects(), 0) << "automation references outlived the job";
    EXPECT_EQ(form1->Memo1->toPlainText(), "");

    // The next job runs. It must not get the answers that this one never asked for.
    dialogs.SetOnShown({});
    while (dialogs.PendingAnswers() > 0)
        (void)dialogs.RunFileDialog(platform::FileDialogKind::Open, {}, {});
    dialogs.Clear();
    dialogs.QueueFile(std::nullopt);
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(dialogs.Messages(),
              (std::vector<std::string>{"Выберете путь к текстовому файлу", "Полный гамбит1"}));
    EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ПОШЕЛ");
    EXPECT_EQ(form1->ProgressBar1->Tag(), 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, JobFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// A journal that will not open says why in its own box, and the job ends cleanly without
// a second box about closing it.
using JournalFailure = JobFailure;

TEST_F(JournalFailure, AJournalThatWillNotOpenSaysWhyInItsOwnBoxAlone) {
    journal = (dir_ / "чужой.xls").string();
    dialogs.QueueFile(report);
    dialogs.QueueFile(journal);
    ASSERT_TRUE(RunJob());

    const std::vector<Shown> shown = dialogs.History();
    ASSERT_FALSE(shown.empty());
    const Shown& last = shown.back();
    EXPECT_EQ(last.kind, Shown::Message);
    EXPECT_EQ(last.text.rfind("Не могу открыть файл\n", 0), 0u) << last.text;
    EXPECT_NE(last.text.find("чужой.xls"), std::string::npos) << last.text;
    EXPECT_EQ(last.caption, "");
    EXPECT_EQ(last.icon, platform::MsgIcon::None);
    for (const Shown& box : shown)
        EXPECT_NE(box.caption, "Pelvar") << box.text;
    EXPECT_EQ(form1->Client->Text(), "ПРОЦЕСС ПРЕРВАН");
    EXPECT_EQ(form1->ProgressBar1->Tag(), 1);
    EXPECT_FALSE(form1->Worker().Busy());
    EXPECT_EQ(server.LiveObjects(), 0) << "automation references outlived the job";
    EXPECT_EQ(form1->Memo1->toPlainText(), "");
}

} // namespace
