/*
 * Sender and receiver share one mutex-guarded state, and whichever of the answer and the waiter
 * comes second runs the callback. An early answer is parked in the state, and an early waiter is
 * stored there for settle() to take. Explicit answers and dropped senders both go through
 * settle(), so the first of them decides the outcome.
 */
#include "core/lan/reply/lan_send_reply.h"

#include <mutex>

namespace qm {

namespace lan_detail {

struct LanSendReplyState {
    std::mutex mutex;
    bool settled = false;  // answered, or the sender went without an answer
    std::optional<LanSendOutcome> outcome;
    LanSendReplyReceiver::Settled waiter;  // set while the receiver waits
};

}  // namespace lan_detail

namespace {

using lan_detail::LanSendReplyState;

// Settles the reply once and hands the outcome to a waiter that is already there (outside the
// lock: the waiter may do anything).
void settle(const std::shared_ptr<LanSendReplyState>& state,
            std::optional<LanSendOutcome> outcome) {
    LanSendReplyReceiver::Settled waiter;
    {
        std::lock_guard lock(state->mutex);
        // send() keeps state_, so the sender's destructor settles again later; that second call
        // ends here and cannot replace the answer.
        if (state->settled)
            return;
        state->settled = true;
        if (!state->waiter) {
            state->outcome = std::move(outcome);
            return;
        }
        waiter = std::move(state->waiter);
    }
    waiter(std::move(outcome));
}

}  // namespace

LanSendReplySender::LanSendReplySender(std::shared_ptr<LanSendReplyState> state)
    : state_(std::move(state)) {}

LanSendReplySender& LanSendReplySender::operator=(LanSendReplySender&& other) noexcept {
    if (this != &other) {
        // The reply held until now loses its only sender here, so it is closed first; otherwise
        // its waiter would never be called.
        if (state_)
            settle(state_, std::nullopt);
        state_ = std::move(other.state_);
    }
    return *this;
}

LanSendReplySender::~LanSendReplySender() {
    if (state_)
        settle(state_, std::nullopt);
}

void LanSendReplySender::send(LanSendOutcome outcome) {
    if (state_)
        settle(state_, std::move(outcome));
}

void LanSendReplyReceiver::when_settled(Settled settled) {
    // Emptying state_ spends the receiver: a second call takes the null branch. The local pointer
    // keeps the mutex alive until the guard below has released it.
    const std::shared_ptr<LanSendReplyState> state = std::move(state_);
    if (!state) {
        settled(std::nullopt);
        return;
    }
    std::optional<LanSendOutcome> outcome;
    {
        std::lock_guard lock(state->mutex);
        if (!state->settled) {
            // Checked and stored under one lock, so an answer cannot slip in between and miss the
            // waiter.
            state->waiter = std::move(settled);
            return;
        }
        outcome = std::move(state->outcome);
    }
    settled(std::move(outcome));
}

std::pair<LanSendReplySender, LanSendReplyReceiver> make_lan_send_reply() {
    auto state = std::make_shared<LanSendReplyState>();
    return {LanSendReplySender(state), LanSendReplyReceiver(state)};
}

}  // namespace qm
