#include "ui/management/lan/lan_action_worker.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "core/config/ui_language/process_ui_language.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/util/named_thread.h"

namespace qm {
namespace lan_detail {

struct LanJob {
    bool retry = false;
    std::uint64_t request_id = 0;
    LanAction action;
    LanJobRun run;
    std::uint64_t sequence = 0;
    LanReplySender reply;
};

// The job queue: unbounded, many producers, one consumer. `receiver_alive` is false when the
// worker's thread never started.
struct LanJobQueue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<LanJob> jobs;
    bool receiver_alive = true;
};

struct LanWorkerState {
    std::vector<FailedLanRequest> failed;  // oldest first
    std::vector<LanReplySender> idle_waiters;
    std::uint64_t next_sequence = 0;
    std::uint64_t in_flight = 0;
    std::set<std::uint64_t> retrying;
};

struct LanWorkerShared {
    // The host served, by the identity of its shared state.
    std::weak_ptr<const void> owner;
    std::shared_ptr<LanJobQueue> queue = std::make_shared<LanJobQueue>();
    std::mutex mutex;
    LanWorkerState state;
};

}  // namespace lan_detail

namespace {

using lan_detail::LanJob;
using lan_detail::LanJobQueue;
using lan_detail::LanWorkerShared;
using lan_detail::LanWorkerState;

constexpr std::string_view kLanWorkerThreadName = "clip-lan-actions";

struct LanWorkerRegistry {
    std::mutex mutex;
    std::vector<LanActionWorker> workers;  // never removed
};

LanWorkerRegistry& lan_worker_registry() {
    static LanWorkerRegistry instance;
    return instance;
}

std::string lan_worker_unavailable_text() {
    return lan_ui_text(lan_texts::kWorkerUnavailable);
}

LanReplyReceiver settled_lan_reply(LanReply reply) {
    auto [sender, receiver] = make_lan_send_reply();
    sender.send(std::move(reply));
    return std::move(receiver);
}

// Records a finished job; the caller holds the state's lock. Idle waiters are told when this was
// the last job in flight.
void complete_lan_request(LanWorkerState& state, std::uint64_t sequence, const LanAction& action,
                          bool retry, std::uint64_t request_id, const LanReply& reply) {
    const bool others_in_flight = state.in_flight > 1;
    if (state.in_flight > 0)
        --state.in_flight;
    if (retry) {
        state.retrying.erase(request_id);
        std::erase_if(state.failed,
                      [&](const FailedLanRequest& f) { return f.sequence == request_id; });
    }
    if (!reply)
        state.failed.push_back(
            FailedLanRequest{.message = reply.error(), .action = action, .sequence = sequence});
    if (others_in_flight)
        return;
    LanReply idle = Json();
    if (!state.failed.empty())
        idle = std::unexpected(state.failed.front().message);
    for (LanReplySender& waiter : std::exchange(state.idle_waiters, {}))
        waiter.send(idle);
}

void run_lan_action_worker(std::shared_ptr<LanWorkerShared> shared) {
    const std::shared_ptr<LanJobQueue> queue = shared->queue;
    for (;;) {
        LanJob job;
        {
            std::unique_lock lock(queue->mutex);
            queue->ready.wait(lock, [&] { return !queue->jobs.empty(); });
            job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
        }
        LanReply reply = Json();
        try {
            reply = job.run();
        } catch (...) {
            reply = std::unexpected(lan_ui_text(lan_texts::kWorkerFailed));
        }
        {
            std::lock_guard lock(shared->mutex);
            complete_lan_request(shared->state, job.sequence, job.action, job.retry, job.request_id,
                                 reply);
        }
        job.reply.send(std::move(reply));
    }
}

bool same_lan_owner(const std::weak_ptr<const void>& owner, const LanWorkerOwner& host) {
    return !owner.owner_before(host) && !host.owner_before(owner);
}

}  // namespace

LanReply run_lan_action(const LanPageHost& lan, const LanAction& action) {
    using namespace lan_actions;
    return std::visit(
        [&]<typename A>(const A& a) -> LanReply {
            if constexpr (std::is_same_v<A, UpdateConfig>) {
                return lan.update_config(a.config);
            } else if constexpr (std::is_same_v<A, RefreshPairingCode>) {
                return lan.refresh_pairing_code();
            } else if constexpr (std::is_same_v<A, DiscoverPeers>) {
                return lan.discover_peers();
            } else if constexpr (std::is_same_v<A, PairPeer>) {
                return lan.pair_peer(a.device_id, a.pairing_code, a.certificate_fingerprint);
            } else if constexpr (std::is_same_v<A, ForgetPeer>) {
                return lan.forget_peer(a.device_id);
            } else if constexpr (std::is_same_v<A, SendMessage>) {
                return lan.send_message(a.conversation_id, a.text, a.file_paths);
            } else if constexpr (std::is_same_v<A, SendClipItems>) {
                return lan.send_clip_items(a.ids);
            } else if constexpr (std::is_same_v<A, RetryMessage>) {
                return lan.retry_message(a.message_id);
            } else if constexpr (std::is_same_v<A, CancelMessage>) {
                return lan.cancel_message(a.message_id);
            } else if constexpr (std::is_same_v<A, OpenAttachment>) {
                return lan.open_attachment(a.attachment_id);
            } else if constexpr (std::is_same_v<A, RevealAttachment>) {
                return lan.reveal_attachment(a.attachment_id);
            } else if constexpr (std::is_same_v<A, MarkConversationRead>) {
                return lan.mark_conversation_read(a.conversation_id);
            } else {
                static_assert(std::is_same_v<A, PickFiles>);
                return std::unexpected(
                    std::string("File picker requires its original window lease."));
            }
        },
        action);
}

LanActionWorker start_lan_action_worker(const LanWorkerOwner& owner) {
    LanWorkerRegistry& reg = lan_worker_registry();
    std::lock_guard lock(reg.mutex);
    for (const LanActionWorker& worker : reg.workers) {
        if (owner && same_lan_owner(worker.shared()->owner, owner))
            return worker;
    }
    auto shared = std::make_shared<LanWorkerShared>();
    shared->owner = owner;
    // The thread keeps the state for the rest of the process, as the registry does.
    if (auto started =
            start_named_thread(kLanWorkerThreadName, [shared] { run_lan_action_worker(shared); })) {
        started->detach();
    } else {
        std::lock_guard queue_lock(shared->queue->mutex);
        shared->queue->receiver_alive = false;
    }
    LanActionWorker worker(std::move(shared));
    reg.workers.push_back(worker);
    return worker;
}

LanSubmission submit_lan_action(const LanActionWorker& worker, LanAction action, bool retry,
                                std::uint64_t request_id, LanJobRun run) {
    if (!worker.valid())
        return LanSubmission{
            .sequence = 0,
            .reply = settled_lan_reply(std::unexpected(lan_worker_unavailable_text()))};
    LanWorkerShared& shared = *worker.shared();
    auto [sender, receiver] = make_lan_send_reply();
    std::lock_guard lock(shared.mutex);
    LanWorkerState& state = shared.state;
    if (retry) {
        if (state.retrying.contains(request_id))
            return LanSubmission{.sequence = 0,
                                 .reply = settled_lan_reply(
                                     std::unexpected(lan_ui_text(lan_texts::kAlreadyRetrying)))};
        const bool listed = std::ranges::any_of(
            state.failed, [&](const FailedLanRequest& f) { return f.sequence == request_id; });
        if (!listed)
            return LanSubmission{.sequence = 0,
                                 .reply = settled_lan_reply(
                                     std::unexpected(lan_ui_text(lan_texts::kSendRequestGone)))};
        state.retrying.insert(request_id);
    }
    ++state.next_sequence;
    ++state.in_flight;
    const std::uint64_t sequence = state.next_sequence;
    bool queued = false;
    {
        std::lock_guard queue_lock(shared.queue->mutex);
        if (shared.queue->receiver_alive) {
            shared.queue->jobs.push_back(LanJob{.retry = retry,
                                                .request_id = request_id,
                                                .action = action,
                                                .run = std::move(run),
                                                .sequence = sequence,
                                                .reply = std::move(sender)});
            queued = true;
        }
    }
    if (queued) {
        shared.queue->ready.notify_one();
    } else {
        LanReply failed = std::unexpected(lan_worker_unavailable_text());
        complete_lan_request(state, sequence, action, retry, request_id, failed);
        sender.send(std::move(failed));
    }
    return LanSubmission{.sequence = sequence, .reply = std::move(receiver)};
}

LanSubmission submit_host_action(const LanActionWorker& worker,
                                 std::shared_ptr<const LanPageHost> lan, LanAction action,
                                 bool retry, std::uint64_t request_id) {
    // The standard job: the action's operation with the action's values.
    LanJobRun run = [action, lan = std::move(lan)]() -> LanReply {
        return run_lan_action(*lan, action);
    };
    return submit_lan_action(worker, std::move(action), retry, request_id, std::move(run));
}

std::vector<FailedLanRequest> snapshot_failed_requests(const LanActionWorker& worker) {
    if (!worker.valid())
        return {};
    std::lock_guard lock(worker.shared()->mutex);
    return worker.shared()->state.failed;
}

void discard_failed_request(const LanActionWorker& worker, std::uint64_t sequence) {
    if (!worker.valid())
        return;
    std::lock_guard lock(worker.shared()->mutex);
    LanWorkerState& state = worker.shared()->state;
    if (state.retrying.contains(sequence))
        return;
    std::erase_if(state.failed, [&](const FailedLanRequest& f) { return f.sequence == sequence; });
}

bool is_retry_in_flight(const LanActionWorker& worker, std::uint64_t sequence) {
    if (!worker.valid())
        return false;
    std::lock_guard lock(worker.shared()->mutex);
    return worker.shared()->state.retrying.contains(sequence);
}

LanReplyReceiver wait_lan_worker_idle(const LanActionWorker& worker) {
    if (!worker.valid())
        return settled_lan_reply(Json());
    auto [sender, receiver] = make_lan_send_reply();
    std::lock_guard lock(worker.shared()->mutex);
    LanWorkerState& state = worker.shared()->state;
    if (state.in_flight != 0) {
        state.idle_waiters.push_back(std::move(sender));
    } else if (state.failed.empty()) {
        sender.send(Json());
    } else {
        sender.send(std::unexpected(state.failed.front().message));
    }
    return std::move(receiver);
}

std::vector<LanActionWorker> lan_action_workers() {
    LanWorkerRegistry& reg = lan_worker_registry();
    std::lock_guard lock(reg.mutex);
    return reg.workers;
}

LanSubmission send_clip_items_via_lan_worker(std::shared_ptr<const LanPageHost> lan,
                                             const LanWorkerOwner& owner,
                                             std::vector<std::string> ids) {
    return submit_host_action(start_lan_action_worker(owner), std::move(lan),
                              lan_actions::SendClipItems{.ids = std::move(ids)}, false, 0);
}

}  // namespace qm
