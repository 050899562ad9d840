// The open workbooks, and each workbook.

#include <utility>

#include "spreadsheet/engine/formats/workbook_reader.h"
#include "spreadsheet/engine/server/dispatch.h"
#include "spreadsheet/engine/server/engine_object.h"

namespace engine {

namespace server {

using automation::Object;
using automation::Variant;

namespace {

// sheets_ is handed to SheetsOf on every Sheets or WorkSheets call to hold the collection between
// calls.
class BookObject : public BookPartObject {
public:
    BookObject(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book)
        : BookPartObject(std::move(app), std::move(book), "книга") {}

    // The change is wrapped in Modify because this is called directly, not through Invoke.
    void SetOrigin(WorkbookOrigin origin) {
        app_->Modify([&](Application&) { book_->SetOrigin(std::move(origin)); });
    }

protected:
    Variant Answer(const Call& c) override {
        Workbook& book = Book();
        switch (c.member) {
        case Member::WorkSheets:
        case Member::Sheets:
            return SheetsOf(app_, book_, c, sheets_);
        case Member::Close:
            c.Expect(access::Method, 0, 0);
            app_->CloseWorkbook(book);
            return {};
        case Member::Activate:
            c.Expect(access::Method, 0, 0);
            app_->ActivateWorkbook(book);
            return {};
        case Member::Name:
            c.Expect(access::Get, 0, 0);
            return book.Name();
        case Member::Saved:
            c.Allow(access::Get | access::Put);
            if (!c.IsPut()) {
                // Only a get is counted here, because Allow already requires exactly one value for
                // a put.
                c.Count(0, 0);
                return !book.Modified();
            }
            // Saved is the inverse of the modified flag: putting false marks the workbook as
            // modified.
            book.SetModified(!c.Bool(0));
            return {};
        default:
            Unknown();
        }
    }

private:
    Object sheets_;
};

class BooksObject : public EngineObject {
public:
    explicit BooksObject(std::shared_ptr<Application> app)
        : EngineObject(std::move(app), "книги") {}

    Variant Item(const Call& c, std::size_t i) const {
        const auto& books = app_->Workbooks();
        // Index makes the 1-based number 0-based and fails outside 1..count: with two open
        // workbooks, 2 gives books[1] and 3 fails.
        return Make<BookObject>(books[Index(c.Int(i), static_cast<int>(books.size()))]);
    }

protected:
    Variant Answer(const Call& c) override {
        switch (c.member) {
        case Member::Add:
            c.Expect(access::Method, 0, 0);
            return Make<BookObject>(app_->AddWorkbook());
        case Member::Open:
            c.Expect(access::Method, 1, 1);
            // Text also accepts a non-text argument that converts to text, and reports a failed
            // conversion against argument 1.
            return Make<BookObject>(OpenWorkbook(*app_, c.Text(0)));
        case Member::Item:
            c.Expect(access::Get, 1, 1);
            return Item(c, 0);
        case Member::Count:
            c.Expect(access::Get, 0, 0);
            // The size is cast because a Variant carries an int.
            return static_cast<int>(app_->Workbooks().size());
        default:
            Unknown();
        }
    }
};

} // namespace

Variant MakeBooksObject(std::shared_ptr<Application> app) {
    return automation::MakeObject<BooksObject>(std::move(app));
}

// A short-lived collection is built only to reuse Item's numbering and checks.
Variant BookAt(const std::shared_ptr<Application>& app, const Call& c, std::size_t i) {
    return BooksObject(app).Item(c, i);
}

} // namespace server

// This wraps a workbook already in the model in a new workbook object.
automation::Object WorkbookObject(std::shared_ptr<Application> app,
                                  std::shared_ptr<Workbook> book) {
    return automation::MakeObject<server::BookObject>(std::move(app), std::move(book));
}

// Any other kind of object, such as a sheet, gives false, and a null target also gives false.
bool SetWorkbookOrigin(const automation::Object& book, WorkbookOrigin origin) {
    auto* dispatch = dynamic_cast<server::BookObject*>(book.Target());
    if (!dispatch)
        return false;
    dispatch->SetOrigin(std::move(origin));
    return true;
}

} // namespace engine
