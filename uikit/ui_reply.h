#pragma once
// A one-shot reply: one value handed from any thread to a task on the UI thread. The sender is
// movable and may answer once from any thread; dropping it unanswered closes the reply without a
// value. The receiver is awaited once inside a UI task and resumes it on the App's UI thread.

#include <coroutine>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "uikit/app.h"
#include "uikit/executor.h"
#include "uikit/task.h"

namespace qm::uikit {

// ----- UiReply: one value handed from any thread to a task on the UI thread

namespace detail {

template <typename T>
struct UiReplyState {
    std::mutex mutex;
    std::optional<T> value;
    bool closed = false;  // answered, or the sender went without a value
    std::weak_ptr<detail::TaskCore> waiter;
    std::uint64_t waiter_wait = 0;
    Poster poster;

    // Closes the reply with `answer` (none: the sender went without one) and resumes the waiting
    // task on the UI thread; a reply closed before stays as it is.
    void close(std::optional<T> answer) {
        std::shared_ptr<detail::TaskCore> core;
        std::uint64_t wait = 0;
        {
            std::lock_guard lock(mutex);
            if (closed)
                return;
            closed = true;
            value = std::move(answer);
            core = waiter.lock();
            wait = waiter_wait;
        }
        if (!core)
            return;
        // The task's state is only ever released on the UI thread.
        std::weak_ptr<detail::TaskCore> weak = core;
        core.reset();
        poster.post([weak, wait](App&) {
            if (auto resumed = weak.lock())
                detail::resume_task(resumed, wait);
        });
    }
};

}  // namespace detail

// The sending end; movable, used from any thread. Dropping it unanswered closes the reply
// without a value.
template <typename T>
class UiReplySender {
public:
    UiReplySender() = default;
    explicit UiReplySender(std::shared_ptr<detail::UiReplyState<T>> state)
        : state_(std::move(state)) {}
    UiReplySender(UiReplySender&&) noexcept = default;
    UiReplySender& operator=(UiReplySender&& other) noexcept {
        if (this != &other) {
            if (state_)
                state_->close(std::nullopt);
            state_ = std::move(other.state_);
        }
        return *this;
    }
    UiReplySender(const UiReplySender&) = delete;
    UiReplySender& operator=(const UiReplySender&) = delete;
    ~UiReplySender() {
        if (state_)
            state_->close(std::nullopt);
    }

    // Answers once; later calls (and a sender that holds nothing) do nothing.
    void send(T value) {
        if (!state_)
            return;
        state_->close(std::move(value));
        state_.reset();
    }

private:
    std::shared_ptr<detail::UiReplyState<T>> state_;
};

// The receiving end, awaited once inside a UI task: yields the value, or none when the sender
// went without one. An empty receiver yields none at once.
template <typename T>
class UiReplyReceiver {
public:
    UiReplyReceiver() = default;
    explicit UiReplyReceiver(std::shared_ptr<detail::UiReplyState<T>> state)
        : state_(std::move(state)) {}

    // Whether the reply is closed (answered or abandoned), so that awaiting it does not wait.
    bool await_ready() const {
        if (!state_)
            return true;
        std::lock_guard lock(state_->mutex);
        return state_->closed;
    }
    template <detail::TaskPromiseType P>
    bool await_suspend(std::coroutine_handle<P> handle) {
        const std::shared_ptr<detail::TaskCore>& core = handle.promise().core();
        std::lock_guard lock(state_->mutex);
        if (state_->closed)
            return false;
        state_->waiter = core;
        state_->waiter_wait = core->begin_wait();
        return true;
    }
    std::optional<T> await_resume() {
        if (!state_)
            return std::nullopt;
        std::lock_guard lock(state_->mutex);
        return std::move(state_->value);
    }

private:
    std::shared_ptr<detail::UiReplyState<T>> state_;
};

template <typename T>
struct UiReply {
    UiReplySender<T> sender;
    UiReplyReceiver<T> receiver;
};

// A new reply whose receiver resumes its task on the App's UI thread.
template <typename T>
UiReply<T> make_ui_reply(App& app) {
    auto state = std::make_shared<detail::UiReplyState<T>>();
    state->poster = app.foreground().poster();
    return UiReply<T>{UiReplySender<T>(state), UiReplyReceiver<T>(state)};
}

}  // namespace qm::uikit
