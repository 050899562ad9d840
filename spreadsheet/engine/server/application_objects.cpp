// The application and its window.

#include <utility>

#include "spreadsheet/engine/server/dispatch.h"
#include "spreadsheet/engine/server/engine_object.h"

namespace engine {

namespace server {

using automation::Object;
using automation::Variant;

namespace {

// This answers only FreezePanes, on the active sheet of whichever workbook is active when the call
// is made.
class WindowObject : public EngineObject {
public:
    explicit WindowObject(std::shared_ptr<Application> app)
        : EngineObject(std::move(app), "окно") {}

protected:
    Variant Answer(const Call& c) override {
        if (c.member != Member::FreezePanes)
            Unknown();
        c.Allow(access::Get | access::Put);
        const auto book = app_->ActiveWorkbook();
        if (!book)
            Fail("нет активной книги");
        Worksheet& sheet = book->ActiveSheet();
        if (!c.IsPut())
            return sheet.FrozenAt().has_value();
        // true freezes at the top-left cell of the sheet's current selection, and false removes
        // the freeze.
        if (c.Bool(0))
            sheet.Freeze(sheet.Selection().TopLeft());
        else
            sheet.Unfreeze();
        return {};
    }
};

class AppObject : public EngineObject {
public:
    explicit AppObject(std::shared_ptr<Application> app)
        : EngineObject(std::move(app), "приложение") {}

protected:
    Variant Answer(const Call& c) override {
        switch (c.member) {
        case Member::WorkBooks:
            return Workbooks(c);
        case Member::WorkSheets:
        case Member::Sheets:
            return Sheets(c);
        case Member::SheetsInNewWorkbook:
            c.Allow(access::Get | access::Put);
            if (!c.IsPut())
                return app_->SheetsInNewWorkbook();
            // The integer is passed straight on to the application.
            app_->SetSheetsInNewWorkbook(c.Int(0));
            return {};
        case Member::Visible:
            c.Allow(access::Get | access::Put);
            if (!c.IsPut())
                return app_->Visible();
            app_->SetVisible(c.Bool(0));
            return {};
        case Member::ActiveWindow:
            c.Expect(access::Get, 0, 0);
            // Each get makes a new window object, which holds nothing besides the application.
            return Make<WindowObject>();
        default:
            Unknown();
        }
    }

private:
    Variant Workbooks(const Call& c) const {
        c.Expect(access::Get, 0, 1);
        // With no argument this returns the workbooks collection; with one, it returns the
        // workbook that the argument numbers from 1.
        if (c.args.empty())
            return MakeBooksObject(app_);
        return BookAt(app_, c, 0);
    }
    // The sheets of the active workbook.
    Variant Sheets(const Call& c) const {
        auto book = app_->ActiveWorkbook();
        if (!book)
            Fail("нет активной книги");
        // made is local and empty, so a collection made into it is not kept for the next call.
        Object made;
        return SheetsOf(app_, book, c, made);
    }
};

} // namespace

} // namespace server

// This is the root object through which workbooks, sheets and the window are reached.
automation::Object ApplicationObject(std::shared_ptr<Application> app) {
    return automation::MakeObject<server::AppObject>(std::move(app));
}

} // namespace engine
