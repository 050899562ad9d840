// The range of cells and its parts: its font, its borders and their edges.

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "spreadsheet/engine/model/utf8_text.h"
#include "spreadsheet/engine/server/engine_object.h"
#include "spreadsheet/engine/server/style_numbers.h"

namespace engine::server {

using automation::Object;
using automation::Variant;

namespace {

// Limits are in code points, not bytes (see Value and NumberFormat).
constexpr std::size_t kMaxCellChars = 32767;
constexpr std::size_t kMaxFormatChars = 255;

// The key of a style change names its value; equal values give equal keys.
uint32_t StyleKey(bool v) {
    return v;
}
uint32_t StyleKey(float v) {
    // A float is keyed by its bit pattern, for example 12.0f gives 0x41400000.
    return std::bit_cast<uint32_t>(v);
}
uint32_t StyleKey(int16_t v) {
    // Goes through uint16_t so that -1 gives 0xFFFF instead of a sign-extended 0xFFFFFFFF.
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
    // Shared with the book's other part objects; it is kept here so the closed check can reach it.
    std::shared_ptr<Workbook> book;
    // Dereferenced only through Sheet(), after the closed check.
    Worksheet* sheet;
    CellRange range;

    // Every read or write of the sheet goes through this, so any member fails once the book is
    // closed.
    Worksheet& Sheet() const {
        if (book->Closed())
            Fail("книга \"" + book->Name() + "\" закрыта");
        return *sheet;
    }
    // Getters report the top-left cell's style only, not a combination over the range.
    const Style& TopLeftStyle() const { return Sheet().StyleAt(range.TopLeft()); }
    template <typename Change> void Restyle(uint64_t key, const Change& change) const {
        Sheet().ChangeStyle(range, change, key);
    }
    // Every cell of the range gets value in one field of its style.
    template <typename T> Variant SetStyle(StyleProperty property, T Style::*field, T value) const {
        // The key combines the property with the value's StyleKey, and the lambda writes the field
        // through the member pointer. A put answers with an empty Variant.
        Restyle(StyleChangeKey(property, StyleKey(value)), [&](Style& s) { s.*field = value; });
        return {};
    }
};

class BorderObject : public EngineObject {
public:
    // Built as a part of owner, so it lives exactly as long as the RangeObject that owns it.
    BorderObject(EngineObject& owner, const CellsTarget& cells, Edge edge)
        : EngineObject(owner, "край рамки"), cells_(cells), edge_(edge) {}

protected:
    Variant Answer(const Call& c) override {
        switch (c.member) {
        case Member::LineStyle:
            c.Allow(access::Get | access::Put);
            // A get reads the top-left cell's edge and turns its style into a number; a put turns
            // the integer into a LineStyle before restyling.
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
        // The edge is part of the key, so the same line style on the left and on the top edge
        // gives different keys.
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
                           if (b.style == LineStyle::None)
                               b.style = LineStyle::Continuous;
                       });
        return {};
    }

    // A reference into the owning RangeObject, so a Retarget of that range is seen here too.
    const CellsTarget& cells_;
    Edge edge_;
};

class BordersObject : public EngineObject {
public:
    BordersObject(EngineObject& owner, const CellsTarget& cells, BorderObject* edges)
        : EngineObject(owner, "рамки"), cells_(cells), edges_(edges) {}

protected:
    Variant Answer(const Call& c) override {
        if (c.member != Member::Item)
            Unknown();
        c.Expect(access::Get, 1, 1);
        const int item = c.Int(0);
        // Items map to edges_ in the order RangeObject builds them: 1 left, 2 right, 3 top, 4
        // bottom. For example, item 3 returns edges_[2], the top edge.
        if (item < 1 || item > kEdgeCount)
            Fail("номер края " + std::to_string(item) + " вне диапазона 1..4");
        // Called only for its closed-book check, so asking for an edge of a closed book fails
        // here.
        cells_.Sheet();
        // Wraps the existing part instead of making a new object.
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
            return cells_.SetStyle(StyleProperty::FontSize, &Style::fontSize, Size(c.Real(0)));
        case Member::ColorIndex: {
            c.Allow(access::Get | access::Put);
            if (!c.IsPut()) {
                const int16_t index = cells_.TopLeftStyle().colorIndex;
                // A stored 0 means automatic and reads back as -4105. So a put of -4142 also reads
                // back as -4105, since ColorIndex stores both as 0.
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
        // Bounds are inclusive and fractional sizes pass, for example 10.5.
        if (size < 1 || size > 409)
            Fail("размер шрифта должен быть от 1 до 409");
        return size;
    }
    static int16_t ColorIndex(int index) {
        if (index == -4105 || index == -4142) // automatic, none
            return 0;
        // Any other index must pass PaletteColor, and is then stored as given.
        if (!PaletteColor(index))
            Fail("номер цвета " + std::to_string(index) + " вне диапазона 1..56");
        return static_cast<int16_t>(index);
    }

    const CellsTarget& cells_;
};

// Numbers, text and booleans map to their Variant forms. An uncomputed formula throws
// ValueNotComputed, which Invoke passes through unchanged. Any other value, such as an empty cell,
// gives an empty Variant.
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
class RangeObject : public BookPartObject {
public:
    // The base is built first, so book is copied into it before cells_ takes it by move. The
    // members are declared in the order cells_, font_, edges_, borders_, so each part gets a built
    // CellsTarget and borders_ gets a built edges_ array.
    RangeObject(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book, Worksheet* sheet,
                CellRange range)
        : BookPartObject(std::move(app), book, "диапазон"), cells_{std::move(book), sheet, range},
          font_(*this, cells_), edges_{{*this, cells_, Edge::Left},
                                       {*this, cells_, Edge::Right},
                                       {*this, cells_, Edge::Top},
                                       {*this, cells_, Edge::Bottom}},
          borders_(*this, cells_, edges_) {}

    // A sheet hands out its range objects again once nobody holds them.
    void Retarget(const CellRange& range) { cells_.range = range; }

protected:
    Variant Answer(const Call& c) override {
        // Taken before the switch, so every member, even an unknown one, fails first on a closed
        // book.
        Worksheet& sheet = cells_.Sheet();
        switch (c.member) {
        case Member::Select:
            return Select(c, sheet);
        case Member::Value:
            return Value(c, sheet);
        case Member::End:
            return End(c, sheet);
        case Member::Row:
            c.Expect(access::Get, 0, 0);
            // Only the first row of the range is returned.
            return Range().top;
        case Member::NumberFormat:
            return NumberFormat(c);
        case Member::WrapText:
            // Put only; a get is refused by Allow.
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

    // Selects the range, then makes its sheet active in the book and the book active in the
    // application.
    Variant Select(const Call& c, Worksheet& sheet) const {
        c.Expect(access::Get | access::Method, 0, 0);
        sheet.Select(Range());
        book_->ActivateSheet(sheet);
        app_->ActivateWorkbook(*book_);
        return {};
    }

    Variant Value(const Call& c, Worksheet& sheet) const {
        c.Allow(access::Get | access::Put);
        if (!c.IsPut()) {
            // A get takes no arguments, while a put uses args[0].
            c.Count(0, 0);
            return ValueVariant(sheet.Value(Range().TopLeft()));
        }
        const Variant& v = c.args[0];
        switch (v.kind()) {
        case Variant::Kind::Empty:
            sheet.SetValue(Range(), std::monostate{});
            break;
        case Variant::Kind::Text:
            // Bytes are never fewer than code points, so counting is needed only past 32767 bytes.
            // For example, 20000 Cyrillic letters take 40000 bytes but 20000 code points, and are
            // accepted.
            if (v.AsText().size() > kMaxCellChars && CodePointCount(v.AsText()) > kMaxCellChars)
                Fail("текст длиннее 32767 знаков");
            sheet.SetText(Range(), v.AsText());
            break;
        case Variant::Kind::Int:
        case Variant::Kind::Real:
        case Variant::Kind::Number:
            // NaN and both infinities are refused before any cell changes.
            if (!std::isfinite(v.AsNumber()))
                Fail("значение: число должно быть конечным");
            sheet.SetValue(Range(), v.AsNumber());
            break;
        // Every kind not listed above is refused, and the message includes its description.
        default:
            Fail("значение: ожидается текст или число, передано " + v.Describe());
        }
        return {};
    }

    // The cell where a jump from the range's top-left cell stops, as Excel's XlDirection
    // names the way.
    Variant End(const Call& c, Worksheet& sheet) {
        c.Expect(access::Get, 1, 1);
        Direction direction;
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
        // Each call makes a new single-cell RangeObject on the same sheet rather than retargeting
        // this one.
        return Make<RangeObject>(book_, &sheet, CellRange::Cell(at.row, at.column));
    }

    Variant NumberFormat(const Call& c) const {
        c.Allow(access::Get | access::Put);
        StyleTable& styles = book_->Styles();
        if (!c.IsPut())
            return styles.NumberFormat(cells_.TopLeftStyle().numberFormat);
        const std::string& format = c.Text(0);
        // No more characters than bytes: only a long text needs counting.
        if (format.empty() ||
            (format.size() > kMaxFormatChars && CodePointCount(format) > kMaxFormatChars))
            Fail("формат должен быть непустым и не длиннее 255 знаков");
        // Interning turns the text into the id stored in each cell's style.
        return cells_.SetStyle(StyleProperty::NumberFormat, &Style::numberFormat,
                               styles.InternNumberFormat(format));
    }

    Variant MergeCells(const Call& c, Worksheet& sheet) const {
        c.Allow(access::Get | access::Put);
        if (!c.IsPut())
            return sheet.MergeAt(Range().TopLeft()).has_value();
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

    // Returns the embedded part itself, whose lifetime is bound to this range object.
    Variant Part(const Call& c, EngineObject& part) {
        c.Expect(access::Get, 0, 0);
        return Object(&part);
    }

    // Declared before the parts because they hold references to it from construction.
    CellsTarget cells_;
    FontObject font_;
    // Indexed by Edge order: Left, Right, Top, Bottom.
    BorderObject edges_[kEdgeCount];
    // Holds a pointer to edges_, so it must come after that array.
    BordersObject borders_;
};

} // namespace

Object MakeRangeObject(std::shared_ptr<Application> app, std::shared_ptr<Workbook> book,
                       Worksheet* sheet, CellRange range) {
    // Shares the application and the book with the new object; sheet must belong to book.
    return automation::MakeObject<RangeObject>(std::move(app), std::move(book), sheet, range);
}

void RetargetRangeObject(const Object& made, const CellRange& range) {
    // The cast takes made to wrap a RangeObject, so only objects from MakeRangeObject may be
    // passed. Its font and edges follow the new range through their shared CellsTarget.
    static_cast<RangeObject*>(made.Target())->Retarget(range);
}

} // namespace engine::server
