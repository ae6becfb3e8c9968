#include "core/surface/service/surface_gates.h"

#include <spdlog/logger.h>

#include <optional>
#include <string>

#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/input/hide_policy/hide_policy.h"
#include "core/input/service/hide_policy_application.h"
#include "core/input/service/key_router.h"
#include "core/input/service/ll_hooks.h"
#include "core/surface/copy_toast/copy_toast_context.h"
#include "core/surface/service/surface_queue_service.h"
#include "core/surface/surface_request_kinds.h"

namespace qm {

namespace {

using K = SurfaceRequestKind;

constexpr std::uint8_t gate_kind(SurfaceRequestKind k) {
    return kind_byte(k);
}

// An input-routing reset is pending: one a hook or a gate asked for when it found the host lock
// busy, or one the hook procedures asked for when their own context was busy.
bool reset_pending(const HostCore& host) {
    const bool routing_reset = host.input_busy && host.input_busy->load();
    const bool hook_reset =
        host.low_level_hooks && host.low_level_hooks->hook_input_missed().load();
    return routing_reset || hook_reset;
}

// The routed keys that need the keyboard (not the focus-search key nor the activations).
bool needs_keyboard(std::uint8_t k) {
    return (k >= gate_kind(K::RoutedDigit) && k <= gate_kind(K::RoutedBackspace)) ||
           k == gate_kind(K::RoutedChar) || k == gate_kind(K::RoutedEscape) ||
           k == gate_kind(K::RoutedKeystroke);
}

WindowHandle foreground_window(const HostCore& host) {
    if (host_is_headless(host)) {
        return 0;
    }
    return host.platform->windows->foreground_window();
}

// Puts the calling thread's earlier move snapshot back when the check ends, so that a snapshot
// taken for one key never answers a later question on this thread.
class MoveSnapshotScope {
public:
    explicit MoveSnapshotScope(std::optional<WindowMoveSnapshot> previous)
        : previous_(std::move(previous)) {}
    ~MoveSnapshotScope() { restore_surface_move_states(std::move(previous_)); }
    MoveSnapshotScope(const MoveSnapshotScope&) = delete;
    MoveSnapshotScope& operator=(const MoveSnapshotScope&) = delete;

private:
    std::optional<WindowMoveSnapshot> previous_;
};

// Step of the routing gate for keys that need the keyboard; true lets the key go on to the
// window checks. The hook that took the key has already kept it from the application, so a
// busy host is waited for and the pointer is not asked again (a key dropped here would reach
// nobody); only a window the keyboard left since, or one that stopped taking keys, loses it.
bool keyboard_still_ours(const HostCore& host) {
    const WindowHandle foreground = foreground_window(host);
    {
        auto state = host.state->lock();
        auto snapshot = snapshot_surface_move_states(host, *state);
        if (!snapshot) {
            return false;
        }
        const MoveSnapshotScope scope(std::move(*snapshot));
        (void)apply_pending_input_reset(host, *state);
        const InputRoutingState& routing = state->input_routing;
        if (!routing.clipboard_no_focus_session || !routing.history_window_visible) {
            return false;
        }
    }
    auto state = host.state->lock();
    if (rebind_keyboard_target(host, *state, foreground)) {
        return true;
    }
    // The user went on to another application: the window lets the keyboard go.
    InputRoutingState& routing = state->input_routing;
    HidePolicySnapshot snapshot =
        build_hide_policy_snapshot(*state, routing.clipboard_edge_dockable);
    snapshot.foreground_left_target = true;
    const HidePolicyVerdict verdict =
        evaluate_hide_policy_now(HidePolicyTrigger::Foreground, snapshot);
    apply_hide_policy_verdict(host, *state, verdict, HidePolicyTrigger::Foreground);
    discard_history_surface_requests(host, *state);
    return false;
}

bool clipboard_takes_routed_input(const InputRoutingState& routing) {
    return routing.history_window_visible && routing.clipboard_page_ready;
}

// The window checks of the routing gate (the HostState and panel locks held).
bool window_checks_pass(const HostState& state, const PanelState& panel,
                        const SurfaceRequest& request) {
    const InputRoutingState& routing = state.input_routing;
    // A keystroke goes to whatever of the window has its keys, a dialog or menu of it too.
    if (request.kind == gate_kind(K::RoutedKeystroke)) {
        const bool menu_keys = clipboard_menu_holds_keys(state);
        if ((routing.route_owner_surface == kHistorySurface && !menu_keys) ||
            routing.moving_surface == kHistorySurface || routing.clipboard_editing) {
            return false;
        }
        return clipboard_takes_routed_input(routing);
    }
    if (is_clipboard_routed_key(request.kind)) {
        if (routing.clipboard_spa_modal_open || routing.clipboard_spa_overlay_open ||
            routing.route_owner_surface == kHistorySurface ||
            routing.moving_surface == kHistorySurface || routing.clipboard_editing) {
            return false;
        }
        return clipboard_takes_routed_input(routing);
    }
    if (request.kind == gate_kind(K::ClipboardRoutingActivated)) {
        return clipboard_takes_routed_input(routing);
    }
    if (request.kind == gate_kind(K::SurfaceRoutingActivated)) {
        const std::optional<std::string> surface = request_surface_name(request);
        if (surface == kMainSurface) {
            return routing.management_window_visible;
        }
        if (surface == kPanelSurface) {
            return panel.window_visible && panel.page_ready;
        }
        if (surface == kHistorySurface) {
            return clipboard_takes_routed_input(routing);
        }
        return false;
    }
    // PanelRoutedKey
    if (panel.spa_overlay_open || routing.route_owner_surface == kPanelSurface ||
        routing.moving_surface == kPanelSurface || !panel.shown_without_focus ||
        !panel.fake_focus) {
        return false;
    }
    return panel.window_visible && panel.page_ready;
}

// The activation stamp an activating show must carry; none for the kinds that cannot activate.
std::optional<std::uint64_t> current_stamp(const HostState& state, std::uint8_t k) {
    const SurfaceBookkeeping& book = state.surface_bookkeeping;
    if (k == gate_kind(K::ShowClipboard)) {
        return activation_stamp(book, ActivationSurface::Clipboard);
    }
    if (k == gate_kind(K::ShowMain)) {
        return activation_stamp(book, ActivationSurface::Main);
    }
    return std::nullopt;
}

}  // namespace

bool surface_request_allowed(const HostCore& host, const SurfaceRequest& request) {
    if (!is_routed_kind(request.kind)) {
        return true;
    }
    if (needs_keyboard(request.kind) && !keyboard_still_ours(host)) {
        return false;
    }
    const auto state = host.state->lock();
    return window_checks_pass(*state, *host.panel->lock(), request);
}

bool routed_request_admitted(const HostCore& host, const HostState& state,
                             const SurfaceRequest& request) {
    if (!is_routed_kind(request.kind)) {
        return true;
    }
    return !reset_pending(host) && window_checks_pass(state, *host.panel->lock(), request);
}

bool check_request_generation(const HostState& state, const SurfaceRequestEnvelope& envelope) {
    const SurfaceBookkeeping& book = state.surface_bookkeeping;
    const SurfaceRequest& request = envelope.request;
    if (request.kind == gate_kind(K::RoutedEscape) &&
        envelope.host_state_token != book.host_state_token) {
        return false;
    }
    if (request.kind >= kSurfaceRequestKindCount) {
        return is_window_request_kind(request.kind);
    }
    // A routing activation of an unknown surface has no counters to hold it by; it never
    // applies.
    if (request.kind == gate_kind(K::SurfaceRoutingActivated) &&
        !request_generation(book, request)) {
        return false;
    }
    if (!envelope.generation) {
        return true;
    }
    const SurfaceGeneration& taken = *envelope.generation;
    if (is_clipboard_routed_key(request.kind)) {
        return taken == book.clipboard_generation;
    }
    if (request.kind == gate_kind(K::ClipboardRoutingActivated)) {
        return taken.surface_gen == book.clipboard_generation.surface_gen;
    }
    if (request.kind == gate_kind(K::PanelRoutedKey)) {
        return taken == book.panel_generation;
    }
    if (request.kind == gate_kind(K::SurfaceRoutingActivated)) {
        return taken.surface_gen == request_generation(book, request)->surface_gen;
    }
    return true;
}

bool accept_surface_request(const HostCore& host, const SurfaceRequestEnvelope& envelope) {
    const bool routed = is_routed_kind(envelope.request.kind);
    if (routed && reset_pending(host)) {
        return false;
    }
    if (!surface_request_allowed(host, envelope.request)) {
        return false;
    }
    const auto state = host.state->lock();
    if (routed && reset_pending(host)) {
        return false;
    }
    return check_request_generation(*state, envelope);
}

bool should_apply_surface_request(const HostCore& host, const SurfaceRequestEnvelope& envelope) {
    const SurfaceRequest& request = envelope.request;
    const bool routed = is_routed_kind(request.kind);
    if (routed && reset_pending(host)) {
        return false;
    }
    if (!surface_request_allowed(host, request)) {
        return false;
    }
    const auto state = host.state->lock();
    if (routed && reset_pending(host)) {
        return false;
    }
    if (!check_request_generation(*state, envelope) ||
        !surface_request_applies(host, *state, request)) {
        return false;
    }
    if (envelope.activation) {
        const std::optional<std::uint64_t> stamp = current_stamp(*state, request.kind);
        if (!stamp || *stamp != envelope.activation_stamp) {
            return false;
        }
    }
    if (request.kind <= gate_kind(K::UntuckClipboard)) {
        ++state->surface_bookkeeping.clipboard_request_revision;
    }
    return true;
}

bool is_current_activation_request(const HostCore& host, const SurfaceRequestEnvelope& envelope) {
    if (!envelope.activation) {
        return false;
    }
    const auto state = host.state->lock();
    const std::optional<std::uint64_t> stamp = current_stamp(*state, envelope.request.kind);
    if (!stamp || *stamp != envelope.activation_stamp) {
        return false;
    }
    const InputRoutingState& routing = state->input_routing;
    return envelope.request.kind == gate_kind(K::ShowClipboard) ? routing.history_window_visible
                                                                : routing.management_window_visible;
}

bool rebind_keyboard_target(const HostCore& host, HostState& state, WindowHandle foreground) {
    const WindowHandle before = state.input_routing.keyboard_target_window;
    if (foreground_left_target(host, state, foreground)) {
        return false;
    }
    const WindowHandle after = state.input_routing.keyboard_target_window;
    if (after != before && host.log) {
        host.log->info("Rebound clipboard keyboard target old={:#x} new={:#x}", before, after);
    }
    return true;
}

namespace {

// The host state as the kinds' gates read it (surface_request_kinds.cpp), the HostState lock
// held by the caller.
class LockedSurfaceGateState final : public SurfaceGateState {
public:
    LockedSurfaceGateState(const HostCore& host, const HostState& state)
        : host_(host), state_(state) {}

    bool history_window_visible() const override {
        return state_.input_routing.history_window_visible;
    }
    bool clipboard_collapsed() const override { return state_.input_routing.clipboard_collapsed; }
    bool clipboard_edge_hidden() const override {
        return state_.input_routing.clipboard_edge_hidden;
    }
    bool management_window_visible() const override { return state_.input_routing.management_window_visible; }
    // The session's lock inside the HostState lock the caller holds: `visible` changes only
    // under both.
    bool quick_paste_visible() const override { return host_.quick_paste->lock()->visible; }
    // The toast's snapshot: its flag changes only under the HostState lock the caller holds.
    bool copy_toast_visible() const override {
        return qm::copy_toast_visible(*host_.services->copy_toast);
    }
    bool super_menu_shown() const override {
        return qm::super_menu_shown(*host_.services->super_menu);
    }
    // The panel's lock inside the HostState lock the caller holds.
    bool panel_window_visible() const override { return host_.panel->lock()->window_visible; }

private:
    const HostCore& host_;
    const HostState& state_;
};

}  // namespace

bool surface_kind_has_precondition(std::uint8_t kind) {
    const SurfaceKindInfo* info = surface_kind_info(kind);
    return info != nullptr && info->applies != nullptr;
}

bool surface_request_applies(const HostCore& host, const HostState& state,
                             const SurfaceRequest& request) {
    const LockedSurfaceGateState gate_state(host, state);
    return host_surface_kinds().applies(gate_state, request.kind);
}

}  // namespace qm
