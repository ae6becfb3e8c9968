#include "core/host/lan_clip_sends.h"

#include <mutex>

#include "core/config/ui_language/process_ui_language.h"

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
    const std::shared_ptr<LanSendReplyState> state = std::move(state_);
    if (!state) {
        settled(std::nullopt);
        return;
    }
    std::optional<LanSendOutcome> outcome;
    {
        std::lock_guard lock(state->mutex);
        if (!state->settled) {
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

LanClipSends::~LanClipSends() = default;

LanSendReplyReceiver UnavailableLanClipSends::submit_lan_clip_items_send(
    const HostCore&, std::vector<std::string>) const {
    auto [sender, receiver] = make_lan_send_reply();
    // The one place the user meets this refusal is the history window's error line: it says
    // what they can do instead.
    sender.send(std::unexpected(std::string(process_ui_text(
        "此版本不能发送到局域网中的其他设备。请复制该项，再用其他程序发送到那台设备。",
        "This version cannot send to other devices on the LAN. Copy the item and send it to the "
        "other device with another program."))));
    return std::move(receiver);
}

}  // namespace qm
