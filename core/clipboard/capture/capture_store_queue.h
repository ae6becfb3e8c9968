#pragma once
// The captures on their way to the store: a bounded queue in memory and the thread that writes
// it, oldest first, so that the capture thread never waits for the database.
//
// Each copy gets three attempts 250 ms apart, a warning for each failure; after the third the
// user is told once (the save-failure notifier) and the copy waits in memory, tried again every
// second until the store answers, with every later copy queued behind it. A store that answers
// again is given the waiting copies in the order they were copied, each stored with the rules
// of a fresh capture (an equal recent clip moves to the top), so the history ends up as it
// would have without the wait.
//
// The queue keeps at most `PendingCaptureBound` copies and bytes. Past it the oldest waiting
// copy is given up with a logged line and the newest copies stay: the history is about what was
// copied last, and the copy just made is the one the user is most likely to look for.
//
// A flush (the quit's wait for what the user already did) cuts the retry wait short and answers
// once every waiting copy is stored, or with the failure of the attempt it brought about; while
// the store has not answered since such a failure, the next flush answers at once, so a second
// quit is not held back. At the end (finish) every waiting copy gets one last attempt, in order;
// the first that fails ends it and what still waits is logged as lost. Copies live in memory
// only: a process killed while copies wait loses them.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/clipboard/capture/source_identification.h"
#include "core/model/clip_record.h"
#include "core/util/expected.h"
#include "core/util/guarded.h"

namespace spdlog {
class logger;
}

namespace qm {

struct StoreConnection;

// The name the store thread carries.
inline constexpr std::string_view kCaptureStoreThreadName = "stowlark-clipdb";
// The pause between two attempts to store a capture, and how many attempts there are before the
// user is told.
inline constexpr std::chrono::milliseconds kCaptureStoreRetryDelay{250};
inline constexpr int kCaptureStoreAttempts = 3;
// How often a copy that waits in memory is tried again once the user was told.
inline constexpr std::chrono::milliseconds kPendingCaptureRetryDelay{1000};
// How many of the newest stored clips a capture is compared with.
inline constexpr std::size_t kCaptureDuplicateWindow = 20;

// The most copies, and bytes of their texts, that wait in memory for the store.
struct PendingCaptureBound {
    std::size_t copies = 64;
    std::size_t bytes = std::size_t{64} << 20;
};

// The ids a pending history clear hides. The set is replaced as a whole under its lock, so a
// reader sees the whole set of the pending clear or an empty one, never a part.
using HiddenClipIds = Guarded<std::shared_ptr<const std::set<std::string>>>;

// What the store thread works with. `stored` runs on the store thread with each clip stored (the
// record as stored and the token of its capture); `save_failed` once when a copy could not be
// stored in its three attempts. `pause` waits a retry delay out (false: stop waiting); empty,
// the queue's own timed wait.
struct CaptureStoreContext {
    std::shared_ptr<Guarded<StoreConnection>> store;
    std::shared_ptr<std::atomic<bool>> allow_duplicates;
    std::shared_ptr<HiddenClipIds> hidden_ids;
    std::function<void(ClipRecord stored, std::optional<CaptureToken> token)> stored;
    std::function<void()> save_failed;
    std::function<bool(std::chrono::milliseconds)> pause;
    PendingCaptureBound bound;
    std::shared_ptr<spdlog::logger> log;
};

// The bytes a waiting copy is counted with: its texts, paths and names.
std::size_t pending_capture_bytes(const ClipRecord& record);

// What a flush answers when copies still wait: how many, and the store's error.
struct CaptureFlushFailure {
    std::size_t waiting = 0;
    std::string error;
};
// Called once, on the store thread or the caller's.
using CaptureFlushReply = std::function<void(Expected<void, CaptureFlushFailure>)>;

// The queue and its thread ("stowlark-clipdb"), started with the first copy. Dropping it
// finishes it.
class CaptureStoreQueue {
public:
    explicit CaptureStoreQueue(CaptureStoreContext context);
    ~CaptureStoreQueue();
    CaptureStoreQueue(const CaptureStoreQueue&) = delete;
    CaptureStoreQueue& operator=(const CaptureStoreQueue&) = delete;

    // Hands a capture over behind every copy that waits; returns at once. When the thread cannot
    // be started, the capture is stored here and now with its three attempts.
    void push(ClipRecord record, std::optional<CaptureToken> token);
    // Answers once nothing waits, or with the failure of the next attempt, made at once.
    void request_flush(CaptureFlushReply reply);
    // No more pushes: the last attempt for what waits, then the thread ends and is joined.
    void finish();
    // The store thread's id (none before the first copy).
    std::thread::id thread_id();

private:
    struct Pending {
        ClipRecord record;
        std::optional<CaptureToken> token;
        std::size_t bytes = 0;
    };

    void run();
    // One copy's attempts until it is stored or given up (true), or the end came first (false,
    // the copy still in hand). Without `may_wait` (on the capture thread) it ends after the
    // third attempt, false.
    bool store_with_retries(Pending& item, bool may_wait);
    void last_attempts(std::optional<Pending> in_hand);
    bool pause(std::chrono::milliseconds duration);
    // Whether the copy in hand was given up by the bound while it was tried; logs it when so.
    bool in_hand_given_up(const Pending& item);
    // Gives up the oldest copies past the bound (never the newest); the caller logs them.
    std::deque<Pending> enforce_bound_locked();
    void log_given_up(const Pending& item);
    void deliver(ClipRecord stored, std::optional<CaptureToken> token);
    // Starts the thread with the first copy; false when it cannot be started.
    bool ensure_thread_locked();
    // Answers the flushes waiting: success when nothing waits (or `failure` is none and the end
    // has come), else the failure.
    void answer_flushes(const std::optional<std::string>& failure);
    std::size_t waiting_copies_locked() const;

    CaptureStoreContext context_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Pending> waiting_;
    std::size_t waiting_bytes_ = 0;
    // The copy the thread is trying; given up when the bound passes over it meanwhile.
    bool in_hand_ = false;
    bool in_hand_given_up_ = false;
    std::size_t in_hand_bytes_ = 0;
    bool finishing_ = false;
    bool thread_failed_ = false;
    // A flush cut the retry wait short.
    bool flush_now_ = false;
    std::vector<CaptureFlushReply> flushes_;
    // A flush was answered with a failure and no copy has been stored since.
    bool flush_failure_told_ = false;
    // The user was told and no copy has been stored since: later failures are quiet.
    bool outage_ = false;
    // The thread's id, kept after it was joined (read under lock_; thread_ only by finish).
    std::thread::id thread_id_;
    std::mutex join_lock_;
    std::thread thread_;
};

}  // namespace qm
