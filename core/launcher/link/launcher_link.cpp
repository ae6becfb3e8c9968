#include "core/launcher/link/launcher_link.h"

#include <utility>

#include "core/launcher/link/launcher_link_calls.h"

namespace qm {

void VerbRpcStop::request() {
    // The flag is raised before the wakes run, so a waiter that registered and then found it
    // lowered is woken.
    requested_.store(true);
    wakes_.notify();
}

void VerbRpcStop::reset() {
    requested_.store(false);
}

bool VerbRpcStop::requested() const {
    return requested_.load();
}

VerbRpcStop::Wake VerbRpcStop::on_request(std::function<void()> wake) {
    return wakes_.add(std::move(wake));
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
