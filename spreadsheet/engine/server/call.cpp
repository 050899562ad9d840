/*
 * Holds the failing paths of Call and two shared helpers. Every failure in them ends in Fail,
 * which throws std::invalid_argument with the reason text, so none of them returns normally on bad
 * input.
 */
#include "spreadsheet/engine/server/call.h"

#include <stdexcept>

namespace engine::server {

void Fail(const std::string& reason) {
    throw std::invalid_argument(reason);
}

// The checks run in this order. Method-only members come first, then a method call made on a
// property; otherwise a put on a get-only member reads as read-only.
void Call::Refuse(unsigned allowed) const {
    const bool get = allowed & access::Get;
    const bool put = allowed & access::Put;
    if (!get && !put)
        Fail("это метод, а не свойство");
    if (kind == automation::CallKind::Call)
        Fail("это свойство, а не метод");
    Fail(get ? "свойство только для чтения" : "свойство только для записи");
}

void Call::WrongCount(std::size_t least, std::size_t most) const {
    if (least == most)
        Fail("ожидается аргументов: " + std::to_string(least) + ", передано " +
             std::to_string(args.size()));
    Fail("ожидается аргументов: от " + std::to_string(least) + " до " + std::to_string(most) +
         ", передано " + std::to_string(args.size()));
}

std::string Call::Position(std::size_t i) const {
    // The conditional binds looser than +, so a put gives only the value label, and argument i = 0
    // is reported as 1.
    return IsPut() ? "значение: " : "аргумент " + std::to_string(i + 1) + ": ";
}

int Index(int n, int count) {
    // For example, Index(3, 3) returns 2 and Index(0, 3) fails. When count is 0, every n fails.
    if (n < 1 || n > count)
        Fail("номер " + std::to_string(n) + " вне диапазона 1.." + std::to_string(count));
    return n - 1;
}

CellRange ParsedAddress(std::string_view text) {
    const auto parsed = ParseAddress(text);
    if (!parsed)
        Fail("неверный адрес \"" + std::string(text) + "\"");
    return *parsed;
}

} // namespace engine::server
