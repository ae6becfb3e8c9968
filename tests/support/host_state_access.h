#pragma once
// What tests most often do to a host's lock-guarded state, each as one call: give a host a fresh
// state, take the events queued on it, set the records and window handles a test starts from and
// read the flags it checks. The calls take the HostState lock in host_state_access.cpp, so that
// a test that needs no more than these includes the host handle only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/host/host_events.h"
#include "core/host/host_handle.h"
#include "core/util/json.h"

namespace qm::test {

// A fresh HostState behind its lock, for a host assembled by hand.
std::shared_ptr<Guarded<HostState>> fresh_host_state();

// The host's queue of change events (HostState::events), which the contexts' event sinks feed.
std::shared_ptr<HostEventQueue> host_event_queue(const HostCore& host);

// The events queued on the host, taken from it (drain_host_events under the HostState lock).
std::vector<HostEvent> take_host_events(const HostCore& host);

// The data-location settings' default data root.
void set_default_data_root(const HostCore& host, std::filesystem::path root);

// The host's text actions (HostState::text_actions), one object per action.
void set_host_text_actions(const HostCore& host, std::vector<Json> actions);
std::vector<Json> host_text_actions(const HostCore& host);
// Appends one action to them.
void add_host_text_action(const HostCore& host, Json action);

// The window handles the host keeps for its windows (0: none registered).
void set_history_window_handle(const HostCore& host, WindowHandle window);
void set_overlay_window_handle(const HostCore& host, WindowHandle window);
WindowHandle overlay_window_handle(const HostCore& host);
WindowHandle prompt_window_handle(const HostCore& host);

// The browser sessions the host holds open.
std::size_t web_session_count(const HostCore& host);

}  // namespace qm::test
