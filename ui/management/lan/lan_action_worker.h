#pragma once
// The LAN operations the UI starts, and the one thread per host that runs them.
//
// Every LAN operation of the UI (pairing, sending, retrying, cancelling, opening attachments,
// settings changes, the file picker) may block on the network, the disk or a dialog, so none
// runs on the UI thread: each becomes one LanAction, submitted to the host's LanActionWorker,
// whose thread "clip-lan-actions" runs the jobs one at a time in submission order. The caller
// gets at once the job's sequence number (1, 2, ...; 0 is never a job's) and the waiting end of
// its one-shot reply.
//
// The worker lists the failed jobs (oldest first) until they are retried or discarded, refuses
// a second retry of a request whose retry is in flight, and tells waiters when it becomes idle.
// One worker per host, found by the owner its askers name (the identity of the host's shared
// state, so two copies of one handle are one host); workers live for the rest of the process.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/lan/reply/lan_send_reply.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/management/lan/lan_page_host.h"

namespace qm {

// ----- Actions: one UI operation, run by one operation of the LAN page host

namespace lan_actions {
struct UpdateConfig {
    Json config;  // passed to lan.config.update as it is
    bool operator==(const UpdateConfig&) const = default;
};
struct RefreshPairingCode {
    bool operator==(const RefreshPairingCode&) const = default;
};
struct DiscoverPeers {
    bool operator==(const DiscoverPeers&) const = default;
};
struct PairPeer {
    std::string device_id;
    std::string pairing_code;
    // The fingerprint of the row the code was typed for (devices not yet paired may share an
    // id); empty for none.
    std::string certificate_fingerprint;
    bool operator==(const PairPeer&) const = default;
};
struct ForgetPeer {
    std::string device_id;
    bool operator==(const ForgetPeer&) const = default;
};
struct SendMessage {
    std::string conversation_id;
    std::string text;
    std::vector<std::string> file_paths;
    // The composer's revision when the message was taken from it; not sent.
    std::uint64_t composer_revision = 0;
    bool operator==(const SendMessage&) const = default;
};
struct SendClipItems {
    std::vector<std::string> ids;
    bool operator==(const SendClipItems&) const = default;
};
struct RetryMessage {
    std::string message_id;
    bool operator==(const RetryMessage&) const = default;
};
struct CancelMessage {
    std::string message_id;
    bool operator==(const CancelMessage&) const = default;
};
struct OpenAttachment {
    std::string attachment_id;
    bool operator==(const OpenAttachment&) const = default;
};
struct RevealAttachment {
    std::string attachment_id;
    bool operator==(const RevealAttachment&) const = default;
};
struct PickFiles {
    bool single = false;
    bool operator==(const PickFiles&) const = default;
};
struct MarkConversationRead {
    std::string conversation_id;
    bool operator==(const MarkConversationRead&) const = default;
};
}  // namespace lan_actions

// The variants in this order (the index is the action's kind).
using LanAction =
    std::variant<lan_actions::UpdateConfig, lan_actions::RefreshPairingCode,
                 lan_actions::DiscoverPeers, lan_actions::PairPeer, lan_actions::ForgetPeer,
                 lan_actions::SendMessage, lan_actions::SendClipItems, lan_actions::RetryMessage,
                 lan_actions::CancelMessage, lan_actions::OpenAttachment,
                 lan_actions::RevealAttachment, lan_actions::PickFiles,
                 lan_actions::MarkConversationRead>;

template <typename V>
bool lan_action_is(const LanAction& action) {
    return std::holds_alternative<V>(action);
}

// The place of variant `V` in LanAction (what `LanAction::index()` answers for it).
template <typename V>
inline constexpr std::size_t lan_action_index = [] {
    return []<typename... Vs>(std::variant<Vs...>*) {
        std::size_t index = 0;
        ((std::is_same_v<V, Vs> ? false : (++index, true)) && ...);
        return index;
    }(static_cast<LanAction*>(nullptr));
}();
static_assert(lan_action_index<lan_actions::UpdateConfig> == 0 &&
              lan_action_index<lan_actions::MarkConversationRead> == 12);

// What a job answers: a JSON value, or the error text shown to the user unchanged. The reply
// channel is the one-shot channel of the LAN sends (any thread answers; a sender dropped
// unanswered closes it empty).
using LanReply = LanSendOutcome;
using LanReplySender = LanSendReplySender;
using LanReplyReceiver = LanSendReplyReceiver;

// A job's work; runs on the worker thread.
using LanJobRun = std::move_only_function<LanReply()>;

// Runs `action` on `lan`'s typed operation with the action's values (the composer revision
// not passed); PickFiles, which needs its window lease, answers "File picker requires its
// original window lease.".
LanReply run_lan_action(const LanPageHost& lan, const LanAction& action);

// ----- The worker

// A failed job kept for a retry or a discard.
struct FailedLanRequest {
    std::string message;
    LanAction action;
    std::uint64_t sequence = 0;
};

// A submission's answer: the job's sequence number (0 when refused) and the reply.
struct LanSubmission {
    std::uint64_t sequence = 0;
    LanReplyReceiver reply;
};

namespace lan_detail {
struct LanWorkerShared;
}

// A handle to one host's worker; copies share it.
class LanActionWorker {
public:
    LanActionWorker() = default;
    explicit LanActionWorker(std::shared_ptr<lan_detail::LanWorkerShared> shared)
        : shared_(std::move(shared)) {}
    bool valid() const { return shared_ != nullptr; }
    // Whether two handles name one worker.
    bool same_worker(const LanActionWorker& other) const { return shared_ == other.shared_; }
    const std::shared_ptr<lan_detail::LanWorkerShared>& shared() const { return shared_; }

private:
    std::shared_ptr<lan_detail::LanWorkerShared> shared_;
};

// What a worker is kept for: the identity of its host's shared state (LanPageWindowHost's
// lan_worker_owner); none for a handle to no host.
using LanWorkerOwner = std::shared_ptr<const void>;

// The worker of `owner`, made with its thread on the first request (a new one for every request
// without an owner). A thread that cannot start still gives a worker, whose every job is
// answered with "LAN operation worker unavailable" (in the UI language) and listed as failed.
LanActionWorker start_lan_action_worker(const LanWorkerOwner& owner);

// Queues `run` for `action`; never waits for the job. With `retry`, `request_id` names the
// failed job this retries: refused (sequence 0, the reply an error at once, nothing queued)
// when that request's retry is in flight or no failure with that sequence is listed.
LanSubmission submit_lan_action(const LanActionWorker& worker, LanAction action, bool retry,
                                std::uint64_t request_id, LanJobRun run);
// submit_lan_action with the job that runs the action on `lan` (run_lan_action).
LanSubmission submit_host_action(const LanActionWorker& worker,
                                 std::shared_ptr<const LanPageHost> lan, LanAction action,
                                 bool retry, std::uint64_t request_id);

// Copies of the listed failures, oldest first.
std::vector<FailedLanRequest> snapshot_failed_requests(const LanActionWorker& worker);
// Removes the failures with `sequence`, unless that request's retry is in flight.
void discard_failed_request(const LanActionWorker& worker, std::uint64_t sequence);
// Whether the retry of request `sequence` is in flight.
bool is_retry_in_flight(const LanActionWorker& worker, std::uint64_t sequence);
// Settles when no job is in flight (at once when none is): with the oldest listed failure's
// message as an error, or null when no failure is listed.
LanReplyReceiver wait_lan_worker_idle(const LanActionWorker& worker);
// Every worker made so far (the quit gate waits for each to be idle).
std::vector<LanActionWorker> lan_action_workers();

// The history window's LAN send: SendClipItems with `ids` on the worker of `owner`, not a retry.
LanSubmission send_clip_items_via_lan_worker(std::shared_ptr<const LanPageHost> lan,
                                             const LanWorkerOwner& owner,
                                             std::vector<std::string> ids);

}  // namespace qm
