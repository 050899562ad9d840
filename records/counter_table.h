#pragma once

#include <array>
#include <utility>

#include "records/records.h"

// Where each of the 43 counters lives in the settings dialog and in the result table.
// The dialog and the table writer both read this one table.
struct CounterGroup {
    int firstCounter;
    int lastCounter;
    const char* tgrpTitle;
    const char* dluTitle;    // nullptr: the group has no columns on "DLU"
    const char* dialogLabel; // the row label of the settings dialog
    double titleWidth;       // width of the group title's column
    int titleFontSize;       // font size of the column titles
};

struct CounterInfo {
    int group;    // index into kCounterGroups
    int checkBox; // CheckBox number that selects the counter
    const char* columnTitle;
    double columnWidth;
    int titleFontSize;
    const char* tgrpGroupTitle;
    const char* dluGroupTitle; // nullptr when not on "DLU"
};

constexpr int kGroupCount = 13;

inline constexpr std::array<CounterGroup, kGroupCount> kCounterGroups{{
    {0, 3, "AIS", "AIS", "AIS", 6.14, 8},
    {4, 7, "SYN", "SYN", "SYN", 6.14, 8},
    {8, 11, "SSYN", "DAIS", "SSYN", 6.14, 8},
    {12, 15, "D-BIT", "DSYN", "D-BIT", 6.14, 8},
    {16, 19, "SD-BIT", nullptr, "SD-BIT", 6.14, 8},
    {20, 23, "SN-BIT", nullptr, "SN-BIT", 6.14, 8},
    {24, 27, "INC LOSS", "INC LOSS", "INC LOSS", 6.14, 8},
    {28, 31, "AIS MULT", "DERCO", "AIS MULT", 6.14, 8},
    {32, 35, "ERCO", "ERCO", "ERCO", 6.14, 8},
    {36, 37, "HDB3-5", "HDB3-5", "HDB3 -5", 9.14, 10},
    {38, 39, "HDB3-3", "HDB3-3", "HDB3 -3", 9.14, 10},
    {40, 41, "CAPCTL", "CAPCTL", "CAPCTL", 9.71, 10},
    {42, 42, "SLIP", "SLIP", "SLIP  ", 9.29, 10},
}};

namespace counter_table_detail {
inline constexpr const char* kTimeTitles[4] = {"12-50 MS", "50-100 MS", "100- 2000MS", ">2000 MS"};
inline constexpr const char* kErcoTitles[4] = {"<10", "10-32", "33-36", ">36"};
inline constexpr const char* kDurationTitles[2] = {"SECONDS", "MINUTES"};
inline constexpr const char* kCallpTitles[2] = {"BLOCKING", "RELEASE"};

constexpr CounterInfo Make(int n) {
    int g = 0;
    while (kCounterGroups[g].lastCounter < n)
        ++g;
    const CounterGroup& group = kCounterGroups[g];
    const int pos = n - group.firstCounter;
    const char* title = nullptr;
    double width = 6.14;
    if (g < 8) {
        title = kTimeTitles[pos];
    } else if (g == 8) {
        title = kErcoTitles[pos];
    } else if (g == 9 || g == 10) {
        title = kDurationTitles[pos];
        width = pos == 0 ? 9.14 : 8.43;
    } else if (g == 11) {
        title = kCallpTitles[pos];
        width = pos == 0 ? 9.71 : 8.84;
    } else {
        title = "COUNTER VALUE";
        width = 9.29;
    }
    return CounterInfo{
        g, n + 2, title, width, group.titleFontSize, group.tgrpTitle, group.dluTitle};
}

template <std::size_t... I> constexpr auto MakeAll(std::index_sequence<I...>) {
    return std::array<CounterInfo, sizeof...(I)>{Make(static_cast<int>(I))...};
}
} // namespace counter_table_detail

inline constexpr std::array<CounterInfo, kCounterCount> kCounters =
    counter_table_detail::MakeAll(std::make_index_sequence<kCounterCount>{});

// Whether the sheet "DLU" has a column for a counter: the "SD-BIT" and "SN-BIT" rows have
// none there. The settings dialog's counts and the table writer both ask this.
constexpr bool HasDluColumn(int counter) {
    return kCounterGroups[kCounters[counter].group].dluTitle != nullptr;
}
