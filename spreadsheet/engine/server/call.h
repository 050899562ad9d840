#pragma once

// One call to an engine object: its kind, its member and its arguments, and the checks
// every object makes on them. Internal to the server.

#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "spreadsheet/automation.h"
#include "spreadsheet/engine/model/cell_range.h"
#include "spreadsheet/engine/server/member.h"

namespace engine::server {

// A reason for a failing call; Invoke adds the member's name.
[[noreturn]] void Fail(const std::string& reason);

// The kinds of call a member answers.
namespace access {
enum : unsigned { Get = 1, Put = 2, Method = 4 };
} // namespace access

struct Call {
    automation::CallKind kind;
    Member member;
    std::span<const automation::Variant> args;

    // Refuses a kind of call that the member does not answer.
    void Allow(unsigned allowed) const {
        const unsigned mine = kind == automation::CallKind::Get   ? access::Get
                              : kind == automation::CallKind::Put ? access::Put
                                                                  : access::Method;
        if (!(allowed & mine))
            Refuse(allowed);
        if (kind == automation::CallKind::Put && args.size() != 1)
            Fail("ожидается одно значение");
    }
    void Count(std::size_t least, std::size_t most) const {
        if (args.size() < least || args.size() > most)
            WrongCount(least, most);
    }
    // Allow, then Count: the kinds of call and how many arguments they take.
    void Expect(unsigned allowed, std::size_t least, std::size_t most) const {
        Allow(allowed);
        Count(least, most);
    }
    bool IsPut() const { return kind == automation::CallKind::Put; }

    // The argument i (from 0), or the value of a put.
    int Int(std::size_t i) const {
        if (args[i].kind() == automation::Variant::Kind::Int)
            return args[i].AsInt();
        return Convert(i, [](const automation::Variant& v) { return v.AsInt(); });
    }
    float Real(std::size_t i) const {
        const float v = Convert(i, [](const automation::Variant& a) { return a.AsReal(); });
        if (!std::isfinite(v))
            Fail(Position(i) + "число должно быть конечным");
        return v;
    }
    bool Bool(std::size_t i) const {
        return Convert(i, [](const automation::Variant& v) { return v.AsBool(); });
    }
    const std::string& Text(std::size_t i) const {
        if (IsText(i))
            return args[i].AsText();
        return Convert(
            i, [](const automation::Variant& v) -> const std::string& { return v.AsText(); });
    }
    bool IsText(std::size_t i) const { return args[i].kind() == automation::Variant::Kind::Text; }

private:
    [[noreturn]] void Refuse(unsigned allowed) const;
    [[noreturn]] void WrongCount(std::size_t least, std::size_t most) const;
    std::string Position(std::size_t i) const;
    template <typename F>
    std::invoke_result_t<F, const automation::Variant&> Convert(std::size_t i, F f) const {
        try {
            return f(args[i]);
        } catch (const automation::AutomationError& e) {
            Fail(Position(i) + e.what());
        }
    }
};

// 1-based number n among count items.
int Index(int n, int count);

CellRange ParsedAddress(std::string_view text);

} // namespace engine::server
