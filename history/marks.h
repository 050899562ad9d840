#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "history/store/history_store.h"

// Lines the staff know already, «известна»: such a line leaves the top of the ranked list
// and «Что ухудшилось…» until it grows again after its mark; then it is back, marked.
namespace history {

struct TrendPoint;

struct MarkedLine {
    LineMark mark;
    bool grownSince = false; // a counter grew after the mark

    // Still known: the lists leave it out of their top.
    bool Known() const { return !grownSince; }
};

using MarkedLines = std::unordered_map<LineKey, MarkedLine, LineKeyHash>;

// Whether any counter of the line grew after its mark: from the last report taken at or
// before the mark (or the first after it, when there is none) to the newest, report by
// report, a fall counted as a reset, a counter not read passed over.
bool GrewSinceMark(const std::vector<TrendPoint>& trend, int64_t markedAt);

// Every mark of the exchange (of every exchange for an empty name, in a history of one), with
// whether its line grew since.
MarkedLines ReadMarks(HistoryStore& store, const std::string& exchange);

// A note as the staff may give it: not empty, at most kMostNoteCharacters, on one line.
// The reason it cannot be kept; empty when it can.
inline constexpr std::size_t kMostNoteCharacters = 200;
std::string NoteRefusal(std::string_view note);

// "известна с 2026-12-01 10:00: в ремонте, заявка 1234", and "; выросла после отметки"
// when it grew since.
std::string MarkText(const MarkedLine& marked);

} // namespace history
