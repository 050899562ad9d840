// The worksheets of a workbook, and each worksheet.

#include <string>
#include <utility>
#include <vector>

#include "spreadsheet/engine/server/engine_object.h"

namespace engine::server {

using automation::Object;
using automation::Variant;

namespace {

// A single worksheet as an automation object: Answer dispatches each member call to the helpers
// below, and every range it returns goes through RangeOf so that range objects are reused.
class SheetObject : public BookPartObject {
public:
    SheetObject(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book, Worksheet* sheet)
        : BookPartObject(std::move(app), std::move(book), "лист"), sheet_(sheet) {}

protected:
    Variant Answer(const Call& c) override;

private:
    Variant RangeOf(const CellRange& range);
    Variant Cells(const Call& c);
    // "Columns" and "Rows": whole columns or rows, by address ("C:C", "C", "2:3") or number.
    Variant Lines(const Call& c, bool columns);
    Variant Select(const Call& c) const;

    Worksheet* sheet_;
    // Range objects to hand out again: a table asks for a few of them for every cell.
    std::vector<Object> ranges_;
};

// The workbook's sheet collection: it answers Item and Count and keeps one SheetObject per sheet,
// however often a sheet is asked for.
class SheetsObject : public BookPartObject {
public:
    SheetsObject(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book)
        : BookPartObject(std::move(app), std::move(book), "листы") {}

    // The sheet named by argument i: its number from 1, or its name.
    Variant SheetBy(const Call& c, std::size_t i) {
        Workbook& book = Book();
        // Text is taken as a name and looked up; anything else is read as an integer and passed
        // with the sheet count to Index before the sheet is fetched.
        if (c.IsText(i)) {
            const std::string& name = c.Text(i);
            Worksheet* sheet = book.FindSheet(name);
            if (!sheet)
                Fail("в книге \"" + book.Name() + "\" нет листа \"" + name + "\"");
            return SheetObjectOf(sheet);
        }
        return SheetObjectOf(&book.Sheet(Index(c.Int(i), book.SheetCount())));
    }

protected:
    Variant Answer(const Call& c) override {
        Workbook& book = Book();
        switch (c.member) {
        case Member::Item:
            c.Expect(access::Get, 1, 1);
            return SheetBy(c, 0);
        case Member::Count:
            c.Expect(access::Get, 0, 0);
            return book.SheetCount();
        default:
            Unknown();
        }
    }

private:
    // One object per sheet: the table writer asks for its sheet before every cell.
    const Object& SheetObjectOf(Worksheet* sheet) {
        // A linear search keyed by the sheet's address, so the same Worksheet yields the same
        // object each time; a new one is made and stored only on the first request.
        for (const auto& [which, made] : made_)
            if (which == sheet)
                return made;
        made_.emplace_back(sheet, automation::MakeObject<SheetObject>(app_, book_, sheet));
        return made_.back().second;
    }
    std::vector<std::pair<const Worksheet*, Object>> made_;
};

Variant SheetObject::Answer(const Call& c) {
    Workbook& book = Book();
    switch (c.member) {
    case Member::Name:
        // Name accepts get and put; a put renames through the book rather than the sheet itself,
        // taking the new name from argument 0.
        c.Allow(access::Get | access::Put);
        if (!c.IsPut())
            return sheet_->Name();
        book.RenameSheet(*sheet_, c.Text(0));
        return {};
    case Member::Cells:
        return Cells(c);
    case Member::Range:
        c.Expect(access::Get, 1, 1);
        // The address text is parsed into a CellRange and answered through RangeOf, as Cells,
        // Columns and Rows are.
        return RangeOf(ParsedAddress(c.Text(0)));
    case Member::Columns:
        return Lines(c, true);
    case Member::Rows:
        return Lines(c, false);
    case Member::Select:
        return Select(c);
    case Member::Visible:
        // Excel's xlSheetVisible and xlSheetHidden.
        c.Expect(access::Get, 0, 0);
        return sheet_->Hidden() ? 0 : -1;
    default:
        Unknown();
    }
}

Variant SheetObject::RangeOf(const CellRange& range) {
    constexpr std::size_t kKept = 4;
    // Reuses the first kept object whose only reference is ranges_ itself, pointing it at the new
    // range; otherwise it makes a new one and keeps it while fewer than kKept are stored. With
    // four kept and all still held by callers, a fifth call returns a fresh object that is not
    // stored.
    for (const Object& kept : ranges_) {
        // Held by this list alone: nobody can tell it is handed out again.
        if (kept.Target()->References() == 1) {
            RetargetRangeObject(kept, range);
            return Variant(kept);
        }
    }
    Object made = MakeRangeObject(app_, book_, sheet_, range);
    if (ranges_.size() < kKept)
        ranges_.push_back(made);
    return made;
}

Variant SheetObject::Cells(const Call& c) {
    c.Expect(access::Get, 2, 2);
    const int row = c.Int(0);
    const int column = c.Int(1);
    // Both coordinates count from 1; (0, 5), or a column past kMaxColumns, fails before any range
    // object is touched.
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        Fail("ячейка (" + std::to_string(row) + ", " + std::to_string(column) + ") вне листа");
    return RangeOf(CellRange::Cell(row, column));
}

Variant SheetObject::Lines(const Call& c, bool columns) {
    c.Expect(access::Get, 1, 1);
    int first;
    int last;
    // Text gives first and last from the parsed range's sides, so "C" and "C:C" give the same
    // pair; a number gives a single line and is range-checked here.
    if (c.IsText(0)) {
        const std::string& text = c.Text(0);
        // "C" alone stands for "C:C".
        const CellRange r = text.find(':') == std::string::npos ? ParsedAddress(text + ":" + text)
                                                                : ParsedAddress(text);
        first = columns ? r.left : r.top;
        last = columns ? r.right : r.bottom;
    } else {
        first = last = c.Int(0);
        if (first < 1 || first > (columns ? kMaxColumns : kMaxRows))
            Fail((columns ? "номер столбца " : "номер строки ") + std::to_string(first) +
                 " вне листа");
    }
    // A column range spans rows 1 to kMaxRows, a row range columns 1 to kMaxColumns.
    return RangeOf(columns ? CellRange{1, first, kMaxRows, last}
                           : CellRange{first, 1, last, kMaxColumns});
}

Variant SheetObject::Select(const Call& c) const {
    // Works both as a property get and as a method call; the sheet is activated in its book before
    // the book is activated in the application.
    c.Expect(access::Get | access::Method, 0, 0);
    book_->ActivateSheet(*sheet_);
    app_->ActivateWorkbook(*book_);
    return {};
}

} // namespace

// Answers a workbook's Sheets member. The collection is created once into made, which the caller
// keeps, so later calls share it and its stored sheet objects. With no argument the collection
// comes back; with one, the sheet it names, as Item would give.
Variant SheetsOf(const std::shared_ptr<Application>& app, const std::shared_ptr<Workbook>& book,
                 const Call& c, Object& made) {
    c.Expect(access::Get, 0, 1);
    if (made.Empty())
        made = automation::MakeObject<SheetsObject>(app, book);
    if (c.args.empty())
        return made;
    // The cast relies on made holding a SheetsObject, which is what this function stores when made
    // is empty.
    return static_cast<SheetsObject&>(*made.Target()).SheetBy(c, 0);
}

} // namespace engine::server
