#include "core/surface/service/clipboard_rows/clipboard_session_checks.h"

#include "core/host/host_core.h"
#include "core/input/routing/input_routing_state.h"
#include "core/util/hex.h"

#include <string_view>

namespace qm {
namespace {

using K = SurfaceRequestKind;

const void* host_identity(const HostCore& host) {
    return host.state.get();
}

std::string show_token_text(const HostState& state) {
    return hex_lower(
        std::string_view(reinterpret_cast<const char*>(state.clipboard_show_token.data()),
                         state.clipboard_show_token.size()));
}

// The requests the history window acts on: its routed keys (kinds 25 to 29 and 31 to 33) and
// the routing activation (30) when it names the history window.
bool answered_by_clipboard_window(const SurfaceRequest& request) {
    const std::uint8_t kind = request.kind;
    if ((kind >= 25 && kind <= 29) || (kind >= 31 && kind <= 33))
        return true;
    return kind == kind_byte(K::SurfaceRoutingActivated) &&
           request_surface_name(request) == kClipboardSurface;
}

}  // namespace

std::string clipboard_session_expired_text() {
    return "剪贴板操作会话已失效，已停止复制。";
}

Expected<ClipboardSessionSnapshot, std::string> HostClipboardSessions::snapshot_clipboard_session(
    const HostCore& host, const std::optional<SurfaceRequest>& request) const {
    const auto state = host.state->lock();
    ClipboardSessionSnapshot snapshot{
        .request = request,
        .session_token = show_token_text(*state),
        .host = host_identity(host),
        .clipboard_window = state->clipboard_window,
        .window_input_generation = state->clipboard_input_revision,
        .input_generation = state->surface_bookkeeping.clipboard_generation.surface_gen,
        .presentation_generation = state->clipboard_presentation_revision,
    };
    QM_TRY(check_clipboard_copy_session(host, *state, snapshot));
    return snapshot;
}

Expected<void, std::string> HostClipboardSessions::check_clipboard_copy_session(
    const HostCore& host, const HostState& state, const ClipboardSessionSnapshot& snapshot) const {
    const InputRoutingState& r = state.input_routing;
    const bool same_session =
        snapshot.host == host_identity(host) && snapshot.clipboard_window != 0 &&
        snapshot.clipboard_window == state.clipboard_window &&
        snapshot.window_input_generation == state.clipboard_input_revision &&
        snapshot.input_generation == state.surface_bookkeeping.clipboard_generation.surface_gen &&
        snapshot.presentation_generation == state.clipboard_presentation_revision &&
        snapshot.session_token == show_token_text(state);
    const bool window_usable = state.clipboard_window_active && state.clipboard_surface_live &&
                               r.clipboard_window_visible && !r.clipboard_collapsed &&
                               !r.clipboard_edge_hidden && !r.clipboard_editing &&
                               !r.clipboard_spa_modal_open && !r.clipboard_keyboard_hold &&
                               !r.clipboard_modal_hold;
    const bool request_answered =
        !snapshot.request || answered_by_clipboard_window(*snapshot.request);
    if (!same_session || !window_usable || !request_answered)
        return std::unexpected(clipboard_session_expired_text());
    return {};
}

}  // namespace qm
