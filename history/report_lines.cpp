/*
 * Turns a report's records into the lines the history keeps. KeptPositions picks each line's last
 * printing, in the order lines first appear. LinesOf copies those records out as lines. KeptLines
 * keeps only the positions and a pointer to the records, and its RecordSource converts one record
 * on each Next call.
 */
#include "history/report_lines.h"

#include <unordered_map>

namespace history {

namespace {

StoredLine LineOf(const tApoint& r) {
    return {KeyOf(r), r.isDlu != 0, r.direction, r.counters};
}

// Where each line of records was printed last, in the order of its first printing.
std::vector<int> KeptPositions(const sTeck<tApoint>& records) {
    std::vector<int> kept;
    std::unordered_map<LineKey, std::size_t, LineKeyHash> seen;
    for (int i = 0; i < records.Count(); ++i) {
        const tApoint r = records.At(i);
        // A record with ltg1 -1 is left out and takes no place in kept.
        if (r.ltg1 == -1)
            continue;
        // emplace keeps the slot first stored for a key, so a reprint overwrites that slot instead
        // of adding one. For example, keys A, B, A at positions 0, 1, 2 give kept {2, 1}.
        const auto [place, added] = seen.emplace(KeyOf(r), kept.size());
        if (added)
            kept.push_back(i);
        else
            kept[place->second] = i;
    }
    return kept;
}

class RecordSource : public LineSource {
public:
    RecordSource(const sTeck<tApoint>& records, const std::vector<int>& kept)
        : records_(records), kept_(kept) {}
    int Count() const override { return static_cast<int>(kept_.size()); }
    const StoredLine* Next() override {
        if (next_ >= kept_.size())
            return nullptr;
        // line_ is reused on every call, so each pointer returned holds only until the next call.
        line_ = LineOf(records_.At(kept_[next_++]));
        return &line_;
    }

private:
    const sTeck<tApoint>& records_;
    const std::vector<int>& kept_;
    std::size_t next_ = 0;
    StoredLine line_;
};

} // namespace

std::vector<StoredLine> LinesOf(const sTeck<tApoint>& records) {
    std::vector<StoredLine> lines;
    for (const int i : KeptPositions(records))
        lines.push_back(LineOf(records.At(i)));
    return lines;
}

KeptLines::KeptLines(const sTeck<tApoint>& records)
    : records_(&records), kept_(KeptPositions(records)) {}

int KeptLines::Count() const {
    return records_ ? static_cast<int>(kept_.size()) : static_cast<int>(held_.size());
}

std::unique_ptr<LineSource> KeptLines::Read() const {
    if (records_)
        return std::make_unique<RecordSource>(*records_, kept_);
    return std::make_unique<HeldLines>(held_);
}

} // namespace history
