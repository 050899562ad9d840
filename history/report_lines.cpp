#include "history/report_lines.h"

#include <unordered_map>

namespace history {

std::vector<StoredLine> LinesOf(const sTeck<tApoint>& records) {
    std::vector<StoredLine> lines;
    std::unordered_map<LineKey, std::size_t, LineKeyHash> seen;
    for (int i = 0; i < records.Count(); ++i) {
        const tApoint r = records.At(i);
        if (r.ltg1 == -1)
            continue;
        StoredLine line{KeyOf(r), r.isDlu != 0, r.direction, r.counters};
        const auto [place, added] = seen.emplace(line.key, lines.size());
        if (added)
            lines.push_back(std::move(line));
        else
            lines[place->second] = std::move(line);
    }
    return lines;
}

} // namespace history
