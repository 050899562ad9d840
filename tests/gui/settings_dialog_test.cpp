#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <sys/stat.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "app/history_settings.h"
#include "app/remembered_choice.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/fifo_unblocker.h"
#include "tests/support/test_files.h"

namespace {

using SettingsDialog = GuiTest;

TEST_F(SettingsDialog, StartsAsLaidOut) {
    EXPECT_EQ(form2->windowTitle(), "Form2");
    // Four rows taller than the options' boxes need: the history's box, its place, a
    // server's password and the exchange sit below them.
    EXPECT_EQ(form2->size(), QSize(503, 717));
    EXPECT_EQ(form2->CheckBoxHistory->geometry(), QRect(24, 604, 401, 17));
    EXPECT_EQ(form2->LabelHistoryLocation->text(), "База истории");
    EXPECT_EQ(form2->LabelHistoryLocation->geometry(), QRect(24, 632, 81, 17));
    EXPECT_EQ(form2->EditHistoryLocation->geometry(), QRect(112, 630, 290, 21));
    EXPECT_EQ(form2->EditHistoryLocation->text(), "");
    EXPECT_EQ(form2->ButtonHistoryBrowse->text(), "Обзор…");
    EXPECT_EQ(form2->ButtonHistoryBrowse->geometry(), QRect(408, 628, 79, 25));
    EXPECT_EQ(form2->LabelHistoryPassword->text(), "Пароль");
    EXPECT_EQ(form2->EditHistoryPassword->geometry(), QRect(112, 658, 290, 21));
    EXPECT_TRUE(form2->EditHistoryPassword->isHidden()) << "only for a server";
    EXPECT_EQ(form2->LabelHistoryExchange->text(), "Станция");
    EXPECT_EQ(form2->LabelHistoryExchange->geometry(), QRect(24, 688, 81, 17));
    EXPECT_EQ(form2->EditHistoryExchange->geometry(), QRect(112, 686, 290, 21));
    EXPECT_EQ(form2->EditHistoryExchange->text(), "");
    EXPECT_EQ(form2->pos(), QPoint(0, 0));
    struct LabelCase {
        int number;
        QPoint place;
        const char* text;
    };
    const LabelCase labels[] = {
        {1, {24, 8}, "Выбирите  параметры,  которые в дальнейшем должны быть отраженны в таблице"},
        {2, {40, 48}, "AIS"},
        {9, {40, 216}, "AIS MULT"},
        {10, {144, 29}, "12-50MS   50-100MS   100-2000MS   >2000MS"},
        {11, {40, 29}, "&TIME COUNTER"},
        {13, {152, 259}, "<10         10-32            33-36            >36"},
        {17, {40, 356}, "HDB3 -5"},
        {19, {40, 424}, "CALLP "},
        {20, {128, 424}, "BLOCKING  RELEASE"},
        {24, {40, 508}, "SLIP  "},
    };
    for (const LabelCase& c : labels) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(form2->Label(c.number)->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(form2->Label(c.number)->pos(), c.place);
        EXPECT_EQ(form2->Label(c.number)->objectName(), QStringLiteral("Label%1").arg(c.number));
    }
    struct BoxCase {
        int number;
        QPoint place;
    };
    const BoxCase boxes[] = {{2, {152, 48}},   {5, {328, 48}},   {6, {152, 72}},   {33, {328, 216}},
                             {34, {151, 283}}, {37, {327, 283}}, {38, {152, 351}}, {41, {207, 375}},
                             {43, {207, 442}}, {44, {152, 508}}};
    for (const BoxCase& c : boxes) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(form2->CheckBox(c.number)->pos(), c.place);
        EXPECT_TRUE(form2->CheckBox(c.number)->text().isEmpty());
    }
    for (int number = 1; number <= 44; ++number)
        EXPECT_EQ(form2->CheckBox(number)->objectName(), QStringLiteral("CheckBox%1").arg(number));
    EXPECT_EQ(form2->CheckBox1->text(),
              "Показывать окно свойств параметров таблици в момент запуска задачи");
    EXPECT_EQ(form2->CheckBox1->geometry().topLeft(), QPoint(24, 568));
    EXPECT_EQ(form2->BitBtn1->geometry(), QRect(352, 448, 75, 25));
    EXPECT_EQ(form2->findChildren<QFrame*>(QRegularExpression("^Bevel\\d+$")).size(), 10);

    // A fresh dialog, as every start begins: all ticked.
    TForm2 fresh;
    for (int number = 1; number <= 44; ++number)
        EXPECT_TRUE(fresh.CheckBox(number)->isChecked()) << number;
    EXPECT_EQ(fresh.Tag(), 43);
    EXPECT_EQ(fresh.BitBtn1Tag(), 35);
    form2.reset(); // Form2 points at the fixture's dialog
    form2 = std::make_unique<TForm2>();
}

TEST_F(SettingsDialog, CountsFollowTheTickedBoxes) {
    struct Case {
        const char* name;
        std::vector<int> unticked;
        int full;
        int shortCount;
    };
    std::vector<int> allCounters;
    for (int n = 2; n <= 44; ++n)
        allCounters.push_back(n);
    const Case cases[] = {
        {"all ticked", {}, 43, 35},
        {"CheckBox18 unticked", {18}, 42, 35},
        {"CheckBox44 unticked", {44}, 42, 34},
        {"SD-BIT and SN-BIT rows unticked", {18, 19, 20, 21, 22, 23, 24, 25}, 35, 35},
        {"none ticked", allCounters, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int n = 2; n <= 44; ++n)
            form2->CheckBox(n)->setChecked(true);
        for (int n : c.unticked)
            form2->CheckBox(n)->setChecked(false);
        // No OK needed: the counts follow every change.
        EXPECT_EQ(form2->Tag(), c.full);
        EXPECT_EQ(form2->BitBtn1Tag(), c.shortCount);
        const TableSelection selection = form2->Selection();
        EXPECT_EQ(selection.fullColumnCount, c.full);
        EXPECT_EQ(selection.shortColumnCount, c.shortCount);
        for (int n : c.unticked)
            EXPECT_FALSE(selection.shown[n - 2]);
        form2->BitBtn1Click();
        EXPECT_EQ(form2->Tag(), c.full);
        EXPECT_EQ(form2->BitBtn1Tag(), c.shortCount);
    }
}

TEST_F(SettingsDialog, OptionsFileHoldsEveryBoxAndLandsInTheLastDialogsFolder) {
    form2->CheckBox1->setChecked(false);
    form2->CheckBox(18)->setChecked(false);
    form2->CheckBox(44)->setChecked(false);
    // The last file dialog moved the current directory.
    std::filesystem::create_directories(dir_ / "chosen");
    std::ofstream(dir_ / "chosen" / "report.txt") << "";
    dialogs.QueueFile((dir_ / "chosen" / "report.txt").string());
    ASSERT_TRUE(form1->OpenDialog1.Execute(dialogs));
    DestroyMainWindow();

    std::ifstream in(dir_ / "chosen" / "save_option.txt", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string expected;
    for (int number = 1; number <= 44; ++number)
        expected += (number == 1 || number == 18 || number == 44) ? "0\r\n" : "1\r\n";
    EXPECT_EQ(bytes.str(), expected);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "save_option.txt"));
}

TEST_F(SettingsDialog, AFailedWriteKeepsTheOlderOptionsFileAndTheWindowStillCloses) {
    const std::string older =
        testfiles::ReadFile(std::string(PELVAR_FIXTURES) + "/batch/options_some.txt");
    ASSERT_EQ(older.size(), 44u * 3);
    testfiles::WriteFile(dir_ / "save_option.txt", older);

    // The new file is created, then cannot grow past 16 bytes.
    const testfiles::LimitedRun closed =
        testfiles::RunWithFileSizeLimit(16, [this] { DestroyMainWindow(); });
    EXPECT_TRUE(closed.returned) << "the failure must not escape: " << closed.error;
    EXPECT_EQ(testfiles::ReadFile(dir_ / "save_option.txt"), older);
    EXPECT_EQ(testfiles::FilesIn(dir_), std::vector<std::string>{"save_option.txt"});

    // The same close without the limit writes this very file.
    DestroyMainWindow();
    std::string expected = "0\r\n";
    for (int number = 2; number <= 44; ++number)
        expected += "1\r\n";
    EXPECT_EQ(testfiles::ReadFile(dir_ / "save_option.txt"), expected);
    EXPECT_EQ(testfiles::FilesIn(dir_), std::vector<std::string>{"save_option.txt"});
}

TEST_F(SettingsDialog, GroupLabelsExplainTheirCounters) {
    EXPECT_TRUE(form2->Label(2)->toolTip().startsWith("AIS- аврия"));
    EXPECT_TRUE(form2->Label(14)->toolTip().startsWith("ERCO-аврия"));
    EXPECT_TRUE(form2->Label(24)->toolTip().startsWith("SLIP-число"));
    EXPECT_TRUE(form2->Label(8)->toolTip().isEmpty()); // "INC LOSS" has no note
}

// ---- The choice kept from one run to the next --------------------------------------------

class RememberedChoiceTest : public GuiTest {
protected:
    std::string ConfigFolder() const override { return (dir_ / "config").string(); }
    std::filesystem::path KeptOptions() const { return dir_ / "config" / "save_option.txt"; }

    // As the program starts: a new settings dialog given what the last exit kept.
    void StartAgain() {
        form2 = std::make_unique<TForm2>();
        form2->ApplyChoice(ReadRememberedChoice(ConfigFolder()));
    }

    void ExpectEveryBoxTicked() {
        for (int number = 1; number <= 44; ++number)
            EXPECT_TRUE(form2->CheckBox(number)->isChecked()) << number;
        EXPECT_EQ(form2->Tag(), 43);
        EXPECT_EQ(form2->BitBtn1Tag(), 35);
    }
};

TEST_F(RememberedChoiceTest, ExitKeepsTheChoiceAndTheNextStartHasItBack) {
    // The fixture leaves CheckBox1 unticked: a fresh start would tick it.
    ASSERT_FALSE(form2->CheckBox1->isChecked());
    for (int number : {2, 18, 44})
        form2->CheckBox(number)->setChecked(false);
    DestroyMainWindow();

    // The same 44 lines in the current folder and in the configuration folder.
    ASSERT_TRUE(std::filesystem::exists(KeptOptions()));
    EXPECT_EQ(testfiles::ReadFile(KeptOptions()), testfiles::ReadFile(dir_ / "save_option.txt"));

    StartAgain();
    EXPECT_FALSE(form2->CheckBox1->isChecked());
    for (int number = 2; number <= 44; ++number)
        EXPECT_EQ(form2->CheckBox(number)->isChecked(), number != 2 && number != 18 && number != 44)
            << number;
    EXPECT_EQ(form2->Tag(), 40);
    EXPECT_EQ(form2->BitBtn1Tag(), 33);
    EXPECT_EQ(form2->Selection().fullColumnCount, 40);
    EXPECT_TRUE(dialogs.History().empty());
}

TEST_F(RememberedChoiceTest, AnUnsoundCopyGivesEveryBoxTickedAndIsReplacedAtTheNextExit) {
    const auto lines = [](int count, const char* line) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += line;
        return text;
    };
    struct Case {
        const char* name;
        std::optional<std::string> content; // none: no file at all
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", ""},
        {"short", lines(43, "0\r\n")},
        {"longer", lines(45, "0\r\n")},
        {"a line that is no box", "0\r\n2\r\n" + lines(42, "0\r\n")},
        {"binary", std::string("\x00\xff\x01", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_ / "config");
        if (c.content) {
            std::filesystem::create_directories(dir_ / "config");
            testfiles::WriteFile(KeptOptions(), *c.content);
        }
        StartAgain();
        ExpectEveryBoxTicked();
        EXPECT_TRUE(form2->CheckBoxHistory->isChecked());
        EXPECT_TRUE(dialogs.History().empty());
    }

    form2->CheckBox(5)->setChecked(false);
    DestroyMainWindow();
    std::string expected;
    for (int number = 1; number <= 44; ++number)
        expected += number == 5 ? "0\r\n" : "1\r\n";
    EXPECT_EQ(testfiles::ReadFile(KeptOptions()), expected);
}

// Whatever lies in the configuration folder, the program starts with the defaults: a FIFO
// nobody writes to, a device that never ends or a file too large for a choice is not
// waited on or read to its end, and the next exit puts a file of its own in its place.
TEST_F(RememberedChoiceTest, WhatIsNoFileThereGivesTheDefaultsAtOnce) {
    const std::filesystem::path options = KeptOptions();
    const std::filesystem::path settings = dir_ / "config" / "settings.txt";
    const auto fifos = [&] {
        ASSERT_EQ(::mkfifo(options.c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    };
    const auto devices = [&] {
        std::filesystem::create_symlink("/dev/zero", options);
        std::filesystem::create_symlink("/dev/zero", settings);
    };
    const auto tooLarge = [&] {
        for (const auto& file : {options, settings}) {
            testfiles::WriteFile(file, "1\r\n");
            std::filesystem::resize_file(file, (std::uintmax_t(1) << 20) + 1);
        }
    };
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"FIFOs", fifos}, {"devices", devices}, {"too large", tooLarge}};
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(dir_ / "config");
        std::filesystem::create_directories(dir_ / "config");
        make();
        {
            const testfiles::FifoUnblocker unblocker({options, settings});
            StartAgain();
            EXPECT_FALSE(unblocker.Unblocked()) << "waited for a writer";
        }
        ExpectEveryBoxTicked();
        EXPECT_TRUE(form2->CheckBoxHistory->isChecked());
        EXPECT_TRUE(dialogs.History().empty());
    }

    form2->CheckBox(5)->setChecked(false);
    DestroyMainWindow();
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(options)));
    EXPECT_EQ(testfiles::ReadFile(options).substr(0, 15), "1\r\n1\r\n1\r\n1\r\n0\r\n");
    EXPECT_EQ(ReadRememberedChoice(ConfigFolder()).settings.at("history"), "1");
}

// A setting beyond the 44 boxes lives in its own file beside them and comes back too: the
// history's box and file, and one this program does not know.
TEST_F(RememberedChoiceTest, FurtherSettingsComeBackBesideTheBoxes) {
    std::filesystem::create_directories(dir_ / "config");
    testfiles::WriteFile(dir_ / "config" / "settings.txt",
                         "history=0\nhistoryLocation=/srv/отчеты/история.sqlite\n"
                         "historyExchange=АТС-5\nlater=x\n");
    StartAgain();
    ExpectEveryBoxTicked();
    EXPECT_FALSE(form2->CheckBoxHistory->isChecked());
    EXPECT_EQ(HistorySettingsOf(form2->Choice().settings).location, "/srv/отчеты/история.sqlite");
    EXPECT_EQ(form2->EditHistoryExchange->text(), "АТС-5");

    form2->CheckBoxHistory->setChecked(true);
    form2->EditHistoryExchange->setText(" АТС-7 ");
    DestroyMainWindow();
    EXPECT_EQ(testfiles::ReadFile(KeptOptions()).size(), 44u * 3);
    EXPECT_EQ(ReadRememberedChoice(ConfigFolder()).settings,
              (platform::Settings{{"history", "1"},
                                  {"historyLocation", "/srv/отчеты/история.sqlite"},
                                  {"historyExchange", "АТС-7"},
                                  {"later", "x"}}));
}

// A server's password has a masked field of its own, shown for a connection string only;
// it serves this run and is neither kept nor shown.
TEST_F(RememberedChoiceTest, AServersPasswordIsUsedButNeitherKeptNorShown) {
    QLineEdit* place = form2->EditHistoryLocation;
    QLineEdit* password = form2->EditHistoryPassword;
    place->setText("postgresql://ivanov@db.local/pelvar?sslmode=require");
    EXPECT_FALSE(password->isHidden());
    EXPECT_FALSE(form2->LabelHistoryPassword->isHidden());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::keyClicks(password, "s3cret");
    EXPECT_EQ(password->displayText().toStdString().find("s3cret"), std::string::npos);
    history::HistorySettings chosen = form1->HistoryChoice();
    EXPECT_EQ(chosen.location, "postgresql://ivanov@db.local/pelvar?sslmode=require");
    EXPECT_EQ(chosen.password, "s3cret");

    // A file takes none, whatever the hidden field holds.
    place->setText("/srv/история.sqlite");
    EXPECT_TRUE(password->isHidden());
    EXPECT_EQ(form1->HistoryChoice().password, "");
    place->setText("host=db dbname=pelvar");
    EXPECT_EQ(form1->HistoryChoice().password, "s3cret");

    DestroyMainWindow();
    const std::string kept = testfiles::ReadFile(dir_ / "config" / "settings.txt");
    EXPECT_NE(kept.find("historyLocation=host=db dbname=pelvar\n"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("s3cret"), std::string::npos) << kept;
    StartAgain();
    EXPECT_EQ(form2->EditHistoryLocation->text(), "host=db dbname=pelvar");
    EXPECT_EQ(form2->EditHistoryPassword->text(), "");
    EXPECT_EQ(form2->HistoryChoice().password, "");
}

// A password typed into the place itself, in any of the forms libpq reads, moves to the
// masked field once editing ends and serves the run; the settings file never sees any part
// of it, even when the window closes while the place is still being typed.
TEST_F(RememberedChoiceTest, APasswordTypedIntoThePlaceMovesToItsFieldAndNeverToDisk) {
    struct Case {
        const char* typed;
        const char* kept;
        const char* password;
        // Everything of the password as typed, encoded or not, that the file must not hold.
        std::vector<std::string> secrets;
        bool finishEditing;
    };
    const Case cases[] = {
        {"postgresql://ivanov:s3cr%40tW0rd@db.local/pelvar?sslmode=require",
         "postgresql://ivanov@db.local/pelvar?sslmode=require",
         "s3cr@tW0rd",
         {"s3cr", "%40", "tW0rd"},
         true},
        {"postgresql://ivanov@db/pelvar?password=qX7%26zz&sslmode=require",
         "postgresql://ivanov@db/pelvar?sslmode=require",
         "qX7&zz",
         {"qX7", "zz"},
         true},
        {"host=db password='mY pa55' dbname=pelvar",
         "host=db dbname=pelvar",
         "mY pa55",
         {"mY", "pa55"},
         true},
        {"host=db password=unF1nished dbname=pelvar",
         "host=db dbname=pelvar",
         "unF1nished",
         {"unF1nished"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit* place = form2->EditHistoryLocation;
        place->clear();
        form2->EditHistoryPassword->clear();
        QTest::keyClicks(place, QString::fromUtf8(c.typed));
        if (c.finishEditing) {
            QTest::keyClick(place, Qt::Key_Return);
            EXPECT_EQ(place->text().toStdString(), c.kept);
            EXPECT_EQ(form2->EditHistoryPassword->text().toStdString(), c.password);
        }
        const history::HistorySettings chosen = form1->HistoryChoice();
        EXPECT_EQ(chosen.location, c.kept);
        EXPECT_EQ(chosen.password, c.password);

        DestroyMainWindow();
        const std::string kept = testfiles::ReadFile(dir_ / "config" / "settings.txt");
        EXPECT_NE(kept.find("historyLocation=" + std::string(c.kept) + "\n"), std::string::npos)
            << kept;
        for (const std::string& secret : c.secrets)
            EXPECT_EQ(kept.find(secret), std::string::npos) << secret << " in " << kept;
        EXPECT_EQ(kept.find("password"), std::string::npos) << kept;
        StartMainWindow();
    }
}

// «Обзор…» puts the chosen file into the place, starting from the file there.
TEST_F(SettingsDialog, BrowseChoosesTheHistorysFile) {
    form2->EditHistoryLocation->setText("/srv/старая.sqlite");
    dialogs.QueueFile("/srv/новая.sqlite");
    QTest::mouseClick(form2->ButtonHistoryBrowse, Qt::LeftButton);
    ASSERT_EQ(dialogs.History().size(), 1u);
    EXPECT_EQ(dialogs.History()[0].text, "/srv/старая.sqlite");
    EXPECT_EQ(dialogs.History()[0].filter, "История отчетов|*.sqlite|Все файлы|*");
    EXPECT_EQ(form2->EditHistoryLocation->text(), "/srv/новая.sqlite");

    dialogs.QueueFile(std::nullopt);
    QTest::mouseClick(form2->ButtonHistoryBrowse, Qt::LeftButton);
    EXPECT_EQ(form2->EditHistoryLocation->text(), "/srv/новая.sqlite")
        << "a cancel changes nothing";
}

TEST_F(RememberedChoiceTest, AFolderThatCannotBeMadeCostsTheCopyOnly) {
    testfiles::WriteFile(dir_ / "config", "a file where the folder should be");
    DestroyMainWindow();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "save_option.txt"));
    EXPECT_EQ(testfiles::ReadFile(dir_ / "config"), "a file where the folder should be");
}

} // namespace
