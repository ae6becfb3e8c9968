#pragma once
// The sequential (FIFO) paste session: the queue of history items that are pasted one after
// another, oldest first, behind its own lock in the sequential paste's context. Only
// sequential paste's own code and its readers include this header.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/history/sequential_paste/sequential_paste_context.h"
#include "core/util/lock_rank.h"

namespace qm {

struct SequentialPasteSession {
    // Ids still to paste, head first; absent when no session is armed. A present queue is
    // never left empty outside one locked step.
    std::optional<std::vector<std::string>> queue;
    // Bumped by every arm and every cancel; a consumer or canceller holding an older value is
    // ignored.
    std::uint64_t generation = 0;
    // How many ids the queue was armed with; 0 when idle.
    std::uint32_t total_count = 0;
    // When the queue was armed, or its last item consumed while items remain; the idle timeout
    // is measured from it. Absent when idle.
    std::optional<std::chrono::steady_clock::time_point> armed_at;
    // Raised while a quick-paste commit writes and pastes; the "new-copy" cancel of the
    // item-adding operations is skipped while it is above 0.
    std::int32_t paste_commits_in_flight = 0;
};

// Whether the session has an armed queue with items left.
bool sequential_paste_items_left(const SequentialPasteSession& session);

// The session behind its lock. An access publishes whether items are left and the generation
// to the snapshot as it ends, still under the lock, so the snapshot never lags behind a
// finished change.
class SequentialPasteCell {
public:
    using Mutex = RankedMutex<lock_ranks::kSequentialPasteSession>;

    class Access {
    public:
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;
        ~Access();

        SequentialPasteSession& operator*() const { return cell_->value_; }
        SequentialPasteSession* operator->() const { return &cell_->value_; }

    private:
        friend class SequentialPasteCell;
        explicit Access(SequentialPasteCell& cell) : lock_(cell.mutex_), cell_(&cell) {}
        std::unique_lock<Mutex> lock_;
        SequentialPasteCell* cell_;
    };

    explicit SequentialPasteCell(std::shared_ptr<SequentialPasteShown> shown);
    SequentialPasteCell(const SequentialPasteCell&) = delete;
    SequentialPasteCell& operator=(const SequentialPasteCell&) = delete;

    // Waits for the lock.
    Access lock() { return Access(*this); }

private:
    Mutex mutex_;
    SequentialPasteSession value_;
    std::shared_ptr<SequentialPasteShown> shown_;
};

// A copy of the session, taken under its lock.
SequentialPasteSession read_sequential_paste_session(const SequentialPasteContext& paste);
// The session's generation, read under its lock.
std::uint64_t read_sequential_paste_generation(const SequentialPasteContext& paste);

}  // namespace qm
