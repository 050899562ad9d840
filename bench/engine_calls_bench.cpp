// The two pieces of machinery that every call into the engine passes through, each against
// the plain way it replaces:
// - a member name looked up by the slot table (MemberOf) or by binary search in a sorted
//   table with a case-insensitive compare;
// - an access to the model through the gate, as the thread that owns it, or with a mutex
//   taken for each access.
//
//   engine_calls_bench [benchmark flags]

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

#include <benchmark/benchmark.h>

#include "spreadsheet/engine/model/access_gate.h"
#include "spreadsheet/engine/server/member.h"

namespace {

using engine::Member;

constexpr int CompareFolded(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = static_cast<char>(a[i] | 0x20);
        const char y = static_cast<char>(b[i] | 0x20);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The engine's names, sorted without regard to case.
constexpr auto kSorted = [] {
    auto names = engine::kMemberNames;
    std::sort(names.begin(), names.end(),
              [](const engine::MemberName& a, const engine::MemberName& b) {
                  return CompareFolded(a.text, b.text) < 0;
              });
    return names;
}();

Member SortedMemberOf(std::string_view name) {
    const auto* found = std::lower_bound(kSorted.begin(), kSorted.end(), name,
                                         [](const engine::MemberName& a, std::string_view b) {
                                             return CompareFolded(a.text, b) < 0;
                                         });
    if (found == kSorted.end() || CompareFolded(found->text, name) != 0)
        return Member::Unknown;
    return found->member;
}

// The names of the table writer's calls for one cell, in the order it makes them.
constexpr std::string_view kCellCalls[] = {
    "Cells",
    "Value",
    "Font",
    "Size",
    "Font",
    "Bold",
    "Font",
    "ColorIndex",
    "Borders",
    "Item",
    "LineStyle",
    "Borders",
    "Item",
    "Weight",
    "Borders",
    "Item",
    "LineStyle",
    "Borders",
    "Item",
    "Weight",
    "HorizontalAlignment",
    "VerticalAlignment",
    "WrapText",
    "NumberFormat",
    "Sheets",
    "Item",
};

template <Member (*Lookup)(std::string_view)> void LookUp(benchmark::State& state) {
    for (auto _ : state)
        for (std::string_view name : kCellCalls)
            benchmark::DoNotOptimize(Lookup(name));
    state.SetItemsProcessed(state.iterations() * std::size(kCellCalls));
}

void SlotTable(benchmark::State& state) {
    LookUp<engine::MemberOf>(state);
}
void SortedTable(benchmark::State& state) {
    LookUp<SortedMemberOf>(state);
}

// What an access costs around a call that does almost nothing.
void Gate(benchmark::State& state) {
    engine::AccessGate gate;
    int value = 0;
    for (auto _ : state) {
        const bool locked = gate.Enter();
        benchmark::DoNotOptimize(++value);
        gate.Leave(locked);
    }
    state.SetItemsProcessed(state.iterations());
}

void Mutex(benchmark::State& state) {
    std::mutex mutex;
    int value = 0;
    for (auto _ : state) {
        std::lock_guard lock(mutex);
        benchmark::DoNotOptimize(++value);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(SlotTable);
BENCHMARK(SortedTable);
BENCHMARK(Gate);
BENCHMARK(Mutex);

} // namespace

BENCHMARK_MAIN();
