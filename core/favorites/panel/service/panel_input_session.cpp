#include "core/favorites/panel/service/panel_input_session.h"

#include <memory>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/conversions/favorite_clip_items.h"
#include "core/host/host_core.h"
#include "core/input/service/hide_policy_application.h"
#include "core/input/service/paste_target_service.h"
#include "core/input/target/foreground_tracking.h"
#include "core/input/target/paste_target.h"
#include "core/surface/service/surface_gates.h"
#include "core/surface/service/surface_queue_service.h"
#include "core/util/text.h"
#include "platform/api/window_system.h"

namespace qm {

std::string panel_session_stale_text() {
    return process_ui_string("面板输入会话已失效，已停止粘贴。",
                             "The panel's input session has ended; pasting stopped.");
}

namespace {

using K = SurfaceRequestKind;

std::unexpected<std::string> stale() {
    return std::unexpected(panel_session_stale_text());
}

const void* host_identity(const HostCore& host) {
    return host.state.get();
}

// A request a panel action may start from: the panel's own routed request, or the routing
// activation that names the panel.
bool addressed_to_panel(const SurfaceRequest& request) {
    if (request.kind == kind_byte(K::PanelRoutedKey)) {
        return true;
    }
    return request.kind == kind_byte(K::SurfaceRoutingActivated) &&
           request_surface_name(request) == kPanelSurface;
}

// The host-state part of check_panel_input_session (the HostState and panel locks held; the
// quick-paste session's is taken inside them).
bool session_is_live(const HostCore& host, const HostState& state, const PanelState& panel,
                     const PanelInputSession& session) {
    const InputRoutingState& r = state.input_routing;
    const SurfaceGeneration& generation = state.surface_bookkeeping.panel_generation;
    if (session.panel_window == 0 || session.panel_window != state.panel_window) {
        return false;
    }
    if (session.window_input_generation != generation.surface_gen ||
        session.input_generation != generation.routed_gen) {
        return false;
    }
    if (session.folder_id != panel.folder_id) {
        return false;
    }
    if (!state.history_window_active || !state.surface_bookkeeping.panel_window_open) {
        return false;
    }
    if (!panel.window_visible || panel.spa_overlay_open) {
        return false;
    }
    if (r.route_owner_surface == kPanelSurface) {
        return false;
    }
    if (session.no_focus != panel.shown_without_focus || session.fake_focus != panel.fake_focus) {
        return false;
    }
    if (session.active_input_surface != r.keyboard_focus_surface) {
        return false;
    }
    if (r.history_window_visible && r.clipboard_no_focus_session && !session.fake_focus) {
        return false;
    }
    return !host.quick_paste->lock()->visible && !super_menu_shown(*host.services->super_menu);
}

// The window a capture aims at (algorithm: the foreground window when it is none of ours, else
// the newest external one of the recent list, else the remembered paste target); 0 for none.
WindowHandle candidate_target(const HostCore& host, const InputDesktop& desktop,
                              WindowHandle foreground, WindowHandle panel_window) {
    const auto remembered = [&] { return host.state->lock()->input_routing.last_external_window; };
    if (desktop.target.headless) {
        return remembered();
    }
    if (foreground != 0) {
        const platform::WindowSystem* windows = desktop.target.windows.get();
        const bool own = is_host_window(*host.state->lock(), foreground, windows,
                                        desktop.target.own_process, false);
        if (!own) {
            return foreground;
        }
    }
    if (desktop.target.windows && host.foreground) {
        if (const WindowHandle recent =
                find_last_external_window(*host.foreground, panel_window, *desktop.target.windows,
                                          desktop.target.own_process)) {
            return recent;
        }
    }
    return remembered();
}

}  // namespace

WindowHandle panel_foreground_window(const HostCore& host) {
    const InputDesktop desktop = host_input_desktop(host);
    if (desktop.target.headless || !desktop.target.windows) {
        return 0;
    }
    return desktop.target.windows->foreground_window();
}

Expected<PanelInputSession, std::string> resolve_panel_paste_target(
    const HostCore& host, const std::optional<SurfaceRequestEnvelope>& request,
    bool require_target) {
    if (request &&
        (!addressed_to_panel(request->request) || !accept_surface_request(host, *request))) {
        return stale();
    }
    PanelInputSession session{.request = request, .host = host_identity(host)};
    {
        const auto state = host.state->lock();
        const InputRoutingState& r = state->input_routing;
        const auto panel = host.panel->lock();
        session.folder_id = panel->folder_id;
        session.panel_window = state->panel_window;
        session.window_input_generation = state->surface_bookkeeping.panel_generation.surface_gen;
        session.input_generation = state->surface_bookkeeping.panel_generation.routed_gen;
        session.no_focus = panel->shown_without_focus;
        session.fake_focus = panel->fake_focus;
        session.active_input_surface = r.keyboard_focus_surface;
    }
    const InputDesktop desktop = host_input_desktop(host);
    const WindowHandle foreground = panel_foreground_window(host);
    const WindowHandle candidate =
        candidate_target(host, desktop, foreground, session.panel_window);
    if (candidate == 0) {
        if (require_target) {
            return std::unexpected(std::string(kNoInputTargetText));
        }
    } else if (Expected<InputTarget, std::string> target =
                   capture_input_target(desktop.target, candidate)) {
        session.target = *target;
    } else if (require_target) {
        return std::unexpected(std::move(target.error()));
    }
    QM_TRY(check_panel_input_session(host, session));
    if (require_target) {
        QM_TRY(check_panel_paste_target(session, foreground));
    }
    return session;
}

Expected<void, std::string> check_panel_input_session(const HostCore& host,
                                                      const PanelInputSession& session) {
    if (session.host != host_identity(host)) {
        return stale();
    }
    // The gate takes the host lock itself, so it runs before the lock is taken here.
    if (session.request && !accept_surface_request(host, *session.request)) {
        return stale();
    }
    const auto state = host.state->lock();
    const auto panel = host.panel->lock();
    if (!session_is_live(host, *state, *panel, session)) {
        return stale();
    }
    return {};
}

Expected<void, std::string> check_panel_paste_target(const PanelInputSession& session,
                                                     WindowHandle foreground) {
    if (!session.target) {
        return std::unexpected(std::string(kNoInputTargetText));
    }
    if (foreground == 0 || foreground == session.target->window ||
        foreground == session.panel_window) {
        return {};
    }
    return std::unexpected(std::string(kPasteTargetChangedText));
}

SurfaceGuard panel_session_guard(const HostCore& host, PanelInputSession session) {
    auto held = std::make_shared<const std::pair<HostCore, PanelInputSession>>(
        clone_host_handle(host), std::move(session));
    return [held]() { return check_panel_input_session(held->first, held->second); };
}

SurfaceGuard panel_paste_guard(const HostCore& host, PanelInputSession session) {
    auto held = std::make_shared<const std::pair<HostCore, PanelInputSession>>(
        clone_host_handle(host), std::move(session));
    return [held]() -> Expected<void, std::string> {
        const WindowHandle foreground = panel_foreground_window(held->first);
        QM_TRY(check_panel_input_session(held->first, held->second));
        return check_panel_paste_target(held->second, foreground);
    };
}

Json panel_state_json(const HostCore& host) {
    const auto state = host.state->lock();
    const SurfaceGeneration& generation = state->surface_bookkeeping.panel_generation;
    const auto panel = host.panel->lock();
    Json reply = Json::object();
    reply["visible"] = panel->window_visible;
    reply["noFocus"] = panel->shown_without_focus;
    reply["fakeFocus"] = panel->fake_focus;
    reply["hwnd"] = static_cast<std::int64_t>(state->panel_window);
    reply["folderId"] = panel->folder_id ? Json(*panel->folder_id) : Json(nullptr);
    reply["presentationGeneration"] = panel->presentation_generation;
    reply["windowInputGeneration"] = generation.surface_gen;
    reply["inputGeneration"] = generation.routed_gen;
    return reply;
}

bool record_panel_navigation(const HostCore& host, std::uint64_t presentation_generation,
                             WindowHandle window, bool can_go_back, std::string_view folder_id) {
    const auto state = host.state->lock();
    const auto panel = host.panel->lock();
    if (window == 0 || !panel->window_visible || window != state->panel_window ||
        !state->history_window_active || !state->surface_bookkeeping.panel_window_open ||
        presentation_generation != panel->presentation_generation) {
        return false;
    }
    const std::string_view folder = trim_unicode(folder_id);
    if (!folder.empty() && folder != kDetachedOrphansFolder) {
        if (panel->folder_id != folder) {
            // Requests aimed at the old folder must not run against the new one.
            discard_panel_surface_requests(*state);
        }
        panel->folder_id = std::string(folder);
    }
    panel->can_go_back = can_go_back;
    return true;
}

}  // namespace qm
