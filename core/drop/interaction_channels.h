#pragma once
// The channels through which workers reach a window's native interactions:
// - an unbounded queue with many senders and one receiver (the window's event and rejection
//   channels): sending never blocks, a send after the receiver went away is ignored;
// - a one-result channel (an outgoing drag's preparation, the dispatcher's reply): the sender
//   sends at most once, and a sender that goes away without sending closes the channel, so the
//   receiver always learns that no result will come.
// Both are thread-safe.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace qm {

namespace detail {
template <class T>
struct QueueState {
    std::mutex mutex;
    std::deque<T> items;
    bool closed = false;
};
}  // namespace detail

// Many senders: copy freely into tasks and threads.
template <class T>
class QueueSender {
public:
    QueueSender() = default;
    explicit QueueSender(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) {}

    // False (and nothing queued) once the receiver is gone, or for a sender of no channel.
    bool send(T item) const {
        if (!state_) {
            return false;
        }
        std::lock_guard lock(state_->mutex);
        if (state_->closed) {
            return false;
        }
        state_->items.push_back(std::move(item));
        return true;
    }

private:
    std::shared_ptr<detail::QueueState<T>> state_;
};

// The one receiver; dropping it closes the channel.
template <class T>
class QueueReceiver {
public:
    QueueReceiver() = default;
    explicit QueueReceiver(std::shared_ptr<detail::QueueState<T>> state)
        : state_(std::move(state)) {}
    QueueReceiver(QueueReceiver&& other) noexcept = default;
    QueueReceiver& operator=(QueueReceiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    QueueReceiver(const QueueReceiver&) = delete;
    QueueReceiver& operator=(const QueueReceiver&) = delete;
    ~QueueReceiver() { close(); }

    // Everything queued, in arrival order.
    std::vector<T> drain() {
        std::vector<T> out;
        if (!state_) {
            return out;
        }
        std::lock_guard lock(state_->mutex);
        out.reserve(state_->items.size());
        for (auto& item : state_->items) {
            out.push_back(std::move(item));
        }
        state_->items.clear();
        return out;
    }

    void close() {
        if (!state_) {
            return;
        }
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        state_->items.clear();
    }

private:
    std::shared_ptr<detail::QueueState<T>> state_;
};

template <class T>
std::pair<QueueSender<T>, QueueReceiver<T>> make_queue_channel() {
    auto state = std::make_shared<detail::QueueState<T>>();
    return {QueueSender<T>(state), QueueReceiver<T>(state)};
}

namespace detail {
template <class T>
struct OneResultState {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<T> value;
    bool sender_gone = false;
    bool receiver_gone = false;
};
}  // namespace detail

// Move-only; sends at most once. Dropping it without a send closes the channel.
template <class T>
class OneResultSender {
public:
    OneResultSender() = default;
    explicit OneResultSender(std::shared_ptr<detail::OneResultState<T>> state)
        : state_(std::move(state)) {}
    OneResultSender(OneResultSender&& other) noexcept = default;
    OneResultSender& operator=(OneResultSender&& other) noexcept {
        if (this != &other) {
            finish();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    OneResultSender(const OneResultSender&) = delete;
    OneResultSender& operator=(const OneResultSender&) = delete;
    ~OneResultSender() { finish(); }

    // False when the receiver is gone (the value is dropped) or the sender was used up.
    bool send(T value) {
        if (!state_) {
            return false;
        }
        bool taken = false;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_gone) {
                state_->value = std::move(value);
                taken = true;
            }
            state_->sender_gone = true;
        }
        state_->changed.notify_all();
        state_.reset();
        return taken;
    }

private:
    void finish() {
        if (!state_) {
            return;
        }
        {
            std::lock_guard lock(state_->mutex);
            state_->sender_gone = true;
        }
        state_->changed.notify_all();
        state_.reset();
    }

    std::shared_ptr<detail::OneResultState<T>> state_;
};

// What a look at a one-result channel found.
struct OneResultPending {};  // the sender is still at work
struct OneResultClosed {};   // the sender went away without a result

// Move-only; dropping it makes later sends fail.
template <class T>
class OneResultReceiver {
public:
    OneResultReceiver() = default;
    explicit OneResultReceiver(std::shared_ptr<detail::OneResultState<T>> state)
        : state_(std::move(state)) {}
    OneResultReceiver(OneResultReceiver&& other) noexcept = default;
    OneResultReceiver& operator=(OneResultReceiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    OneResultReceiver(const OneResultReceiver&) = delete;
    OneResultReceiver& operator=(const OneResultReceiver&) = delete;
    ~OneResultReceiver() { close(); }

    // Without waiting: the result (taken out), pending, or closed.
    std::variant<T, OneResultPending, OneResultClosed> try_receive() {
        if (!state_) {
            return OneResultClosed{};
        }
        std::lock_guard lock(state_->mutex);
        if (state_->value) {
            T value = std::move(*state_->value);
            state_->value.reset();
            state_->sender_gone = true;
            return value;
        }
        if (state_->sender_gone) {
            return OneResultClosed{};
        }
        return OneResultPending{};
    }

    // Waits without a time limit: the result, or none when the sender went away without one.
    std::optional<T> wait() {
        if (!state_) {
            return std::nullopt;
        }
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock,
                             [&] { return state_->value.has_value() || state_->sender_gone; });
        std::optional<T> out = std::move(state_->value);
        state_->value.reset();
        return out;
    }

    void close() {
        if (!state_) {
            return;
        }
        std::lock_guard lock(state_->mutex);
        state_->receiver_gone = true;
        state_->value.reset();
    }

private:
    std::shared_ptr<detail::OneResultState<T>> state_;
};

template <class T>
std::pair<OneResultSender<T>, OneResultReceiver<T>> make_one_result_channel() {
    auto state = std::make_shared<detail::OneResultState<T>>();
    return {OneResultSender<T>(state), OneResultReceiver<T>(state)};
}

}  // namespace qm
