#pragma once
// The one-shot reply of a LAN job (a history window's send, a LAN page action): the job's answer
// reaches whoever waits for it, on whichever thread answers.
//
// The reply: answered at most once, from any thread. A sender dropped without an answer closes
// the reply empty (the job was dropped); the waiter learns that as "no outcome".

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// What a send job answers: a JSON value, or the error text shown to the user unchanged.
using LanSendOutcome = Expected<Json, std::string>;

namespace lan_detail {
struct LanSendReplyState;
}

// The answering end of one reply.
class LanSendReplySender {
public:
    LanSendReplySender() = default;
    explicit LanSendReplySender(std::shared_ptr<lan_detail::LanSendReplyState> state);
    LanSendReplySender(LanSendReplySender&& other) noexcept = default;
    LanSendReplySender& operator=(LanSendReplySender&& other) noexcept;
    LanSendReplySender(const LanSendReplySender&) = delete;
    LanSendReplySender& operator=(const LanSendReplySender&) = delete;
    ~LanSendReplySender();

    // Answers once; later calls, and a sender that holds nothing, do nothing.
    void send(LanSendOutcome outcome);

private:
    std::shared_ptr<lan_detail::LanSendReplyState> state_;
};

// The waiting end of one reply.
class LanSendReplyReceiver {
public:
    using Settled = std::move_only_function<void(std::optional<LanSendOutcome>)>;

    LanSendReplyReceiver() = default;
    explicit LanSendReplyReceiver(std::shared_ptr<lan_detail::LanSendReplyState> state)
        : state_(std::move(state)) {}

    // Runs `settled` once with the outcome, or none when the sender went without one: at once
    // (on this thread) when the reply is settled already, else on the thread that settles it.
    // An empty receiver settles at once with none. The receiver is spent afterwards.
    void when_settled(Settled settled);

private:
    std::shared_ptr<lan_detail::LanSendReplyState> state_;
};

// A new reply: its sender and its receiver.
std::pair<LanSendReplySender, LanSendReplyReceiver> make_lan_send_reply();

}  // namespace qm
