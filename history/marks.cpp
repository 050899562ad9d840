/*
 * Decides for each marked line whether any counter grew since its mark, reads every mark from the
 * store with that answer, checks a note before it is kept and formats a mark for the lists.
 * ReadMarks pulls only the points from the mark on through ReadLineSince, wraps each one in a
 * TrendPoint that carries just its time, and hands them to GrewSinceMark.
 */
#include "history/marks.h"

#include <optional>

#include "history/times.h"
#include "history/trend.h"

namespace history {

namespace {

// The point the growth after the mark is reckoned from.
std::size_t Baseline(const std::vector<TrendPoint>& trend, int64_t markedAt) {
    // Keeps the last point, in trend order, taken at or before the mark; starting at 0 makes the
    // first point the baseline when every point is later. Points at 100, 200 and 300 with a mark
    // at 250 give index 1.
    std::size_t from = 0;
    for (std::size_t i = 0; i < trend.size(); ++i)
        if (trend[i].report.facts.takenAt <= markedAt)
            from = i;
    return from;
}

std::size_t Characters(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

} // namespace

bool GrewSinceMark(const std::vector<TrendPoint>& trend, int64_t markedAt) {
    const std::size_t from = Baseline(trend, markedAt);
    // Each counter is walked on its own, and one growth anywhere ends the search. kUnknown values
    // are skipped, so 5, unknown, 7 compares 5 with 7.
    for (int n = 0; n < kCounterCount; ++n) {
        std::optional<int32_t> last;
        for (std::size_t i = from; i < trend.size(); ++i) {
            const int32_t value = trend[i].line.counters[static_cast<std::size_t>(n)];
            if (value == kUnknown)
                continue;
            if (last && Growth(*last, value) > 0)
                return true;
            last = value;
        }
    }
    return false;
}

MarkedLines ReadMarks(HistoryStore& store, const std::string& exchange) {
    MarkedLines marked;
    for (LineMark& mark : store.Marks()) {
        if (!exchange.empty() && mark.exchange != exchange)
            continue;
        // The line from its mark on, not its whole trend: a year of reports is long.
        std::vector<TrendPoint> since;
        store.ReadLineSince(mark.exchange, mark.key, mark.markedAt,
                            [&](int64_t takenAt, const StoredLine& line) {
                                // Only takenAt is filled in the wrapped report; Baseline reads
                                // nothing else from it.
                                since.push_back({KeptReport{0, {{}, 0, {}, takenAt, 0}, 0}, line});
                            });
        const bool grown = GrewSinceMark(since, mark.markedAt);
        const LineKey key = mark.key;
        // Keyed by line key alone: with an empty exchange, when two exchanges mark the same key
        // the first one stays, since emplace does not replace.
        marked.emplace(key, MarkedLine{std::move(mark), grown});
    }
    return marked;
}

std::string NoteRefusal(std::string_view note) {
    // Blanks and tabs alone count as no note.
    if (note.find_first_not_of(" \t") == std::string_view::npos)
        return "нужна заметка: кто и почему, например «в ремонте, заявка 1234»";
    if (note.find_first_of("\r\n") != std::string_view::npos)
        return "заметка пишется в одну строку";
    // Counted in characters, not bytes, so a Cyrillic note of 200 letters still passes.
    if (Characters(note) > kMostNoteCharacters)
        return "заметка длиннее " + std::to_string(kMostNoteCharacters) + " знаков";
    return {};
}

std::string MarkText(const MarkedLine& marked) {
    return "известна с " + FormatTime(marked.mark.markedAt) + ": " + marked.mark.note +
           (marked.grownSince ? "; выросла после отметки" : "");
}

} // namespace history
