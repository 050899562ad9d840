#include "spreadsheet/engine/server/dispatch.h"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

#include "spreadsheet/engine/formats/xls_reader.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/model/utf8_text.h"

namespace engine {

using automation::CallKind;
using automation::Object;
using automation::Variant;

namespace {

constexpr std::size_t kMaxCellChars = 32767;
constexpr std::size_t kMaxFormatChars = 255;

// A reason for a failing call; Invoke adds the member's name.
[[noreturn]] void Fail(const std::string& reason) {
    throw std::invalid_argument(reason);
}

struct Call {
    CallKind kind;
    std::string_view member;
    std::span<const Variant> args;

    // Each call tries many names: the length settles most of them, the first letters most
    // of the rest, without a call.
    [[gnu::always_inline]] bool Is(std::string_view name) const {
        if (member.size() != name.size())
            return false;
        for (std::size_t i = 0; i < name.size(); ++i)
            if (member[i] != name[i])
                return automation::SameName(member, name);
        return true;
    }

    // Refuses a kind of call that the member does not answer.
    void Allow(bool get, bool put, bool call) const {
        const bool allowed = (kind == CallKind::Get && get) || (kind == CallKind::Put && put) ||
                             (kind == CallKind::Call && call);
        if (allowed) {
            if (kind == CallKind::Put && args.size() != 1)
                Fail("ожидается одно значение");
            return;
        }
        if (!get && !put)
            Fail("это метод, а не свойство");
        if (kind == CallKind::Call)
            Fail("это свойство, а не метод");
        Fail(get ? "свойство только для чтения" : "свойство только для записи");
    }
    void Count(std::size_t least, std::size_t most) const {
        if (args.size() < least || args.size() > most) {
            if (least == most)
                Fail("ожидается аргументов: " + std::to_string(least) + ", передано " +
                     std::to_string(args.size()));
            Fail("ожидается аргументов: от " + std::to_string(least) + " до " +
                 std::to_string(most) + ", передано " + std::to_string(args.size()));
        }
    }
    bool IsPut() const { return kind == CallKind::Put; }

    // The argument i (from 0), or the value of a put.
    int Int(std::size_t i) const {
        return Convert(i, [](const Variant& v) { return v.AsInt(); });
    }
    float Real(std::size_t i) const {
        const float v = Convert(i, [](const Variant& a) { return a.AsReal(); });
        if (!std::isfinite(v))
            Fail(Position(i) + "число должно быть конечным");
        return v;
    }
    bool Bool(std::size_t i) const {
        return Convert(i, [](const Variant& v) { return v.AsBool(); });
    }
    std::string Text(std::size_t i) const {
        return Convert(i, [](const Variant& v) { return v.AsText(); });
    }
    bool IsText(std::size_t i) const { return args[i].kind() == Variant::Kind::Text; }

private:
    std::string Position(std::size_t i) const {
        return IsPut() ? "значение: " : "аргумент " + std::to_string(i + 1) + ": ";
    }
    template <typename F>
    std::invoke_result_t<F, const Variant&> Convert(std::size_t i, F f) const {
        try {
            return f(args[i]);
        } catch (const automation::AutomationError& e) {
            Fail(Position(i) + e.what());
        }
    }
};

// 1-based number n among count items.
int Index(int n, int count) {
    if (n < 1 || n > count)
        Fail("номер " + std::to_string(n) + " вне диапазона 1.." + std::to_string(count));
    return n - 1;
}

// Every engine object: takes the lock for each call and names the member in failures.
class EngineObject : public automation::Dispatch {
public:
    EngineObject(std::shared_ptr<Application> app, const char* what)
        : app_(std::move(app)), what_(what) {}

    Variant Invoke(CallKind kind, std::string_view member, std::span<const Variant> args) final {
        try {
            return app_->Modify([&](Application&) { return Answer(Call{kind, member, args}); });
        } catch (const std::exception& e) {
            throw automation::AutomationError(member, e.what());
        }
    }

protected:
    virtual Variant Answer(const Call& call) = 0;

    [[noreturn]] void Unknown() const {
        Fail(std::string("нет такого свойства или метода у объекта «") + what_ + "»");
    }
    template <typename T, typename... A> Variant Make(A&&... args) const {
        return Object(std::make_shared<T>(app_, std::forward<A>(args)...));
    }

    std::shared_ptr<Application> app_;
    const char* what_;
};

// Objects that belong to a workbook fail once it is closed.
class BookObject : public EngineObject {
public:
    BookObject(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book, const char* what)
        : EngineObject(std::move(app), what), book_(std::move(book)) {}

protected:
    Workbook& Book() const {
        if (book_->Closed())
            Fail("книга \"" + book_->Name() + "\" закрыта");
        return *book_;
    }
    std::shared_ptr<Workbook> book_;
};

class RangeObject;

class SheetObject : public BookObject {
public:
    SheetObject(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book, Worksheet* sheet)
        : BookObject(std::move(app), std::move(book), "лист"), sheet_(sheet) {}

protected:
    Variant Answer(const Call& c) override;

private:
    Worksheet* sheet_;
};

class SheetsObject : public BookObject {
public:
    SheetsObject(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book)
        : BookObject(std::move(app), std::move(book), "листы") {}

protected:
    Variant Answer(const Call& c) override {
        Workbook& book = Book();
        if (c.Is("Item")) {
            c.Allow(true, false, false);
            c.Count(1, 1);
            return SheetBy(c, 0);
        }
        if (c.Is("Count")) {
            c.Allow(true, false, false);
            c.Count(0, 0);
            return book.SheetCount();
        }
        Unknown();
    }

public:
    // The sheet named by argument i: its number from 1, or its name.
    Variant SheetBy(const Call& c, std::size_t i) const {
        Workbook& book = Book();
        if (c.IsText(i)) {
            const std::string name = c.Text(i);
            Worksheet* sheet = book.FindSheet(name);
            if (!sheet)
                Fail("в книге \"" + book.Name() + "\" нет листа \"" + name + "\"");
            return SheetObjectOf(sheet);
        }
        return SheetObjectOf(&book.Sheet(Index(c.Int(i), book.SheetCount())));
    }

private:
    // One object per sheet: the table writer asks for its sheet before every cell.
    Object SheetObjectOf(Worksheet* sheet) const {
        Object& made = made_[sheet];
        if (made.Empty())
            made = Make<SheetObject>(book_, sheet);
        return made;
    }
    mutable std::unordered_map<const Worksheet*, Object> made_;
};

// "WorkSheets" and "Sheets" of a workbook: the collection, or one sheet of it. A workbook
// object keeps its collection in cache, so that its sheet objects are made once.
Variant SheetsOf(const std::shared_ptr<Application>& app, const std::shared_ptr<Workbook>& book,
                 const Call& c, Object* cache = nullptr) {
    c.Allow(true, false, false);
    c.Count(0, 1);
    Object sheets = cache ? *cache : Object();
    if (sheets.Empty())
        sheets = Object(std::make_shared<SheetsObject>(app, book));
    if (cache)
        *cache = sheets;
    if (c.args.empty())
        return sheets;
    return static_cast<const SheetsObject&>(*sheets.Target()).SheetBy(c, 0);
}

class BookDispatch : public BookObject {
public:
    BookDispatch(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book)
        : BookObject(std::move(app), std::move(book), "книга") {}

protected:
    Variant Answer(const Call& c) override {
        Workbook& book = Book();
        if (c.Is("WorkSheets") || c.Is("Sheets"))
            return SheetsOf(app_, book_, c, &sheets_);
        if (c.Is("Close")) {
            c.Allow(false, false, true);
            c.Count(0, 0);
            app_->CloseWorkbook(book);
            return {};
        }
        if (c.Is("Activate")) {
            c.Allow(false, false, true);
            c.Count(0, 0);
            app_->ActivateWorkbook(book);
            return {};
        }
        if (c.Is("Name")) {
            c.Allow(true, false, false);
            c.Count(0, 0);
            return book.Name();
        }
        Unknown();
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
        return Make<BookDispatch>(books[Index(c.Int(i), static_cast<int>(books.size()))]);
    }

protected:
    Variant Answer(const Call& c) override {
        if (c.Is("add")) {
            c.Allow(false, false, true);
            c.Count(0, 0);
            return Make<BookDispatch>(app_->AddWorkbook());
        }
        if (c.Is("Open")) {
            c.Allow(false, false, true);
            c.Count(1, 1);
            return Make<BookDispatch>(OpenWorkbook(*app_, c.Text(0)));
        }
        if (c.Is("Item")) {
            c.Allow(true, false, false);
            c.Count(1, 1);
            return Item(c, 0);
        }
        if (c.Is("Count")) {
            c.Allow(true, false, false);
            c.Count(0, 0);
            return static_cast<int>(app_->Workbooks().size());
        }
        Unknown();
    }
};

// The part of the range object that font, borders and border share: a rectangle of cells.
struct RangeTarget {
    std::shared_ptr<Workbook> book;
    Worksheet* sheet;
    CellRange range;
};

class CellsObject : public BookObject {
public:
    CellsObject(std::shared_ptr<Application> app, const RangeTarget& t, const char* what)
        : BookObject(std::move(app), t.book, what), sheet_(t.sheet), range_(t.range) {}

protected:
    Worksheet& Sheet() const {
        Book();
        return *sheet_;
    }
    const Style& TopLeftStyle() const { return Sheet().StyleAt(range_.TopLeft()); }
    void Restyle(uint64_t key, const std::function<void(Style&)>& change) const {
        Sheet().ChangeStyle(range_, change, key);
    }
    RangeTarget Target() const { return {book_, sheet_, range_}; }

    Worksheet* sheet_;
    CellRange range_;
};

HAlign HorizontalAlignment(int v) {
    switch (v) {
    case 1:
        return HAlign::General;
    case 2:
    case -4131:
        return HAlign::Left;
    case 3:
    case -4108:
        return HAlign::Center;
    case 4:
    case -4152:
        return HAlign::Right;
    case 5:
        return HAlign::Fill;
    case 6:
    case -4130:
        return HAlign::Justify;
    case 7:
        return HAlign::CenterAcross;
    case 8:
    case -4117:
        return HAlign::Distributed;
    }
    Fail("недопустимое выравнивание " + std::to_string(v));
}

VAlign VerticalAlignment(int v) {
    switch (v) {
    case 1:
    case -4160:
        return VAlign::Top;
    case 2:
    case -4108:
        return VAlign::Center;
    case 3:
    case -4107:
        return VAlign::Bottom;
    case 4:
    case -4130:
        return VAlign::Justify;
    case 5:
    case -4117:
        return VAlign::Distributed;
    }
    Fail("недопустимое выравнивание " + std::to_string(v));
}

int16_t Orientation(int v) {
    switch (v) {
    case -4128: // horizontal
        return 0;
    case -4171: // upward
        return 90;
    case -4170: // downward
        return -90;
    case -4166: // stacked
    case 255:
        return 255;
    }
    if (v < -90 || v > 90)
        Fail("недопустимая ориентация " + std::to_string(v));
    return static_cast<int16_t>(v);
}

LineStyle LineStyleOf(int v) {
    switch (v) {
    case 1:
    case 7:
        return LineStyle::Continuous;
    case 0:
    case -4142:
        return LineStyle::None;
    case -4115:
        return LineStyle::Dash;
    case -4118:
        return LineStyle::Dot;
    case -4119:
        return LineStyle::Double;
    case 4:
        return LineStyle::DashDot;
    case 5:
        return LineStyle::DashDotDot;
    case 13:
        return LineStyle::SlantDashDot;
    }
    Fail("недопустимый тип линии " + std::to_string(v));
}

int LineStyleNumber(LineStyle s) {
    switch (s) {
    case LineStyle::None:
        return -4142;
    case LineStyle::Continuous:
        return 1;
    case LineStyle::Dash:
        return -4115;
    case LineStyle::Dot:
        return -4118;
    case LineStyle::Double:
        return -4119;
    case LineStyle::DashDot:
        return 4;
    case LineStyle::DashDotDot:
        return 5;
    case LineStyle::SlantDashDot:
        return 13;
    }
    return -4142;
}

LineWeight WeightOf(int v) {
    switch (v) {
    case 1:
        return LineWeight::Hair;
    case 2:
        return LineWeight::Thin;
    case 3:
    case -4138:
        return LineWeight::Medium;
    case 4:
        return LineWeight::Thick;
    }
    Fail("недопустимая толщина линии " + std::to_string(v));
}

class BorderObject : public CellsObject {
public:
    BorderObject(std::shared_ptr<Application> app, const RangeTarget& t, Edge edge)
        : CellsObject(std::move(app), t, "край рамки"), edge_(edge) {}

protected:
    Variant Answer(const Call& c) override {
        if (c.Is("LineStyle")) {
            c.Allow(true, true, false);
            if (!c.IsPut())
                return LineStyleNumber(TopLeftStyle().edge(edge_).style);
            const LineStyle style = LineStyleOf(c.Int(0));
            Restyle(StyleChangeKey(StyleProperty::LineStyle, static_cast<uint32_t>(style),
                                   static_cast<int>(edge_)),
                    [&](Style& s) { s.edge(edge_).style = style; });
            return {};
        }
        if (c.Is("Weight")) {
            c.Allow(true, true, false);
            if (!c.IsPut())
                return static_cast<int>(TopLeftStyle().edge(edge_).weight);
            const LineWeight weight = WeightOf(c.Int(0));
            Restyle(StyleChangeKey(StyleProperty::LineWeight, static_cast<uint32_t>(weight),
                                   static_cast<int>(edge_)),
                    [&](Style& s) {
                        Border& b = s.edge(edge_);
                        b.weight = weight;
                        if (b.style == LineStyle::None)
                            b.style = LineStyle::Continuous;
                    });
            return {};
        }
        Unknown();
    }

private:
    Edge edge_;
};

class BordersObject : public CellsObject {
public:
    BordersObject(std::shared_ptr<Application> app, const RangeTarget& t)
        : CellsObject(std::move(app), t, "рамки") {}

protected:
    Variant Answer(const Call& c) override {
        if (c.Is("Item")) {
            c.Allow(true, false, false);
            c.Count(1, 1);
            const int item = c.Int(0);
            if (item < 1 || item > kEdgeCount)
                Fail("номер края " + std::to_string(item) + " вне диапазона 1..4");
            Sheet();
            Object& edge = edges_[item - 1];
            if (edge.Empty())
                edge = Make<BorderObject>(Target(), static_cast<Edge>(item - 1));
            return edge;
        }
        Unknown();
    }

private:
    Object edges_[kEdgeCount];
};

class FontObject : public CellsObject {
public:
    FontObject(std::shared_ptr<Application> app, const RangeTarget& t)
        : CellsObject(std::move(app), t, "шрифт") {}

protected:
    Variant Answer(const Call& c) override {
        if (c.Is("Size")) {
            c.Allow(true, true, false);
            if (!c.IsPut())
                return TopLeftStyle().fontSize;
            const float size = c.Real(0);
            if (size < 1 || size > 409)
                Fail("размер шрифта должен быть от 1 до 409");
            Restyle(StyleChangeKey(StyleProperty::FontSize, std::bit_cast<uint32_t>(size)),
                    [size](Style& s) { s.fontSize = size; });
            return {};
        }
        if (c.Is("ColorIndex")) {
            c.Allow(true, true, false);
            if (!c.IsPut())
                return TopLeftStyle().colorIndex == 0 ? -4105 : int(TopLeftStyle().colorIndex);
            int index = c.Int(0);
            if (index == -4105 || index == -4142) // automatic, none
                index = 0;
            else if (!PaletteColor(index))
                Fail("номер цвета " + std::to_string(index) + " вне диапазона 1..56");
            Restyle(StyleChangeKey(StyleProperty::ColorIndex, static_cast<uint32_t>(index)),
                    [index](Style& s) { s.colorIndex = static_cast<int16_t>(index); });
            return {};
        }
        if (c.Is("Bold")) {
            c.Allow(true, true, false);
            if (!c.IsPut())
                return TopLeftStyle().bold;
            const bool bold = c.Bool(0);
            Restyle(StyleChangeKey(StyleProperty::Bold, bold), [bold](Style& s) { s.bold = bold; });
            return {};
        }
        Unknown();
    }
};

Variant ValueVariant(const CellValue& value) {
    if (const auto* number = std::get_if<double>(&value))
        return Variant::Number(*number);
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    return {};
}

class RangeObject : public CellsObject {
public:
    RangeObject(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book, Worksheet* sheet,
                CellRange range)
        : CellsObject(std::move(app), RangeTarget{std::move(book), sheet, range}, "диапазон") {}

protected:
    Variant Answer(const Call& c) override {
        Worksheet& sheet = Sheet();
        if (c.Is("Select")) {
            c.Allow(true, false, true);
            c.Count(0, 0);
            sheet.Select(range_);
            book_->ActivateSheet(sheet);
            app_->ActivateWorkbook(*book_);
            return {};
        }
        if (c.Is("Value"))
            return Value(c, sheet);
        if (c.Is("NumberFormat")) {
            c.Allow(true, true, false);
            StyleTable& styles = book_->Styles();
            if (!c.IsPut())
                return styles.NumberFormat(TopLeftStyle().numberFormat);
            const std::string format = c.Text(0);
            // No more characters than bytes: only a long text needs counting.
            if (format.empty() ||
                (format.size() > kMaxFormatChars && CodePointCount(format) > kMaxFormatChars))
                Fail("формат должен быть непустым и не длиннее 255 знаков");
            const uint16_t index = styles.InternNumberFormat(format);
            Restyle(StyleChangeKey(StyleProperty::NumberFormat, index),
                    [index](Style& s) { s.numberFormat = index; });
            return {};
        }
        if (c.Is("WrapText")) {
            c.Allow(false, true, false);
            const bool wrap = c.Bool(0);
            Restyle(StyleChangeKey(StyleProperty::Wrap, wrap), [wrap](Style& s) { s.wrap = wrap; });
            return {};
        }
        if (c.Is("ShrinkToFit")) {
            c.Allow(false, true, false);
            const bool shrink = c.Bool(0);
            Restyle(StyleChangeKey(StyleProperty::Shrink, shrink),
                    [shrink](Style& s) { s.shrink = shrink; });
            return {};
        }
        if (c.Is("MergeCells")) {
            c.Allow(true, true, false);
            if (!c.IsPut())
                return sheet.MergeAt(range_.TopLeft()).has_value();
            if (c.Bool(0))
                sheet.Merge(range_);
            else
                sheet.Unmerge(range_);
            return {};
        }
        if (c.Is("Orientation")) {
            c.Allow(false, true, false);
            const int16_t degrees = Orientation(c.Int(0));
            Restyle(StyleChangeKey(StyleProperty::Orientation, static_cast<uint16_t>(degrees)),
                    [degrees](Style& s) { s.orientation = degrees; });
            return {};
        }
        if (c.Is("HorizontalAlignment")) {
            c.Allow(false, true, false);
            const HAlign align = HorizontalAlignment(c.Int(0));
            Restyle(StyleChangeKey(StyleProperty::HAlign, static_cast<uint32_t>(align)),
                    [align](Style& s) { s.hAlign = align; });
            return {};
        }
        if (c.Is("VerticalAlignment")) {
            c.Allow(false, true, false);
            const VAlign align = VerticalAlignment(c.Int(0));
            Restyle(StyleChangeKey(StyleProperty::VAlign, static_cast<uint32_t>(align)),
                    [align](Style& s) { s.vAlign = align; });
            return {};
        }
        if (c.Is("ColumnWidth")) {
            c.Allow(true, true, false);
            if (!c.IsPut())
                return sheet.ColumnWidth(range_.left);
            sheet.SetColumnWidth(range_, c.Real(0));
            return {};
        }
        if (c.Is("RowHeight")) {
            c.Allow(true, true, false);
            if (!c.IsPut())
                return sheet.RowHeight(range_.top);
            sheet.SetRowHeight(range_, c.Real(0));
            return {};
        }
        // Made once per range: a cell's font is asked for up to three times, its borders
        // eight.
        if (c.Is("Font")) {
            c.Allow(true, false, false);
            c.Count(0, 0);
            if (font_.Empty())
                font_ = Make<FontObject>(Target());
            return font_;
        }
        if (c.Is("Borders")) {
            c.Allow(true, false, false);
            c.Count(0, 0);
            if (borders_.Empty())
                borders_ = Make<BordersObject>(Target());
            return borders_;
        }
        Unknown();
    }

private:
    Object font_;
    Object borders_;
    Variant Value(const Call& c, Worksheet& sheet) const {
        c.Allow(true, true, false);
        if (!c.IsPut()) {
            c.Count(0, 0);
            return ValueVariant(sheet.Value(range_.TopLeft()));
        }
        const Variant& v = c.args[0];
        switch (v.kind()) {
        case Variant::Kind::Empty:
            sheet.SetValue(range_, std::monostate{});
            break;
        case Variant::Kind::Text:
            if (v.AsText().size() > kMaxCellChars && CodePointCount(v.AsText()) > kMaxCellChars)
                Fail("текст длиннее 32767 знаков");
            sheet.SetValue(range_, v.AsText());
            break;
        case Variant::Kind::Int:
        case Variant::Kind::Real:
        case Variant::Kind::Number:
            if (!std::isfinite(v.AsNumber()))
                Fail("значение: число должно быть конечным");
            sheet.SetValue(range_, v.AsNumber());
            break;
        default:
            Fail("значение: ожидается текст или число, передано " + v.Describe());
        }
        return {};
    }
};

Variant SheetObject::Answer(const Call& c) {
    Workbook& book = Book();
    Worksheet& sheet = *sheet_;
    auto range = [&](CellRange r) { return Make<RangeObject>(book_, sheet_, r); };
    auto address = [&](const std::string& text) {
        const auto parsed = ParseAddress(text);
        if (!parsed)
            Fail("неверный адрес \"" + text + "\"");
        return *parsed;
    };
    if (c.Is("Name")) {
        c.Allow(true, true, false);
        if (!c.IsPut())
            return sheet.Name();
        book.RenameSheet(sheet, c.Text(0));
        return {};
    }
    if (c.Is("Cells")) {
        c.Allow(true, false, false);
        c.Count(2, 2);
        const int row = c.Int(0);
        const int column = c.Int(1);
        if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
            Fail("ячейка (" + std::to_string(row) + ", " + std::to_string(column) + ") вне листа");
        return range(CellRange::Cell(row, column));
    }
    if (c.Is("Range")) {
        c.Allow(true, false, false);
        c.Count(1, 1);
        return range(address(c.Text(0)));
    }
    if (c.Is("Columns")) {
        c.Allow(true, false, false);
        c.Count(1, 1);
        int left;
        int right;
        if (c.IsText(0)) {
            std::string text = c.Text(0);
            if (text.find(':') == std::string::npos)
                text += ":" + text;
            const CellRange r = address(text);
            left = r.left, right = r.right;
        } else {
            left = right = c.Int(0);
            if (left < 1 || left > kMaxColumns)
                Fail("номер столбца " + std::to_string(left) + " вне листа");
        }
        return range({1, left, kMaxRows, right});
    }
    if (c.Is("Rows")) {
        c.Allow(true, false, false);
        c.Count(1, 1);
        int top;
        int bottom;
        if (c.IsText(0)) {
            std::string text = c.Text(0);
            if (text.find(':') == std::string::npos)
                text += ":" + text;
            const CellRange r = address(text);
            top = r.top, bottom = r.bottom;
        } else {
            top = bottom = c.Int(0);
            if (top < 1 || top > kMaxRows)
                Fail("номер строки " + std::to_string(top) + " вне листа");
        }
        return range({top, 1, bottom, kMaxColumns});
    }
    if (c.Is("Select")) {
        c.Allow(true, false, true);
        c.Count(0, 0);
        book.ActivateSheet(sheet);
        app_->ActivateWorkbook(book);
        return {};
    }
    Unknown();
}

class WindowObject : public EngineObject {
public:
    explicit WindowObject(std::shared_ptr<Application> app)
        : EngineObject(std::move(app), "окно") {}

protected:
    Variant Answer(const Call& c) override {
        if (c.Is("FreezePanes")) {
            c.Allow(true, true, false);
            const auto book = app_->ActiveWorkbook();
            if (!book)
                Fail("нет активной книги");
            Worksheet& sheet = book->ActiveSheet();
            if (!c.IsPut())
                return sheet.FrozenAt().has_value();
            if (c.Bool(0))
                sheet.Freeze(sheet.Selection().TopLeft());
            else
                sheet.Unfreeze();
            return {};
        }
        Unknown();
    }
};

class AppObject : public EngineObject {
public:
    explicit AppObject(std::shared_ptr<Application> app)
        : EngineObject(std::move(app), "приложение") {}

protected:
    Variant Answer(const Call& c) override {
        if (c.Is("WorkBooks")) {
            c.Allow(true, false, false);
            c.Count(0, 1);
            BooksObject books(app_);
            if (c.args.empty())
                return Make<BooksObject>();
            return books.Item(c, 0);
        }
        if (c.Is("WorkSheets") || c.Is("Sheets")) {
            const auto book = app_->ActiveWorkbook();
            if (!book)
                Fail("нет активной книги");
            return SheetsOf(app_, book, c);
        }
        if (c.Is("SheetsInNewWorkbook")) {
            c.Allow(true, true, false);
            if (!c.IsPut())
                return app_->SheetsInNewWorkbook();
            app_->SetSheetsInNewWorkbook(c.Int(0));
            return {};
        }
        if (c.Is("Visible")) {
            c.Allow(true, true, false);
            if (!c.IsPut())
                return app_->Visible();
            app_->SetVisible(c.Bool(0));
            return {};
        }
        if (c.Is("ActiveWindow")) {
            c.Allow(true, false, false);
            c.Count(0, 0);
            return Make<WindowObject>();
        }
        Unknown();
    }
};

} // namespace

Object ApplicationObject(std::shared_ptr<Application> app) {
    return Object(std::make_shared<AppObject>(std::move(app)));
}

Object WorkbookObject(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book) {
    return Object(std::make_shared<BookDispatch>(std::move(app), std::move(book)));
}

} // namespace engine
