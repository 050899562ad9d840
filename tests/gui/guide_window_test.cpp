/*
 * Checks what F1 does when the old help file is absent: with a guide file, QtHelp shows it in its
 * own window, rendered as a document with its pictures; without one, a message names the missing
 * help file. The window belongs to the QtHelp object, which hands back the same window on a later
 * F1.
 */
#include <filesystem>
#include <string>

#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <gtest/gtest.h>

#include "platform/qt/guide_window.h"
#include "platform/qt/qt_dialogs.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_files.h"

// F1's help when the old help file is not there: the staff's guide in a window of the
// program, with its pictures.
namespace {

using Shown = fake::ScriptedDialogs::Shown;

// The pictures the document asks for, by name.
std::vector<QString> ImageNames(const QTextDocument& document) {
    std::vector<QString> names;
    // Walks every block and each fragment within it; an image fragment holds the picture's
    // resource name in its character format, and a document with no pictures gives an empty list.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                names.push_back(format.toImageFormat().name());
        }
    return names;
}

TEST(GuideWindow, F1WithoutTheHelpFileShowsTheGuideWithItsPictures) {
    fake::ScriptedDialogs dialogs;
    platform::QtHelp help(dialogs, PELVAR_GUIDE);
    // The help file's path does not exist, so the guide opens instead, and the empty dialog
    // history confirms no message was shown.
    help.HelpJump("нет такого/Rovel.hlp", "TApplication_HelpJump");

    EXPECT_TRUE(dialogs.History().empty());
    platform::GuideWindow* guide = help.Guide();
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(guide->windowTitle(), "Руководство пользователя Pelvar");
    const QTextDocument& document = *guide->Browser()->document();
    EXPECT_TRUE(document.toPlainText().startsWith("Pelvar: руководство пользователя"))
        << document.toPlainText().left(80).toStdString();
    // Rendered, not shown as Markdown source.
    EXPECT_FALSE(document.toPlainText().contains("![")) << "a picture left as text";

    const std::vector<QString> images = ImageNames(document);
    EXPECT_GE(images.size(), 10u);
    for (const QString& name : images) {
        // loadResource is what the browser calls while rendering, so an invalid or empty result
        // here means that picture would show as missing.
        const QVariant picture =
            guide->Browser()->loadResource(QTextDocument::ImageResource, QUrl(name));
        EXPECT_TRUE(picture.isValid() && !picture.toByteArray().isEmpty())
            << "not found: " << name.toStdString();
    }

    // F1 again brings the same window back.
    guide->close();
    help.HelpJump("Rovel.hlp", "TApplication_HelpJump");
    // The same pointer as before closing: the window is hidden by close and shown again, not
    // rebuilt.
    EXPECT_EQ(help.Guide(), guide);
    EXPECT_TRUE(guide->isVisible());
}

TEST(GuideWindow, WithoutTheGuideEitherF1SaysTheHelpFileIsMissing) {
    const std::filesystem::path missing =
        std::filesystem::temp_directory_path() / "pelvar-no-guide" / "user-guide.md";
    // An empty guide path and a guide in a folder that does not exist must each give the same
    // single message and no window.
    for (const std::string& guide : {std::string(), missing.string()}) {
        fake::ScriptedDialogs dialogs;
        platform::QtHelp help(dialogs, guide);
        help.HelpJump("Rovel.hlp", "TApplication_HelpJump");
        EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"Файл справки не найден: Rovel.hlp"})
            << guide;
        EXPECT_EQ(help.Guide(), nullptr);
    }
}

} // namespace
