#pragma once
// Mutexes that know their place in the lock order. A thread takes ranked locks in rising rank:
// while it holds a lock, it may wait only for a lock of a higher rank. Builds with assertions
// (NDEBUG unset) keep the ranks each thread holds and stop the process at a wait for a lock
// whose rank is not above every rank held, so a wrong order is caught where it is written, not
// when two threads happen to deadlock. A try-lock never waits, so it is taken in any order; the
// rank it holds counts for the waits that follow it. Builds without assertions keep nothing.

#include <mutex>

namespace qm {

// The ranks of the host's locks, lowest first.
namespace lock_ranks {
inline constexpr unsigned kHostState = 20;
// The super menu's state and keyboard session, taken inside the HostState lock where both are
// read together (also inside the keyboard hook); its holders keep it for reads and writes of
// its fields, taking at most the panel's or the quick-paste session's lock inside it.
inline constexpr unsigned kSuperMenuState = 25;
// The favorite panel's state, taken inside the HostState lock where both are read together.
inline constexpr unsigned kPanelState = 30;
// The quick-paste session, taken inside the HostState lock (and inside the panel's) where both
// are read together; nothing ranked is taken while it is held.
inline constexpr unsigned kQuickPasteSession = 40;
// The copy toast's state, taken inside the HostState lock where both are read together and
// held only for reads and writes of its fields.
inline constexpr unsigned kCopyToastState = 45;
// The copy toast's presentation registry, taken inside the HostState lock (and inside the
// toast's state lock) where they are read together; nothing ranked is taken while it is held.
inline constexpr unsigned kCopyToastPresentations = 50;
// The sequential paste session, taken inside the HostState lock (and inside any other) where
// both are read together and held only for reads and writes of its fields; nothing ranked is
// taken while it is held.
inline constexpr unsigned kSequentialPasteSession = 55;
}  // namespace lock_ranks

namespace lock_rank_detail {
#ifndef NDEBUG
// Stops the process when the calling thread holds a rank of `rank` or above.
void check_wait(unsigned rank);
// Records the rank as held, or as released (the last record of it), by the calling thread.
void note_held(unsigned rank);
void note_released(unsigned rank);
#else
inline void check_wait(unsigned) {}
inline void note_held(unsigned) {}
inline void note_released(unsigned) {}
#endif
}  // namespace lock_rank_detail

// A std::mutex with the rank `Rank` (a Lockable, for std::unique_lock and Guarded).
template <unsigned Rank>
class RankedMutex {
public:
    static constexpr unsigned rank = Rank;

    RankedMutex() = default;
    RankedMutex(const RankedMutex&) = delete;
    RankedMutex& operator=(const RankedMutex&) = delete;

    void lock() {
        lock_rank_detail::check_wait(Rank);
        mutex_.lock();
        lock_rank_detail::note_held(Rank);
    }

    bool try_lock() {
        if (!mutex_.try_lock()) {
            return false;
        }
        lock_rank_detail::note_held(Rank);
        return true;
    }

    void unlock() {
        lock_rank_detail::note_released(Rank);
        mutex_.unlock();
    }

private:
    std::mutex mutex_;
};

}  // namespace qm
