#pragma once

#include <filesystem>
#include <memory>
#include <ostream>

#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <gtest/gtest.h>

#include "app/application.h"
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "jobs/job_texts.h"
#include "jobs/ticker.h"
#include "jobs/worker.h"
#include "platform/program_path.h"
#include "tests/gui/wait_for.h"
#include "tests/support/fake_journal.h"
#include "tests/support/recording_help.h"
#include "tests/support/recording_server.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/scripted_opener.h"

// A main window and settings dialog wired to scripted dialogs and a recording server, in a
// private working folder.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousDir_ = std::filesystem::current_path();
        dir_ = std::filesystem::temp_directory_path() /
               ("pelvar_gui_" + std::to_string(::getpid()) + "_" + std::to_string(++counter_));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
        platform::OverrideProgramFileName((dir_ / "pelvar").string());
        Application().Title = "Pelvar";
        Application().HelpFile = "C:\\Kemrat\\2005_06_16\\Rovel.HLP";
        form2 = std::make_unique<TForm2>();
        form2->CheckBox1->setChecked(false);
        form2->SetDialogs(&dialogs);
        StartMainWindow();
    }

    // A main window over the settings dialog there is, as at the program's start.
    void StartMainWindow() {
        form1 = new TForm1(MainWindowEnv{
            &dialogs, &help, &JobRegistry(), DataFolder().string(), {}, ConfigFolder()});
        form1->Ticker().SetPeriod(20);
    }

    void TearDown() override {
        // A test that failed half-way may leave the ticker stepping: let it end.
        if (form1)
            form1->ProgressBar1->SetTag(1);
        DestroyMainWindow();
        form2.reset();
        platform::OverrideProgramFileName({});
        std::filesystem::current_path(previousDir_);
        std::filesystem::remove_all(dir_);
    }

    // The user's data folder; the program creates it when it needs it.
    std::filesystem::path DataFolder() const { return dir_ / "data"; }

    // Where the window keeps the settings dialog's choice at exit; none by default.
    virtual std::string ConfigFolder() const { return {}; }

    // The server that the job and the command-file task reach.
    virtual automation::ServerRegistry& JobRegistry() { return registry; }

    // As when the main window is destroyed: the threads end and the options file is written.
    void DestroyMainWindow() { delete form1.data(); }

    // Presses "&Пуск"; true once the job and the ticker have both ended.
    [[nodiscard]] bool RunJob() {
        form1->BitBtn1Click();
        return WaitJobEnd();
    }

    [[nodiscard]] bool WaitJobEnd() {
        const bool ended = testwait::WaitFor(
            [this] { return !form1->Worker().Busy() && !form1->Ticker().Busy(); });
        QCoreApplication::processEvents();
        return ended;
    }

    std::filesystem::path dir_;
    std::filesystem::path previousDir_;
    fake::ScriptedDialogs dialogs;
    fake::RecordingHelp help;
    fake::RecordingServer server;
    fake::Registry registry{server, fake::Registry::Mode::Running};
    fake::JournalFiles journals{server};
    fake::ScriptedOpener desktop;
    std::unique_ptr<TForm2> form2;
    QPointer<TForm1> form1;
    static inline int counter_ = 0;
};

using Shown = fake::ScriptedDialogs::Shown;

inline Shown Box(const std::string& text, const std::string& caption = {},
                 platform::MsgIcon icon = platform::MsgIcon::None) {
    return Shown{Shown::Message, text, caption, icon, {}};
}

inline Shown Open(const std::string& filter, const std::string& startName = {}) {
    return Shown{Shown::OpenDialog, startName, {}, platform::MsgIcon::None, filter};
}

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
