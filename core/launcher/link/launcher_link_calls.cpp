#include "core/launcher/link/launcher_link_calls.h"

#include <utility>

#include <fmt/format.h>

#include "core/launcher/link/outbound_queue.h"

namespace qm {

std::string launcher_call_timeout_text(std::string_view method, std::chrono::nanoseconds timeout) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const float seconds =
        static_cast<float>(whole.count()) + static_cast<float>((timeout - whole).count()) / 1e9f;
    return process_ui_is_chinese()
               ? fmt::format("Ulvoran RPC 调用超时：{}（{} 秒）。", method, seconds)
               : fmt::format("Ulvoran RPC call timed out: {} ({} s).", method, seconds);
}

Expected<Json, std::string> call_launcher_method(LauncherSession& session, std::string_view method,
                                                 Json params, std::chrono::milliseconds timeout) {
    using launcher_link_detail::OutboundQueue;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::int64_t id = session.next_request_id_.fetch_add(1) + 1;
    std::promise<LauncherReply> slot;
    std::future<LauncherReply> reply = slot.get_future();
    std::function<void()> wake;
    {
        std::lock_guard guard(session.lock_);
        if (!session.open_) {
            return std::unexpected(std::string(kLauncherSessionClosedText));
        }
        if (session.pending_.size() >= kLauncherPendingLimit) {
            return std::unexpected(std::string(kLauncherPendingFullText));
        }
        session.pending_.emplace(id, std::move(slot));
        PipeRpcMessage request;
        request.type = std::string(kPipeTypeRequest);
        request.id = id;
        request.method = std::string(method);
        request.payload = std::move(params);
        if (session.outbound_->push({std::move(request), deadline}, wake) !=
            OutboundQueue::Push::Queued) {
            session.pending_.erase(id);
            return std::unexpected(std::string(kLauncherOutboundUnavailableText));
        }
    }
    if (wake) {
        wake();
    }
    if (reply.wait_until(deadline) == std::future_status::ready) {
        return reply.get();
    }
    bool withdrawn = false;
    {
        std::lock_guard guard(session.lock_);
        withdrawn = session.pending_.erase(id) > 0;
    }
    if (!withdrawn) {
        // An answer or the close took the entry first and has filled the slot under the lock
        // just released: that is the call's one result.
        return reply.get();
    }
    PipeRpcMessage cancel;
    cancel.type = std::string(kPipeTypeCancel);
    cancel.id = id;
    enqueue_pipe_message(session, std::move(cancel));
    return std::unexpected(launcher_call_timeout_text(method, timeout));
}

std::shared_ptr<LauncherSession> pick_launcher_session(const LauncherSessionRegistry& registry) {
    std::shared_ptr<LauncherSession> picked;
    registry.visit_newest_first([&picked](const std::shared_ptr<LauncherSession>& session) {
        if (!session->ready() || !session->is_open()) {
            return false;
        }
        const bool primary = session->pipe_name() == kLauncherPrimaryPipeName;
        if (!picked || primary) {
            picked = session;
        }
        return primary;  // nothing ranks above the newest ready session on the primary name
    });
    return picked;
}

}  // namespace qm
