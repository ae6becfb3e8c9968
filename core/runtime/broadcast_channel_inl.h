#pragma once
// Implementation of broadcast_channel.h.
//
// Every entry gets a sequence number; the ring slot of entry `s` is `s % capacity`. The channel
// keeps `tail`, the number of the next entry to send, and each receiver keeps `next`, the number
// of the next entry it reads. Invariant: next <= tail, and the ring holds the entries
// [max(0, tail - capacity), tail). A receiver with tail - next > capacity has lost the entries
// [next, tail - capacity): it is told how many and moves to tail - capacity.

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "core/runtime/completion_registry.h"

namespace qm::runtime {

namespace detail {

template <class T>
struct BroadcastShared {
    using Waiter = PendingResult<boost::system::error_code>;

    explicit BroadcastShared(std::size_t capacity) : ring(std::max<std::size_t>(capacity, 1)) {}

    // The next result for a receiver at `next`, moving `next` on; none when it has read
    // everything and a sender is left. Called with the lock held.
    std::optional<RecvResult<T>> read_locked(std::uint64_t& next) const {
        const std::uint64_t capacity = ring.size();
        if (tail - next > capacity) {
            const std::uint64_t oldest = tail - capacity;
            const std::uint64_t missed = oldest - next;
            next = oldest;
            return RecvResult<T>(std::in_place_index<1>, Lagged{missed});
        }
        if (next == tail) {
            if (senders == 0) {
                return RecvResult<T>(std::in_place_index<2>);
            }
            return std::nullopt;
        }
        RecvResult<T> value(std::in_place_index<0>, *ring[next % capacity]);
        ++next;
        return value;
    }

    bool readable_locked(std::uint64_t next) const { return next != tail || senders == 0; }

    // Wakes every waiting reader; takes the lock's ownership and releases it before the
    // waiting coroutines are posted.
    void wake_all(std::unique_lock<std::mutex> lock) {
        std::vector<std::shared_ptr<Waiter>> woken = std::move(waiters);
        waiters.clear();
        const bool any_blocked = blocked_readers > 0;
        lock.unlock();
        if (any_blocked) {
            readable.notify_all();
        }
        for (const auto& waiter : woken) {
            waiter->complete(boost::system::error_code());
        }
    }

    std::mutex mutex;
    std::condition_variable readable;  // threads in recv_for
    std::size_t blocked_readers = 0;
    std::vector<std::optional<T>> ring;
    std::uint64_t tail = 0;
    std::size_t senders = 1;
    std::size_t receivers = 0;
    std::vector<std::shared_ptr<Waiter>> waiters;  // coroutines in recv
};

}  // namespace detail

template <class T>
BroadcastSender<T>::BroadcastSender(std::shared_ptr<detail::BroadcastShared<T>> shared)
    : shared_(std::move(shared)) {}

template <class T>
BroadcastSender<T>::BroadcastSender(const BroadcastSender& other) : shared_(other.shared_) {
    if (shared_) {
        std::lock_guard lock(shared_->mutex);
        ++shared_->senders;
    }
}

template <class T>
BroadcastSender<T>& BroadcastSender<T>::operator=(const BroadcastSender& other) {
    if (this != &other) {
        BroadcastSender copy(other);
        *this = std::move(copy);
    }
    return *this;
}

template <class T>
BroadcastSender<T>::BroadcastSender(BroadcastSender&& other) noexcept
    : shared_(std::move(other.shared_)) {}

template <class T>
BroadcastSender<T>& BroadcastSender<T>::operator=(BroadcastSender&& other) noexcept {
    if (this != &other) {
        BroadcastSender old(std::move(*this));
        shared_ = std::move(other.shared_);
    }
    return *this;
}

template <class T>
BroadcastSender<T>::~BroadcastSender() {
    if (!shared_) {
        return;
    }
    std::unique_lock lock(shared_->mutex);
    if (--shared_->senders == 0) {
        shared_->wake_all(std::move(lock));
    }
}

template <class T>
std::size_t BroadcastSender<T>::send(T value) const {
    if (!shared_) {
        return 0;
    }
    std::unique_lock lock(shared_->mutex);
    const std::size_t receivers = shared_->receivers;
    if (receivers == 0) {
        return 0;
    }
    shared_->ring[shared_->tail % shared_->ring.size()] = std::move(value);
    ++shared_->tail;
    shared_->wake_all(std::move(lock));
    return receivers;
}

template <class T>
BroadcastReceiver<T> BroadcastSender<T>::subscribe() const {
    if (!shared_) {
        auto closed = std::make_shared<detail::BroadcastShared<T>>(1);
        closed->senders = 0;
        closed->receivers = 1;
        return BroadcastReceiver<T>(std::move(closed), 0);
    }
    std::lock_guard lock(shared_->mutex);
    ++shared_->receivers;
    return BroadcastReceiver<T>(shared_, shared_->tail);
}

template <class T>
std::size_t BroadcastSender<T>::receiver_count() const {
    if (!shared_) {
        return 0;
    }
    std::lock_guard lock(shared_->mutex);
    return shared_->receivers;
}

template <class T>
BroadcastReceiver<T>::BroadcastReceiver(std::shared_ptr<detail::BroadcastShared<T>> shared,
                                        std::uint64_t next)
    : shared_(std::move(shared)), next_(next) {}

template <class T>
BroadcastReceiver<T>::BroadcastReceiver(BroadcastReceiver&& other) noexcept
    : shared_(std::move(other.shared_)), next_(other.next_) {}

template <class T>
BroadcastReceiver<T>& BroadcastReceiver<T>::operator=(BroadcastReceiver&& other) noexcept {
    if (this != &other) {
        BroadcastReceiver old(std::move(*this));
        shared_ = std::move(other.shared_);
        next_ = other.next_;
    }
    return *this;
}

template <class T>
BroadcastReceiver<T>::~BroadcastReceiver() {
    if (shared_) {
        std::lock_guard lock(shared_->mutex);
        --shared_->receivers;
    }
}

template <class T>
std::optional<RecvResult<T>> BroadcastReceiver<T>::try_recv() {
    if (!shared_) {
        return RecvResult<T>(std::in_place_index<2>);
    }
    std::lock_guard lock(shared_->mutex);
    return shared_->read_locked(next_);
}

template <class T>
boost::asio::awaitable<RecvResult<T>> BroadcastReceiver<T>::recv() {
    namespace asio = boost::asio;
    for (;;) {
        if (auto result = try_recv()) {
            co_return std::move(*result);
        }
        // Waits until an entry may be there (or the channel closed), then reads again. The
        // readiness check and the registration happen under the channel lock, so no entry can
        // slip in between unnoticed.
        co_await asio::async_initiate<const asio::use_awaitable_t<>&,
                                      void(boost::system::error_code)>(
            [this](auto handler) {
                using Waiter = typename detail::BroadcastShared<T>::Waiter;
                auto slot = asio::get_associated_cancellation_slot(handler);
                std::shared_ptr<Waiter> waiter =
                    detail::register_completion<boost::system::error_code>(std::move(handler));
                if (!waiter) {
                    return;  // the coroutine's context is shutting down
                }
                // The cancellation handler is in place before the wait can be completed.
                if (slot.is_connected()) {
                    slot.assign([weak_waiter = std::weak_ptr<Waiter>(waiter),
                                 weak_shared = std::weak_ptr<detail::BroadcastShared<T>>(shared_)](
                                    asio::cancellation_type type) {
                        if (type == asio::cancellation_type::none) {
                            return;
                        }
                        const auto cancelled = weak_waiter.lock();
                        if (!cancelled) {
                            return;
                        }
                        if (const auto shared = weak_shared.lock()) {
                            std::lock_guard lock(shared->mutex);
                            std::erase(shared->waiters, cancelled);
                        }
                        cancelled->complete(asio::error::operation_aborted);
                    });
                }
                std::unique_lock lock(shared_->mutex);
                if (shared_->readable_locked(next_)) {
                    lock.unlock();
                    waiter->complete(boost::system::error_code());
                    return;
                }
                shared_->waiters.push_back(std::move(waiter));
            },
            asio::use_awaitable);
        // Woken, but cancelled meanwhile (for instance the losing side of `recv() || timer`):
        // the entry stays for the next read instead of being taken and thrown away.
        const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
        if (cancellation.cancelled() != asio::cancellation_type::none) {
            throw boost::system::system_error(asio::error::operation_aborted);
        }
    }
}

template <class T>
std::optional<RecvResult<T>> BroadcastReceiver<T>::recv_for(
    std::chrono::steady_clock::duration timeout) {
    if (!shared_) {
        return RecvResult<T>(std::in_place_index<2>);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(shared_->mutex);
    for (;;) {
        if (auto result = shared_->read_locked(next_)) {
            return result;
        }
        ++shared_->blocked_readers;
        const auto status = shared_->readable.wait_until(lock, deadline);
        --shared_->blocked_readers;
        if (status == std::cv_status::timeout) {
            return shared_->read_locked(next_);
        }
    }
}

template <class T>
std::optional<RecvResult<T>> BroadcastReceiver<T>::recv_until(
    const std::function<bool()>& stopped) {
    if (!shared_) {
        return RecvResult<T>(std::in_place_index<2>);
    }
    std::unique_lock lock(shared_->mutex);
    for (;;) {
        if (auto result = shared_->read_locked(next_)) {
            return result;
        }
        if (stopped()) {
            return std::nullopt;
        }
        ++shared_->blocked_readers;
        shared_->readable.wait(lock);
        --shared_->blocked_readers;
    }
}

template <class T>
std::function<void()> BroadcastReceiver<T>::interrupter() const {
    return [weak = std::weak_ptr<detail::BroadcastShared<T>>(shared_)] {
        if (const auto shared = weak.lock()) {
            // Taken and released first, so that a reader that saw no stop is already waiting.
            { const std::lock_guard lock(shared->mutex); }
            shared->readable.notify_all();
        }
    };
}

template <class T>
BroadcastSender<T> make_broadcast_channel(std::size_t capacity) {
    return BroadcastSender<T>(std::make_shared<detail::BroadcastShared<T>>(capacity));
}

}  // namespace qm::runtime
