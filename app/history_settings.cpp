/*
 * Translates the history choice and the attention rates to and from the flat name/value settings
 * kept between runs. Reading falls back to defaults on a missing or bad entry. Writing strips any
 * password from the location and erases empty entries, so a later read gives the defaults again.
 */
#include "app/history_settings.h"

#include <optional>

#include <sstream>

#include "records/counter_table.h"

namespace {
constexpr const char* kKeep = "history";
constexpr const char* kLocation = "historyLocation";
constexpr const char* kExchange = "historyExchange";

std::string AttentionKey(int group) {
    std::string key = "attention.";
    // The group must be a valid index into kCounterGroups; blanks are dropped, so a title "CODE
    // VIOLATION" would give "attention.CODEVIOLATION".
    for (const char* c = kCounterGroups[static_cast<std::size_t>(group)].tgrpTitle; *c; ++c)
        if (*c != ' ')
            key += *c;
    return key;
}

std::string Kept(const history::AttentionRate::Value& rate) {
    // An empty rate, meaning no rule, is written as "-".
    return rate ? history::RateText(rate, '.') : "-";
}

std::optional<history::AttentionRate::Value> Read(const std::string& word) {
    // "-" reads back as an empty rate; any other word goes to ParseRate, whose empty optional
    // marks it unreadable.
    return word == "-" ? history::AttentionRate::Value{} : history::ParseRate(word);
}
} // namespace

history::HistorySettings HistorySettingsOf(const platform::Settings& settings) {
    history::HistorySettings history;
    const auto keep = settings.find(kKeep);
    // Only an exact "0" turns history off: a missing entry, "1" or any other text keeps it.
    history.keep = keep == settings.end() || keep->second != "0";
    const auto location = settings.find(kLocation);
    if (location != settings.end())
        history.location = location->second;
    const auto exchange = settings.find(kExchange);
    if (exchange != settings.end())
        history.exchange = exchange->second;
    return history;
}

void PutHistorySettings(platform::Settings& settings, const history::HistorySettings& history) {
    settings[kKeep] = history.keep ? "1" : "0";
    if (history.location.empty())
        settings.erase(kLocation);
    else
        settings[kLocation] = history::TakePassword(history.location).location;
    if (history.exchange.empty())
        settings.erase(kExchange);
    else
        settings[kExchange] = history.exchange;
}

history::AttentionRates AttentionRatesOf(const platform::Settings& settings) {
    history::AttentionRates rates = history::DefaultAttentionRates();
    for (int g = 0; g < kGroupCount; ++g) {
        const auto kept = settings.find(AttentionKey(g));
        if (kept == settings.end())
            continue;
        std::istringstream words(kept->second);
        std::string degraded, unacceptable, more;
        // Exactly two words are needed: "5 720" passes, "5" fails the first test and "5 720 9" the
        // second, and either failure leaves the group's default.
        if (!(words >> degraded >> unacceptable) || (words >> more))
            continue;
        const auto first = Read(degraded), second = Read(unacceptable);
        // Both rates replace the default together, or neither does.
        if (first && second)
            rates[static_cast<std::size_t>(g)] = {*first, *second};
    }
    return rates;
}

void PutAttentionRates(platform::Settings& settings, const history::AttentionRates& rates) {
    for (int g = 0; g < kGroupCount; ++g) {
        const history::AttentionRate& rate = rates[static_cast<std::size_t>(g)];
        settings[AttentionKey(g)] = Kept(rate.degraded) + " " + Kept(rate.unacceptable);
    }
}
