#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the ranked list and the chart follow: all counters, a group of them as the table
// heads it, or one counter.
namespace history {

struct CounterChoice {
    std::string name;
    std::vector<int> counters;
};

// "Все счетчики", then each group in table order, then each counter.
const std::vector<CounterChoice>& CounterChoices();
const CounterChoice& AllCounters();

// The group's title, with the "DLU" sheet's title beside it where that differs:
// "SSYN/DAIS".
std::string GroupName(int group);
// The group's name and the counter's column title: "SSYN/DAIS 12-50 MS".
std::string CounterName(int counter);

// A choice by its name or by either of its group's titles, without regard to case and
// blanks ("ais", "DAIS 12-50MS", "все"), or a counter by its number 0 to 42.
std::optional<CounterChoice> FindCounterChoice(std::string_view name);

} // namespace history
