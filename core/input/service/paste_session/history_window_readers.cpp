#include "core/host/host_core.h"
#include "core/input/service/paste_session/history_window_readers.h"

namespace qm {

bool history_window_has_focus(const HostState& state) {
    if (state.history_window_focused) {
        return true;
    }
    return state.history_window != 0 &&
           state.input_routing.current_foreground_window == state.history_window;
}

bool clipboard_modal_dialog_open(const InputRoutingState& routing) {
    return routing.clipboard_spa_modal_open || routing.clipboard_modal_hold ||
           routing.modal_layer_count > 0;
}

bool history_window_at_hand(const HostState& state) {
    const InputRoutingState& r = state.input_routing;
    return r.history_window_visible && state.history_window_active &&
           history_window_has_focus(state) && !r.clipboard_collapsed &&
           !r.clipboard_edge_hidden && !clipboard_modal_dialog_open(r) && !r.clipboard_editing;
}

bool addressed_to_history_window(const SurfaceRequest& request) {
    if (is_clipboard_routed_key(request.kind) ||
        request.kind == kind_byte(SurfaceRequestKind::ClipboardRoutingActivated)) {
        return true;
    }
    return request.kind == kind_byte(SurfaceRequestKind::SurfaceRoutingActivated) &&
           request_surface_name(request) == kHistorySurface;
}

}  // namespace qm
