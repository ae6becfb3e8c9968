#include "core/surface/service/fifo_preview/fifo_keyboard_capture.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "core/host/host_core.h"
#include "core/input/service/key_router.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/swallow_scope.h"
#include "core/surface/service/fifo_preview/fifo_preview_requests.h"
#include "platform/api/platform.h"
#include "platform/api/window_system.h"

namespace qm {

namespace {

std::unexpected<std::string> fail(std::string_view text) {
    return std::unexpected(std::string(text));
}

WindowHandle foreground_now(const HostCore& host) {
    return host.platform->windows->foreground_window();
}

bool session_live(const HostCore& host, const HostState& state, const FifoPreviewSession& session) {
    return validate_fifo_preview_session(host, state, session).has_value();
}

// Whether the history window may take keys for the foreground window: its own window in front,
// or with the no-focus mode the application it was shown over; ready for keys (shown, not
// folded, tucked, moved or editing, no modal, no quick paste, super menu or panel holding the
// keys, no Escape of a released route pending) and no drag and drop routing the input.
bool routing_allows(const HostCore& host, const HostState& state, WindowHandle foreground) {
    if (foreground == 0 || !state.input_routing.native_drop_route.empty()) {
        return false;
    }
    if (foreground != state.clipboard_window && !state.clip_config.enable_no_focus_mode) {
        return false;
    }
    return no_focus_capture_possible(state, *host.panel->lock(), *host.services->super_menu,
                                     foreground);
}

// The running capture, when the host keyboard runs one.
bool capture_running(const KeyboardSessionState& keyboard) {
    return keyboard.no_focus_session.active && keyboard.fifo.session.has_value();
}

bool is_current(const KeyboardSessionState& keyboard, const FifoKeyCaptureHandle& handle) {
    return handle.live && handle.keyboard == keyboard.session_token && capture_running(keyboard) &&
           keyboard.fifo.session->first_token == handle.session_token &&
           keyboard.fifo.session->second_token == handle.revision &&
           keyboard.fifo.revision == handle.host_revision;
}

// The rule of a capture's targets: none is None, none repeats, and Cancel is among them unless
// the preview is starting.
bool targets_valid(const FifoKeyCaptureRequest& request) {
    std::unordered_set<FifoFocusTarget, FifoFocusTargetHash> seen;
    bool cancel = false;
    for (const FifoFocusTarget& target : request.targets) {
        if (target.code == FifoFocusCode::None || !seen.insert(target).second) {
            return false;
        }
        cancel = cancel || target.code == FifoFocusCode::Escape;
    }
    return cancel || request.starting;
}

// Whether the running preview session is the one the request asks for.
bool same_capture(const FifoKeyboardSession& running, const FifoKeyCaptureRequest& request) {
    return running.first_token == request.session_token &&
           running.second_token == request.revision && running.tab_ring == request.targets &&
           !running.suspended && running.frozen == request.starting && !request.window_active;
}

// The session upkeep before a capture starts: a running session ends when another window is in
// front or the foreground moved on, and when the routing, the route or its preview session no
// longer hold.
void keep_running_capture_current(const HostCore& host, HostState& state, WindowHandle foreground,
                                  bool routing_ok) {
    KeyboardSessionState& keyboard = state.keyboard_sessions;
    const NoFocusKeyboardSession& running = keyboard.no_focus_session;
    if (!running.active) {
        return;
    }
    if (foreground != running.target_window ||
        running.foreground_epoch != host_foreground_generation(host)) {
        end_no_focus_keyboard_session(host, state);
        return;
    }
    if (!routing_ok || running.route != current_route_values(state) || !keyboard.fifo.session) {
        end_no_focus_keyboard_session(host, state);
    }
}

// The route snapshot a capture takes goes once no capture runs, so that Escape releases the
// route again; the state locked. Asks the hooks for the keys they withhold now.
void settle_keyboard(const HostCore& host, HostState& state) {
    KeyboardSessionState& keyboard = state.keyboard_sessions;
    if (!keyboard.no_focus_session.active) {
        keyboard.route_snapshot.reset();
    }
    request_swallow_scope_update(host, state);
}

FifoKeyCaptureHandle handle_of(const KeyboardSessionState& keyboard,
                               const FifoKeyCaptureRequest& request, bool live) {
    return FifoKeyCaptureHandle{
        .keyboard = keyboard.session_token,
        .session_token = request.session_token,
        .revision = request.revision,
        .host_revision = keyboard.fifo.revision,
        .live = live,
    };
}

// Opens the no-focus session over the foreground window and the preview keyboard's session
// over the request's targets, Tab and the arrows starting from the preview's focus and row.
void open_capture(const HostCore& host, HostState& state, WindowHandle foreground,
                  const FifoKeyCaptureRequest& request) {
    KeyboardSessionState& keyboard = state.keyboard_sessions;
    const KeyboardRouteValues route = current_route_values(state);
    keyboard.route_snapshot = route;
    keyboard.no_focus_session = NoFocusKeyboardSession{
        .active = true,
        .target_window = foreground,
        .route = route,
        .foreground_epoch = host_foreground_generation(host),
    };
    std::vector<std::uint64_t> rows;
    for (const FifoFocusTarget& target : request.targets) {
        if (target.code == FifoFocusCode::Item) {
            rows.push_back(target.item_id);
        }
    }
    FifoKeyboardState& fifo = keyboard.fifo;
    start_fifo_keyboard_session(fifo, request.targets, std::move(rows), request.session_token,
                                request.revision, false, request.starting);
    fifo.selection = fifo.tab_index.contains(request.focus) ? request.focus : FifoFocusTarget{};
    ++fifo.selection_count;
    fifo.anchor = request.selected_row;
}

}  // namespace

Expected<FifoKeyCaptureHandle, std::string> start_fifo_keyboard_capture(
    const HostCore& host, const FifoPreviewSession& session, const FifoKeyCaptureRequest& request) {
    const WindowHandle foreground = foreground_now(host);
    if (!session_live(host, *host.state->lock(), session)) {
        return fail(kFifoKeyboardStaleText);
    }
    Expected<FifoKeyCaptureHandle, std::string> result =
        [&]() -> Expected<FifoKeyCaptureHandle, std::string> {
        auto state = host.state->lock();
        if (!session_live(host, *state, session)) {
            return fail(kFifoPreviewStaleText);
        }
        if (!clipboard_owns_route(*state)) {
            return fail(kFifoKeyboardStaleText);
        }
        const bool routing_ok = routing_allows(host, *state, foreground);
        keep_running_capture_current(host, *state, foreground, routing_ok);
        KeyboardSessionState& keyboard = state->keyboard_sessions;
        if (!routing_ok) {
            settle_keyboard(host, *state);
            return fail(kFifoKeyboardStaleText);
        }
        if (capture_running(keyboard)) {
            const FifoKeyboardSession& running = *keyboard.fifo.session;
            if (std::tie(request.session_token, request.revision) <
                std::tie(running.first_token, running.second_token)) {
                return fail(kFifoKeyboardStaleText);
            }
            if (same_capture(running, request)) {
                return handle_of(keyboard, request, true);
            }
            end_no_focus_keyboard_session(host, *state);
        }
        if (keyboard.fifo.revision == std::numeric_limits<std::uint64_t>::max()) {
            settle_keyboard(host, *state);
            return fail(kFifoKeyboardStaleText);
        }
        if (!targets_valid(request)) {
            settle_keyboard(host, *state);
            return fail(kFifoKeyboardOrderText);
        }
        // The active window receives its own keys: the capture holds no host session then.
        if (!request.window_active) {
            open_capture(host, *state, foreground, request);
        }
        settle_keyboard(host, *state);
        return handle_of(keyboard, request, !request.window_active);
    }();
    if (!result) {
        return result;
    }
    if (!session_live(host, *host.state->lock(), session)) {
        end_fifo_keyboard_capture(host, *result);
        return fail(kFifoKeyboardStaleText);
    }
    return result;
}

void end_fifo_keyboard_capture(const HostCore& host, const FifoKeyCaptureHandle& handle) {
    if (!handle.live) {
        return;
    }
    auto state = host.state->lock();
    KeyboardSessionState& keyboard = state->keyboard_sessions;
    if (handle.keyboard != keyboard.session_token) {
        return;
    }
    if (is_current(keyboard, handle)) {
        end_no_focus_keyboard_session(host, *state);
    }
    settle_keyboard(host, *state);
}

std::vector<FifoPreviewKeyEvent> take_fifo_key_events(const HostCore& host, std::size_t limit) {
    auto state = host.state->lock();
    std::vector<FifoPreviewKeyEvent>& queue = state->keyboard_sessions.fifo.queue;
    const auto count = static_cast<std::ptrdiff_t>(std::min(limit, queue.size()));
    std::vector<FifoPreviewKeyEvent> taken(queue.begin(), queue.begin() + count);
    queue.erase(queue.begin(), queue.begin() + count);
    return taken;
}

bool accept_fifo_key_event(const HostCore& host, const FifoKeyCaptureHandle& handle,
                           const FifoPreviewSession& session, const FifoPreviewKeyEvent& event) {
    if (!handle.live || event.first_token != handle.session_token ||
        event.second_token != handle.revision || event.revision != handle.host_revision) {
        return false;
    }
    const WindowHandle foreground = foreground_now(host);
    const auto state = host.state->lock();
    const KeyboardSessionState& keyboard = state->keyboard_sessions;
    if (!is_current(keyboard, handle) || !session_live(host, *state, session)) {
        return false;
    }
    const NoFocusKeyboardSession& running = keyboard.no_focus_session;
    return foreground == running.target_window &&
           running.foreground_epoch == host_foreground_generation(host) &&
           clipboard_owns_route(*state) && running.route == current_route_values(*state) &&
           routing_allows(host, *state, foreground);
}

}  // namespace qm
