/*
 * Formats a LineKey as text and parses the three-number form back, split at the first two minus
 * signs.
 */
#include "history/line_names.h"

#include "history/whole_number.h"

namespace history {

std::string LineName(const LineKey& key) {
    return LineText(key);
}

std::optional<LineKey> ParseLineName(std::string_view text) {
    const std::size_t first = text.find('-');
    // With fewer than two minus signs there is no key; a third one stays in the last part, which
    // WholeNumber then reads.
    const std::size_t second = first == std::string_view::npos ? first : text.find('-', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    const auto ltg1 = WholeNumber(text.substr(0, first));
    const auto ltg2 = WholeNumber(text.substr(first + 1, second - first - 1));
    const auto pdc = WholeNumber(text.substr(second + 1));
    if (!ltg1 || !ltg2 || !pdc)
        return std::nullopt;
    return LineKey{*ltg1, *ltg2, *pdc};
}

} // namespace history
