#include "spreadsheet/engine/server/member.h"

#include <array>
#include <bit>
#include <cstring>

// A call's name is found by one slot of a table built at compile time and one comparison of
// folded words, not by a search: the table writer makes millions of calls. Measured on the
// 10,000-block workload (bench/pelvar_bench write_table, processor time, medians of eight
// runs by turns): 309 ms against 503 ms with a binary search of a sorted table with a
// case-insensitive compare; bench/engine_calls_bench puts a name at about 4 ns against 30.

namespace engine {

namespace {

constexpr std::size_t kLongest = 19;

// A name as up to three overlapping words that together cover every letter, each letter
// folded to lower case. Every name is letters only, and for a lower-case letter L only L
// and its capital give L | 0x20: so two names are the same without regard to case when
// their sizes and folded words are.
struct Folded {
    std::size_t size = 0;
    uint64_t words[3] = {};
    bool operator==(const Folded&) const = default;
};

// The letters from, from + 1, ... of a name, folded, in memory order (the machine is
// little-endian).
static_assert(std::endian::native == std::endian::little);
constexpr uint64_t FoldedLetters(std::string_view name, std::size_t from, std::size_t count) {
    uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i)
        word |= uint64_t(uint8_t(name[from + i] | 0x20)) << (8 * i);
    return word;
}

// Four or eight letters of a call's name by one load.
template <typename Word> uint64_t LoadFolded(const char* p) {
    Word word;
    std::memcpy(&word, p, sizeof word);
    return word | static_cast<Word>(0x2020202020202020ull);
}

// The windows that the words cover: first and last eight letters, and the middle eight of
// a longer name; first and last four of a shorter one; else every letter. MemberOf reads a
// call's name through the same windows.
constexpr Folded Fold(std::string_view name) {
    const std::size_t n = name.size();
    Folded f{n, {}};
    if (n >= 8) {
        f.words[0] = FoldedLetters(name, 0, 8);
        f.words[1] = FoldedLetters(name, n - 8, 8);
        if (n > 16)
            f.words[2] = FoldedLetters(name, 8, 8);
    } else if (n >= 4) {
        f.words[0] = FoldedLetters(name, 0, 4);
        f.words[1] = FoldedLetters(name, n - 4, 4);
    } else {
        f.words[0] = FoldedLetters(name, 0, n);
    }
    return f;
}

// The size and the first and last letters tell every name apart: one comparison settles
// a call's name.
constexpr std::size_t kSlots = 256;

constexpr std::size_t SlotOf(std::string_view name) {
    const auto fold = [](char c) { return static_cast<std::size_t>(uint8_t(c | 0x20)); };
    return (name.size() * 8 + fold(name.front()) * 11 + fold(name.back())) % kSlots;
}

struct Slot {
    Folded name;
    Member member = Member::Unknown;
};

constexpr std::array<Slot, kSlots> MakeSlots() {
    std::array<Slot, kSlots> slots{};
    for (const MemberName& name : kMemberNames) {
        if (name.text.size() > kLongest)
            throw "a member name longer than the words cover";
        for (char c : name.text)
            if ((c | 0x20) < 'a' || (c | 0x20) > 'z')
                throw "a member name with a character other than a letter";
        Slot& slot = slots[SlotOf(name.text)];
        if (slot.member != Member::Unknown)
            throw "two member names share a slot";
        slot = {Fold(name.text), name.member};
    }
    return slots;
}

constexpr std::array<Slot, kSlots> kSlotTable = MakeSlots();

} // namespace

Member MemberOf(std::string_view name) {
    const std::size_t n = name.size();
    if (n == 0 || n > kLongest)
        return Member::Unknown;
    // Compared word by word with the one name that can have this slot.
    const Slot& slot = kSlotTable[SlotOf(name)];
    const Folded& known = slot.name;
    if (known.size != n)
        return Member::Unknown;
    const char* p = name.data();
    if (n >= 8) {
        if (LoadFolded<uint64_t>(p) != known.words[0] ||
            LoadFolded<uint64_t>(p + n - 8) != known.words[1] ||
            (n > 16 && LoadFolded<uint64_t>(p + 8) != known.words[2]))
            return Member::Unknown;
    } else if (n >= 4) {
        if (LoadFolded<uint32_t>(p) != known.words[0] ||
            LoadFolded<uint32_t>(p + n - 4) != known.words[1])
            return Member::Unknown;
    } else if (FoldedLetters(name, 0, n) != known.words[0]) {
        return Member::Unknown;
    }
    return slot.member;
}

} // namespace engine
