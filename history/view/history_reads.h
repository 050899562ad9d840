#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "history/attention.h"
#include "history/store/history_store.h"
#include "history/trend.h"

namespace history::view {

// The window's work on its history, one piece after another on a thread of its own, so
// that a server far away or held up never holds the window up. What a piece found comes
// back to the window's thread, unless the window has cancelled it since.
class HistoryReads {
public:
    // What a piece does on the window's thread with what it found.
    using Answer = std::function<void()>;
    // Runs on the reads' thread; throws what the store throws.
    using Work = std::function<Answer(HistoryStore&)>;
    // On the window's thread: why a piece failed.
    using Failure = std::function<void(const std::string& message)>;
    // Runs on the reads' thread, before the first piece and again before the next one for as
    // long as it fails: a far server's connection takes its time too.
    using Opener = std::function<std::unique_ptr<HistoryStore>()>;

    // Answers go to the receiver's thread, and not once it is gone.
    HistoryReads(std::unique_ptr<HistoryStore> store, QObject* receiver);
    HistoryReads(Opener open, QObject* receiver);
    // Waits for no piece under way: one held up by its server ends on its own later and
    // takes the store with it.
    ~HistoryReads();
    HistoryReads(const HistoryReads&) = delete;
    HistoryReads& operator=(const HistoryReads&) = delete;

    // A piece that changes the history is never cancelled: its answer always comes.
    enum class Kind { Read, Change };
    void Run(Work work, Failure failed, Kind kind = Kind::Read);
    // No answer comes of the reads asked for so far; changes go on.
    void Cancel();
    // Answers still to come.
    bool Waiting() const { return !pending_.empty(); }
    // A change among them, which Cancel does not stop.
    bool Changing() const;

private:
    struct Shared;
    struct Piece;
    static void Serve(const std::shared_ptr<Shared>& shared);
    void Answered(int64_t id, const std::function<void()>& answer);

    std::shared_ptr<Shared> shared_;
    int64_t asked_ = 0;
    // The pieces whose answers the window still waits for, and what each is.
    std::map<int64_t, Kind> pending_;
};

// Everything the window shows of the history at once, of one exchange: the exchange wanted
// while the history holds it, else the first; its reports, its ranked list marked by the
// rates, and the trend of the line wanted when the list still holds it, else of the line
// that grew most.
struct WindowLists {
    std::vector<std::string> exchanges;
    std::string exchange;
    std::vector<KeptReport> kept;
    std::vector<RankedLine> ranked;
    std::optional<LineKey> line;
    std::vector<TrendPoint> trend;
};
WindowLists ReadWindowLists(HistoryStore& store, const std::string& wantedExchange, int lastReports,
                            const std::vector<int>& counters, const std::optional<LineKey>& wanted,
                            const AttentionRates& rates);

} // namespace history::view
