/*
 * Builds the fixed list of counter choices from the counter table and finds one by a typed name or
 * number. The list is made once, on first use, and kept in a function-local static.
 * FindCounterChoice relies on its layout: all counters at index 0, group g at 1 + g, then one
 * entry per counter.
 */
#include "history/counter_choice.h"

#include <cctype>

#include "records/counter_table.h"

namespace history {

namespace {

// Lower case for ASCII, blanks dropped: names are typed on a command line.
std::string Folded(std::string_view text) {
    std::string folded;
    for (char c : text)
        if (c != ' ')
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

std::vector<CounterChoice> MakeChoices() {
    std::vector<CounterChoice> choices;
    CounterChoice all{"Все счетчики", {}};
    for (int n = 0; n < kCounterCount; ++n)
        all.counters.push_back(n);
    choices.push_back(all);
    for (int g = 0; g < kGroupCount; ++g) {
        CounterChoice group{GroupName(g), {}};
        // A group's range includes its last counter.
        for (int n = kCounterGroups[g].firstCounter; n <= kCounterGroups[g].lastCounter; ++n)
            group.counters.push_back(n);
        choices.push_back(group);
    }
    for (int n = 0; n < kCounterCount; ++n)
        choices.push_back({CounterName(n), {n}});
    return choices;
}

// Every way to name counter n's group: the name shown and each sheet's title.
std::vector<std::string> GroupAliases(int group) {
    // The shown name may join both titles, so it is tried beside each title alone; the second
    // sheet's title may be null.
    std::vector<std::string> aliases{GroupName(group), kCounterGroups[group].tgrpTitle};
    if (kCounterGroups[group].dluTitle)
        aliases.push_back(kCounterGroups[group].dluTitle);
    return aliases;
}

std::optional<int> CounterNumber(std::string_view text) {
    // One or two digits only: "7" and "07" give 7, "123" and "-1" give nothing, and a number not
    // below kCounterCount gives nothing.
    if (text.empty() || text.size() > 2)
        return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n < kCounterCount ? std::optional<int>(n) : std::nullopt;
}

} // namespace

std::string GroupName(int group) {
    const CounterGroup& g = kCounterGroups[group];
    std::string name = g.tgrpTitle;
    // Joined only when the second title exists and differs, so equal titles are not shown twice.
    if (g.dluTitle && std::string_view(g.dluTitle) != g.tgrpTitle)
        name += std::string("/") + g.dluTitle;
    return name;
}

std::string CounterName(int counter) {
    const CounterInfo& info = kCounters[counter];
    return GroupName(info.group) + " " + info.columnTitle;
}

const std::vector<CounterChoice>& CounterChoices() {
    static const std::vector<CounterChoice> choices = MakeChoices();
    return choices;
}

const CounterChoice& AllCounters() {
    return CounterChoices().front();
}

std::optional<CounterChoice> FindCounterChoice(std::string_view name) {
    // Digits are tried first, so a name made only of digits never reaches the titles.
    if (const std::optional<int> n = CounterNumber(name))
        return CounterChoice{CounterName(*n), {*n}};
    const std::string wanted = Folded(name);
    if (wanted == Folded(AllCounters().name) || wanted == "все" || wanted == "all")
        return AllCounters();
    for (int g = 0; g < kGroupCount; ++g) {
        for (const std::string& alias : GroupAliases(g)) {
            // The group's entry sits at 1 + g, after the all-counters entry.
            if (wanted == Folded(alias))
                return CounterChoices()[static_cast<std::size_t>(1 + g)];
            for (int n = kCounterGroups[g].firstCounter; n <= kCounterGroups[g].lastCounter; ++n)
                if (wanted == Folded(alias + kCounters[n].columnTitle))
                    return CounterChoice{CounterName(n), {n}};
        }
    }
    return std::nullopt;
}

} // namespace history
