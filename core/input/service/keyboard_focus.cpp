#include "core/input/service/keyboard_focus.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/host/host_core.h"
#include "core/input/routing/input_routing_state.h"
#include "core/input/service/hide_policy_application.h"
#include "core/input/service/key_router.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/swallow_scope.h"
#include "core/surface/surface_queue.h"
#include "core/surface/surface_requests.h"
#include "platform/api/input_hooks.h"

namespace qm {
namespace {

// The HostState and panel locks held.
bool surface_visible(const InputRoutingState& routing, const PanelState& panel,
                     std::string_view surface) {
    if (surface == kHistorySurface) {
        return routing.history_window_visible;
    }
    if (surface == kPanelSurface) {
        return panel.window_visible;
    }
    if (surface == kMainSurface) {
        return routing.management_window_visible;
    }
    return false;
}

// Keys routed to the previous keyboard surface must not reach the new one: every surface's
// requests go stale and the routed kinds leave the queue (the others keep their order). The main
// window that hands the keyboard to another of our windows no longer owns what it started.
void drop_routed_requests(HostState& state, std::string_view new_owner) {
    SurfaceBookkeeping& book = state.surface_bookkeeping;
    if (state.input_routing.keyboard_focus_surface == kMainSurface && new_owner != kMainSurface) {
        ++book.management_window_gen;
    }
    ++book.clipboard_generation.surface_gen;
    ++book.panel_generation.surface_gen;
    ++book.main_generation.surface_gen;
    std::erase_if(book.surface_queue, [](const SurfaceQueueEntry& entry) {
        return is_routed_kind(entry.request.kind);
    });
}

void push_routing_activated(const HostCore& host, HostState& state, std::string_view surface) {
    const bool clipboard = surface == kHistorySurface;
    const SurfaceRequestKind kind = clipboard ? SurfaceRequestKind::ClipboardRoutingActivated
                                              : SurfaceRequestKind::SurfaceRoutingActivated;
    (void)host.services->surfaces->push_surface_request(
        state, {.kind = kind_byte(kind),
                .payload = Json{{"surface", std::string(surface)}},
                .name = "The keyboard routing notice"});
}

// The focus request with the state locked.
void hand_keyboard_to(const HostCore& host, HostState& state, std::string_view surface_name) {
    InputRoutingState& routing = state.input_routing;
    const bool clipboard = surface_name == kHistorySurface;
    const bool panel = surface_name == kPanelSurface;
    bool owner_changes = false;
    {
        const auto panel_state = host.panel->lock();
        if (!surface_visible(routing, *panel_state, surface_name)) {
            return;
        }
        // A no-focus session of the history window, or a panel shown without focus, always
        // hands the keyboard over anew: their key routing must be set up again.
        owner_changes = (clipboard && routing.clipboard_no_focus_session) ||
                        (panel && panel_state->shown_without_focus) ||
                        routing.keyboard_focus_surface != surface_name;
        if (!owner_changes && clipboard) {
            panel_state->shown_without_focus = false;
            panel_state->fake_focus = false;
        }
    }
    if (owner_changes) {
        drop_routed_requests(state, surface_name);
    }
    routing.keyboard_focus_surface = std::string(surface_name);
    if (!owner_changes && clipboard) {
        return;
    }

    end_no_focus_keyboard_session(host, state);
    routing.deactivation_recheck_pending = false;
    routing.fake_focus = false;
    routing.clipboard_no_focus_session = false;
    routing.caps_lock_held_at_takeover = false;
    if (clipboard) {
        routing.fake_focus = state.clip_config.enable_no_focus_mode;
        routing.clipboard_routing_active = true;
        routing.foreground_is_host_hint = true;
    } else {
        routing.clipboard_routing_active = false;
        routing.foreground_is_host_hint = false;
    }
    routing.no_focus_state_changed = true;
    {
        const auto panel_state = host.panel->lock();
        panel_state->shown_without_focus = false;
        if (owner_changes) {
            panel_state->fake_focus = panel;
        } else if (!panel) {
            panel_state->fake_focus = false;
        }
    }
    if (owner_changes) {
        push_routing_activated(host, state, surface_name);
    }
}

}  // namespace

void request_host_keyboard_focus(const HostCore& host, std::string_view surface_name) {
    auto state = host.state->lock();
    hand_keyboard_to(host, *state, surface_name);
    // The grabs follow the keyboard's new owner before its next key.
    request_swallow_scope_update(host, *state);
}

void arm_no_focus_keyboard_capture(const HostCore& host) {
    // Read before the lock: the key state may ask the desktop.
    const bool caps_held = caps_lock_held_now(host);
    auto state = host.state->lock();
    arm_no_focus_keyboard_capture(host, *state, caps_held);
}

void arm_no_focus_keyboard_capture(const HostCore& host, HostState& state, bool caps_held) {
    InputRoutingState& routing = state.input_routing;
    routing.deactivation_recheck_pending = false;
    if (state.clip_config.enable_no_focus_mode && routing.history_window_visible) {
        routing.fake_focus = true;
        routing.clipboard_no_focus_session = true;
        // While the session runs the window layer shows the window without activating it
        // (clipboard_noactivate_wanted); the hide policy and the key routing go by this flag.
        routing.clipboard_shown_without_focus = true;
        take_keyboard_target(host, state);
        if (caps_held) {
            routing.caps_lock_held_at_takeover = true;
        }
    } else {
        routing.clipboard_no_focus_session = false;
        routing.fake_focus = false;
    }
    routing.no_focus_state_changed = true;
    // On X11 a key can be withheld only when it was grabbed before its press: the grabs must be
    // in place before the user's first key, not follow it.
    request_swallow_scope_update(host, state);
}

bool caps_lock_held_now(const HostCore& host) {
    return host.platform->input_hooks->is_key_down(kVkCapital);
}

}  // namespace qm
