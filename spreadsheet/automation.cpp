/*
 * Implements the out-of-line parts of the late-bound call layer: error messages that carry the
 * member name, the Variant's typed accessors and text forms, and member-name comparison. AsInt
 * accepts a Real or Number only when it holds a whole value within int32 range. AsReal and
 * AsNumber accept any of the three numeric kinds. Every accessor throws AutomationError for a kind
 * it does not take, so a caller can read a get or call result without checking its kind first.
 * ToText gives a cell's text, while Describe keeps the kinds apart for recordings and error
 * messages.
 */
#include "spreadsheet/automation.h"

#include <cmath>
#include <limits>

#include "platform/number_text.h"

namespace automation {

// The message is the member in double quotes, a colon and the reason, so Reason() can still give
// the reason alone.
AutomationError::AutomationError(std::string_view member, std::string_view reason)
    : std::runtime_error(std::string("\"").append(member).append("\": ").append(reason)),
      reason_(reason) {}

void Object::NoObject(std::string_view member) {
    // Object::Invoke comes here for an empty handle, so a call through an empty Object throws
    // instead of using a null target.
    throw AutomationError(member, "нет объекта");
}

// A factory rather than a constructor, because Variant(double) narrows to a float Real; this keeps
// a cell value's full double.
Variant Variant::Number(double v) {
    Variant result;
    result.kind_ = Kind::Number;
    result.number_ = v;
    return result;
}

bool Variant::operator==(const Variant& other) const {
    // Kinds never cross-compare: Int 1 and Number 1.0 are unequal.
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case Kind::Empty:
        return true;
    case Kind::Int:
        return int_ == other.int_;
    case Kind::Real:
        return real_ == other.real_;
    case Kind::Bool:
        return bool_ == other.bool_;
    case Kind::Text:
        return text_ == other.text_;
    case Kind::Number:
        return number_ == other.number_;
    case Kind::Object:
        // Same target pointer, by Object::operator==.
        return object_ == other.object_;
    }
    return false;
}

namespace {
[[noreturn]] void WrongKind(const char* wanted) {
    throw AutomationError(std::string("значение не является ") + wanted);
}

// 3.0 passes; 3.5 fails the trunc test; 3e9 fails the range; NaN fails because NaN never equals
// itself.
bool WholeInt32(double v) {
    return std::trunc(v) == v && v >= std::numeric_limits<int32_t>::min() &&
           v <= std::numeric_limits<int32_t>::max();
}
} // namespace

int32_t Variant::AsInt() const {
    switch (kind()) {
    case Kind::Int:
        return int_;
    case Kind::Real:
        if (WholeInt32(real_))
            return static_cast<int32_t>(real_);
        break;
    case Kind::Number:
        if (WholeInt32(number_))
            return static_cast<int32_t>(number_);
        break;
    default:
        break;
    }
    // Reached for non-numeric kinds and for numbers such as 2.5 that fail WholeInt32.
    WrongKind("целым числом");
}

float Variant::AsReal() const {
    switch (kind()) {
    case Kind::Real:
        return real_;
    case Kind::Int:
        return static_cast<float>(int_);
    case Kind::Number:
        // Narrowing to float drops digits of large or precise cell values.
        return static_cast<float>(number_);
    default:
        WrongKind("числом");
    }
}

double Variant::AsNumber() const {
    switch (kind()) {
    case Kind::Number:
        return number_;
    case Kind::Int:
        return int_;
    case Kind::Real:
        return real_;
    default:
        WrongKind("числом");
    }
}

bool Variant::AsBool() const {
    if (kind() == Kind::Bool)
        return bool_;
    // Only Int counts as a truth value besides Bool; a Number 1.0 does not.
    if (kind() == Kind::Int)
        return int_ != 0;
    WrongKind("логическим значением");
}

const std::string& Variant::AsText() const {
    if (kind() != Kind::Text)
        WrongKind("текстом");
    return text_;
}

const Object& Variant::AsObject() const {
    if (kind() != Kind::Object)
        WrongKind("объектом");
    return object_;
}

namespace {
// Used by Describe; the finiteness check runs before the platform formatter sees the value.
std::string NumberText(double v) {
    if (!std::isfinite(v))
        throw AutomationError("число не может быть записано текстом");
    return platform::NumberText(v);
}

// Used by ToText, giving the rounded form a spreadsheet shows.
std::string ShownNumberText(double v) {
    if (!std::isfinite(v))
        throw AutomationError("число не может быть записано текстом");
    return platform::ShownNumberText(v);
}
} // namespace

std::string Variant::ToText() const {
    switch (kind()) {
    case Kind::Empty:
        return {};
    case Kind::Text:
        return text_;
    case Kind::Int:
        return std::to_string(int_);
    case Kind::Real:
        return platform::NumberText(real_);
    case Kind::Number:
        return ShownNumberText(number_);
    case Kind::Bool:
        // Uppercase, as a cell shows it, whereas Describe writes lowercase.
        return bool_ ? "TRUE" : "FALSE";
    case Kind::Object:
        break;
    }
    throw AutomationError("объект не может быть записан текстом");
}

std::string Variant::Describe() const {
    switch (kind()) {
    case Kind::Empty:
        return "<empty>";
    case Kind::Int:
        return std::to_string(int_);
    case Kind::Real:
        // The f suffix tells a single-precision argument from a Number in a recording.
        return platform::NumberText(real_) + "f";
    case Kind::Bool:
        return bool_ ? "true" : "false";
    case Kind::Text:
        return "\"" + text_ + "\"";
    case Kind::Number:
        return NumberText(number_);
    case Kind::Object:
        return "<object>";
    }
    return {};
}

bool SameName(std::string_view a, std::string_view b) {
    // Folding keeps the length, so names of different sizes can never match.
    if (a.size() != b.size())
        return false;
    // Callers mostly spell a name as the server does.
    if (a == b)
        return true;
    // Folds only ASCII A to Z, so "Value" matches "VALUE", while any other byte must match
    // exactly.
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace automation
