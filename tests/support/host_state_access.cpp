/*
 * Reads and writes single pieces of a host's state, taking the HostState lock for one statement
 * per call, so a read followed by a write is two separate critical sections. Callers need a
 * non-null host.state. A const HostCore still permits writes, since constness stops at the shared
 * pointer.
 */
#include "tests/support/host_state_access.h"

#include <utility>

#include "core/host/host_core.h"

namespace qm::test {

std::shared_ptr<Guarded<HostState>> fresh_host_state() {
    return std::make_shared<Guarded<HostState>>();
}

std::shared_ptr<HostEventQueue> host_event_queue(const HostCore& host) {
    // The returned pointer outlives the lock, so the caller then uses the queue without holding
    // HostState.
    return host.state->lock()->events;
}

std::vector<HostEvent> take_host_events(const HostCore& host) {
    return drain_host_events(*host.state->lock());
}

void set_default_data_root(const HostCore& host, std::filesystem::path root) {
    host.state->lock()->data_location.default_root = std::move(root);
}

void set_host_text_actions(const HostCore& host, std::vector<Json> actions) {
    host.state->lock()->text_actions = std::move(actions);
}

std::vector<Json> host_text_actions(const HostCore& host) {
    // The copy is finished before the temporary guard is destroyed, so callers iterate it
    // unlocked.
    return host.state->lock()->text_actions;
}

void add_host_text_action(const HostCore& host, Json action) {
    host.state->lock()->text_actions.push_back(std::move(action));
}

void set_history_window_handle(const HostCore& host, WindowHandle window) {
    host.state->lock()->history_window = window;
}

void set_overlay_window_handle(const HostCore& host, WindowHandle window) {
    host.state->lock()->overlay_window = window;
}

WindowHandle overlay_window_handle(const HostCore& host) {
    return host.state->lock()->overlay_window;
}

WindowHandle prompt_window_handle(const HostCore& host) {
    return host.state->lock()->prompt_window;
}

std::size_t web_session_count(const HostCore& host) {
    return host.state->lock()->web_sessions.size();
}

}  // namespace qm::test
