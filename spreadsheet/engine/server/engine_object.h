#pragma once

// The bases of every engine object, and the few ways one family of objects makes another.
// Internal to the server.

#include <memory>
#include <string_view>
#include <utility>

#include "spreadsheet/automation.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/call.h"

namespace engine::server {

// Every engine object: answers each call inside an access to the model and names the
// member in failures.
class EngineObject : public automation::Dispatch {
public:
    automation::Variant Invoke(automation::CallKind kind, std::string_view member,
                               std::span<const automation::Variant> args) final;

protected:
    EngineObject(std::shared_ptr<Application> app, const char* what)
        : app_(std::move(app)), what_(what) {}
    // A part of owner, alive as long as the owner is.
    EngineObject(EngineObject& owner, const char* what)
        : Dispatch(owner), app_(owner.app_), what_(what) {}

    virtual automation::Variant Answer(const Call& call) = 0;

    [[noreturn]] void Unknown() const;
    template <typename T, typename... A> automation::Variant Make(A&&... args) const {
        return automation::MakeObject<T>(app_, std::forward<A>(args)...);
    }

    std::shared_ptr<Application> app_;
    const char* what_;
};

// An object that belongs to a workbook (the book itself, its sheets, their ranges): it
// fails once the book is closed.
class BookPartObject : public EngineObject {
protected:
    BookPartObject(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book,
                   const char* what)
        : EngineObject(std::move(app), what), book_(std::move(book)) {}

    Workbook& Book() const;

    std::shared_ptr<Workbook> book_;
};

// range_objects.cpp: a range of cells on sheet, and the same object aimed at another range
// once nobody else holds it.
automation::Object MakeRangeObject(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book,
                                   Worksheet* sheet, CellRange range);
void RetargetRangeObject(const automation::Object& made, const CellRange& range);

// sheet_objects.cpp: "WorkSheets" and "Sheets" of a workbook: the collection, or one sheet
// of it. The collection is made once into made, so that its sheet objects are made once too.
automation::Variant SheetsOf(const std::shared_ptr<Application>& app,
                             const std::shared_ptr<Workbook>& book, const Call& c,
                             automation::Object& made);

// book_objects.cpp: the open workbooks, and the one that argument i of c names.
automation::Variant MakeBooksObject(std::shared_ptr<Application> app);
automation::Variant BookAt(const std::shared_ptr<Application>& app, const Call& c, std::size_t i);

} // namespace engine::server
