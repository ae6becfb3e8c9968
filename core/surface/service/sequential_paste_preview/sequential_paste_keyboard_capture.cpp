#include "core/surface/service/sequential_paste_preview/sequential_paste_keyboard_capture.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "core/host/host_core.h"
#include "core/input/service/key_router.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/swallow_scope.h"
#include "core/surface/service/sequential_paste_preview/sequential_paste_preview_requests.h"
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

bool session_live(const HostCore& host, const HostState& state, const SequentialPastePreviewSession& session) {
    return validate_sequential_paste_preview_session(host, state, session).has_value();
}

// Whether the history window may take keys for the foreground window: its own window in front,
// or with the no-focus mode the application it was shown over; ready for keys (shown, not
// folded, tucked, moved or editing, no modal, no quick paste, super menu or panel holding the
// keys, no Escape of a released route pending) and no drag and drop routing the input.
bool routing_allows(const HostCore& host, const HostState& state, WindowHandle foreground) {
    if (foreground == 0 || !state.input_routing.native_drop_route.empty()) {
        return false;
    }
    if (foreground != state.history_window && !state.clip_config.enable_no_focus_mode) {
        return false;
    }
    return no_focus_capture_possible(state, *host.panel->lock(), *host.services->super_menu,
                                     foreground);
}

// The running capture, when the host keyboard runs one.
bool capture_running(const KeyboardSessionState& keyboard) {
    return keyboard.no_focus_session.active && keyboard.sequential_paste.session.has_value();
}

bool is_current(const KeyboardSessionState& keyboard, const SequentialPasteKeyCaptureHandle& handle) {
    return handle.live && handle.keyboard == keyboard.session_token && capture_running(keyboard) &&
           keyboard.sequential_paste.session->first_token == handle.session_token &&
           keyboard.sequential_paste.session->second_token == handle.revision &&
           keyboard.sequential_paste.revision == handle.host_revision;
}

// The rule of a capture's targets: none is None, none repeats, and Cancel is among them unless
// the preview is starting.
bool targets_valid(const SequentialPasteKeyCaptureRequest& request) {
    std::unordered_set<SequentialPasteFocusTarget, SequentialPasteFocusTargetHash> seen;
    bool cancel = false;
    for (const SequentialPasteFocusTarget& target : request.targets) {
        if (target.code == SequentialPasteFocusCode::None || !seen.insert(target).second) {
            return false;
        }
        cancel = cancel || target.code == SequentialPasteFocusCode::Escape;
    }
    return cancel || request.starting;
}

// Whether the running preview session is the one the request asks for.
bool same_capture(const SequentialPasteKeyboardSession& running, const SequentialPasteKeyCaptureRequest& request) {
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
    if (!routing_ok || running.route != current_route_values(state) || !keyboard.sequential_paste.session) {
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

SequentialPasteKeyCaptureHandle handle_of(const KeyboardSessionState& keyboard,
                               const SequentialPasteKeyCaptureRequest& request, bool live) {
    return SequentialPasteKeyCaptureHandle{
        .keyboard = keyboard.session_token,
        .session_token = request.session_token,
        .revision = request.revision,
        .host_revision = keyboard.sequential_paste.revision,
        .live = live,
    };
}

// Opens the no-focus session over the foreground window and the preview keyboard's session
// over the request's targets, Tab and the arrows starting from the preview's focus and row.
void open_capture(const HostCore& host, HostState& state, WindowHandle foreground,
                  const SequentialPasteKeyCaptureRequest& request) {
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
    for (const SequentialPasteFocusTarget& target : request.targets) {
        if (target.code == SequentialPasteFocusCode::Item) {
            rows.push_back(target.item_id);
        }
    }
    SequentialPasteKeyboardState& sequential_paste = keyboard.sequential_paste;
    start_sequential_paste_keyboard_session(sequential_paste, request.targets, std::move(rows), request.session_token,
                                request.revision, false, request.starting);
    sequential_paste.selection = sequential_paste.tab_index.contains(request.focus) ? request.focus : SequentialPasteFocusTarget{};
    ++sequential_paste.selection_count;
    sequential_paste.anchor = request.selected_row;
}

}  // namespace

Expected<SequentialPasteKeyCaptureHandle, std::string> start_sequential_paste_keyboard_capture(
    const HostCore& host, const SequentialPastePreviewSession& session, const SequentialPasteKeyCaptureRequest& request) {
    const WindowHandle foreground = foreground_now(host);
    if (!session_live(host, *host.state->lock(), session)) {
        return fail(kSequentialPasteKeyboardStaleText);
    }
    Expected<SequentialPasteKeyCaptureHandle, std::string> result =
        [&]() -> Expected<SequentialPasteKeyCaptureHandle, std::string> {
        auto state = host.state->lock();
        if (!session_live(host, *state, session)) {
            return fail(kSequentialPastePreviewStaleText);
        }
        if (!clipboard_owns_route(*state)) {
            return fail(kSequentialPasteKeyboardStaleText);
        }
        const bool routing_ok = routing_allows(host, *state, foreground);
        keep_running_capture_current(host, *state, foreground, routing_ok);
        KeyboardSessionState& keyboard = state->keyboard_sessions;
        if (!routing_ok) {
            settle_keyboard(host, *state);
            return fail(kSequentialPasteKeyboardStaleText);
        }
        if (capture_running(keyboard)) {
            const SequentialPasteKeyboardSession& running = *keyboard.sequential_paste.session;
            if (std::tie(request.session_token, request.revision) <
                std::tie(running.first_token, running.second_token)) {
                return fail(kSequentialPasteKeyboardStaleText);
            }
            if (same_capture(running, request)) {
                return handle_of(keyboard, request, true);
            }
            end_no_focus_keyboard_session(host, *state);
        }
        if (keyboard.sequential_paste.revision == std::numeric_limits<std::uint64_t>::max()) {
            settle_keyboard(host, *state);
            return fail(kSequentialPasteKeyboardStaleText);
        }
        if (!targets_valid(request)) {
            settle_keyboard(host, *state);
            return fail(kSequentialPasteKeyboardOrderText);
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
        end_sequential_paste_keyboard_capture(host, *result);
        return fail(kSequentialPasteKeyboardStaleText);
    }
    return result;
}

void end_sequential_paste_keyboard_capture(const HostCore& host, const SequentialPasteKeyCaptureHandle& handle) {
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

std::vector<SequentialPastePreviewKeyEvent> take_sequential_paste_key_events(const HostCore& host, std::size_t limit) {
    auto state = host.state->lock();
    std::vector<SequentialPastePreviewKeyEvent>& queue = state->keyboard_sessions.sequential_paste.queue;
    const auto count = static_cast<std::ptrdiff_t>(std::min(limit, queue.size()));
    std::vector<SequentialPastePreviewKeyEvent> taken(queue.begin(), queue.begin() + count);
    queue.erase(queue.begin(), queue.begin() + count);
    return taken;
}

bool accept_sequential_paste_key_event(const HostCore& host, const SequentialPasteKeyCaptureHandle& handle,
                           const SequentialPastePreviewSession& session, const SequentialPastePreviewKeyEvent& event) {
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
