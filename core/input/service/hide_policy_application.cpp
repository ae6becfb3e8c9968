#include "core/input/service/hide_policy_application.h"

#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/swallow_scope.h"
#include "core/model/dismiss_behavior.h"
#include "core/util/time.h"

namespace qm {

namespace {

std::int64_t now_unix_ms() {
    return unix_millis(now_utc());
}

// Queues a request for the history window; without a window layer it goes nowhere, which the
// policy cannot do anything about.
void push_clipboard_request(const SurfaceRequests& surfaces, HostState& state, std::uint8_t kind,
                            std::string_view name) {
    (void)surfaces.push_surface_request(state, {.kind = kind, .name = name});
}

bool clipboard_owns_route(const InputRoutingState& routing) {
    return routing.route_owner_surface == kHistorySurface;
}

}  // namespace

HostWindowHandles host_window_handles(const HostState& state) {
    return HostWindowHandles{
        .clipboard = state.history_window,
        .panel = state.panel_window,
        .main = state.management_window,
        .overlay = state.overlay_window,
        .prompt = state.prompt_window,
    };
}

HostWindowQuery host_window_query(const HostCore& host) {
    return HostWindowQuery{
        .windows = host.platform->windows.get(),
        .own_process = host.platform->system->current_process_id(),
        .headless = host_is_headless(host),
    };
}

bool is_host_window(const HostState& state, WindowHandle window,
                    const platform::WindowSystem* windows, platform::ProcessId own_process,
                    bool headless) {
    return is_host_window(
        host_window_handles(state), window,
        HostWindowQuery{.windows = windows, .own_process = own_process, .headless = headless});
}

HidePolicyHandles hide_policy_handles(const HostCore& host) {
    return HidePolicyHandles{
        .query = host_window_query(host),
        .surfaces = *host.services->surfaces,
        .router = *host.services->input_router,
        .panel = *host.panel,
        .super_menu = *host.services->super_menu,
        .sequential_paste = *host.services->sequential_paste,
        .low_level_hooks = host.low_level_hooks.get(),
        .thread_messages = host.platform->thread_messages.get(),
        .foreground_generation = host_foreground_generation(host),
    };
}

void take_keyboard_target(const HostCore& host, HostState& state) {
    take_keyboard_target(hide_policy_handles(host), state);
}

void take_keyboard_target(const HidePolicyHandles& handles, HostState& state) {
    const HostWindowQuery& query = handles.query;
    const WindowHandle foreground = query.headless || query.windows == nullptr
                                        ? state.input_routing.current_foreground_window
                                        : query.windows->foreground_window();
    if (take_keyboard_target(state.input_routing, host_window_handles(state), foreground, query,
                             now_unix_ms())) {
        end_no_focus_keyboard_session(handles.router, state);
    }
}

bool foreground_left_target(const HostCore& host, HostState& state, WindowHandle foreground) {
    return foreground_left_target(state.input_routing, host_window_handles(state), foreground,
                                  host_window_query(host), now_unix_ms());
}

HidePolicySnapshot build_hide_policy_snapshot(const HostState& state, bool edge_dockable) {
    const InputRoutingState& r = state.input_routing;
    const DismissBehavior mode = parse_dismiss_behavior(state.clip_config.dismiss_behavior)
                                     .value_or(DismissBehavior::EdgeHide);
    const bool owns_route = clipboard_owns_route(r);
    return HidePolicySnapshot{
        .expand_grace_until = r.expand_grace_until,
        .deactivate_grace_until = r.deactivate_grace_until,
        .mode = mode,
        .visible = r.history_window_visible,
        .pinned = r.clipboard_pinned,
        .pointer_inside = r.clipboard_pointer_inside,
        .fake_focus = r.fake_focus,
        .no_focus_session = r.clipboard_no_focus_session,
        .shown_without_focus = r.clipboard_shown_without_focus,
        .modal_open = r.clipboard_spa_modal_open || r.clipboard_modal_hold ||
                      r.modal_layer_count > 0 || owns_route,
        .collapsed = r.clipboard_collapsed,
        .layout_busy = r.clipboard_layout_busy,
        .ignore_expand_latch = r.ignore_expand_latch,
        .move_active = r.clipboard_moving || r.clipboard_system_moving ||
                       r.moving_surface == kHistorySurface,
        .window_active = state.history_window_active,
        .foreground_is_host = r.foreground_is_host_hint,
        .edge_dockable = mode == DismissBehavior::EdgeHide && edge_dockable,
        .edge_tuck_failed = r.clipboard_edge_peek,
        .overlay_open = r.clipboard_spa_overlay_open || owns_route,
        .webview_ready = r.clipboard_page_ready,
    };
}

namespace {

// The verdict's changes, without the swallow scope.
void apply_verdict(const HidePolicyHandles& handles, HostState& state,
                   const HidePolicyVerdict& verdict, HidePolicyTrigger trigger) {
    const SurfaceRequests& surfaces = handles.surfaces;
    InputRoutingState& r = state.input_routing;
    r.ignore_expand_latch = verdict.ignore_expand_latch;

    switch (verdict.fake_focus_change) {
        case FakeFocusChange::Set:
            r.deactivation_recheck_pending = false;
            r.fake_focus = true;
            take_keyboard_target(handles, state);
            break;
        case FakeFocusChange::Clear:
            r.deactivation_recheck_pending = false;
            if (r.fake_focus) {
                // Keys the window queued while it held the keyboard must not run after it let go.
                surfaces.discard_history_surface_requests(state);
            }
            r.fake_focus = false;
            break;
        case FakeFocusChange::Keep:
            break;
    }

    switch (verdict.action) {
        case HideAction::None:
            return;
        case HideAction::Collapse:
            if (trigger == HidePolicyTrigger::Outside) {
                r.expand_grace_until = 0;
            }
            if (!r.clipboard_collapsed) {
                r.clipboard_collapsed = true;
                push_clipboard_request(surfaces, state, kCollapseClipboardRequest,
                                       "The history window's fold request");
            }
            return;
        case HideAction::Expand:
            if (r.clipboard_collapsed) {
                r.clipboard_collapsed = false;
                r.expand_grace_until = now_unix_ms() + kExpandGraceMs;
                push_clipboard_request(surfaces, state, kExpandClipboardRequest,
                                       "The history window's unfold request");
            }
            return;
        case HideAction::Edge:
            r.clipboard_edge_peek = false;
            if (!r.clipboard_edge_hidden) {
                r.clipboard_edge_hidden = true;
                push_clipboard_request(surfaces, state, kTuckClipboardToEdgeRequest,
                                       "The history window's tuck request");
            }
            return;
        case HideAction::Hide:
            if (!r.history_window_visible) {
                return;
            }
            surfaces.discard_surface_requests(state, kHistorySurface);
            surfaces.discard_surface_activation_requests(state, kHistorySurface);
            r.history_window_visible = false;
            r.clipboard_routing_active = false;
            r.clipboard_edge_hidden = false;
            end_no_focus_keyboard_session(handles.router, state);
            r.deactivation_recheck_pending = false;
            r.fake_focus = false;
            r.clipboard_shown_without_focus = false;
            r.clipboard_no_focus_session = false;
            push_clipboard_request(surfaces, state, kHideClipboardRequest,
                                   "The history window's hide request");
            r.no_focus_state_changed = true;
            return;
    }
}

}  // namespace

void apply_hide_policy_verdict(const HostCore& host, HostState& state,
                               const HidePolicyVerdict& verdict, HidePolicyTrigger trigger) {
    apply_hide_policy_verdict(hide_policy_handles(host), state, verdict, trigger);
}

void apply_hide_policy_verdict(const HidePolicyHandles& handles, HostState& state,
                               const HidePolicyVerdict& verdict, HidePolicyTrigger trigger) {
    apply_verdict(handles, state, verdict, trigger);
    // A fake focus set or cleared, or a hidden window, changes which keys are withheld.
    request_swallow_scope_update(handles.low_level_hooks, handles.thread_messages, handles.panel,
                                 handles.super_menu, handles.sequential_paste, state);
}

}  // namespace qm
