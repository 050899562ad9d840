// The argument and result type: a value of any kind copied, moved and assigned over a
// value of any other kind, with the object's references counted right.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "spreadsheet/automation.h"
#include "tests/support/variant_printer.h"

namespace {

using automation::Object;
using automation::Variant;

// A Dispatch that answers every call with an empty Variant, so that MakeObject yields an object
// whose reference count the tests can watch.
class Nothing : public automation::Dispatch {
public:
    Variant Invoke(automation::CallKind, std::string_view, std::span<const Variant>) override {
        return {};
    }
};

// One value of every kind; the long text does not fit inside a string object.
std::vector<Variant> Samples(const Object& object) {
    // Two calls give lists that compare equal entry by entry, which the equality test below relies
    // on. The int, the float and Number(12.5) stand for separate kinds, not just separate values.
    return {Variant(),
            Variant(7),
            Variant(6.14f),
            Variant(true),
            Variant("кор"),
            Variant(std::string(100, 'x')),
            Variant::Number(12.5),
            Variant(object)};
}

TEST(AutomationVariant, EveryKindCopiesAndMovesOverEveryKind) {
    const Object object = automation::MakeObject<Nothing>();
    const std::vector<Variant> samples = Samples(object);
    // Taken before any copy so that a reference leaked or dropped anywhere in the loops shows as a
    // different count at the end.
    const uint32_t held = object.Target()->References();
    for (const Variant& from : samples) {
        for (const Variant& over : samples) {
            SCOPED_TRACE(from.Describe() + " over " + over.Describe());
            // Assigning over each kind makes the old value go first, for example an Object
            // overwritten by the long text, or the long text overwritten by an Object.
            Variant copied = over;
            copied = from;
            EXPECT_EQ(copied, from);

            Variant moved = over;
            Variant source = from;
            moved = std::move(source);
            EXPECT_EQ(moved, from);

            // Moving out of a value that was itself moved into checks that each move hands over
            // the whole value.
            Variant constructed(std::move(moved));
            EXPECT_EQ(constructed, from);
            EXPECT_EQ(constructed.Describe(), from.Describe());
        }
        Variant self = from;
        // Assigning self through *&self is a self-assignment, first by copy and then by move, and
        // the value must come through both unchanged.
        self = *&self;
        EXPECT_EQ(self, from);
        self = std::move(*&self);
        EXPECT_EQ(self, from);
    }
    // Every Variant made in the loops is gone by now, so any reference they took must have been
    // given back.
    EXPECT_EQ(object.Target()->References(), held);
}

TEST(AutomationVariant, KindsNeverCompareEqualAndValuesDo) {
    const Object object = automation::MakeObject<Nothing>();
    const std::vector<Variant> samples = Samples(object);
    const std::vector<Variant> again = Samples(object);
    // Only the pair with the same index may compare equal, so equal values of different kinds and
    // different values of one kind both fail.
    for (std::size_t i = 0; i < samples.size(); ++i)
        for (std::size_t j = 0; j < again.size(); ++j)
            EXPECT_EQ(samples[i] == again[j], i == j)
                << samples[i].Describe() << " and " << again[j].Describe();
    // Same number, different kinds: an int and a Number are never equal, and neither are a float
    // and an int.
    EXPECT_NE(Variant(7), Variant::Number(7));
    EXPECT_NE(Variant(7.0f), Variant(7));
    EXPECT_NE(Variant("a"), Variant("b"));
    // Two objects made separately differ even though both are Nothing.
    EXPECT_NE(Variant(object), Variant(automation::MakeObject<Nothing>()));
}

TEST(AutomationVariant, AnObjectTakenOutOfATemporaryKeepsItsOneReference) {
    const Object object = automation::MakeObject<Nothing>();
    const uint32_t held = object.Target()->References();
    // The temporary Variant dies at the end of the statement, so the count rises by one only, for
    // taken, and not by two.
    Object taken = Variant(object);
    EXPECT_EQ(taken, object);
    EXPECT_EQ(object.Target()->References(), held + 1);
    taken.Release();
    EXPECT_EQ(object.Target()->References(), held);
    // A Variant that holds no object cannot become an Object, and the conversion throws.
    EXPECT_THROW(static_cast<void>(Object(Variant(7))), automation::AutomationError);
}

// A cell's number as text reads as a spreadsheet shows it: 15 significant digits.
TEST(AutomationVariant, ACellsNumberReadsAsTheSpreadsheetShowsIt) {
    struct Case {
        double value;
        const char* text;
    };
    // 0.1 * 3 * 30 is not exactly 9 in binary floating point, but 15 significant digits round it
    // to 9. 123456789012345.6 has 16 digits and rounds to ...346. 1e20 needs more than 15 digits,
    // so it is written with an exponent.
    const Case cases[] = {
        {0.1 * 3 * 30, "9"},
        {0.1 + 0.2, "0.3"},
        {-(0.1 + 0.2), "-0.3"},
        {12.5, "12.5"},
        {12, "12"},
        {0, "0"},
        {1e6, "1000000"},
        {123456789012345.6, "123456789012346"},
        {0.000123456789012345678, "0.000123456789012346"},
        {2147483647, "2147483647"},
        {1e20, "1e+20"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Variant::Number(c.value).ToText(), c.text) << c.text;
}

} // namespace
