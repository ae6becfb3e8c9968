#pragma once
// A multi-producer, multi-consumer broadcast channel with a fixed ring of entries: every
// receiver sees every entry sent after it subscribed, in sending order, at its own pace. A
// receiver that falls more than `capacity` entries behind loses the oldest ones and is told on
// its next read how many it lost, then goes on with the oldest entry still held. The channel
// closes when the last sender is gone; a receiver then reads what is left and then Closed.
// Sending never blocks and never fails: with no receiver the entry is dropped.
//
// A moved-from sender sends nothing; a moved-from receiver reads Closed.
//
// Receivers wait without blocking a thread (recv() in a coroutine on any executor, woken by a
// post to that executor) or, outside the runtime, with recv_for().

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace qm::runtime {

// The receiver lost `missed` entries since its last read.
struct Lagged {
    std::uint64_t missed = 0;
    bool operator==(const Lagged&) const = default;
};
// Every sender is gone and every entry has been read.
struct ChannelClosed {
    bool operator==(const ChannelClosed&) const = default;
};

template <class T>
using RecvResult = std::variant<T, Lagged, ChannelClosed>;

template <class T>
class BroadcastReceiver;

namespace detail {
// The ring and the positions shared by every sender and receiver of one channel.
template <class T>
struct BroadcastShared;
}  // namespace detail

template <class T>
class BroadcastSender {
public:
    // Copies count as senders; the channel closes when the last copy is destroyed.
    BroadcastSender(const BroadcastSender&);
    BroadcastSender& operator=(const BroadcastSender&);
    BroadcastSender(BroadcastSender&&) noexcept;
    BroadcastSender& operator=(BroadcastSender&&) noexcept;
    ~BroadcastSender();

    // Appends the entry for every current receiver; the number of receivers it reached.
    std::size_t send(T value) const;
    // A new receiver that sees the entries sent from now on.
    BroadcastReceiver<T> subscribe() const;
    std::size_t receiver_count() const;

private:
    template <class U>
    friend BroadcastSender<U> make_broadcast_channel(std::size_t capacity);
    explicit BroadcastSender(std::shared_ptr<detail::BroadcastShared<T>> shared);
    std::shared_ptr<detail::BroadcastShared<T>> shared_;
};

template <class T>
class BroadcastReceiver {
public:
    BroadcastReceiver(BroadcastReceiver&&) noexcept;
    BroadcastReceiver& operator=(BroadcastReceiver&&) noexcept;
    ~BroadcastReceiver();

    // The next result without waiting; none when nothing is there yet.
    std::optional<RecvResult<T>> try_recv();
    // Waits for the next result on the calling coroutine's executor. A cancelled wait throws
    // boost::system::system_error(operation_aborted) and takes nothing: what it would have read
    // is still there for the next read (so it can lose a race such as `recv() || timer`).
    boost::asio::awaitable<RecvResult<T>> recv();
    // Blocks the calling thread at most `timeout`; none when nothing came.
    std::optional<RecvResult<T>> recv_for(std::chrono::steady_clock::duration timeout);
    // Blocks the calling thread until a result comes or `stopped` holds once the channel's
    // waiters are woken (by `interrupter`); none when stopped. `stopped` runs under the
    // channel's lock and must not block.
    std::optional<RecvResult<T>> recv_until(const std::function<bool()>& stopped);
    // Wakes the blocked reads of this channel from any thread, so that a read in `recv_until`
    // looks at its stop condition; does nothing once the channel is gone.
    std::function<void()> interrupter() const;

private:
    friend class BroadcastSender<T>;
    BroadcastReceiver(std::shared_ptr<detail::BroadcastShared<T>> shared, std::uint64_t next);
    std::shared_ptr<detail::BroadcastShared<T>> shared_;
    std::uint64_t next_ = 0;  // sequence number of the next entry this receiver reads
};

// A new channel holding at most `capacity` entries (at least 1), and its first sender.
template <class T>
BroadcastSender<T> make_broadcast_channel(std::size_t capacity);

}  // namespace qm::runtime

#include "core/runtime/broadcast_channel_inl.h"
