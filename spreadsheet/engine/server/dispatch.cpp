/*
 * Builds the tree of scriptable objects over the spreadsheet model: application, window,
 * workbooks, sheets, ranges, and the font and border parts of a range. Each call comes in through
 * EngineObject::Invoke. Invoke maps the member name, runs the object's Answer inside the
 * application's Modify, and turns any std::exception into an AutomationError that names the
 * member, but lets ValueNotComputed through. Each Answer first checks the call's kind and argument
 * count through Call, then reads or changes the model. Objects tied to a workbook check on every
 * call that it is still open. Sheet objects are cached per collection and range objects per sheet,
 * so that repeated lookups do not build a new object each time.
 */
#include "spreadsheet/engine/server/dispatch.h"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "spreadsheet/engine/formats/workbook_reader.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/model/utf8_text.h"
#include "spreadsheet/engine/server/member.h"
#include "spreadsheet/engine/server/style_numbers.h"

namespace engine {

using automation::CallKind;
using automation::Object;
using automation::Variant;

namespace {

// Both limits count Unicode code points, not bytes, and texts are measured against them before
// they are stored.
constexpr std::size_t kMaxCellChars = 32767;
constexpr std::size_t kMaxFormatChars = 255;

// A reason for a failing call; Invoke adds the member's name.
[[noreturn]] void Fail(const std::string& reason) {
    // std::invalid_argument is a std::exception, which is the type Invoke catches and wraps with
    // the member's name.
    throw std::invalid_argument(reason);
}

// The kinds of call a member answers.
namespace access {
// These are bit flags, so one member can allow several kinds at once: Get | Put is 3.
enum : unsigned { Get = 1, Put = 2, Method = 4 };
} // namespace access

// args is a std::span view into the caller's arguments, so a Call must not outlive the Invoke that
// built it.
struct Call {
    CallKind kind;
    Member member;
    std::span<const Variant> args;

    // Refuses a kind of call that the member does not answer.
    void Allow(unsigned allowed) const {
        // Method stands for every call kind other than Get and Put.
        const unsigned mine = kind == CallKind::Get   ? access::Get
                              : kind == CallKind::Put ? access::Put
                                                      : access::Method;
        if (!(allowed & mine))
            Refuse(allowed);
        // A put carries its new value as its only argument, so on a put Int(0), Bool(0) or Text(0)
        // read that value.
        if (kind == CallKind::Put && args.size() != 1)
            Fail("ожидается одно значение");
    }
    // Both bounds are inclusive: Count(0, 1) accepts either no argument or one.
    void Count(std::size_t least, std::size_t most) const {
        if (args.size() < least || args.size() > most)
            WrongCount(least, most);
    }
    bool IsPut() const { return kind == CallKind::Put; }

    // The argument i (from 0), or the value of a put.
    int Int(std::size_t i) const {
        // This fast path skips the try block in Convert when the argument already holds an
        // integer.
        if (args[i].kind() == Variant::Kind::Int)
            return args[i].AsInt();
        return Convert(i, [](const Variant& v) { return v.AsInt(); });
    }
    float Real(std::size_t i) const {
        // The value is converted first and then rejected if it is infinite or NaN, so no size or
        // width ever receives such a value.
        const float v = Convert(i, [](const Variant& a) { return a.AsReal(); });
        if (!std::isfinite(v))
            Fail(Position(i) + "число должно быть конечным");
        return v;
    }
    bool Bool(std::size_t i) const {
        return Convert(i, [](const Variant& v) { return v.AsBool(); });
    }
    const std::string& Text(std::size_t i) const {
        // The result refers into args, so it stays valid only while the call lasts.
        if (IsText(i))
            return args[i].AsText();
        return Convert(i, [](const Variant& v) -> const std::string& { return v.AsText(); });
    }
    bool IsText(std::size_t i) const { return args[i].kind() == Variant::Kind::Text; }

private:
    // The checks run in this order. A member allowing neither Get nor Put is method-only. Next, a
    // method call made on a property is refused. Otherwise the refused kind is the one that is not
    // allowed: with allowed = Get, a put gets the read-only message.
    [[noreturn]] void Refuse(unsigned allowed) const {
        const bool get = allowed & access::Get;
        const bool put = allowed & access::Put;
        if (!get && !put)
            Fail("это метод, а не свойство");
        if (kind == CallKind::Call)
            Fail("это свойство, а не метод");
        Fail(get ? "свойство только для чтения" : "свойство только для записи");
    }
    [[noreturn]] void WrongCount(std::size_t least, std::size_t most) const {
        // When the bounds are equal, one count is named: Count(1, 1) given 2 arguments reports 1
        // expected and 2 passed. Otherwise the range is named.
        if (least == most)
            Fail("ожидается аргументов: " + std::to_string(least) + ", передано " +
                 std::to_string(args.size()));
        Fail("ожидается аргументов: от " + std::to_string(least) + " до " + std::to_string(most) +
             ", передано " + std::to_string(args.size()));
    }
    std::string Position(std::size_t i) const {
        // A put has no numbered argument, so its value is named instead. Argument i = 0 is
        // reported as 1.
        return IsPut() ? "значение: " : "аргумент " + std::to_string(i + 1) + ": ";
    }
    template <typename F>
    std::invoke_result_t<F, const Variant&> Convert(std::size_t i, F f) const {
        // Only an AutomationError from the conversion is rewritten with the argument's position.
        // Any other exception passes unchanged to Invoke.
        try {
            return f(args[i]);
        } catch (const automation::AutomationError& e) {
            Fail(Position(i) + e.what());
        }
    }
};

// 1-based number n among count items.
int Index(int n, int count) {
    // For example, Index(3, 3) returns 2 and Index(0, 3) fails. When count is 0, every n fails.
    if (n < 1 || n > count)
        Fail("номер " + std::to_string(n) + " вне диапазона 1.." + std::to_string(count));
    return n - 1;
}

CellRange ParsedAddress(std::string_view text) {
    // A missing parse result becomes a failure that quotes the text, so callers always get a range
    // back.
    const auto parsed = ParseAddress(text);
    if (!parsed)
        Fail("неверный адрес \"" + std::string(text) + "\"");
    return *parsed;
}

// Every engine object: answers each call inside an access to the model and names the
// member in failures.
class EngineObject : public automation::Dispatch {
public:
    // Every call passes through here. Answer runs inside app_->Modify, so a member's reads and
    // changes of the model happen within that access.
    Variant Invoke(CallKind kind, std::string_view member, std::span<const Variant> args) final {
        try {
            const Call call{kind, MemberOf(member), args};
            return app_->Modify([&](Application&) { return Answer(call); });
        } catch (const automation::ValueNotComputed&) {
            throw;
        } catch (const std::exception& e) {
            // Any other standard exception, including every Fail, becomes an AutomationError
            // tagged with the member name as it was called.
            throw automation::AutomationError(member, e.what());
        }
    }

protected:
    // what_ names the object in Unknown's message. It is stored as a pointer, so it must point to
    // text that outlives the object, as string literals do.
    EngineObject(std::shared_ptr<Application> app, const char* what)
        : app_(std::move(app)), what_(what) {}
    // A part of owner, alive as long as the owner is.
    EngineObject(EngineObject& owner, const char* what)
        : Dispatch(owner), app_(owner.app_), what_(what) {}

    virtual Variant Answer(const Call& call) = 0;

    // Every Answer falls through to this for a member it does not handle.
    [[noreturn]] void Unknown() const {
        Fail(std::string("нет такого свойства или метода у объекта «") + what_ + "»");
    }
    // The new object lives on the same application, which always goes first to T's constructor,
    // ahead of args.
    template <typename T, typename... A> Variant Make(A&&... args) const {
        return automation::MakeObject<T>(app_, std::forward<A>(args)...);
    }

    std::shared_ptr<Application> app_;
    const char* what_;
};

// Objects that belong to a workbook fail once it is closed.
class BookObject : public EngineObject {
protected:
    BookObject(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book, const char* what)
        : EngineObject(std::move(app), what), book_(std::move(book)) {}

    // The check runs on every call, so an object made before the workbook closes fails afterwards,
    // while book_ still keeps the Workbook alive.
    Workbook& Book() const {
        if (book_->Closed())
            Fail("книга \"" + book_->Name() + "\" закрыта");
        return *book_;
    }
    std::shared_ptr<Workbook> book_;
};

// The key of a style change names its value; equal values give equal keys.
uint32_t StyleKey(bool v) {
    // true gives 1 and false gives 0.
    return v;
}
uint32_t StyleKey(float v) {
    // The key is the float's bit pattern, so equal sizes give equal keys: 11.0f gives 0x41300000.
    return std::bit_cast<uint32_t>(v);
}
uint32_t StyleKey(int16_t v) {
    // The value passes through uint16_t so that a negative value keeps 16 bits: -1 gives 65535,
    // not 0xFFFFFFFF.
    return static_cast<uint16_t>(v);
}
uint32_t StyleKey(uint16_t v) {
    return v;
}
uint32_t StyleKey(HAlign v) {
    return static_cast<uint32_t>(v);
}
uint32_t StyleKey(VAlign v) {
    return static_cast<uint32_t>(v);
}

// The rectangle of cells that a range object and its parts work on.
struct CellsTarget {
    // This is shared, so the workbook stays alive and its closed state can still be read after it
    // closes.
    std::shared_ptr<Workbook> book;
    // This is a raw pointer into the workbook and is read through Sheet(), which first checks that
    // the book is open.
    Worksheet* sheet;
    CellRange range;

    Worksheet& Sheet() const {
        if (book->Closed())
            Fail("книга \"" + book->Name() + "\" закрыта");
        return *sheet;
    }
    // Property gets report the top-left cell's style, whatever the rest of the range holds.
    const Style& TopLeftStyle() const { return Sheet().StyleAt(range.TopLeft()); }
    template <typename Change> void Restyle(uint64_t key, const Change& change) const {
        Sheet().ChangeStyle(range, change, key);
    }
    // Every cell of the range gets value in one field of its style.
    template <typename T> Variant SetStyle(StyleProperty property, T Style::*field, T value) const {
        // The key joins the property with the value's key, so setting bold to true and setting it
        // to false give different keys.
        Restyle(StyleChangeKey(property, StyleKey(value)), [&](Style& s) { s.*field = value; });
        // The result is empty so that a put in Answer can return this call directly.
        return {};
    }
};

// One edge of a range's borders. It is a part of the range object and refers to the range's
// CellsTarget, so it follows Retarget.
class BorderObject : public EngineObject {
public:
    BorderObject(EngineObject& owner, const CellsTarget& cells, Edge edge)
        : EngineObject(owner, "край рамки"), cells_(cells), edge_(edge) {}

protected:
    Variant Answer(const Call& c) override {
        switch (c.member) {
        case Member::LineStyle:
            c.Allow(access::Get | access::Put);
            if (!c.IsPut())
                return LineStyleNumber(cells_.TopLeftStyle().edge(edge_).style);
            return PutLineStyle(LineStyleOf(c.Int(0)));
        case Member::Weight:
            c.Allow(access::Get | access::Put);
            if (!c.IsPut())
                return static_cast<int>(cells_.TopLeftStyle().edge(edge_).weight);
            return PutWeight(WeightOf(c.Int(0)));
        default:
            Unknown();
        }
    }

private:
    uint64_t Key(StyleProperty property, uint32_t value) const {
        // The edge number goes into the key, so the same weight on the left and the top edge gives
        // different keys.
        return StyleChangeKey(property, value, static_cast<int>(edge_));
    }
    Variant PutLineStyle(LineStyle style) const {
        cells_.Restyle(Key(StyleProperty::LineStyle, static_cast<uint32_t>(style)),
                       [&](Style& s) { s.edge(edge_).style = style; });
        return {};
    }
    // A weight on an edge without a line draws it continuous.
    Variant PutWeight(LineWeight weight) const {
        cells_.Restyle(Key(StyleProperty::LineWeight, static_cast<uint32_t>(weight)),
                       [&](Style& s) {
                           Border& b = s.edge(edge_);
                           b.weight = weight;
                           // For example, putting a weight on an edge whose style is None also
                           // makes it Continuous, while an edge with any other style keeps that
                           // style.
                           if (b.style == LineStyle::None)
                               b.style = LineStyle::Continuous;
                       });
        return {};
    }

    // This refers to the owning range's CellsTarget, which stays valid because a part lives as
    // long as its owner.
    const CellsTarget& cells_;
    Edge edge_;
};

class BordersObject : public EngineObject {
public:
    // edges points at the range's array of kEdgeCount edge objects, which the range's constructor
    // orders Left, Right, Top, Bottom.
    BordersObject(EngineObject& owner, const CellsTarget& cells, BorderObject* edges)
        : EngineObject(owner, "рамки"), cells_(cells), edges_(edges) {}

protected:
    Variant Answer(const Call& c) override {
        if (c.member != Member::Item)
            Unknown();
        c.Allow(access::Get);
        c.Count(1, 1);
        const int item = c.Int(0);
        // Item(1) gives the left edge and Item(4) the bottom edge. Item(0) and Item(5) fail.
        if (item < 1 || item > kEdgeCount)
            Fail("номер края " + std::to_string(item) + " вне диапазона 1..4");
        // This is called only for its check, which fails once the workbook is closed.
        cells_.Sheet();
        // The edge part itself is handed out, not a new object.
        return Object(&edges_[item - 1]);
    }

private:
    const CellsTarget& cells_;
    BorderObject* edges_;
};

class FontObject : public EngineObject {
public:
    FontObject(EngineObject& owner, const CellsTarget& cells)
        : EngineObject(owner, "шрифт"), cells_(cells) {}

protected:
    Variant Answer(const Call& c) override {
        switch (c.member) {
        case Member::Size:
            c.Allow(access::Get | access::Put);
            if (!c.IsPut())
                return cells_.TopLeftStyle().fontSize;
            // Size runs after Real has already ruled out infinite and NaN values, so 0.5 and 410
            // fail here.
            return cells_.SetStyle(StyleProperty::FontSize, &Style::fontSize, Size(c.Real(0)));
        case Member::ColorIndex: {
            c.Allow(access::Get | access::Put);
            if (!c.IsPut()) {
                // A stored 0 is reported as -4105, so putting -4142 also reads back as -4105.
                const int16_t index = cells_.TopLeftStyle().colorIndex;
                return index == 0 ? -4105 : int(index);
            }
            return cells_.SetStyle(StyleProperty::ColorIndex, &Style::colorIndex,
                                   ColorIndex(c.Int(0)));
        }
        case Member::Bold:
            c.Allow(access::Get | access::Put);
            if (!c.IsPut())
                return cells_.TopLeftStyle().bold;
            return cells_.SetStyle(StyleProperty::Bold, &Style::bold, c.Bool(0));
        default:
            Unknown();
        }
    }

private:
    static float Size(float size) {
        if (size < 1 || size > 409)
            Fail("размер шрифта должен быть от 1 до 409");
        return size;
    }
    static int16_t ColorIndex(int index) {
        // Both numbers are stored as the same 0.
        if (index == -4105 || index == -4142) // automatic, none
            return 0;
        // PaletteColor decides which numbers are accepted, and the message names 1..56.
        if (!PaletteColor(index))
            Fail("номер цвета " + std::to_string(index) + " вне диапазона 1..56");
        return static_cast<int16_t>(index);
    }

    const CellsTarget& cells_;
};

// A number, text or bool maps to the matching Variant. An uncomputed formula throws
// ValueNotComputed, which Invoke passes on untouched. Any other value gives an empty Variant.
Variant ValueVariant(const CellValue& value) {
    if (const auto* number = std::get_if<double>(&value))
        return Variant::Number(*number);
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* truth = std::get_if<bool>(&value))
        return *truth;
    if (std::holds_alternative<UncomputedFormula>(value))
        throw automation::ValueNotComputed();
    return {};
}

// A range of cells. Its font, its borders and their four edges are parts of it, made with
// it: a cell's font is asked for up to three times, its edges eight.
class RangeObject : public BookObject {
public:
    // Members are built in declaration order: cells_ first, then font_ and edges_, which bind to
    // it, then borders_, which also keeps a pointer to edges_. The base is built before any
    // member, so it receives a copy of book before cells_ moves it.
    RangeObject(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book, Worksheet* sheet,
                CellRange range)
        : BookObject(std::move(app), book, "диапазон"), cells_{std::move(book), sheet, range},
          font_(*this, cells_), edges_{{*this, cells_, Edge::Left},
                                       {*this, cells_, Edge::Right},
                                       {*this, cells_, Edge::Top},
                                       {*this, cells_, Edge::Bottom}},
          borders_(*this, cells_, edges_) {}

    // A sheet hands out its range objects again once nobody holds them.
    void Retarget(const CellRange& range) { cells_.range = range; }

protected:
    Variant Answer(const Call& c) override {
        // Every member starts with this, so each call fails once the book is closed.
        Worksheet& sheet = cells_.Sheet();
        switch (c.member) {
        case Member::Select:
            return Select(c, sheet);
        case Member::Value:
            return Value(c, sheet);
        case Member::End:
            return End(c, sheet);
        case Member::Row:
            c.Allow(access::Get);
            c.Count(0, 0);
            // This is the top row of the range, even when the range spans several rows.
            return Range().top;
        case Member::NumberFormat:
            return NumberFormat(c);
        case Member::WrapText:
            // These members are put-only: a get is refused, and Allow already requires exactly one
            // value.
            c.Allow(access::Put);
            return cells_.SetStyle(StyleProperty::Wrap, &Style::wrap, c.Bool(0));
        case Member::ShrinkToFit:
            c.Allow(access::Put);
            return cells_.SetStyle(StyleProperty::Shrink, &Style::shrink, c.Bool(0));
        case Member::MergeCells:
            return MergeCells(c, sheet);
        case Member::Orientation:
            c.Allow(access::Put);
            return cells_.SetStyle(StyleProperty::Orientation, &Style::orientation,
                                   engine::Orientation(c.Int(0)));
        case Member::HorizontalAlignment:
            c.Allow(access::Put);
            return cells_.SetStyle(StyleProperty::HAlign, &Style::hAlign,
                                   engine::HorizontalAlignment(c.Int(0)));
        case Member::VerticalAlignment:
            c.Allow(access::Put);
            return cells_.SetStyle(StyleProperty::VAlign, &Style::vAlign,
                                   engine::VerticalAlignment(c.Int(0)));
        case Member::ColumnWidth:
            // true picks columns and false picks rows.
            return LineSize(c, sheet, true);
        case Member::RowHeight:
            return LineSize(c, sheet, false);
        case Member::Font:
            return Part(c, font_);
        case Member::Borders:
            return Part(c, borders_);
        default:
            Unknown();
        }
    }

private:
    const CellRange& Range() const { return cells_.range; }

    Variant Select(const Call& c, Worksheet& sheet) const {
        // This answers both a property read and a method call.
        c.Allow(access::Get | access::Method);
        c.Count(0, 0);
        // It selects the range, then makes this sheet and its workbook active, so a later
        // FreezePanes on the window freezes at this selection.
        sheet.Select(Range());
        book_->ActivateSheet(sheet);
        app_->ActivateWorkbook(*book_);
        return {};
    }

    Variant Value(const Call& c, Worksheet& sheet) const {
        c.Allow(access::Get | access::Put);
        if (!c.IsPut()) {
            c.Count(0, 0);
            // Only the top-left cell of the range is read.
            return ValueVariant(sheet.Value(Range().TopLeft()));
        }
        const Variant& v = c.args[0];
        switch (v.kind()) {
        case Variant::Kind::Empty:
            // An empty value clears every cell of the range.
            sheet.SetValue(Range(), std::monostate{});
            break;
        case Variant::Kind::Text:
            // Bytes are never fewer than code points, so characters are counted only past 32767
            // bytes: 40000 bytes of two-byte letters are 20000 characters and pass.
            if (v.AsText().size() > kMaxCellChars && CodePointCount(v.AsText()) > kMaxCellChars)
                Fail("текст длиннее 32767 знаков");
            sheet.SetText(Range(), v.AsText());
            break;
        case Variant::Kind::Int:
        case Variant::Kind::Real:
        // Int, Real and Number all go in as a double through AsNumber.
        case Variant::Kind::Number:
            if (!std::isfinite(v.AsNumber()))
                Fail("значение: число должно быть конечным");
            sheet.SetValue(Range(), v.AsNumber());
            break;
        default:
            // Any other kind fails with a description of what was passed.
            Fail("значение: ожидается текст или число, передано " + v.Describe());
        }
        return {};
    }

    // The cell where a jump from the range's top-left cell stops, as Excel's XlDirection
    // names the way.
    Variant End(const Call& c, Worksheet& sheet) {
        c.Allow(access::Get);
        c.Count(1, 1);
        Direction direction;
        // For example, -4121 moves down from the top-left cell.
        switch (c.Int(0)) {
        case -4162:
            direction = Direction::Up;
            break;
        case -4121:
            direction = Direction::Down;
            break;
        case -4159:
            direction = Direction::Left;
            break;
        case -4161:
            direction = Direction::Right;
            break;
        default:
            Fail("неизвестное направление " + std::to_string(c.Int(0)));
        }
        const CellPos at = sheet.End(Range().TopLeft(), direction);
        // This is a new range object for the one cell where the jump stops, not one taken from the
        // sheet's reuse list.
        return Make<RangeObject>(book_, &sheet, CellRange::Cell(at.row, at.column));
    }

    Variant NumberFormat(const Call& c) const {
        c.Allow(access::Get | access::Put);
        StyleTable& styles = book_->Styles();
        if (!c.IsPut())
            return styles.NumberFormat(cells_.TopLeftStyle().numberFormat);
        // Text also accepts a non-text value that converts to text. An empty format fails, and so
        // do 300 ASCII letters, while 300 bytes of two-byte letters are 150 characters and pass.
        const std::string& format = c.Text(0);
        // No more characters than bytes: only a long text needs counting.
        if (format.empty() ||
            (format.size() > kMaxFormatChars && CodePointCount(format) > kMaxFormatChars))
            Fail("формат должен быть непустым и не длиннее 255 знаков");
        // The text is interned in the workbook's table, and the resulting number is stored in each
        // cell's style.
        return cells_.SetStyle(StyleProperty::NumberFormat, &Style::numberFormat,
                               styles.InternNumberFormat(format));
    }

    Variant MergeCells(const Call& c, Worksheet& sheet) const {
        c.Allow(access::Get | access::Put);
        if (!c.IsPut())
            return sheet.MergeAt(Range().TopLeft()).has_value();
        // true calls Merge over the whole range, and false calls Unmerge over the same range.
        if (c.Bool(0))
            sheet.Merge(Range());
        else
            sheet.Unmerge(Range());
        return {};
    }

    // "ColumnWidth" of the columns the range spans, or "RowHeight" of its rows.
    Variant LineSize(const Call& c, Worksheet& sheet, bool columns) const {
        c.Allow(access::Get | access::Put);
        if (!c.IsPut())
            return columns ? sheet.ColumnWidth(Range().left) : sheet.RowHeight(Range().top);
        if (columns)
            sheet.SetColumnWidth(Range(), c.Real(0));
        else
            sheet.SetRowHeight(Range(), c.Real(0));
        return {};
    }

    Variant Part(const Call& c, EngineObject& part) {
        c.Allow(access::Get);
        c.Count(0, 0);
        // The part is handed out directly. It is built as a part of this range, so it lives as
        // long as the range does.
        return Object(&part);
    }

    // Order matters: font_, edges_ and borders_ refer to cells_, and borders_ also refers to
    // edges_, so these declarations must stay in this order.
    CellsTarget cells_;
    FontObject font_;
    BorderObject edges_[kEdgeCount];
    BordersObject borders_;
};

class SheetObject : public BookObject {
public:
    SheetObject(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book, Worksheet* sheet)
        : BookObject(std::move(app), std::move(book), "лист"), sheet_(sheet) {}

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

class SheetsObject : public BookObject {
public:
    SheetsObject(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book)
        : BookObject(std::move(app), std::move(book), "листы") {}

    // The sheet named by argument i: its number from 1, or its name.
    Variant SheetBy(const Call& c, std::size_t i) {
        // A text argument is always treated as a name, so the text "2" looks for a sheet named 2,
        // while the integer 2 picks the second sheet.
        Workbook& book = Book();
        if (c.IsText(i)) {
            const std::string& name = c.Text(i);
            Worksheet* sheet = book.FindSheet(name);
            if (!sheet)
                Fail("в книге \"" + book.Name() + "\" нет листа \"" + name + "\"");
            return SheetObjectOf(sheet);
        }
        // Index turns the number into a 0-based position and fails outside 1..SheetCount.
        return SheetObjectOf(&book.Sheet(Index(c.Int(i), book.SheetCount())));
    }

protected:
    Variant Answer(const Call& c) override {
        Workbook& book = Book();
        switch (c.member) {
        case Member::Item:
            c.Allow(access::Get);
            c.Count(1, 1);
            return SheetBy(c, 0);
        case Member::Count:
            c.Allow(access::Get);
            c.Count(0, 0);
            return book.SheetCount();
        default:
            Unknown();
        }
    }

private:
    // One object per sheet: the table writer asks for its sheet before every cell.
    const Object& SheetObjectOf(Worksheet* sheet) {
        // A linear search keyed by the sheet's address, so a sheet asked for before gets the same
        // object back.
        for (const auto& [which, made] : made_)
            if (which == sheet)
                return made;
        // The object is made on first request and kept for as long as the collection lives.
        made_.emplace_back(sheet, automation::MakeObject<SheetObject>(app_, book_, sheet));
        return made_.back().second;
    }
    std::vector<std::pair<const Worksheet*, Object>> made_;
};

// "WorkSheets" and "Sheets" of a workbook: the collection, or one sheet of it. The
// collection is made once into made, so that its sheet objects are made once too.
Variant SheetsOf(const std::shared_ptr<Application>& app, const std::shared_ptr<Workbook>& book,
                 const Call& c, Object& made) {
    c.Allow(access::Get);
    c.Count(0, 1);
    // made is filled only here and only with a SheetsObject, which the cast below relies on.
    if (made.Empty())
        made = automation::MakeObject<SheetsObject>(app, book);
    if (c.args.empty())
        return made;
    // With one argument, the sheet is picked by number or name through the collection's own cache.
    return static_cast<SheetsObject&>(*made.Target()).SheetBy(c, 0);
}

class BookDispatch : public BookObject {
public:
    BookDispatch(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book)
        : BookObject(std::move(app), std::move(book), "книга") {}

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
            c.Allow(access::Method);
            c.Count(0, 0);
            app_->CloseWorkbook(book);
            return {};
        case Member::Activate:
            c.Allow(access::Method);
            c.Count(0, 0);
            app_->ActivateWorkbook(book);
            return {};
        case Member::Name:
            c.Allow(access::Get);
            c.Count(0, 0);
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
        // The number is 1-based: with two workbooks, 1 gives the first and 3 fails. Each call
        // makes a new workbook object.
        return Make<BookDispatch>(books[Index(c.Int(i), static_cast<int>(books.size()))]);
    }

protected:
    Variant Answer(const Call& c) override {
        switch (c.member) {
        case Member::Add:
            c.Allow(access::Method);
            c.Count(0, 0);
            return Make<BookDispatch>(app_->AddWorkbook());
        case Member::Open:
            c.Allow(access::Method);
            c.Count(1, 1);
            // The text argument is passed to OpenWorkbook as it is, and the opened workbook is
            // wrapped in a new object.
            return Make<BookDispatch>(OpenWorkbook(*app_, c.Text(0)));
        case Member::Item:
            c.Allow(access::Get);
            c.Count(1, 1);
            return Item(c, 0);
        case Member::Count:
            c.Allow(access::Get);
            c.Count(0, 0);
            // The size is cast because a Variant carries an int.
            return static_cast<int>(app_->Workbooks().size());
        default:
            Unknown();
        }
    }
};

Variant SheetObject::Answer(const Call& c) {
    Workbook& book = Book();
    switch (c.member) {
    case Member::Name:
        c.Allow(access::Get | access::Put);
        if (!c.IsPut())
            return sheet_->Name();
        // Renaming goes through the workbook rather than through the sheet itself.
        book.RenameSheet(*sheet_, c.Text(0));
        return {};
    case Member::Cells:
        return Cells(c);
    case Member::Range:
        c.Allow(access::Get);
        c.Count(1, 1);
        // An address that does not parse fails, with the text quoted in the message.
        return RangeOf(ParsedAddress(c.Text(0)));
    case Member::Columns:
        return Lines(c, true);
    case Member::Rows:
        return Lines(c, false);
    case Member::Select:
        return Select(c);
    case Member::Visible:
        // Excel's xlSheetVisible and xlSheetHidden.
        c.Allow(access::Get);
        c.Count(0, 0);
        return sheet_->Hidden() ? 0 : -1;
    default:
        Unknown();
    }
}

Variant SheetObject::RangeOf(const CellRange& range) {
    // At most four range objects are kept. Past that, new ones are handed out without being kept.
    constexpr std::size_t kKept = 4;
    for (const Object& kept : ranges_) {
        // Held by this list alone: nobody can tell it is handed out again.
        if (kept.Target()->References() == 1) {
            // Retargeting also moves the range's font and border parts, since they share its
            // CellsTarget by reference.
            static_cast<RangeObject*>(kept.Target())->Retarget(range);
            return Variant(kept);
        }
    }
    Object made = automation::MakeObject<RangeObject>(app_, book_, sheet_, range);
    if (ranges_.size() < kKept)
        ranges_.push_back(made);
    return made;
}

Variant SheetObject::Cells(const Call& c) {
    c.Allow(access::Get);
    c.Count(2, 2);
    const int row = c.Int(0);
    const int column = c.Int(1);
    // Both numbers are 1-based and bounded by the sheet's size, so (0, 1) fails.
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        Fail("ячейка (" + std::to_string(row) + ", " + std::to_string(column) + ") вне листа");
    return RangeOf(CellRange::Cell(row, column));
}

Variant SheetObject::Lines(const Call& c, bool columns) {
    c.Allow(access::Get);
    c.Count(1, 1);
    int first;
    int last;
    if (c.IsText(0)) {
        const std::string& text = c.Text(0);
        // "C" alone stands for "C:C".
        const CellRange r = text.find(':') == std::string::npos ? ParsedAddress(text + ":" + text)
                                                                : ParsedAddress(text);
        // For columns, the left and right of the parsed range are used; for rows, the top and
        // bottom.
        first = columns ? r.left : r.top;
        last = columns ? r.right : r.bottom;
    } else {
        // A number names a single column or row and is range-checked here, while a text is checked
        // by the parser.
        first = last = c.Int(0);
        if (first < 1 || first > (columns ? kMaxColumns : kMaxRows))
            Fail((columns ? "номер столбца " : "номер строки ") + std::to_string(first) +
                 " вне листа");
    }
    // The result spans the whole sheet in the other direction: Columns(3) is rows 1..kMaxRows of
    // column 3.
    return RangeOf(columns ? CellRange{1, first, kMaxRows, last}
                           : CellRange{first, 1, last, kMaxColumns});
}

Variant SheetObject::Select(const Call& c) const {
    c.Allow(access::Get | access::Method);
    c.Count(0, 0);
    // The sheet and its workbook become active without changing the sheet's selection.
    book_->ActivateSheet(*sheet_);
    app_->ActivateWorkbook(*book_);
    return {};
}

class WindowObject : public EngineObject {
public:
    explicit WindowObject(std::shared_ptr<Application> app)
        : EngineObject(std::move(app), "окно") {}

protected:
    // This answers only FreezePanes, and always on the active sheet of whichever workbook is
    // active at the time of the call.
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
            app_->SetSheetsInNewWorkbook(c.Int(0));
            return {};
        case Member::Visible:
            c.Allow(access::Get | access::Put);
            if (!c.IsPut())
                return app_->Visible();
            app_->SetVisible(c.Bool(0));
            return {};
        case Member::ActiveWindow:
            c.Allow(access::Get);
            c.Count(0, 0);
            // Each get makes a new window object, which holds nothing besides the application.
            return Make<WindowObject>();
        default:
            Unknown();
        }
    }

private:
    Variant Workbooks(const Call& c) const {
        c.Allow(access::Get);
        c.Count(0, 1);
        if (c.args.empty())
            return Make<BooksObject>();
        // A temporary collection is built only to reuse Item's numbering and checks.
        return BooksObject(app_).Item(c, 0);
    }
    // The sheets of the active workbook.
    Variant Sheets(const Call& c) const {
        auto book = app_->ActiveWorkbook();
        if (!book)
            Fail("нет активной книги");
        // made is local and empty, so the sheets collection and its cache of sheet objects are
        // made anew on every call.
        Object made;
        return SheetsOf(app_, book, c, made);
    }
};

} // namespace

// This is the root object through which workbooks, sheets and the window are reached.
Object ApplicationObject(std::shared_ptr<Application> app) {
    return automation::MakeObject<AppObject>(std::move(app));
}

Object WorkbookObject(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book) {
    return automation::MakeObject<BookDispatch>(std::move(app), std::move(book));
}

bool SetWorkbookOrigin(const automation::Object& book, WorkbookOrigin origin) {
    // Any other kind of object, such as a sheet, gives false, and a null target also gives false.
    auto* dispatch = dynamic_cast<BookDispatch*>(book.Target());
    if (!dispatch)
        return false;
    dispatch->SetOrigin(std::move(origin));
    return true;
}

} // namespace engine
