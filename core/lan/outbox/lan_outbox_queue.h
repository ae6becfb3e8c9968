#pragma once
// The outbox queue: an unbounded queue of delivery ids with many sending ends and one receiving
// end. A sender never waits; the receiver waits for an id a bounded time and learns when every
// sender is gone. An id only wakes the outbox: the stored delivery decides what is sent, so the
// same id may be sent any number of times.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace qm {

namespace lan_outbox_detail {
struct OutboxChannel;
}

// One sending end. Copies are further senders of the same queue; the queue closes for its
// receiver when the last sender is destroyed. A default-made sender belongs to no queue and drops
// what it is given.
class LanOutboxSender {
public:
    LanOutboxSender() = default;
    explicit LanOutboxSender(std::shared_ptr<lan_outbox_detail::OutboxChannel> channel);
    LanOutboxSender(const LanOutboxSender& other);
    LanOutboxSender& operator=(const LanOutboxSender& other);
    LanOutboxSender(LanOutboxSender&& other) noexcept;
    LanOutboxSender& operator=(LanOutboxSender&& other) noexcept;
    ~LanOutboxSender();

    // Puts the id at the end of the queue; false when the receiver is gone or there is no queue.
    bool send(std::string delivery_id) const;

private:
    void release();
    std::shared_ptr<lan_outbox_detail::OutboxChannel> channel_;
};

// The queue is closed: every sender is gone.
struct LanOutboxClosed {};
// Nothing arrived within the wait, or a waker cut the wait short.
struct LanOutboxTimedOut {};

// Cuts the receiver's current or next wait short without being a sender: the outbox's workers
// wake it when they end, its owner when it stops. A default-made waker wakes nothing.
class LanOutboxWaker {
public:
    LanOutboxWaker() = default;
    explicit LanOutboxWaker(std::shared_ptr<lan_outbox_detail::OutboxChannel> channel);
    void wake() const;

private:
    std::shared_ptr<lan_outbox_detail::OutboxChannel> channel_;
};

using LanOutboxReceived = std::variant<std::string, LanOutboxTimedOut, LanOutboxClosed>;

// The one receiving end. Ids still queued when the last sender goes are handed out first.
class LanOutboxReceiver {
public:
    explicit LanOutboxReceiver(std::shared_ptr<lan_outbox_detail::OutboxChannel> channel);
    LanOutboxReceiver(LanOutboxReceiver&& other) noexcept = default;
    LanOutboxReceiver& operator=(LanOutboxReceiver&& other) noexcept = default;
    LanOutboxReceiver(const LanOutboxReceiver&) = delete;
    LanOutboxReceiver& operator=(const LanOutboxReceiver&) = delete;
    ~LanOutboxReceiver();

    // Waits up to `timeout` for the next id.
    LanOutboxReceived receive_for(std::chrono::milliseconds timeout);
    // Waits for the next id, a wake or the close, however long that takes.
    LanOutboxReceived receive();
    // The next id when one is queued now; none otherwise.
    std::optional<std::string> try_receive();
    // A waker of this queue.
    LanOutboxWaker waker() const;

private:
    std::shared_ptr<lan_outbox_detail::OutboxChannel> channel_;
};

struct LanOutboxQueue {
    LanOutboxSender sender;
    LanOutboxReceiver receiver;
};

// A new queue with one sender and its receiver.
LanOutboxQueue make_lan_outbox_queue();

}  // namespace qm
