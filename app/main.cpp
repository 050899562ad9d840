/*
 * Starts the desktop program. It sets the name, title and help file, builds the dialogs, help and
 * desktop services, and wires the engine's window host into the server registry. It then restores
 * the remembered choice into the settings dialog, shows the main window and runs the message loop.
 * Exceptions from setup or from event handlers are shown in a box under the program's title.
 */
#include <exception>

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include "app/application.h"
#include "app/history_settings.h"
#include "app/main_window.h"
#include "app/message_loop.h"
#include "app/remembered_choice.h"
#include "app/settings_dialog.h"
#include "app/table_origin.h"
#include "platform/error_text.h"
#include "platform/program_path.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/temporary_files.h"
#include "platform/user_guide.h"
#include "spreadsheet/engine/server/dispatch.h"
#include "spreadsheet/engine/server/embedded_server.h"
#include "spreadsheet/engine/view/window.h"
#include "spreadsheet/engine/view/window_host.h"

namespace {

void ShowException(const QString& text) {
    QMessageBox::critical(nullptr, QString::fromStdString(Application().Title), text);
}

// Exceptions that escape an event handler are shown and the program goes on.
class PelvarApplication : public QApplication {
public:
    using QApplication::QApplication;

    // Returning false after a caught exception reports the event as not handled; an exception that
    // is not a std::exception shows an empty text.
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            ShowException(QString::fromStdString(platform::ErrorText(error)));
        } catch (...) {
            ShowException(QString());
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    // Called first, before the QApplication exists.
    platform::InstallTemporaryFileCleanup();
    PelvarApplication app(argc, argv);
    try {
        Application().HelpFile = "C:\\Kemrat\\2005_06_16\\Rovel.HLP";
        Application().Title = "Pelvar";
        QCoreApplication::setApplicationName("Pelvar");
        // The desktop ties the windows to the menu entry and its icon by this name.
        QGuiApplication::setDesktopFileName(QStringLiteral("pelvar"));
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("pelvar")));
        // Without them the standard dialogs speak English; the program works all the same.
        platform::InstallQtTranslations(&app, platform::QtTranslationsFolder());

        platform::QtDialogs dialogs;
        platform::QtHelp help(dialogs, platform::FindUserGuide(platform::ProgramFileName()));
        // A second dialogs object serves the engine's windows, so re-parenting it to each new
        // engine window leaves the main window's dialogs parented to form1.
        platform::QtDialogs engineDialogs;
        platform::QtDesktopOpener desktop;
        engine::EngineWindowHost engineWindow(engineDialogs, desktop);
        QObject::connect(&engineWindow, &engine::EngineWindowHost::WindowCreated,
                         [&engineDialogs, &help](QWidget* window) {
                             engineDialogs.SetParent(window);
                             // Only table windows get F1 help; help and engineDialogs are locals
                             // of this block and outlive every window made in the loop.
                             if (auto* table = qobject_cast<engine::EngineWindow*>(window))
                                 table->SetHelp([&help] { JumpToHelp(&help); });
                         });
        engine::WindowedRegistry registry(engine::EmbeddedRegistry(), engine::RunningApplication,
                                          engineWindow);
        const std::string configFolder = platform::AppConfigFolder();
        const RememberedChoice choice = ReadRememberedChoice(configFolder);
        // The remembered history location is what the window uses while no settings dialog exists.
        auto* form1 = new TForm1(MainWindowEnv{
            &dialogs, &help, &registry, platform::AppDataFolder(),
            HistorySettingsOf(choice.settings).location, configFolder, NoteTableOrigin});
        form1->setAttribute(Qt::WA_DeleteOnClose);
        dialogs.SetParent(form1);
        // form2 must outlive form1, because closing form1 writes Form2's choice; RunMessageLoop
        // deletes form1 before it returns, while form2 lives to the end of this block.
        TForm2 form2;
        // Without the dialogs, the dialog's browse button does nothing.
        form2.SetDialogs(&dialogs);
        form2.ApplyChoice(choice);
        form1->show();
        RunMessageLoop(engineWindow);
    } catch (const std::exception& error) {
        ShowException(QString::fromStdString(platform::ErrorText(error)));
    } catch (...) {
        ShowException(QString());
    }
    return 0;
}
