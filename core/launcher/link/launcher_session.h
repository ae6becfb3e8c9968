#pragma once
// One launcher connection as the rest of the program shares it: the queue of messages waiting to
// be written, the calls waiting for an answer, whether the session is still open and whether the
// launcher has answered its readiness ping; and the process-wide registry of connected sessions.
//
// Locks: the registry's lock is taken before a session's lock, never the other way round; a
// session's lock guards `open` and the waiting calls together, so no call can stay waiting on a
// closed session. The outbound queue has a lock of its own, taken inside the session's lock.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/config/ui_language/ui_text_pair.h"
#include "core/launcher/link/pipe_rpc_message.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The two names the pipe server listens on, the primary one first: calls prefer a session on it.
inline constexpr std::string_view kLauncherPrimaryPipeName =
    "Galvorine_StowLark_Veyro_PipeRpc_KRWM2026";
inline constexpr std::string_view kLauncherSecondaryPipeName =
    "Galvorine_StowLark_Veyro_PipeRpc_V2_KRWM2026";
inline constexpr std::array<std::string_view, 2> kLauncherPipeNames{kLauncherPrimaryPipeName,
                                                                    kLauncherSecondaryPipeName};

// At most this many messages wait to be written, and at most this many calls wait for an
// answer, on one session.
inline constexpr std::size_t kLauncherOutboundCapacity = 64;
inline constexpr std::size_t kLauncherPendingLimit = 64;
// The write deadline of every queued message that is not a request.
inline constexpr std::chrono::seconds kPipeMessageWriteLimit{8};

// The answer a waiting call receives: the launcher's value, or an error text.
using LauncherReply = Expected<Json, std::string>;

// What an error answer without a message of its own says, after "Ulvoran RPC {code}：".
inline constexpr UiTextPair kLauncherPluginCallFailedText{"插件调用失败。",
                                                          "The plug-in call failed."};

// "Ulvoran RPC 连接已断开；请求未重试。": what a call still waiting when its session closes gets.
inline constexpr UiTextPair kLauncherSessionLostText{
    "Ulvoran RPC 连接已断开；请求未重试。",
    "The Ulvoran RPC connection was lost; the request was not retried."};

// One message waiting to be written, with the instant after which the writer may give it up.
struct OutboundPipeItem {
    PipeRpcMessage message;
    std::chrono::steady_clock::time_point deadline;
};

namespace launcher_link_detail {
struct OutboundQueue;
}

// The writer's end of a session's outbound queue. Dropping it means the writer is gone: every
// later push is refused (a request's call fails, any other message closes the session).
class OutboundReceiver {
public:
    explicit OutboundReceiver(std::shared_ptr<launcher_link_detail::OutboundQueue> queue);
    OutboundReceiver(OutboundReceiver&&) noexcept;
    OutboundReceiver& operator=(OutboundReceiver&&) noexcept;
    ~OutboundReceiver();

    // The oldest waiting item, or none while the queue is empty.
    std::optional<OutboundPipeItem> try_pop();
    // Whether the queue has been closed (its session closed); the writer finishes once it is
    // closed and try_pop() yields nothing.
    bool closed() const;
    // Installs the writer's wake-up, called after every push and once at the close, from the
    // pushing or closing thread, with no lock of the link held. Installing it calls it once at
    // once when items already wait or the queue is already closed, so no wake is lost. It must
    // stay safe to call until the receiver is dropped or another one is installed.
    void set_wake(std::function<void()> wake);

private:
    std::shared_ptr<launcher_link_detail::OutboundQueue> queue_;
};

class LauncherSession {
public:
    // Made by create_launcher_session only.
    LauncherSession(std::string pipe_name,
                    std::shared_ptr<launcher_link_detail::OutboundQueue> outbound);
    LauncherSession(const LauncherSession&) = delete;
    LauncherSession& operator=(const LauncherSession&) = delete;
    ~LauncherSession();

    // The bare pipe name the connection was accepted on; fixed at creation.
    const std::string& pipe_name() const { return pipe_name_; }
    // Whether the launcher has answered the readiness ping (cleared by the close).
    bool ready() const { return ready_.load(); }
    // Under the session lock: whether the session is still open.
    bool is_open() const;
    // Under the session lock: sets `ready` while the session is open; whether it did.
    bool mark_ready();
    // Under the session lock: whether a call still waits for the request `id` (the writer
    // drops a queued request whose call has given up).
    bool has_pending_call(std::int64_t id) const;
    // Under the session lock: how many calls wait for an answer.
    std::size_t pending_call_count() const;

private:
    friend Expected<Json, std::string> call_launcher_method(LauncherSession&, std::string_view,
                                                            Json, std::chrono::milliseconds);
    friend void enqueue_pipe_message(LauncherSession&, PipeRpcMessage);
    friend void complete_pending_call(LauncherSession&, const PipeRpcMessage&);
    friend void close_launcher_session(LauncherSession&);

    const std::string pipe_name_;
    const std::shared_ptr<launcher_link_detail::OutboundQueue> outbound_;
    std::atomic<std::int64_t> next_request_id_{0};
    std::atomic<bool> ready_{false};
    mutable std::mutex lock_;  // guards open_ and pending_
    bool open_ = true;
    std::unordered_map<std::int64_t, std::promise<LauncherReply>> pending_;
};

struct CreatedLauncherSession {
    std::shared_ptr<LauncherSession> session;
    OutboundReceiver outbound;
};

// A new open session, not ready, ids from 1, no waiting call, an empty queue of 64 places whose
// receiving end is returned for the writer.
CreatedLauncherSession create_launcher_session(std::string_view pipe_name);

// Puts the message on the queue with a write deadline 8 seconds from now, without waiting. A
// full queue or a gone writer drops the message and closes the session (not reported).
void enqueue_pipe_message(LauncherSession& session, PipeRpcMessage message);

// Delivers a received "response" or "error" to the call waiting for its id: an error becomes
// "Ulvoran RPC {code}：{message}" ("remote_error" and "插件调用失败。" standing in for an absent
// code or text), anything else its Payload (null when absent). An id nobody waits for is
// dropped without a report.
void complete_pending_call(LauncherSession& session, const PipeRpcMessage& message);

// Closes the session for good: not open, not ready, every waiting call fails at once with
// kLauncherSessionLostText, and the outbound queue closes (waking the writer). Closing again
// does nothing more.
void close_launcher_session(LauncherSession& session);

// The connected sessions in registration order, the newest last.
class LauncherSessionRegistry {
public:
    LauncherSessionRegistry() = default;
    LauncherSessionRegistry(const LauncherSessionRegistry&) = delete;
    LauncherSessionRegistry& operator=(const LauncherSessionRegistry&) = delete;

    // Under the registry lock: the sessions, oldest first.
    std::vector<std::shared_ptr<LauncherSession>> sessions() const;
    // Under the registry lock: calls `visit` on each session, newest first, until it returns
    // true. `visit` may take the session's lock (the registry's lock comes first), never the
    // registry's.
    void visit_newest_first(
        const std::function<bool(const std::shared_ptr<LauncherSession>&)>& visit) const;
    bool empty() const;

private:
    friend void register_launcher_session(LauncherSessionRegistry&,
                                          std::shared_ptr<LauncherSession>);
    friend void unregister_launcher_session(LauncherSessionRegistry&, LauncherSession&);
    friend void close_all_launcher_sessions(LauncherSessionRegistry&);

    mutable std::mutex lock_;
    std::vector<std::shared_ptr<LauncherSession>> sessions_;
};

// Appends the session (newest last).
void register_launcher_session(LauncherSessionRegistry& registry,
                               std::shared_ptr<LauncherSession> session);
// Closes the session, then removes every entry that is this very session.
void unregister_launcher_session(LauncherSessionRegistry& registry, LauncherSession& session);
// Empties the registry and closes every session that was in it.
void close_all_launcher_sessions(LauncherSessionRegistry& registry);

}  // namespace qm
