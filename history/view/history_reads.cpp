/*
 * Runs work against a history store on one background thread, a piece at a time in the order Run
 * queued them, and posts each result back to the receiver's thread. The thread and this object
 * share a Shared, guarded by its mutex. pending_ maps ids to kinds and is touched only on the
 * window side. Answered delivers an answer only while its id is pending, which is how Cancel drops
 * reads. When no store is given, the Opener makes one on the thread.
 */
#include "history/view/history_reads.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "history/exchanges.h"
#include "platform/error_text.h"

namespace history::view {

struct HistoryReads::Piece {
    int64_t id;
    Work work;
    Failure failed;
};

// What the reads' thread and the window share; the thread keeps it, and the store in it,
// for as long as it runs.
struct HistoryReads::Shared {
    Opener open;
    std::unique_ptr<HistoryStore> store;
    std::mutex mutex;
    std::condition_variable asked;
    std::deque<Piece> pieces;
    // Cleared when the window's side is gone: nothing is answered then.
    QObject* receiver = nullptr;
    HistoryReads* owner = nullptr;
    bool stop = false;
    // True while a piece runs outside the lock; the destructor reads it to choose between join and
    // detach.
    bool working = false;
    std::thread thread;
};

HistoryReads::HistoryReads(std::unique_ptr<HistoryStore> store, QObject* receiver)
    : shared_(std::make_shared<Shared>()) {
    shared_->store = std::move(store);
    shared_->receiver = receiver;
    shared_->owner = this;
    // std::thread copies shared_, so the thread holds its own reference to Shared.
    shared_->thread = std::thread(&HistoryReads::Serve, shared_);
}

HistoryReads::HistoryReads(Opener open, QObject* receiver) : shared_(std::make_shared<Shared>()) {
    shared_->open = std::move(open);
    shared_->receiver = receiver;
    shared_->owner = this;
    shared_->thread = std::thread(&HistoryReads::Serve, shared_);
}

HistoryReads::~HistoryReads() {
    bool working = false;
    {
        const std::lock_guard lock(shared_->mutex);
        // Cleared under the lock, so a piece that finishes later posts nothing.
        shared_->receiver = nullptr;
        shared_->owner = nullptr;
        shared_->stop = true;
        shared_->pieces.clear();
        working = shared_->working;
    }
    shared_->asked.notify_all();
    // A running piece cannot be interrupted, so the thread is left to finish it, then sees stop
    // and returns. Its own reference keeps Shared and the store alive until then. An idle thread
    // wakes on stop at once and is joined.
    if (working)
        shared_->thread.detach();
    else
        shared_->thread.join();
}

void HistoryReads::Run(Work work, Failure failed, Kind kind) {
    // Ids only grow, so an old answer never matches a later request.
    const int64_t id = ++asked_;
    pending_[id] = kind;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->pieces.push_back({id, std::move(work), std::move(failed)});
    }
    shared_->asked.notify_all();
}

void HistoryReads::Cancel() {
    // A cancelled read still runs on the thread, but Answered drops its answer. Changes stay
    // pending.
    std::erase_if(pending_, [](const auto& piece) { return piece.second == Kind::Read; });
}

bool HistoryReads::Changing() const {
    for (const auto& [id, kind] : pending_)
        if (kind == Kind::Change)
            return true;
    return false;
}

void HistoryReads::Answered(int64_t id, const std::function<void()>& answer) {
    // A cancelled read's answer is dropped unseen.
    if (pending_.erase(id) == 0)
        return;
    answer();
}

void HistoryReads::Serve(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->asked.wait(lock, [&] { return shared->stop || !shared->pieces.empty(); });
        // stop is checked before taking a piece, so pieces still queued are abandoned.
        if (shared->stop)
            return;
        Piece piece = std::move(shared->pieces.front());
        shared->pieces.pop_front();
        shared->working = true;
        lock.unlock();
        std::function<void()> answer;
        try {
            // If the opener throws, the store stays empty and the next piece tries again; this
            // piece gets the failure.
            if (!shared->store)
                shared->store = shared->open();
            Answer found = piece.work(*shared->store);
            answer = [found = std::move(found)] {
                if (found)
                    found();
            };
        } catch (const std::exception& error) {
            answer = [failed = std::move(piece.failed), message = platform::ErrorText(error)] {
                failed(message);
            };
        }
        lock.lock();
        shared->working = false;
        if (shared->receiver)
            QMetaObject::invokeMethod(
                shared->receiver,
                [owner = shared->owner, id = piece.id, answer = std::move(answer)] {
                    owner->Answered(id, answer);
                },
                Qt::QueuedConnection);
    }
}

WindowLists ReadWindowLists(HistoryStore& store, const std::string& wantedExchange, int lastReports,
                            const std::vector<int>& counters, const std::optional<LineKey>& wanted,
                            const AttentionRates& rates) {
    WindowLists lists;
    lists.exchanges = Exchanges(store);
    // The wanted exchange is kept while the history still has it; otherwise the first one listed
    // is chosen.
    const auto kept = std::find(lists.exchanges.begin(), lists.exchanges.end(), wantedExchange);
    if (kept != lists.exchanges.end())
        lists.exchange = *kept;
    else if (!lists.exchanges.empty())
        lists.exchange = lists.exchanges.front();
    // An empty history has no exchange, and nothing to read of one.
    if (lists.exchange.empty())
        return lists;
    lists.kept = ReportsOf(store, lists.exchange);
    lists.ranked = RankLines(store, lists.exchange, lastReports, counters, &rates);
    ApplyMarks(ReadMarks(store, lists.exchange), lists.ranked);
    // The wanted line stays chosen while it is still ranked; otherwise the top line is chosen.
    // After ApplyMarks, that top line has no known mark whenever such a line exists. An empty
    // wanted matches no line.
    const auto stays = std::find_if(lists.ranked.begin(), lists.ranked.end(),
                                    [&](const RankedLine& line) { return line.key == wanted; });
    if (stays != lists.ranked.end())
        lists.line = stays->key;
    else if (!lists.ranked.empty())
        lists.line = lists.ranked.front().key;
    if (lists.line)
        lists.trend = ReadTrend(store, lists.exchange, *lists.line);
    return lists;
}

} // namespace history::view
