#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "history/store/history_store.h"
#include "records/records.h"
#include "records/steck.h"

// A report that was read, as the lines the history keeps.
namespace history {

// The records as lines: a block whose LTG line could not be read names no line and is left
// out; a line printed twice in one report is kept with its last printing, the latest values.
std::vector<StoredLine> LinesOf(const sTeck<tApoint>& records);

// The lines of one report for an add: lines a caller made, or the job's own records, made
// into lines one at a time as the add takes them, so that no copy of the whole report is
// held beside them. Records given must outlive it and stay as they are.
class KeptLines {
public:
    KeptLines() = default;
    KeptLines(std::vector<StoredLine> lines) : held_(std::move(lines)) {}
    KeptLines(std::initializer_list<StoredLine> lines) : held_(lines) {}
    explicit KeptLines(const sTeck<tApoint>& records);

    bool empty() const { return Count() == 0; }
    int Count() const;
    // A source of the lines from the first, as LinesOf gives them.
    std::unique_ptr<LineSource> Read() const;

private:
    std::vector<StoredLine> held_;
    const sTeck<tApoint>* records_ = nullptr;
    std::vector<int> kept_; // the position in records_ of each line, in LinesOf's order
};

} // namespace history
