#include "core/input/service/paste_session/clipboard_copy_sessions.h"

#include <utility>

#include "core/host/host_core.h"
#include "core/input/service/paste_session/history_window_readers.h"
#include "core/surface/service/surface_gates.h"
#include "core/util/uuid.h"

namespace qm {

namespace {

// The window's session as the host state holds it now.
ClipboardSessionSnapshot current_session(const HostCore& host, const HostState& state,
                                         std::optional<SurfaceRequest> request) {
    return ClipboardSessionSnapshot{
        .request = std::move(request),
        .session_token = uuid_to_hex(state.clipboard_show_token),
        .host = host.state.get(),
        .history_window = state.history_window,
        .window_input_generation = state.clipboard_input_revision,
        .input_generation = state.surface_bookkeeping.clipboard_generation.routed_gen,
        .presentation_generation = state.clipboard_presentation_revision,
    };
}

bool same_showing(const ClipboardSessionSnapshot& snapshot, const ClipboardSessionSnapshot& now) {
    return snapshot.host == now.host && snapshot.history_window != 0 &&
           snapshot.history_window == now.history_window &&
           snapshot.session_token == now.session_token &&
           snapshot.window_input_generation == now.window_input_generation &&
           snapshot.input_generation == now.input_generation &&
           snapshot.presentation_generation == now.presentation_generation;
}

}  // namespace

bool history_surface_request_live(const HostCore& host, const HostState& state,
                                    const SurfaceRequest& request) {
    return addressed_to_history_window(request) && routed_request_admitted(host, state, request);
}

Expected<ClipboardSessionSnapshot, std::string> HostClipboardSessions::snapshot_clipboard_session(
    const HostCore& host, const std::optional<SurfaceRequest>& request) const {
    const auto state = host.state->lock();
    ClipboardSessionSnapshot snapshot = current_session(host, *state, request);
    QM_TRY(check_clipboard_copy_session(host, *state, snapshot));
    return snapshot;
}

Expected<void, std::string> HostClipboardSessions::check_clipboard_copy_session(
    const HostCore& host, const HostState& state, const ClipboardSessionSnapshot& snapshot) const {
    const bool live =
        same_showing(snapshot, current_session(host, state, std::nullopt)) &&
        state.history_surface_live && history_window_at_hand(state) &&
        !state.input_routing.clipboard_keyboard_hold &&
        (!snapshot.request || history_surface_request_live(host, state, *snapshot.request));
    if (!live) {
        return std::unexpected(std::string(kCopySessionStaleText));
    }
    return {};
}

}  // namespace qm
