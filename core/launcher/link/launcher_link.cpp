#include "core/launcher/link/launcher_link.h"

#include <utility>

#include "core/launcher/link/launcher_link_calls.h"

namespace qm {

VerbRpcStop::Wake::~Wake() {
    const std::lock_guard lock(stop_->mutex_);
    stop_->wakes_.erase(number_);
}

void VerbRpcStop::request() {
    const std::lock_guard lock(mutex_);
    requested_ = true;
    for (const auto& [number, wake] : wakes_) {
        wake();
    }
}

void VerbRpcStop::reset() {
    const std::lock_guard lock(mutex_);
    requested_ = false;
}

bool VerbRpcStop::requested() const {
    const std::lock_guard lock(mutex_);
    return requested_;
}

VerbRpcStop::Wake VerbRpcStop::on_request(std::function<void()> wake) {
    const std::lock_guard lock(mutex_);
    const std::uint64_t number = next_number_++;
    wakes_.emplace(number, std::move(wake));
    return Wake(*this, number);
}

LinkLauncherSessions::LinkLauncherSessions(std::shared_ptr<LauncherLink> link)
    : link_(std::move(link)) {}

std::shared_ptr<LauncherSession> LinkLauncherSessions::pick_launcher_session() const {
    return qm::pick_launcher_session(link_->registry);
}

Expected<Json, std::string> LinkLauncherSessions::call_launcher_method(
    LauncherSession& session, std::string_view method, Json params,
    std::chrono::milliseconds timeout) const {
    return qm::call_launcher_method(session, method, std::move(params), timeout);
}

LauncherLinkState LinkLauncherSessions::link_state() const {
    LauncherLinkState state;
    state.listener_ready = link_->verb_rpc_listener_ready.load();
    link_->registry.visit_newest_first([&state](const std::shared_ptr<LauncherSession>& session) {
        state.client_connected = true;
        state.launcher_connected = session->ready() && session->is_open();
        return state.launcher_connected;
    });
    return state;
}

}  // namespace qm
