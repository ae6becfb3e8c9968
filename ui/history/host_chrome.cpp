#include "ui/history/host_chrome.h"

#include <array>
#include <optional>

#include "core/host/host_core.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/window_move_registry.h"
#include "ui/native/native_host.h"
#include "ui/native/window_geometry.h"
#include "uikit/window.h"

namespace qm {
namespace {

// The tracker's activation of the window; none when it is not tracked (or nothing tracks).
std::optional<bool> tracked_activation(const HostCore& host, WindowHandle window) {
    const WindowMoveRegistry* registry =
        host.low_level_hooks ? host.low_level_hooks->window_moves() : nullptr;
    if (registry == nullptr || window == 0)
        return std::nullopt;
    const std::array<std::uint64_t, 1> windows = {window};
    std::array<std::optional<WindowMoveFlags>, 1> flags;
    registry->read(windows, flags);
    if (!flags[0])
        return std::nullopt;
    return flags[0]->active;
}

bool owns_route(const InputRoutingState& r) {
    return r.route_owner_surface && *r.route_owner_surface == kClipboardSurface;
}

// Whether `window` sits tucked at a screen edge where it is now; none when it is not the host's
// history window or its placement cannot be taken. The window system is asked without the host
// lock.
std::optional<bool> measure_edge_tuck(const HostCore& host, uikit::Window& window) {
    const std::optional<WindowHandle> registered = clipboard_window_handle(host);
    if (!registered || *registered != host_window_handle(window))
        return std::nullopt;
    const std::optional<WindowPlacement> p = capture_window_placement(window);
    if (!p)
        return std::nullopt;
    return detect_edge_tuck(p->visible, p->monitor.work_area, p->monitor.monitor, p->monitors,
                            p->edge_threshold);
}

bool store_edge_tuck(HostState& state, std::optional<bool> tucked) {
    if (tucked)
        state.input_routing.clipboard_edge_dockable = *tucked;
    return state.input_routing.clipboard_edge_dockable;
}

}  // namespace

HostChromeState build_host_chrome_state(const HostCore& host, const HostState& state,
                                        bool edge_tucked) {
    const InputRoutingState& r = state.input_routing;
    const WindowHandle window = state.clipboard_window;
    HostChromeState chrome;
    chrome.window = window;
    chrome.input_revision = state.clipboard_input_revision;
    chrome.presentation_revision = state.clipboard_presentation_revision;
    chrome.dismiss_behavior = parse_dismiss_behavior(state.clip_config.dismiss_behavior)
                                  .value_or(DismissBehavior::EdgeHide);
    chrome.shown = r.clipboard_window_visible;
    chrome.pinned = r.clipboard_pinned;
    chrome.has_fake_focus = r.fake_focus;
    chrome.no_focus_session_active = r.clipboard_no_focus_session;
    chrome.collapsed = r.clipboard_collapsed;
    const bool layer_open = r.clipboard_spa_modal_open || r.clipboard_spa_overlay_open;
    chrome.routed_here = layer_open || (owns_route(r) && r.route_owner_token == 0);
    chrome.in_move = r.clipboard_moving || r.clipboard_system_moving ||
                     r.moving_surface == kClipboardSurface ||
                     (window != 0 && is_window_in_size_move(host, window));
    if (chrome.shown)
        chrome.active = tracked_activation(host, window).value_or(state.clipboard_window_active);
    chrome.foreground =
        state.clipboard_window_focused || (window != 0 && window == r.current_foreground_window);
    chrome.edge_tucked = chrome.dismiss_behavior == DismissBehavior::EdgeHide && edge_tucked;
    chrome.input_engaged = r.clipboard_modal_hold || layer_open || owns_route(r);
    chrome.pointer_entered = r.clipboard_pointer_inside;
    chrome.visibility_record = r.clipboard_window_visible;
    chrome.collapse_marker = r.ignore_expand_latch;
    chrome.shown_without_focus = r.clipboard_shown_without_focus;
    chrome.page_ready = r.clipboard_page_ready;
    chrome.edge_peek = r.clipboard_edge_peek;
    return chrome;
}

bool update_edge_collapsed_flag(const HostCore& host, uikit::Window& window) {
    const std::optional<bool> tucked = measure_edge_tuck(host, window);
    return store_edge_tuck(*host.state->lock(), tucked);
}

HostChromeState snapshot_host_chrome_state(const HostCore& host, uikit::Window& window) {
    const std::optional<bool> tucked = measure_edge_tuck(host, window);
    auto state = host.state->lock();
    return build_host_chrome_state(host, *state, store_edge_tuck(*state, tucked));
}

ClipboardWindowIdentity snapshot_clipboard_window_identity(const HostCore& host) {
    const auto state = host.state->lock();
    const InputRoutingState& r = state->input_routing;
    const SurfaceGeneration& generation = state->surface_bookkeeping.clipboard_generation;
    std::uint8_t show = kClipboardWindowHidden;
    if (r.clipboard_window_visible) {
        show = r.clipboard_shown_without_focus ? kClipboardWindowShownWithoutFocus
                                               : kClipboardWindowShown;
    }
    return ClipboardWindowIdentity{.handle = state->clipboard_window,
                                   .first_counter = generation.surface_gen,
                                   .second_counter = generation.routed_gen,
                                   .show_state = show};
}

}  // namespace qm
