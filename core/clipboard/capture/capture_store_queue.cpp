/*
 * Takes captures off the calling thread and writes them to the database on one worker thread. push
 * counts a copy's bytes, queues it and applies the bound; run takes the front copy in hand and
 * gives it to store_with_retries, which calls persist_capture, pauses after a failure and delivers
 * the stored record. finish sends the worker into last_attempts and then joins it. lock_ guards
 * the queue, the in-hand state and the waiting flushes; store writes and the context's callbacks
 * run with it released, so a slow store does not block push.
 */
#include "core/clipboard/capture/capture_store_queue.h"

#include <pthread.h>

#include <system_error>
#include <utility>
#include <vector>

#include <spdlog/logger.h>

#include "core/clipboard/capture/capture_item.h"
#include "core/model/clip_text_forms.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "core/util/time.h"

namespace qm {
namespace {

std::size_t optional_size(const std::optional<std::string>& text) {
    return text ? text->size() : 0;
}

// The newest stored clips the capture compares with, and the one equal to `fresh` among them
// that no pending clear hides.
Result<std::optional<ClipRecord>> find_duplicate(StoreConnection& store, const ClipRecord& fresh,
                                                 const std::set<std::string>& hidden) {
    auto recent = select_recent_clip_items(store);
    if (!recent) {
        return std::unexpected(std::move(recent.error()));
    }
    std::size_t looked_at = 0;
    for (ClipRecord& stored : *recent) {
        // The counter is compared before it is raised, so rows 1 to 20 are examined and the 21st
        // ends the loop. Hidden rows among the 20 are not made up for by older ones.
        if (looked_at++ == kCaptureDuplicateWindow) {
            break;
        }
        // A hidden item still counts toward the window: the window is the newest rows.
        if (hidden.contains(stored.id)) {
            continue;
        }
        if (is_same_clip_content(stored, fresh)) {
            return std::optional<ClipRecord>(std::move(stored));
        }
    }
    return std::optional<ClipRecord>();
}

// One attempt to store the capture: an equal recent clip moves to the top instead of a second
// copy; else the capture is inserted. The stored clip.
//
// The moved clip takes the time of the copy, not of the write: a copy that waited for the store
// then sorts where it was copied, before the copies made after it, which were inserted with
// their own (later) times.
Result<ClipRecord> persist_capture(const CaptureStoreContext& context, const ClipRecord& fresh) {
    // Copying the shared pointer keeps this set alive after its lock is released at the end of the
    // statement. A clear that swaps in another set meanwhile does not disturb the comparison, and
    // the two locks are not held together.
    std::shared_ptr<const std::set<std::string>> hidden;
    if (context.hidden_ids) {
        hidden = *context.hidden_ids->lock();
    }
    static const std::set<std::string> kNone;
    // Held from the comparison to the write, so no other user of the guarded connection can add an
    // equal clip in between.
    auto store = context.store->lock();
    // Without an allow_duplicates flag the comparison is made, as if the flag were false.
    if (!(context.allow_duplicates && context.allow_duplicates->load())) {
        auto duplicate = find_duplicate(*store, fresh, hidden ? *hidden : kNone);
        if (!duplicate) {
            return std::unexpected(std::move(duplicate.error()));
        }
        if (*duplicate) {
            auto stored = select_clip_item_by_id(*store, (*duplicate)->id);
            if (!stored) {
                return std::unexpected(std::move(stored.error()));
            }
            stored->create_time = fresh.create_time;
            stored->update_time = fresh.create_time;
            if (auto updated = update_clip_item_row(*store, *stored); !updated) {
                return std::unexpected(std::move(updated.error()));
            }
            // Reached only once the row is updated: a failed update returns earlier, so the next
            // attempt starts with this step still undone.
            remove_replaced_image_file(fresh, *stored);
            return std::move(*stored);
        }
    }
    if (auto inserted = insert_clip_item_row(*store, fresh, true); !inserted) {
        return std::unexpected(std::move(inserted.error()));
    }
    return fresh;
}

void name_store_thread() {
    // Linux limits a thread name to 15 characters and the terminating null, and pthread_setname_np
    // refuses a longer one instead of cutting it.
    const std::string name(kCaptureStoreThreadName.substr(0, 15));
    ::pthread_setname_np(::pthread_self(), name.c_str());
}

}  // namespace

// Counts string lengths, not allocated memory, and for an image the length of its path, not the
// file. An id of 36 bytes, a body of 100 and one file path of 20 give 156 when the other fields
// are empty.
std::size_t pending_capture_bytes(const ClipRecord& record) {
    std::size_t bytes = record.id.size() + record.source_process_name.size() +
                        record.content_hash.size() + record.execute_param.size() +
                        record.description.size() + record.perceptual_hash.size() +
                        optional_size(record.title) + optional_size(record.body_text) +
                        optional_size(record.html_data) + optional_size(record.html_source_url) +
                        optional_size(record.qq_rich_text) + optional_size(record.image_path);
    for (const std::string& path : record.file_paths) {
        bytes += path.size();
    }
    return bytes;
}

CaptureStoreQueue::CaptureStoreQueue(CaptureStoreContext context) : context_(std::move(context)) {}

CaptureStoreQueue::~CaptureStoreQueue() {
    finish();
}

// Needs lock_ held. A failed start is remembered and not tried again, and after finish has begun
// the answer is false even though the thread's id is still kept.
bool CaptureStoreQueue::ensure_thread_locked() {
    if (thread_id_ != std::thread::id() || thread_failed_ || finishing_) {
        return thread_id_ != std::thread::id() && !finishing_;
    }
    try {
        // The new thread may run at once, but run blocks on lock_ until push has queued the first
        // copy and let go.
        thread_ = std::thread([this] {
            name_store_thread();
            run();
        });
        thread_id_ = thread_.get_id();
    } catch (const std::system_error& error) {
        thread_failed_ = true;
        if (context_.log) {
            context_.log->error("Clipboard store thread not started error={}", error.what());
        }
    }
    return thread_id_ != std::thread::id();
}

std::thread::id CaptureStoreQueue::thread_id() {
    std::lock_guard guard(lock_);
    return thread_id_;
}

void CaptureStoreQueue::push(ClipRecord record, std::optional<CaptureToken> token) {
    Pending item{.record = std::move(record), .token = std::move(token), .bytes = 0};
    item.bytes = pending_capture_bytes(item.record);
    bool queued = false;
    std::deque<Pending> given_up;
    {
        std::lock_guard guard(lock_);
        if (ensure_thread_locked()) {
            waiting_bytes_ += item.bytes;
            waiting_.push_back(std::move(item));
            given_up = enforce_bound_locked();
            queued = true;
        }
    }
    if (!queued) {
        // Reached when the thread could not start or finish has begun. The attempts then run on
        // the caller's thread; if outage_ is still set from an earlier copy, the first failure
        // already ends them.
        if (!store_with_retries(item, false) && context_.log) {
            context_.log->warn("Clipboard capture lost id={}", item.record.id);
        }
        return;
    }
    wake_.notify_all();
    // Logged after the lock is released, since log_given_up takes lock_ itself and the mutex is
    // not recursive.
    for (const Pending& dropped : given_up) {
        log_given_up(dropped);
    }
}

void CaptureStoreQueue::request_flush(CaptureFlushReply reply) {
    bool now = false;
    {
        std::lock_guard guard(lock_);
        // Nothing waits, or the user was already told that the copies wait and the store has
        // not answered since: a quit is not held back twice.
        now =
            waiting_copies_locked() == 0 || flush_failure_told_ || thread_id_ == std::thread::id();
        if (!now) {
            flushes_.push_back(std::move(reply));
            // Stays set until a pause consumes it, so a flush that arrives during an attempt is
            // not lost before the wait that follows.
            flush_now_ = true;
        }
    }
    if (now) {
        if (reply) {
            reply({});
        }
        return;
    }
    wake_.notify_all();
}

void CaptureStoreQueue::finish() {
    {
        std::lock_guard guard(lock_);
        // Set under lock_ before the join: from here ensure_thread_locked cannot assign thread_,
        // so finish may read it under join_lock_ alone.
        finishing_ = true;
    }
    wake_.notify_all();
    // A lock of its own, because the worker needs lock_ to end and a join under lock_ would
    // deadlock. A second finish, such as the destructor's, waits here and then finds nothing to
    // join.
    std::lock_guard guard(join_lock_);
    if (thread_.joinable()) {
        thread_.join();
    }
    answer_flushes(std::nullopt);
}

std::size_t CaptureStoreQueue::waiting_copies_locked() const {
    // A copy in hand counts until the bound gives it up: three queued and one being tried make 4,
    // then 3 once that one is given up.
    return waiting_.size() + (in_hand_ && !in_hand_given_up_ ? 1 : 0);
}

void CaptureStoreQueue::answer_flushes(const std::optional<std::string>& failure) {
    std::vector<CaptureFlushReply> replies;
    std::size_t waiting = 0;
    {
        std::lock_guard guard(lock_);
        waiting = waiting_copies_locked();
        if (!failure && waiting != 0) {
            return;  // answered when the last waiting copy is stored or fails
        }
        // The replies are taken out under the lock and called after it, so each is called once and
        // may itself call request_flush.
        replies = std::exchange(flushes_, {});
        if (failure && !replies.empty()) {
            flush_failure_told_ = true;
        }
    }
    for (CaptureFlushReply& reply : replies) {
        if (!reply) {
            continue;
        }
        if (failure) {
            reply(std::unexpected(CaptureFlushFailure{.waiting = waiting, .error = *failure}));
        } else {
            reply({});
        }
    }
}

// Needs lock_ held. With a bound of 64 copies, one in hand and 64 queued make 65: the one in hand
// is marked, the count falls to 64 and the queue stays whole. Only further excess takes copies
// from the front.
std::deque<CaptureStoreQueue::Pending> CaptureStoreQueue::enforce_bound_locked() {
    std::deque<Pending> given_up;
    const auto bytes = [&] {
        return waiting_bytes_ + (in_hand_ && !in_hand_given_up_ ? in_hand_bytes_ : 0);
    };
    // The newest copy always stays, however large it is.
    while ((waiting_copies_locked() > context_.bound.copies || bytes() > context_.bound.bytes) &&
           waiting_copies_locked() > 1) {
        if (in_hand_ && !in_hand_given_up_) {
            // The oldest is being tried: it goes when this attempt fails (logged then).
            in_hand_given_up_ = true;
            continue;
        }
        waiting_bytes_ -= waiting_.front().bytes;
        given_up.push_back(std::move(waiting_.front()));
        waiting_.pop_front();
    }
    return given_up;
}

// Must be called without lock_ held, and after the item has left the count, so that the logged
// number covers only the other copies.
void CaptureStoreQueue::log_given_up(const Pending& item) {
    if (!context_.log) {
        return;
    }
    std::size_t waiting = 0;
    {
        std::lock_guard guard(lock_);
        waiting = waiting_copies_locked();
    }
    context_.log->error(
        "Clipboard capture given up: the store has not answered and {} newer copies wait "
        "(at most {} copies, {} bytes); the oldest is dropped id={} created={} bytes={}",
        waiting, context_.bound.copies, context_.bound.bytes, item.record.id,
        format_rfc3339_utc(item.record.create_time), item.bytes);
}

// Returns false when the retries should stop. A flush ends the timed wait early but still returns
// true, so the next attempt follows at once; clearing flush_now_ lets it shorten one wait only.
bool CaptureStoreQueue::pause(std::chrono::milliseconds duration) {
    if (context_.pause) {
        if (!context_.pause(duration)) {
            return false;
        }
        std::lock_guard guard(lock_);
        flush_now_ = false;
        return !finishing_;
    }
    std::unique_lock guard(lock_);
    wake_.wait_for(guard, duration, [&] { return finishing_ || flush_now_; });
    flush_now_ = false;
    return !finishing_;
}

// Reads and clears the mark under one lock, so the given-up copy is logged once and its mark does
// not carry over to the next copy.
bool CaptureStoreQueue::in_hand_given_up(const Pending& item) {
    bool given_up = false;
    {
        std::lock_guard guard(lock_);
        given_up = in_hand_given_up_;
        if (given_up) {
            in_hand_ = false;
            in_hand_given_up_ = false;
        }
    }
    if (given_up) {
        log_given_up(item);
    }
    return given_up;
}

void CaptureStoreQueue::deliver(ClipRecord stored, std::optional<CaptureToken> token) {
    if (context_.stored) {
        context_.stored(std::move(stored), std::move(token));
    }
}

// Failures 1 and 2 are each followed by 250 ms; the third sets outage_, calls save_failed and
// changes the wait to 1000 ms. outage_ outlives the copy, so a later copy that fails waits 1000 ms
// from its first attempt, without a warning or a second notice.
bool CaptureStoreQueue::store_with_retries(Pending& item, bool may_wait) {
    for (int attempt = 1;; ++attempt) {
        Result<ClipRecord> stored = persist_capture(context_, item.record);
        if (stored) {
            std::size_t waiting = 0;
            {
                std::lock_guard guard(lock_);
                // A success wins over a mark set during the attempt: the copy is delivered and not
                // logged as given up.
                in_hand_ = false;
                in_hand_given_up_ = false;
                flush_failure_told_ = false;
                waiting = waiting_.size();
            }
            if (outage_ && context_.log) {
                context_.log->info(
                    "Clipboard store answers again; the waiting copies follow "
                    "waiting={}",
                    waiting);
            }
            outage_ = false;
            deliver(std::move(*stored), std::move(item.token));
            return true;
        }
        const std::string error = display_core_error(stored.error());
        if (!outage_) {
            if (context_.log) {
                context_.log->warn("Failed to persist clipboard capture error={} attempt={}", error,
                                   attempt);
            }
            if (attempt == kCaptureStoreAttempts) {
                outage_ = true;
                if (context_.log) {
                    context_.log->warn(
                        "Clipboard captures wait in memory until the store answers id={}",
                        item.record.id);
                }
                if (context_.save_failed) {
                    context_.save_failed();
                }
            }
        }
        if (in_hand_given_up(item)) {
            // True means that the worker is done with the copy, not that it was stored.
            return true;
        }
        answer_flushes(error);
        if (outage_ && !may_wait) {
            return false;  // stored on the capture thread: it may not wait for the store
        }
        if (!pause(outage_ ? kPendingCaptureRetryDelay : kCaptureStoreRetryDelay)) {
            return false;
        }
        // Checked again because push can pass the bound during the pause, and a copy given up then
        // must not be tried once more.
        if (in_hand_given_up(item)) {
            return true;
        }
    }
}

void CaptureStoreQueue::run() {
    for (;;) {
        Pending item;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [&] { return finishing_ || !waiting_.empty(); });
            // The end takes precedence over queued copies, which last_attempts handles without
            // retry waits.
            if (finishing_) {
                break;
            }
            item = std::move(waiting_.front());
            waiting_.pop_front();
            // The bytes pass from the queue's total to in_hand_bytes_ under the same lock, so the
            // bound counts the copy once.
            waiting_bytes_ -= item.bytes;
            in_hand_ = true;
            in_hand_given_up_ = false;
            in_hand_bytes_ = item.bytes;
        }
        if (!store_with_retries(item, true)) {
            // The token is moved out only on delivery, so the copy is still complete here.
            last_attempts(std::move(item));
            return;
        }
        answer_flushes(std::nullopt);
    }
    last_attempts(std::nullopt);
}

void CaptureStoreQueue::last_attempts(std::optional<Pending> in_hand) {
    std::deque<Pending> rest;
    {
        std::unique_lock guard(lock_);
        // A retry wait ended by the monitor's own stop: the pushes end only with finish.
        wake_.wait(guard, [&] { return finishing_; });
        if (in_hand && in_hand_given_up_) {
            // log_given_up takes lock_. Nothing can join the queue in the gap, since finishing_
            // already turns push away from it.
            guard.unlock();
            log_given_up(*in_hand);
            guard.lock();
            in_hand.reset();
        }
        in_hand_ = false;
        in_hand_given_up_ = false;
        rest = std::move(waiting_);
        // A moved-from deque is valid but its content is unspecified, so it is emptied explicitly.
        waiting_.clear();
        waiting_bytes_ = 0;
    }
    if (in_hand) {
        // The copy in hand left the queue first, so it goes back in front to keep the order of
        // copying.
        rest.push_front(std::move(*in_hand));
    }
    while (!rest.empty()) {
        Result<ClipRecord> stored = persist_capture(context_, rest.front().record);
        if (!stored) {
            if (context_.log) {
                context_.log->error(
                    "Clipboard captures lost at exit: the store did not answer count={} error={}",
                    rest.size(), display_core_error(stored.error()));
            }
            // The failed copy is still in rest and is counted: of five copies, a failure on the
            // third leaves two delivered and logs count=3.
            return;
        }
        deliver(std::move(*stored), std::move(rest.front().token));
        rest.pop_front();
    }
}

}  // namespace qm
