// The texts that come from Qt itself: its standard dialogs and buttons in Russian, and
// captions whose "&" marks an accelerator.
#include <filesystem>
#include <fstream>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_dialogs.h"
#include "tests/gui/gui_fixture.h"
#include "tests/gui/wait_for.h"

namespace {

namespace fs = std::filesystem;

// The texts of the visible buttons and labels of a dialog.
struct SeenTexts {
    QStringList buttons;
    QStringList labels;
};

SeenTexts TextsOf(const QWidget* dialog) {
    SeenTexts seen;
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->isVisible() && !button->text().isEmpty())
            seen.buttons << button->text();
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            seen.labels << label->text();
    return seen;
}

class StandardTexts : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("pelvar_texts_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // What "Сохранить как…" shows for a name that exists: the file dialog, and the
    // question whether to replace the file, answered "no"; then the dialog is cancelled.
    std::pair<SeenTexts, SeenTexts> SaveOverAnExistingFile() {
        const fs::path existing = dir_ / "книга.xlsx";
        std::ofstream(existing) << "x";
        SeenTexts files;
        SeenTexts question;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            files = TextsOf(dialog);
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr) << "no question about the existing file";
                question = TextsOf(box);
                box->done(QMessageBox::No);
            });
            // QFileDialog's own accept, which checks the name, through the public slot.
            static_cast<QDialog*>(dialog)->accept();
            dialog->reject();
        });
        EXPECT_FALSE(dialogs_.RunFileDialog(platform::FileDialogKind::SaveAskingToReplace,
                                            "Книга Excel|*.xlsx", existing.string()));
        return {files, question};
    }

    fs::path dir_;
    // The translator goes with owner_, so other tests see Qt's texts as they were.
    std::unique_ptr<QObject> owner_ = std::make_unique<QObject>();
    platform::QtDialogs dialogs_;
};

TEST_F(StandardTexts, FileDialogsAndTheirQuestionsSpeakRussian) {
    ASSERT_TRUE(platform::InstallQtTranslations(owner_.get(), platform::QtTranslationsFolder()))
        << "Qt's Russian translations are not installed in "
        << platform::QtTranslationsFolder().toStdString();
    const auto [files, question] = SaveOverAnExistingFile();
    for (const char* text : {"&Сохранить", "Отмена"})
        EXPECT_TRUE(files.buttons.contains(text)) << files.buttons.join(", ").toStdString();
    for (const char* text : {"Перейти к:", "&Имя файла:", "Типы файлов:"})
        EXPECT_TRUE(files.labels.contains(text)) << files.labels.join(", ").toStdString();
    EXPECT_EQ(question.buttons, (QStringList{"&Да", "&Нет"}));
    EXPECT_TRUE(question.labels.join(" ").contains("книга.xlsx уже существует"))
        << question.labels.join(" ").toStdString();
    const QRegularExpression english("[A-Za-z]{3,}");
    for (const QString& text : files.buttons + files.labels + question.buttons + question.labels)
        EXPECT_FALSE(QString(text).remove("xlsx").contains(english))
            << "English left: " << text.toStdString();
}

TEST_F(StandardTexts, WithoutTheTranslationsQtSpeaksEnglishAndAllElseWorks) {
    const fs::path empty = dir_ / "no translations";
    fs::create_directories(empty);
    EXPECT_FALSE(platform::InstallQtTranslations(owner_.get(), QString::fromStdString(empty)));
    const auto [files, question] = SaveOverAnExistingFile();
    EXPECT_TRUE(files.buttons.contains("Cancel")) << files.buttons.join(", ").toStdString();
    EXPECT_EQ(question.buttons, (QStringList{"&Yes", "&No"}));
}

using Captions = GuiTest;

// Some row below the text's baseline is dark under the first letter and light under the
// next three, as drawn in the dialog with everything around the label.
bool UnderlinesItsFirstLetter(QWidget& dialog, const QLabel& label) {
    const QImage image = dialog.grab().toImage();
    const QRect r = label.geometry();
    const QFontMetrics fm = label.fontMetrics();
    const QString shown = QString(label.text()).remove('&');
    const int first = fm.horizontalAdvance(shown.left(1));
    const int next = fm.horizontalAdvance(shown.left(4));
    const auto dark = [&](int x, int y) { return QColor(image.pixel(x, y)).lightness() < 128; };
    const int baseline = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
    for (int y = baseline + 1; y <= std::min(r.bottom() + 2, image.height() - 1); ++y) {
        int under = 0;
        int beside = 0;
        for (int x = r.left() + 1; x < r.left() + first - 1; ++x)
            under += dark(x, y);
        for (int x = r.left() + first + 1; x < r.left() + next; ++x)
            beside += dark(x, y);
        if (under >= (first - 2) / 2 && beside == 0)
            return true;
    }
    return false;
}

// The settings dialog's "&TIME COUNTER" shows its T underlined and no "&", and its
// accelerator moves to the first box of the block.
TEST_F(Captions, AnAmpersandMarksTheAcceleratorAndIsNotShown) {
    TForm2& form2 = *this->form2;
    QLabel* label = form2.Label(11);
    ASSERT_EQ(label->text(), "&TIME COUNTER");
    QLabel plain("TIME COUNTER");
    plain.setFont(label->font());
    EXPECT_EQ(label->sizeHint(), plain.sizeHint()) << "the \"&\" takes room";
    EXPECT_EQ(label->buddy(), form2.CheckBox(2));
    EXPECT_TRUE(UnderlinesItsFirstLetter(form2, *label));

    // No label of either window shows the "&" of an accelerator.
    for (QWidget* window : std::initializer_list<QWidget*>{form1.data(), &form2})
        for (const QLabel* l : window->findChildren<QLabel*>())
            if (QString(l->text()).remove("&&").contains('&')) {
                EXPECT_NE(l->buddy(), nullptr) << l->objectName().toStdString();
            }

    form2.show();
    form2.activateWindow();
    ASSERT_TRUE(testwait::WaitFor([&] { return QApplication::activeWindow() == &form2; }));
    form2.CheckBox(44)->setFocus();
    QTest::keyClick(&form2, Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(form2.CheckBox(2)->hasFocus());
}

} // namespace

namespace {

// A box asked for while another window than the main one is in front belongs to that
// window, which the desktop then gives the keys and clicks back to.
TEST(DialogOwner, ABoxReturnsToTheWindowThatWasInFront) {
    QWidget mainWindow;
    QWidget history;
    mainWindow.setWindowTitle("главное");
    history.setWindowTitle("история");
    platform::QtDialogs dialogs;
    dialogs.SetParent(&mainWindow);
    mainWindow.show();
    history.show();
    history.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&history));

    QWidget* owner = nullptr;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        owner = box->parentWidget();
        box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->click()
                                      : box->buttons().front()->click();
    });
    EXPECT_TRUE(dialogs.AskYesNo("Удалить отчет?", {}));
    EXPECT_EQ(owner, &history);

    // With nothing of the program's in front, the main window owns it, as before.
    history.hide();
    mainWindow.hide();
    QCoreApplication::processEvents();
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        owner = box->parentWidget();
        box->buttons().front()->click();
    });
    dialogs.MessageBox("Готово", {}, platform::MsgIcon::None);
    EXPECT_EQ(owner, &mainWindow);
}

} // namespace
