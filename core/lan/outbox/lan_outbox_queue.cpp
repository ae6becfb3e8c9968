/*
 * Hands delivery ids from many sending ends to one receiver through a shared channel whose state
 * is guarded by one mutex. Senders and wakers change that state under the lock and notify after
 * letting it go. The receiver sleeps until has_news holds or its time is up, and take_received
 * then turns the state into one result: a queued id first, then the close, then a timeout.
 */
#include "core/lan/outbox/lan_outbox_queue.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace qm {

namespace lan_outbox_detail {

struct OutboxChannel {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::string> ids;
    // Counts the sender objects that hold this channel; a move hands the share on and leaves the
    // count as it is.
    std::size_t senders = 0;
    bool receiver_alive = true;
    // Stays set until a wait takes it, so a wake that comes before the receiver waits is not lost.
    bool woken = false;
};

}  // namespace lan_outbox_detail

using lan_outbox_detail::OutboxChannel;

LanOutboxSender::LanOutboxSender(std::shared_ptr<OutboxChannel> channel)
    : channel_(std::move(channel)) {
    if (channel_) {
        std::lock_guard lock(channel_->mutex);
        ++channel_->senders;
    }
}

LanOutboxSender::LanOutboxSender(const LanOutboxSender& other) : LanOutboxSender(other.channel_) {}

LanOutboxSender& LanOutboxSender::operator=(const LanOutboxSender& other) {
    if (this != &other) {
        // The copy is counted before release() gives up the old share, so assigning between two
        // senders of one queue never drops the count to 0 on the way.
        LanOutboxSender copy(other);
        *this = std::move(copy);
    }
    return *this;
}

LanOutboxSender::LanOutboxSender(LanOutboxSender&& other) noexcept
    : channel_(std::move(other.channel_)) {}

LanOutboxSender& LanOutboxSender::operator=(LanOutboxSender&& other) noexcept {
    if (this != &other) {
        release();
        channel_ = std::move(other.channel_);
    }
    return *this;
}

LanOutboxSender::~LanOutboxSender() {
    release();
}

void LanOutboxSender::release() {
    if (!channel_) {
        return;
    }
    bool closed = false;
    {
        std::lock_guard lock(channel_->mutex);
        // With two senders the first release goes 2 -> 1 and stays quiet; the second goes 1 -> 0
        // and wakes the receiver to see the close.
        closed = --channel_->senders == 0;
    }
    if (closed) {
        channel_->arrived.notify_all();
    }
    channel_.reset();
}

bool LanOutboxSender::send(std::string delivery_id) const {
    if (!channel_) {
        return false;
    }
    {
        std::lock_guard lock(channel_->mutex);
        if (!channel_->receiver_alive) {
            return false;
        }
        channel_->ids.push_back(std::move(delivery_id));
    }
    channel_->arrived.notify_one();
    return true;
}

LanOutboxReceiver::LanOutboxReceiver(std::shared_ptr<OutboxChannel> channel)
    : channel_(std::move(channel)) {}

LanOutboxReceiver::~LanOutboxReceiver() {
    if (channel_) {
        std::lock_guard lock(channel_->mutex);
        channel_->receiver_alive = false;
        channel_->ids.clear();
    }
}

namespace {

bool has_news(const OutboxChannel& channel) {
    return !channel.ids.empty() || channel.senders == 0 || channel.woken;
}

// What the receiver gets once the wait is over; the caller holds the channel's lock.
LanOutboxReceived take_received(OutboxChannel& channel) {
    // Cleared whatever is returned: with "a" and "b" queued and a wake pending, this call gives
    // "a", the next "b", and the one after waits again.
    channel.woken = false;
    if (!channel.ids.empty()) {
        std::string id = std::move(channel.ids.front());
        channel.ids.pop_front();
        return id;
    }
    if (channel.senders == 0) {
        return LanOutboxClosed{};
    }
    return LanOutboxTimedOut{};
}

}  // namespace

LanOutboxReceived LanOutboxReceiver::receive() {
    std::unique_lock lock(channel_->mutex);
    channel_->arrived.wait(lock, [&] { return has_news(*channel_); });
    return take_received(*channel_);
}

LanOutboxReceived LanOutboxReceiver::receive_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(channel_->mutex);
    // The result of the wait is not needed: take_received looks at the state itself, so an id that
    // arrives just as the time runs out is still handed over.
    channel_->arrived.wait_for(lock, timeout, [&] { return has_news(*channel_); });
    return take_received(*channel_);
}

// Leaves a pending wake in place and does not tell an empty queue from a closed one.
std::optional<std::string> LanOutboxReceiver::try_receive() {
    std::lock_guard lock(channel_->mutex);
    if (channel_->ids.empty()) {
        return std::nullopt;
    }
    std::string id = std::move(channel_->ids.front());
    channel_->ids.pop_front();
    return id;
}

LanOutboxWaker LanOutboxReceiver::waker() const {
    return LanOutboxWaker(channel_);
}

LanOutboxWaker::LanOutboxWaker(std::shared_ptr<OutboxChannel> channel)
    : channel_(std::move(channel)) {}

void LanOutboxWaker::wake() const {
    if (!channel_) {
        return;
    }
    {
        std::lock_guard lock(channel_->mutex);
        channel_->woken = true;
    }
    channel_->arrived.notify_all();
}

LanOutboxQueue make_lan_outbox_queue() {
    auto channel = std::make_shared<OutboxChannel>();
    return {LanOutboxSender(channel), LanOutboxReceiver(channel)};
}

}  // namespace qm
