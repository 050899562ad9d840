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

struct Name {
    std::string_view text;
    Member member;
};

// Sorted without regard to case.
constexpr std::array<Name, 39> kSorted = {{
    {"Activate", Member::Activate},
    {"ActiveWindow", Member::ActiveWindow},
    {"add", Member::Add},
    {"Bold", Member::Bold},
    {"Borders", Member::Borders},
    {"Cells", Member::Cells},
    {"Close", Member::Close},
    {"ColorIndex", Member::ColorIndex},
    {"Columns", Member::Columns},
    {"ColumnWidth", Member::ColumnWidth},
    {"Count", Member::Count},
    {"End", Member::End},
    {"Font", Member::Font},
    {"FreezePanes", Member::FreezePanes},
    {"HorizontalAlignment", Member::HorizontalAlignment},
    {"Item", Member::Item},
    {"LineStyle", Member::LineStyle},
    {"MergeCells", Member::MergeCells},
    {"Name", Member::Name},
    {"NumberFormat", Member::NumberFormat},
    {"Open", Member::Open},
    {"Orientation", Member::Orientation},
    {"Range", Member::Range},
    {"Row", Member::Row},
    {"RowHeight", Member::RowHeight},
    {"Rows", Member::Rows},
    {"Saved", Member::Saved},
    {"Select", Member::Select},
    {"Sheets", Member::Sheets},
    {"SheetsInNewWorkbook", Member::SheetsInNewWorkbook},
    {"ShrinkToFit", Member::ShrinkToFit},
    {"Size", Member::Size},
    {"Value", Member::Value},
    {"VerticalAlignment", Member::VerticalAlignment},
    {"Visible", Member::Visible},
    {"Weight", Member::Weight},
    {"WorkBooks", Member::WorkBooks},
    {"WorkSheets", Member::WorkSheets},
    {"WrapText", Member::WrapText},
}};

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

static_assert(std::is_sorted(kSorted.begin(), kSorted.end(), [](const Name& a, const Name& b) {
    return CompareFolded(a.text, b.text) < 0;
}));

Member SortedMemberOf(std::string_view name) {
    const auto* found = std::lower_bound(
        kSorted.begin(), kSorted.end(), name,
        [](const Name& a, std::string_view b) { return CompareFolded(a.text, b) < 0; });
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
