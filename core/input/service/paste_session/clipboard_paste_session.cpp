#include "core/input/service/paste_session/clipboard_paste_session.h"

#include <utility>

#include "core/host/host_core.h"
#include "core/input/service/paste_session/history_window_readers.h"
#include "core/input/service/paste_target_service.h"
#include "core/input/target/foreground_tracking.h"
#include "core/input/target/paste_target.h"
#include "core/surface/service/surface_gates.h"
#include "platform/api/window_system.h"

namespace qm {

namespace {

std::string stale() {
    return std::string(kPasteSessionStaleText);
}

const void* host_identity(const HostCore& host) {
    return host.state.get();
}

WindowHandle current_foreground(const InputDesktop& desktop) {
    if (desktop.target.headless || !desktop.target.windows) {
        return 0;
    }
    return desktop.target.windows->foreground_window();
}

// The host-state part of verify_paste_session (the HostState and panel locks held; the
// quick-paste session's is taken inside them).
bool session_is_live(const HostCore& host, const HostState& state, const PanelState& panel,
                     const ClipboardPasteSession& session) {
    const InputRoutingState& r = state.input_routing;
    if (session.history_window == 0 || session.history_window != state.history_window ||
        session.clipboard_input_revision != state.clipboard_input_revision ||
        session.clipboard_presentation_revision != state.clipboard_presentation_revision ||
        session.clipboard_show_token != state.clipboard_show_token ||
        session.current_foreground_window != r.current_foreground_window) {
        return false;
    }
    if (!history_window_at_hand(state) || r.clipboard_spa_overlay_open ||
        r.route_owner_surface == kHistorySurface) {
        return false;
    }
    if (panel.window_visible && panel.front_surface) {
        return false;
    }
    return !host.quick_paste->lock()->visible;
}

}  // namespace

struct ClipboardOperationLease::Holder {
    explicit Holder(HostCore h) : host(std::move(h)) {}
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() {
        const auto state = host.state->lock();
        if (state->clipboard_operations_in_progress > 0) {
            --state->clipboard_operations_in_progress;
        }
    }

    HostCore host;
};

ClipboardOperationLease::ClipboardOperationLease(const HostCore& host, HostState& state) {
    ++state.clipboard_operations_in_progress;
    holder_ = std::make_shared<Holder>(host);
}

Expected<SurfacePasteContext, std::string> remember_surface_paste_target(
    const HostCore& host, const std::optional<SurfaceRequest>& request) {
    const ClipboardSessions& sessions = *host.services->clipboard_sessions;
    QM_ASSIGN_OR_RETURN(ClipboardSessionSnapshot snapshot,
                        sessions.snapshot_clipboard_session(host, request));

    const InputDesktop desktop = host_input_desktop(host);
    WindowHandle history_window = 0;
    WindowHandle last_external = 0;
    {
        const auto state = host.state->lock();
        history_window = state->history_window;
        last_external = state->input_routing.last_external_window;
    }
    WindowHandle window = last_external;
    if (!desktop.target.headless && desktop.target.windows && host.foreground) {
        if (const WindowHandle recent =
                find_last_external_window(*host.foreground, history_window,
                                          *desktop.target.windows, desktop.target.own_process)) {
            window = recent;
        }
    }
    std::optional<InputTarget> target;
    if (window != 0) {
        QM_TRY_ASSIGN(target, capture_input_target(desktop.target, window));
    }

    std::optional<SurfacePasteContext> context;
    {
        auto state = host.state->lock();
        QM_TRY(sessions.check_clipboard_copy_session(host, *state, snapshot));
        context.emplace(SurfacePasteContext{.target = target,
                                            .session = std::move(snapshot),
                                            .lease = ClipboardOperationLease(host, *state)});
    }
    QM_TRY(verify_clipboard_session_target(host, *context));
    return std::move(*context);
}

Expected<void, std::string> verify_clipboard_session_target(const HostCore& host,
                                                            const SurfacePasteContext& context) {
    {
        const auto state = host.state->lock();
        QM_TRY(host.services->clipboard_sessions->check_clipboard_copy_session(host, *state,
                                                                               context.session));
    }
    if (context.target) {
        return ensure_target_alive(host_input_desktop(host).target, *context.target);
    }
    return {};
}

Expected<void, std::string> verify_paste_session(const HostCore& host,
                                                 const ClipboardPasteSession& session,
                                                 WindowHandle foreground) {
    if (session.host != host_identity(host)) {
        return std::unexpected(stale());
    }
    if (session.request && !accept_surface_request(host, *session.request)) {
        return std::unexpected(stale());
    }
    const auto state = host.state->lock();
    const auto panel = host.panel->lock();
    if (!session_is_live(host, *state, *panel, session)) {
        return std::unexpected(stale());
    }
    if (foreground != 0 && foreground != session.history_window &&
        foreground != session.target.window) {
        return std::unexpected(std::string(kPasteTargetMovedText));
    }
    return {};
}

Expected<ClipboardPasteSession, std::string> resolve_clipboard_paste_target(
    const HostCore& host, const std::optional<SurfaceRequestEnvelope>& request) {
    if (request && (!addressed_to_history_window(request->request) ||
                    !accept_surface_request(host, *request))) {
        return std::unexpected(stale());
    }
    ClipboardPasteSession session{.request = request, .host = host_identity(host)};
    WindowHandle last_external = 0;
    {
        const auto state = host.state->lock();
        session.history_window = state->history_window;
        session.clipboard_input_revision = state->clipboard_input_revision;
        session.clipboard_presentation_revision = state->clipboard_presentation_revision;
        session.clipboard_show_token = state->clipboard_show_token;
        session.current_foreground_window = state->input_routing.current_foreground_window;
        last_external = state->input_routing.last_external_window;
    }
    const InputDesktop desktop = host_input_desktop(host);
    if (desktop.target.headless) {
        QM_TRY_ASSIGN(session.target, capture_input_target(desktop.target, last_external));
    } else {
        QM_TRY_ASSIGN(session.target, resolve_paste_target(host));
    }
    QM_TRY(verify_paste_session(host, session, current_foreground(desktop)));
    return session;
}

}  // namespace qm
