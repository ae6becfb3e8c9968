#pragma once
// The history operation worker: a thread that runs the history window's slow operations (adding
// text, clearing the history, undoing a clear) off the UI thread, one at a time in the order
// they were sent, remembers the ones that failed so that they can be shown and run again, and
// hands every outcome back on the one-shot reply that came with the job. The registry of
// workers (one per host core) and the submissions are the history window's
// (ui/history/history_worker_registry.h).
//
// The channel: an unbounded multi-producer, single-consumer queue. Senders are copied freely;
// when the last sender is gone the receiver drains what is queued and then sees the end. A
// send after the receiver is gone reports false and drops the value.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/host/host_handle.h"
#include "core/util/expected.h"
#include "core/util/guarded.h"
#include "core/util/json.h"

namespace qm {

namespace channel_detail {

template <typename T>
struct ChannelCore {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
};

}  // namespace channel_detail

template <typename T>
class ChannelSender;
template <typename T>
class ChannelReceiver;

// A new channel: its first sender and its receiver.
template <typename T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel();

// The sending end; every copy counts as one more sender.
template <typename T>
class ChannelSender {
public:
    ChannelSender(const ChannelSender& other) : core_(other.core_) { attach(); }
    ChannelSender(ChannelSender&& other) noexcept = default;
    ChannelSender& operator=(const ChannelSender& other) {
        if (this != &other) {
            ChannelSender copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    ChannelSender& operator=(ChannelSender&& other) noexcept {
        if (this != &other) {
            detach();
            core_ = std::move(other.core_);
        }
        return *this;
    }
    ~ChannelSender() { detach(); }

    // Queues the value and wakes the receiver; false (the value dropped) when the receiver is
    // gone. Never blocks beyond the queue's lock.
    bool send(T value) const { return !send_or_return(std::move(value)).has_value(); }

    // The same, but a value the receiver can no longer take is handed back to the caller.
    std::optional<T> send_or_return(T value) const {
        if (!core_) {
            return value;
        }
        {
            std::lock_guard lock(core_->mutex);
            if (!core_->receiver_alive) {
                return value;
            }
            core_->queue.push_back(std::move(value));
        }
        core_->ready.notify_one();
        return std::nullopt;
    }

private:
    template <typename U>
    friend std::pair<ChannelSender<U>, ChannelReceiver<U>> make_channel();

    explicit ChannelSender(std::shared_ptr<channel_detail::ChannelCore<T>> core)
        : core_(std::move(core)) {
        attach();
    }
    void attach() {
        if (core_) {
            std::lock_guard lock(core_->mutex);
            ++core_->senders;
        }
    }
    void detach() {
        if (!core_) {
            return;
        }
        bool closed = false;
        {
            std::lock_guard lock(core_->mutex);
            closed = --core_->senders == 0;
        }
        if (closed) {
            core_->ready.notify_all();
        }
        core_.reset();
    }

    std::shared_ptr<channel_detail::ChannelCore<T>> core_;
};

// The one receiving end.
template <typename T>
class ChannelReceiver {
public:
    ChannelReceiver(ChannelReceiver&&) noexcept = default;
    ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
        if (this != &other) {
            close();
            core_ = std::move(other.core_);
        }
        return *this;
    }
    ChannelReceiver(const ChannelReceiver&) = delete;
    ChannelReceiver& operator=(const ChannelReceiver&) = delete;
    ~ChannelReceiver() { close(); }

    // The next value in send order, waiting for one; none once every sender is gone and the
    // queue is empty.
    std::optional<T> receive() {
        if (!core_) {
            return std::nullopt;
        }
        std::unique_lock lock(core_->mutex);
        core_->ready.wait(lock, [&] { return !core_->queue.empty() || core_->senders == 0; });
        if (core_->queue.empty()) {
            return std::nullopt;
        }
        T value = std::move(core_->queue.front());
        core_->queue.pop_front();
        return value;
    }

    // The next value in send order when one is queued; none at once otherwise.
    std::optional<T> try_receive() {
        if (!core_) {
            return std::nullopt;
        }
        std::lock_guard lock(core_->mutex);
        if (core_->queue.empty()) {
            return std::nullopt;
        }
        T value = std::move(core_->queue.front());
        core_->queue.pop_front();
        return value;
    }

private:
    template <typename U>
    friend std::pair<ChannelSender<U>, ChannelReceiver<U>> make_channel();

    explicit ChannelReceiver(std::shared_ptr<channel_detail::ChannelCore<T>> core)
        : core_(std::move(core)) {}
    void close() {
        if (!core_) {
            return;
        }
        std::deque<T> dropped;
        {
            std::lock_guard lock(core_->mutex);
            core_->receiver_alive = false;
            dropped.swap(core_->queue);
        }
        core_.reset();
        // `dropped` is destroyed here, outside the lock: its values may own senders.
    }

    std::shared_ptr<channel_detail::ChannelCore<T>> core_;
};

template <typename T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
    auto core = std::make_shared<channel_detail::ChannelCore<T>>();
    return {ChannelSender<T>(core), ChannelReceiver<T>(core)};
}

// One operation for the worker.
struct HistoryOperation {
    // Adds the text as one item, or one item per line.
    struct AddText {
        std::string text;
        bool line_by_line = false;
        bool operator==(const AddText&) const = default;
    };
    // Starts a deferred clear of the unpinned items (`non_top`) or of all.
    struct Clear {
        bool non_top = false;
        bool operator==(const Clear&) const = default;
    };
    // Undoes the pending clear with this id.
    struct CancelClear {
        std::string clear_id;
        bool operator==(const CancelClear&) const = default;
    };

    std::variant<AddText, Clear, CancelClear> value;
    bool operator==(const HistoryOperation&) const = default;
};

// What an operation answered: its JSON reply or its failure text (shown to the user unchanged).
using HistoryOperationReply = Expected<Json, std::string>;

// The one-shot answer of a job: called at most once, on the worker thread. Dropping it without
// a call tells whoever waits for it that no answer will come.
template <typename T>
using HistoryReply = std::move_only_function<void(T)>;

// What the history window sends to the worker.
struct HistoryJob {
    // Runs an operation and sends its outcome on `reply`.
    struct Run {
        // The sequence number of an earlier failure that this run replaces.
        std::optional<std::uint64_t> retry_of;
        HistoryOperation operation;
        HostCore host;
        std::uint64_t sequence = 0;  // given by the sender
        HistoryReply<HistoryOperationReply> reply;
    };
    // Asks for the text of the oldest recorded failure (none when there is no failure). The
    // channel keeps its order, so the answer comes after every job sent before it finished.
    struct Probe {
        HistoryReply<std::optional<std::string>> reply;
    };

    std::variant<Run, Probe> value;
};

// A failed run: its failure text and the operation, so that it can be shown and run again.
struct HistoryOperationFailure {
    std::string text;
    HistoryOperation operation;
    bool operator==(const HistoryOperationFailure&) const = default;
};

// Shared by the worker and the history window behind one lock.
struct HistoryWorkerState {
    // The last sequence number issued; the first job is number 1.
    std::uint64_t next_sequence = 0;
    // Jobs submitted and not finished yet; the sender raises it, the worker lowers it by one per
    // finished run (never below zero).
    std::uint64_t in_flight = 0;
    // Failures not resolved yet, by the sequence number of the run that failed, lowest first.
    std::map<std::uint64_t, HistoryOperationFailure> failures;
};

// Runs one operation on the host: adds the text items, starts the deferred clear or undoes it;
// the reply or the failure text.
HistoryOperationReply run_history_operation(const HostCore& host,
                                            const HistoryOperation& operation);

// What the worker runs each operation with.
using HistoryOperationRunner =
    std::function<HistoryOperationReply(const HostCore& host, const HistoryOperation& operation)>;

// The body of the worker thread: handles the jobs one at a time in the order they were sent,
// running each operation with `run`, holding the state's lock only for its bookkeeping after the
// operation returned; returns when every sender of the channel is gone.
void run_history_operation_worker(ChannelReceiver<HistoryJob> receiver,
                                  std::shared_ptr<Guarded<HistoryWorkerState>> state,
                                  HistoryOperationRunner run = run_history_operation);

}  // namespace qm
