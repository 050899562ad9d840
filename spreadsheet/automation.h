#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Late-bound calls by member name, the way the program talks to a spreadsheet server.
namespace automation {

class Dispatch;
class Variant;

enum class CallKind { Get, Put, Call };

// A failing call. The message names the member and the reason.
class AutomationError : public std::runtime_error {
public:
    AutomationError(std::string_view member, std::string_view reason);
    explicit AutomationError(const std::string& message)
        : std::runtime_error(message), reason_(message) {}
    // What the server said, without the member's name.
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

// A cell's "Value" that the server does not have: the file held the cell's formula without
// the formula's result, and the server computes no formulas.
class ValueNotComputed : public AutomationError {
public:
    ValueNotComputed() : AutomationError("Value", "формула без сохраненного значения") {}
};

// A handle to a server object: empty, or holding the object. Assigning a new object
// releases the one held before. A server object and its handles belong to one thread at a
// time, as objects of a single-threaded apartment do: the references are counted without
// atomic operations.
class Object {
public:
    Object() = default;
    // Takes a reference to target, which may be new.
    explicit Object(Dispatch* target);
    Object(const Object& other);
    Object(Object&& other) noexcept : target_(other.target_) { other.target_ = nullptr; }
    Object& operator=(Object other) noexcept {
        std::swap(target_, other.target_);
        return *this;
    }
    ~Object();

    bool Empty() const { return target_ == nullptr; }
    void Release() { Object().swap(*this); }
    Dispatch* Target() const { return target_; }
    void swap(Object& other) noexcept { std::swap(target_, other.target_); }

    template <typename... A> Variant get(std::string_view member, A&&... args) const;
    template <typename... A> Variant call(std::string_view member, A&&... args) const;
    void put(std::string_view member, const Variant& value) const;

    Variant Invoke(CallKind kind, std::string_view member, std::span<const Variant> args) const;

    bool operator==(const Object& other) const { return target_ == other.target_; }

private:
    [[noreturn]] static void NoObject(std::string_view member);

    Dispatch* target_ = nullptr;
};

// A new server object of type T behind a handle.
template <typename T, typename... A> Object MakeObject(A&&... args) {
    return Object(new T(std::forward<A>(args)...));
}

// An argument or a result. Arguments are int, real (single precision), bool or text;
// results may also be a number (a cell's value) or an object. Every call makes and drops a
// few: only a text and an object have anything to release.
class Variant {
public:
    enum class Kind : uint8_t { Empty, Int, Real, Bool, Text, Number, Object };

    Variant() noexcept {}
    Variant(int32_t v) noexcept : kind_(Kind::Int) { int_ = v; }
    Variant(float v) noexcept : kind_(Kind::Real) { real_ = v; }
    Variant(double v) noexcept : Variant(static_cast<float>(v)) {}
    Variant(bool v) noexcept : kind_(Kind::Bool) { bool_ = v; }
    Variant(const char* v) : Variant(std::string(v)) {}
    Variant(std::string v) noexcept : kind_(Kind::Text) { new (&text_) std::string(std::move(v)); }
    Variant(std::string_view v) : Variant(std::string(v)) {}
    Variant(automation::Object v) noexcept : kind_(Kind::Object) {
        new (&object_) automation::Object(std::move(v));
    }
    static Variant Number(double v);

    Variant(const Variant& other) : kind_(Kind::Empty) { Take(other); }
    Variant(Variant&& other) noexcept : kind_(Kind::Empty) { Take(std::move(other)); }
    Variant& operator=(const Variant& other) {
        if (this != &other) {
            Variant copy(other);
            Clear();
            Take(std::move(copy));
        }
        return *this;
    }
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            Clear();
            Take(std::move(other));
        }
        return *this;
    }
    ~Variant() { Clear(); }

    Kind kind() const { return kind_; }
    bool IsEmpty() const { return kind_ == Kind::Empty; }

    int32_t AsInt() const;             // Int, or a Number/Real holding a whole value
    float AsReal() const;              // Real, Int or Number
    bool AsBool() const;               // Bool, or Int (non-zero)
    const std::string& AsText() const; // Text only
    double AsNumber() const;           // Number, Int or Real
    const Object& AsObject() const;    // Object only; throws otherwise

    // A cell value as text: empty gives empty text, a whole number its decimal digits,
    // any other number its shortest decimal form once rounded to the 15 significant
    // digits that a spreadsheet shows (9.000000000000002 gives "9"), text itself.
    std::string ToText() const;

    // Implicit so that `sheet = app.get("WorkSheets")` reads as the calls do. A result that
    // is used once hands its object over without touching the reference count.
    operator Object() const& { return AsObject(); }
    operator Object() && {
        AsObject();
        return std::move(object_);
    }

    template <typename... A> Variant get(std::string_view member, A&&... args) const {
        return AsObject().get(member, std::forward<A>(args)...);
    }
    template <typename... A> Variant call(std::string_view member, A&&... args) const {
        return AsObject().call(member, std::forward<A>(args)...);
    }
    void put(std::string_view member, const Variant& value) const { AsObject().put(member, value); }

    bool operator==(const Variant& other) const;

    // Shown in recordings and error messages: 7, 6.14f, true, "text", <object>.
    std::string Describe() const;

private:
    void Clear() noexcept {
        if (kind_ == Kind::Text)
            text_.~basic_string();
        else if (kind_ == Kind::Object)
            object_.~Object();
        kind_ = Kind::Empty;
    }
    // Into an empty variant; other is a Variant to copy from or to move from.
    template <typename V> void Take(V&& other) {
        switch (other.kind_) {
        case Kind::Text:
            new (&text_) std::string(std::forward<V>(other).text_);
            break;
        case Kind::Object:
            new (&object_) Object(std::forward<V>(other).object_);
            break;
        case Kind::Int:
            int_ = other.int_;
            break;
        case Kind::Real:
            real_ = other.real_;
            break;
        case Kind::Bool:
            bool_ = other.bool_;
            break;
        case Kind::Number:
            number_ = other.number_;
            break;
        case Kind::Empty:
            break;
        }
        kind_ = other.kind_;
    }

    Kind kind_ = Kind::Empty;
    union {
        int32_t int_;
        float real_;
        bool bool_;
        double number_;
        std::string text_;
        automation::Object object_;
    };
};

// A server-side object answering calls by member name. Members compare without case.
class Dispatch {
public:
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;
    virtual ~Dispatch() = default;
    virtual Variant Invoke(CallKind kind, std::string_view member,
                           std::span<const Variant> args) = 0;

    void AddRef() noexcept { ++owner_->references_; }
    void Release() noexcept {
        if (--owner_->references_ == 0)
            delete owner_;
    }
    // The handles that hold this object, or the object it is part of.
    uint32_t References() const { return owner_->references_; }

protected:
    Dispatch() : owner_(this) {}
    // A part of another object, such as the font of a range: a handle to the part keeps
    // the whole object alive.
    explicit Dispatch(Dispatch& owner) : owner_(&owner) {}

private:
    Dispatch* owner_;
    uint32_t references_ = 0;
};

inline Object::Object(Dispatch* target) : target_(target) {
    if (target_)
        target_->AddRef();
}

inline Object::Object(const Object& other) : target_(other.target_) {
    if (target_)
        target_->AddRef();
}

inline Object::~Object() {
    if (target_)
        target_->Release();
}

inline Variant Object::Invoke(CallKind kind, std::string_view member,
                              std::span<const Variant> args) const {
    if (!target_)
        NoObject(member);
    return target_->Invoke(kind, member, args);
}

inline void Object::put(std::string_view member, const Variant& value) const {
    Invoke(CallKind::Put, member, std::span<const Variant>(&value, 1));
}

// Member names are ASCII; the server ignores their case.
bool SameName(std::string_view a, std::string_view b);

template <typename... A> Variant Object::get(std::string_view member, A&&... args) const {
    if constexpr (sizeof...(A) == 0) {
        return Invoke(CallKind::Get, member, {});
    } else {
        const Variant list[] = {Variant(std::forward<A>(args))...};
        return Invoke(CallKind::Get, member, list);
    }
}

template <typename... A> Variant Object::call(std::string_view member, A&&... args) const {
    if constexpr (sizeof...(A) == 0) {
        return Invoke(CallKind::Call, member, {});
    } else {
        const Variant list[] = {Variant(std::forward<A>(args))...};
        return Invoke(CallKind::Call, member, list);
    }
}

// Finds servers by their registered name.
class ServerRegistry {
public:
    virtual ~ServerRegistry() = default;
    // The running instance; throws AutomationError when none runs.
    virtual Object GetActiveObject(const std::string& progId) = 0;
    // A new instance; throws AutomationError when none can be started.
    virtual Object CreateObject(const std::string& progId) = 0;
};

} // namespace automation
