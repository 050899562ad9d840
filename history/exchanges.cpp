/*
 * Resolves exchange names: trims typed names, picks a report's exchange from a chain of fallbacks,
 * lists the exchanges a store holds, checks which one a reading is about, and filters reports to
 * one exchange. The known exchanges are found anew on each call by reading every kept report.
 */
#include "history/exchanges.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "history/store/history_sql.h"

namespace history {

namespace {

std::string Trimmed(const std::string& text) {
    const auto blank = [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    // base() points one past the last non-blank; for an all-blank text first is end and last is
    // begin, so the result is empty.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "\"" : ", \"") + name + "\"";
    return text;
}

} // namespace

std::string ExchangeName(const std::string& typed) {
    return Trimmed(typed);
}

std::string ExchangeOf(const std::string& chosen, const std::string& journalPath) {
    // A blank result at any step falls through to the next: chosen, then the variable, then the
    // journal's stem, then the earlier exchange.
    if (std::string name = Trimmed(chosen); !name.empty())
        return name;
    if (const char* variable = std::getenv(kExchangeVariable))
        if (std::string name = Trimmed(variable); !name.empty())
            return name;
    // stem drops the folders and the last extension: "/logs/north.log" gives "north".
    if (std::string name = Trimmed(std::filesystem::path(journalPath).stem().string());
        !name.empty())
        return name;
    return std::string(sql::kEarlierExchange);
}

std::vector<std::string> Exchanges(HistoryStore& store) {
    std::vector<std::string> names;
    for (const KeptReport& report : store.Reports())
        names.push_back(report.facts.exchange);
    std::sort(names.begin(), names.end());
    // unique removes only adjacent repeats, which the sort makes of all of them.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::string ExchangeToRead(HistoryStore& store, const std::string& named) {
    const std::vector<std::string> names = Exchanges(store);
    const std::string name = Trimmed(named);
    if (!name.empty()) {
        // The match is exact after trimming, so case counts.
        if (std::find(names.begin(), names.end(), name) == names.end())
            throw std::runtime_error("станции \"" + name + "\" нет в истории; в ней есть: " +
                                     (names.empty() ? "ни одной" : Listed(names)));
        return name;
    }
    if (names.size() > 1)
        throw std::runtime_error("в истории несколько станций: " + Listed(names) +
                                 "; укажите одну: --exchange ИМЯ");
    // An empty history with none named gives an empty name, which ReportsOf takes as every report.
    return names.empty() ? std::string() : names.front();
}

std::vector<KeptReport> ReportsOf(HistoryStore& store, const std::string& exchange) {
    std::vector<KeptReport> reports = store.Reports();
    if (!exchange.empty())
        std::erase_if(reports,
                      [&](const KeptReport& report) { return report.facts.exchange != exchange; });
    return reports;
}

} // namespace history
