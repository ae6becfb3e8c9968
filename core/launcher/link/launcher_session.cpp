#include "core/launcher/link/launcher_session.h"

#include "core/launcher/link/outbound_queue.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace qm {

namespace {

using launcher_link_detail::OutboundQueue;

void call_wake(const std::function<void()>& wake) {
    if (wake) {
        wake();
    }
}

// The launcher's own error code and message stay as the launcher sent them; only the frame and
// the text for a missing message follow the UI language.
std::string launcher_error_text(const PipeRpcMessage& message) {
    const std::string code = message.error_code ? *message.error_code : "remote_error";
    const std::string text = message.error_message
                                 ? *message.error_message
                                 : std::string(kLauncherPluginCallFailedText.shown());
    return process_ui_is_chinese() ? fmt::format("Ulvoran RPC {}：{}", code, text)
                                   : fmt::format("Ulvoran RPC {}: {}", code, text);
}

}  // namespace

OutboundReceiver::OutboundReceiver(std::shared_ptr<OutboundQueue> queue)
    : queue_(std::move(queue)) {}
OutboundReceiver::OutboundReceiver(OutboundReceiver&&) noexcept = default;
OutboundReceiver& OutboundReceiver::operator=(OutboundReceiver&& other) noexcept {
    if (this != &other) {
        OutboundReceiver dropped(std::move(*this));
        queue_ = std::move(other.queue_);
    }
    return *this;
}

OutboundReceiver::~OutboundReceiver() {
    if (!queue_) {
        return;
    }
    std::function<void()> wake;
    std::lock_guard guard(queue_->lock);
    queue_->receiver_gone = true;
    queue_->items.clear();
    wake.swap(queue_->wake);
}

std::optional<OutboundPipeItem> OutboundReceiver::try_pop() {
    std::lock_guard guard(queue_->lock);
    if (queue_->items.empty()) {
        return std::nullopt;
    }
    OutboundPipeItem item = std::move(queue_->items.front());
    queue_->items.pop_front();
    return item;
}

bool OutboundReceiver::closed() const {
    std::lock_guard guard(queue_->lock);
    return queue_->closed;
}

void OutboundReceiver::set_wake(std::function<void()> wake) {
    std::function<void()> now;
    {
        std::lock_guard guard(queue_->lock);
        queue_->wake = wake;
        if (!queue_->items.empty() || queue_->closed) {
            now = std::move(wake);
        }
    }
    call_wake(now);
}

LauncherSession::LauncherSession(std::string pipe_name, std::shared_ptr<OutboundQueue> outbound)
    : pipe_name_(std::move(pipe_name)), outbound_(std::move(outbound)) {}

LauncherSession::~LauncherSession() = default;

bool LauncherSession::is_open() const {
    std::lock_guard guard(lock_);
    return open_;
}

bool LauncherSession::mark_ready() {
    std::lock_guard guard(lock_);
    if (!open_) {
        return false;
    }
    ready_.store(true);
    return true;
}

bool LauncherSession::has_pending_call(std::int64_t id) const {
    std::lock_guard guard(lock_);
    return pending_.contains(id);
}

std::size_t LauncherSession::pending_call_count() const {
    std::lock_guard guard(lock_);
    return pending_.size();
}

CreatedLauncherSession create_launcher_session(std::string_view pipe_name) {
    auto queue = std::make_shared<OutboundQueue>();
    auto session = std::make_shared<LauncherSession>(std::string(pipe_name), queue);
    return {std::move(session), OutboundReceiver(std::move(queue))};
}

void enqueue_pipe_message(LauncherSession& session, PipeRpcMessage message) {
    std::function<void()> wake;
    const OutboundQueue::Push pushed = session.outbound_->push(
        {std::move(message), std::chrono::steady_clock::now() + kPipeMessageWriteLimit}, wake);
    if (pushed == OutboundQueue::Push::Queued) {
        call_wake(wake);
    } else {
        close_launcher_session(session);
    }
}

void complete_pending_call(LauncherSession& session, const PipeRpcMessage& message) {
    std::promise<LauncherReply> slot;
    {
        std::lock_guard guard(session.lock_);
        const auto found = session.pending_.find(message.id);
        if (found == session.pending_.end()) {
            return;
        }
        slot = std::move(found->second);
        session.pending_.erase(found);
    }
    // The entry is ours alone now: no time-out or close can reach it any more.
    if (message.type == kPipeTypeError) {
        slot.set_value(std::unexpected(launcher_error_text(message)));
    } else {
        slot.set_value(message.payload ? *message.payload : Json(nullptr));
    }
}

void close_launcher_session(LauncherSession& session) {
    std::unordered_map<std::int64_t, std::promise<LauncherReply>> waiting;
    {
        std::lock_guard guard(session.lock_);
        if (!session.open_) {
            return;
        }
        session.open_ = false;
        session.ready_.store(false);
        waiting.swap(session.pending_);
    }
    for (auto& [id, slot] : waiting) {
        slot.set_value(std::unexpected(std::string(kLauncherSessionLostText)));
    }
    call_wake(session.outbound_->close());
}

std::vector<std::shared_ptr<LauncherSession>> LauncherSessionRegistry::sessions() const {
    std::lock_guard guard(lock_);
    return sessions_;
}

void LauncherSessionRegistry::visit_newest_first(
    const std::function<bool(const std::shared_ptr<LauncherSession>&)>& visit) const {
    std::lock_guard guard(lock_);
    for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) {
        if (visit(*it)) {
            return;
        }
    }
}

bool LauncherSessionRegistry::empty() const {
    std::lock_guard guard(lock_);
    return sessions_.empty();
}

void register_launcher_session(LauncherSessionRegistry& registry,
                               std::shared_ptr<LauncherSession> session) {
    std::lock_guard guard(registry.lock_);
    registry.sessions_.push_back(std::move(session));
}

void unregister_launcher_session(LauncherSessionRegistry& registry, LauncherSession& session) {
    close_launcher_session(session);
    std::lock_guard guard(registry.lock_);
    std::erase_if(registry.sessions_, [&session](const std::shared_ptr<LauncherSession>& s) {
        return s.get() == &session;
    });
}

void close_all_launcher_sessions(LauncherSessionRegistry& registry) {
    std::vector<std::shared_ptr<LauncherSession>> sessions;
    {
        std::lock_guard guard(registry.lock_);
        sessions.swap(registry.sessions_);
    }
    // Closed once out of the registry, so that no writer's wake-up runs under its lock.
    for (const auto& session : sessions) {
        close_launcher_session(*session);
    }
}

}  // namespace qm
