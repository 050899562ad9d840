// The engine's window on an engine of its own: a table as the job leaves it, and the
// fixture that shows it. Shared by the window's test files.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <unistd.h>

#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/view/sheet_model.h"
#include "spreadsheet/engine/view/sheet_view.h"
#include "spreadsheet/engine/view/window.h"
#include "spreadsheet/engine/view/window_host.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/scripted_opener.h"

namespace enginetest {

namespace fs = std::filesystem;
using engine::Border;
using engine::CellRange;
using engine::LineStyle;
using engine::LineWeight;
using engine::SheetModel;
using engine::Style;
using engine::Workbook;
using engine::Worksheet;
using platform::SaveAnswer;

// Parses an A1-style address, a range such as "C1:F1", or a whole column or row such as "A:A" or
// "1:1". The parse result is dereferenced without a check, so every address passed here must be
// one that ParseAddress accepts.
inline CellRange At(const char* address) {
    return *engine::ParseAddress(address);
}

// Writes the value first. The style callable then edits the cell's existing style; an empty
// std::function leaves that style untouched.
inline void Put(Worksheet& sheet, const char* address, engine::CellValue value,
                const std::function<void(Style&)>& style = {}) {
    sheet.SetValue(At(address), value);
    if (style)
        sheet.ChangeStyle(At(address), style);
}

// A table as the job leaves it: merged and framed titles, values stored as text in red and
// blue, and frozen titles; besides it a few cells in the other styles a sheet may hold.
inline std::shared_ptr<Workbook> MakeTable(engine::Application& a) {
    auto book = a.AddWorkbook();
    book->RenameSheet(book->Sheet(0), "TGRP");
    book->RenameSheet(book->Sheet(1), "DLU");
    Worksheet& s = book->Sheet(0);
    // The style shared by the framed titles: every entry of st.edges becomes a continuous medium
    // line, so a titled cell is framed on all four sides.
    const auto title = [](Style& st) {
        st.fontSize = 10;
        st.bold = true;
        st.hAlign = engine::HAlign::Center;
        st.vAlign = engine::VAlign::Center;
        st.wrap = true;
        for (Border& edge : st.edges)
            edge = Border{LineStyle::Continuous, LineWeight::Medium};
    };
    Put(s, "A2", std::string("Направление"), title);
    Put(s, "B2", std::string("LTG"), title);
    // Styles all of C1:F1 before C1 gets its text, so every column of the range merged below
    // carries the frame and not only its top-left cell.
    s.ChangeStyle(At("C1:F1"), title);
    Put(s, "C1", std::string("AIS"));
    // Starts from the title style and then overrides only the size, so C2 differs from the other
    // titles in its font size alone.
    Put(s, "C2", std::string("50-100 MS"), [&](Style& st) {
        title(st);
        st.fontSize = 8;
    });
    // The corners are given bottom first; the window's tests still expect the merge to cover
    // A1:A2, with its value shown at A1.
    s.Merge(At("A2:A1"));
    s.Merge(At("B2:B1"));
    s.Merge(At("C1:F1"));
    Put(s, "A3", std::string("Москва"), title);
    Put(s, "B3", std::string("12-3-5"), title);
    // colorIndex 3 here and 5 on E3 are the values the window's tests expect to show as FF0000 red
    // and 0000FF blue.
    Put(s, "C3", std::string("15"), [](Style& st) {
        st.fontSize = 10;
        st.bold = true;
        st.colorIndex = 3;
        st.hAlign = engine::HAlign::Center;
    });
    Put(s, "D3", std::string("0"), [](Style& st) { st.fontSize = 10; });
    Put(s, "E3", std::string("err"), [](Style& st) {
        st.bold = true;
        st.colorIndex = 5;
        st.hAlign = engine::HAlign::Right;
        st.vAlign = engine::VAlign::Top;
    });
    Put(s, "B4", std::string("err"), [](Style& st) { st.colorIndex = 3; });
    Put(s, "G3", 42.5);
    Put(s, "G4", std::string("текст"));
    Put(s, "H3", std::string("вверх"), [](Style& st) { st.orientation = 90; });
    Put(s, "H4", std::string("сжатый"), [](Style& st) { st.shrink = true; });
    s.ChangeStyle(At("D5"), [](Style& st) {
        st.edge(engine::Edge::Bottom) = Border{LineStyle::Dash, LineWeight::Thin};
        st.edge(engine::Edge::Left) = Border{LineStyle::Double, LineWeight::Thick};
    });
    // Widths are in characters and heights in points. For a 7-pixel digit at 96 dpi, the tests
    // expect 13 characters to become 96 pixels, 13.75 points 18 pixels and 24.75 points 33 pixels.
    s.SetColumnWidth(At("A:A"), 13);
    s.SetColumnWidth(At("C:C"), 6.14f);
    s.SetRowHeight(At("1:1"), 13.75f);
    s.SetRowHeight(At("2:2"), 24.75f);
    // With {3, 3}, the tests see two frozen rows and two frozen columns and read the freeze back
    // as "C3", so the pair names the first cell that scrolls.
    s.Freeze({3, 3});
    book->Sheet(1).SetValue(At("A1"), std::string("второй лист"));
    // The second sheet is made the active one, so a window that shows this book opens on "DLU" and
    // not on the table.
    book->ActivateSheet(book->Sheet(1));
    return book;
}

// The record ScriptedDialogs is expected to log when the user is asked whether to save the named
// book; the remaining fields stay empty and the icon is None.
inline Shown Ask(const std::string& book) {
    return Shown{Shown::AskSave, book, {}, platform::MsgIcon::None, {}};
}

// The expected record of a save dialog that starts at startName, confirms before replacing a file
// and offers only the .xlsx filter.
inline Shown SaveDialog(const std::string& startName) {
    return Shown{Shown::SaveDialogAskingToReplace,
                 startName,
                 {},
                 platform::MsgIcon::None,
                 "Книга Excel|*.xlsx"};
}

// An engine with its window, in a private working folder.
class EngineWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel test processes apart, and the counter keeps consecutive
        // tests in one process apart. The remove_all below clears whatever a crashed earlier run
        // with the same id left behind.
        dir_ = fs::temp_directory_path() /
               ("pelvar_window_" + std::to_string(::getpid()) + "_" + std::to_string(++counter_));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The host is built on the scripted dialogs and opener, so each question the window asks
        // is answered from the test's queue.
        host = std::make_unique<engine::EngineWindowHost>(dialogs, desktop);
        host->Attach(app);
    }

    void TearDown() override {
        // The host goes first, so its window is gone before its files are deleted.
        host.reset();
        fs::remove_all(dir_);
    }

    // These dereference without a check, so they hold only after SetUp has attached the host.
    engine::EngineWindow& Window() { return *host->Window(); }
    engine::SheetView& Sheets() { return *Window().Sheets(); }
    SheetModel& Model() { return *Sheets().Model(); }

    std::shared_ptr<Workbook> ShowTable() {
        auto book = app->Modify([](engine::Application& a) { return MakeTable(a); });
        SetVisible(true);
        return book;
    }

    // As a put of "Visible" from the job's thread would.
    void SetVisible(bool visible) {
        // The change is made on a thread of its own and joined, so it arrives as it would from
        // another thread. processEvents then runs whatever the host queued on the GUI thread
        // before the caller looks at the window.
        std::thread([this, visible] {
            app->Modify([visible](engine::Application& a) { a.SetVisible(visible); });
        }).join();
        QCoreApplication::processEvents();
    }

    bool IsOpen(const std::shared_ptr<Workbook>& book) {
        return app->Read([&](const engine::Application&) { return !book->Closed(); });
    }
    bool IsModified(const std::shared_ptr<Workbook>& book) {
        return app->Read([&](const engine::Application&) { return book->Modified(); });
    }
    void Change(const std::shared_ptr<Workbook>& book, const char* address, std::string text) {
        app->Modify([&](engine::Application&) { book->Sheet(0).SetValue(At(address), text); });
    }

    fs::path dir_;
    std::shared_ptr<engine::Application> app = engine::NewApplication(2);
    fake::ScriptedDialogs dialogs;
    fake::ScriptedOpener desktop;
    std::unique_ptr<engine::EngineWindowHost> host;
    // Shared by every test in the process; only SetUp increments it.
    static inline int counter_ = 0;
};

} // namespace enginetest
