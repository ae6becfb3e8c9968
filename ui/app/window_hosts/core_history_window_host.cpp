#include "ui/app/window_hosts/core_history_window_host.h"

#include <spdlog/logger.h>

#include <array>
#include <optional>
#include <utility>

#include "core/commands/quick_paste_session.h"
#include "core/commands/service/surface/host_commands.h"
#include "core/commands/service/window_state/window_state_commands.h"
#include "core/commands/surface_commands.h"
#include "core/config/service/clip_config_service.h"
#include "core/config/service/clip_filters_read.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/drop/service/native_drop_import.h"
#include "core/favorites/panel/panel_state.h"
#include "core/history/sequential_paste/sequential_paste_context.h"
#include "core/history/service/history_clear.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/host/lan_clip_sends.h"
#include "core/host/process_mode.h"
#include "core/host/service/log_export.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/route_ownership.h"
#include "core/input/service/swallow_scope.h"
#include "core/input/service/window_move_registry.h"
#include "core/search/service/process_filter_presets.h"
#include "core/shell/service/reveal_paths.h"
#include "core/surface/service/surface_gates.h"
#include "core/surface/service/surface_queue_service.h"
#include "core/surface/surface_requests.h"
#include "core/util/operation_error.h"
#include "platform/api/platform.h"
#include "platform/api/system_info.h"
#include "ui/app/window_hosts/core_context_menu_host.h"
#include "ui/app/window_hosts/core_drag_host.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/content_drag/drag_tracking.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/context_menu/menu_route_lease.h"
#include "ui/native/focus_handoff.h"
#include "ui/native/native_host.h"
#include "ui/native/window_geometry.h"
#include "uikit/window.h"

namespace qm {
namespace {

// The process marker an isolated start sets.
constexpr std::string_view kIsolatedMarker = "STOWLARK_ISOLATED_INSTANCE";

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
    return r.route_owner_surface && *r.route_owner_surface == kHistorySurface;
}

// Whether `window` sits tucked at a screen edge where it is now; none when it is not the host's
// history window or its placement cannot be taken. The window system is asked without the host
// lock.
std::optional<bool> measure_edge_tuck(const HostCore& host, uikit::Window& window) {
    const std::optional<WindowHandle> registered = history_window_handle(host);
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
    const WindowHandle window = state.history_window;
    HostChromeState chrome;
    chrome.window = window;
    chrome.input_revision = state.clipboard_input_revision;
    chrome.presentation_revision = state.clipboard_presentation_revision;
    chrome.dismiss_behavior = parse_dismiss_behavior(state.clip_config.dismiss_behavior)
                                  .value_or(DismissBehavior::EdgeHide);
    chrome.shown = r.history_window_visible;
    chrome.pinned = r.clipboard_pinned;
    chrome.has_fake_focus = r.fake_focus;
    chrome.no_focus_session_active = r.clipboard_no_focus_session;
    chrome.collapsed = r.clipboard_collapsed;
    const bool layer_open = r.clipboard_spa_modal_open || r.clipboard_spa_overlay_open;
    chrome.routed_here = layer_open || (owns_route(r) && r.route_owner_token == 0);
    chrome.in_move = r.clipboard_moving || r.clipboard_system_moving ||
                     r.moving_surface == kHistorySurface ||
                     (window != 0 && is_window_in_size_move(host, window));
    if (chrome.shown)
        chrome.active = tracked_activation(host, window).value_or(state.history_window_active);
    chrome.foreground =
        state.history_window_focused || (window != 0 && window == r.current_foreground_window);
    chrome.edge_tucked = chrome.dismiss_behavior == DismissBehavior::EdgeHide && edge_tucked;
    chrome.input_engaged = r.clipboard_modal_hold || layer_open || owns_route(r);
    chrome.pointer_entered = r.clipboard_pointer_inside;
    chrome.visibility_record = r.history_window_visible;
    chrome.collapse_marker = r.ignore_expand_latch;
    chrome.shown_without_focus = r.clipboard_shown_without_focus;
    chrome.page_ready = r.clipboard_page_ready;
    chrome.edge_peek = r.clipboard_edge_peek;
    return chrome;
}

namespace {

bool update_edge_collapsed_flag(const HostCore& host, uikit::Window& window) {
    const std::optional<bool> tucked = measure_edge_tuck(host, window);
    return store_edge_tuck(*host.state->lock(), tucked);
}

HostChromeState snapshot_host_chrome_state(const HostCore& host, uikit::Window& window) {
    const std::optional<bool> tucked = measure_edge_tuck(host, window);
    auto state = host.state->lock();
    return build_host_chrome_state(host, *state, store_edge_tuck(*state, tucked));
}

HistoryWindowIdentity snapshot_history_window_identity(const HostCore& host) {
    const auto state = host.state->lock();
    const InputRoutingState& r = state->input_routing;
    const SurfaceGeneration& generation = state->surface_bookkeeping.clipboard_generation;
    std::uint8_t show = kHistoryWindowHidden;
    if (r.history_window_visible) {
        show = r.clipboard_shown_without_focus ? kHistoryWindowShownWithoutFocus
                                               : kHistoryWindowShown;
    }
    return HistoryWindowIdentity{.handle = state->history_window,
                                   .first_counter = generation.surface_gen,
                                   .second_counter = generation.routed_gen,
                                   .show_state = show};
}

// The process's window reveal of the newest log, as the window's Log button asks for it.
std::optional<std::string> reveal_latest_log(const HostCore& host) {
    auto exported = export_latest_log(host);
    if (!exported)
        return std::move(exported.error());
    const Json& record = *exported;
    const auto path = record.is_object() ? record.find("path") : record.end();
    if (path == record.end() || !path->is_string())
        return std::string(process_ui_text("日志路径不可用", "Log path is unavailable"));
    auto shown = reveal_in_explorer(*host.services->shell, path->get_ref<const std::string&>());
    if (!shown)
        return std::move(shown.error());
    return std::nullopt;
}

void release_history_surface_binding(const HostCore& host, WindowHandle owner) {
    const auto owns = [&](const HostState& state) {
        return owner != 0 && state.history_window == owner;
    };
    {
        auto state = host.state->lock();
        if (!owns(*state)) {
            return;  // a newer window owns the surface
        }
        discard_surface_requests(host, *state, kHistorySurface);
        discard_surface_activation_requests(host, *state, kHistorySurface);
    }
    {
        auto state = host.state->lock();
        state->input_routing.history_window_visible = false;
        state->history_window_active = false;
    }
    {
        auto state = host.state->lock();
        if (owns(*state)) {
            end_no_focus_keyboard_session(host, *state);
            state->history_window = 0;
            // No view is left to take routed keys, and none of them is withheld any longer.
            state->input_routing.window_runtime_ready = false;
            state->input_routing.clipboard_page_ready = false;
            request_swallow_scope_update(host, *state);
        }
    }
    host.state->lock()->history_surface_live = false;
}

class CoreHistoryWindowOperations final : public HistoryWindowOperations {
public:
    explicit CoreHistoryWindowOperations(HostCore host)
        : host_(std::move(host)), drag_host_(core_drag_host(host_)) {}

    bool request_applies(const SurfaceRequestEnvelope& request) const override {
        return should_apply_surface_request(host_, request);
    }
    Expected<void, std::string> show_management_window(std::string_view route) const override {
        return qm::show_management_window(host_, route, false);
    }
    void settle_refused_showing(bool keep_main_visible) const override {
        bool hidden = false;
        {
            auto state = host_.state->lock();
            hidden = !state->input_routing.history_window_visible;
            // The showing marked the main window visible; a refused one never was, and keys
            // and routes must not wait for it.
            if (!keep_main_visible)
                state->input_routing.management_window_visible = false;
        }
        if (hidden && host_.services && host_.services->surface_commands) {
            if (auto shown =
                    host_.services->surface_commands->remember_paste_target(host_, false, false, 0);
                !shown && host_.log) {
                host_.log->warn("History window: showing it for a refusal: {}", shown.error());
            }
        }
    }
    std::optional<std::string> reveal_latest_log() const override {
        return qm::reveal_latest_log(host_);
    }

    std::optional<WindowHandle> history_window_handle() const override {
        return qm::history_window_handle(host_);
    }
    HostChromeState chrome_state(uikit::Window& window) const override {
        return snapshot_host_chrome_state(host_, window);
    }
    bool update_edge_tuck(uikit::Window& window) const override {
        return update_edge_collapsed_flag(host_, window);
    }
    HistoryWindowIdentity window_identity() const override {
        return snapshot_history_window_identity(host_);
    }

    HostTickActivity tick_activity() const override {
        const auto state = host_.state->lock();
        const InputRoutingState& routing = state->input_routing;
        return HostTickActivity{
            .window_visible = routing.history_window_visible,
            .panel_visible = host_.panel->lock()->window_visible,
            .copy_toast_visible = copy_toast_visible(*host_.services->copy_toast),
            .window_moving = routing.clipboard_moving,
            .deactivation_recheck_pending = routing.deactivation_recheck_pending,
            .expand_grace_until = routing.expand_grace_until,
            .deactivate_grace_until = routing.deactivate_grace_until,
            .quick_paste_visible = host_.quick_paste->lock()->visible,
            .no_focus_session_active = state->keyboard_sessions.no_focus_session.active,
            .sequential_paste_items_left =
                sequential_paste_items_left(*host_.services->sequential_paste),
            .surface_queue_empty = state->surface_bookkeeping.surface_queue.empty(),
            .edge_tucked = routing.clipboard_edge_dockable,
        };
    }
    void warn(std::string_view text) const override {
        if (host_.log)
            host_.log->warn("History window: {}", text);
    }
    Json last_copy_toast() const override {
        return last_copy_toast_payload(*host_.services->copy_toast);
    }
    Json clip_config() const override { return get_clip_config(host_); }
    std::optional<std::string> take_route(std::string_view surface) const override {
        return take_surface_route(host_, surface);
    }
    void confirm_window_session(const std::optional<std::string>& token,
                                const std::optional<std::string>& session) const override {
        (void)confirm_history_window_session(host_, token, session);
    }
    Expected<std::vector<SurfaceRequestEnvelope>, std::string> sync_window(
        NativeHostBinding& binding, uikit::Window& window, bool skip_tick) const override {
        return sync_native_host(binding, window, host_, skip_tick);
    }
    Json host_state_document() const override { return clipboard_host_state_json(host_); }
    void register_history_window(WindowHandle window) const override {
        host_.state->lock()->history_window = window;
    }
    std::shared_ptr<UiWaker> ui_waker() const override { return surface_ui_waker(host_); }
    std::shared_ptr<platform::WindowSystem> window_system() const override {
        return host_.platform ? host_.platform->windows : nullptr;
    }
    void release_surface(WindowHandle owner) const override {
        release_history_surface_binding(host_, owner);
    }

    Expected<ClipboardSessionSnapshot, std::string> capture_clipboard_session() const override {
        return host_.services->clipboard_sessions->snapshot_clipboard_session(host_, std::nullopt);
    }
    Expected<ClipboardPasteSession, std::string> resolve_paste_target(
        const std::optional<SurfaceRequestEnvelope>& request) const override {
        return resolve_clipboard_paste_target(host_, request);
    }
    Expected<SurfacePasteContext, std::string> remember_paste_target() const override {
        return remember_surface_paste_target(host_, std::nullopt);
    }
    LanShareReply send_to_lan_devices(std::vector<std::string> ids) const override {
        LanSendReplyReceiver reply =
            host_.services->lan_clip_sends->submit_lan_clip_items_send(host_, std::move(ids));
        return [reply = std::move(reply)](LanShareSettled settled) mutable {
            reply.when_settled(std::move(settled));
        };
    }

    bool headless() const override {
        return host_.process_mode && host_.process_mode->is_headless_mode();
    }
    bool window_shown() const override {
        return host_.state->lock()->input_routing.history_window_visible;
    }
    bool no_focus_session_shown() const override {
        const auto state = host_.state->lock();
        return state->input_routing.history_window_visible &&
               state->input_routing.clipboard_no_focus_session;
    }
    NativeResult request_focus(uikit::Window& window) const override {
        return request_clipboard_host_focus(window, host_);
    }
    std::string current_route() const override { return current_clipboard_route(host_); }
    void report_chrome(std::string_view route, bool editing) const override {
        Json chrome = Json::object();
        chrome["kind"] = "clipboardHostChrome";
        chrome["route"] = std::string(route);
        chrome["sourceHostWindow"] = "clipboard";
        chrome["isClipboardEditing"] = editing;
        (void)handle_host_command(host_, chrome);
    }
    bool drop_request_current(const DropRoute& route) const override {
        return is_native_drop_request_current(host_, route);
    }
    Json category_items() const override { return clip_filter_items_json(host_); }
    Json window_state_command(WindowStateStore& window_states, std::string_view command,
                              bool value) const override {
        return handle_window_state_command(host_, window_states, command, value, "clipboard");
    }

    Json pending_clear_status() const override { return get_pending_clear_status(host_); }
    std::shared_ptr<ClipboardMonitorHandle> clipboard_monitor() const override {
        return host_.state->lock()->clipboard_monitor_thread;
    }
    std::weak_ptr<const void> worker_key() const override { return host_.state; }
    HistoryJob history_job(std::optional<std::uint64_t> retry_of, const HistoryOperation& operation,
                           std::uint64_t sequence,
                           HistoryReply<HistoryOperationReply> reply) const override {
        return HistoryJob{HistoryJob::Run{retry_of, operation, host_, sequence, std::move(reply)}};
    }

    bool claim_input_route(std::uint64_t lease) const override {
        return set_input_route_owner(host_, lease, kHistorySurface);
    }
    void name_route_owner_window(std::uint64_t lease, WindowHandle window) const override {
        (void)set_route_owner_window(host_, lease, window);
    }
    bool input_route_held(std::uint64_t lease) const override {
        const auto state = host_.state->lock();
        const InputRoutingState& routing = state->input_routing;
        return routing.route_owner_surface && routing.route_owner_token == lease;
    }
    bool release_input_route(std::uint64_t lease) const override {
        return release_input_route_lease(*core_context_menu_host(host_), lease);
    }
    std::shared_ptr<const ContextMenuHost> context_menu_host() const override {
        return core_context_menu_host(host_);
    }

    std::shared_ptr<const DragHost> drag_host() const override { return drag_host_; }
    void register_drag_page(uikit::Window& window, uikit::App& app) const override {
        qm::register_drag_page(window, drag_host_, "clipboard", app);
    }
    uikit::Task<void> refresh_drag_revision(
        uikit::App& app, const ContentDrag& drag,
        std::function<void(std::string, uikit::App&)> on_failure,
        DragRevisionReader read) const override {
        return spawn_drag_revision_refresh(app, drag_host_, drag, std::move(on_failure),
                                           std::move(read));
    }

    HostWindowSession window_session() const override {
        const auto state = host_.state->lock();
        return {state->history_window, state->surface_bookkeeping.host_state_token};
    }
    bool window_collapsed() const override {
        return host_.state->lock()->input_routing.clipboard_collapsed;
    }
    Expected<Json, std::string> process_filter_presets() const override {
        return with_error_text(get_process_filter_presets(host_, Json()));
    }
    Expected<Json, std::string> save_process_filter_presets(const Json& request) const override {
        // The editor shows the text alone; a stale revision's kind is the API's.
        auto saved = qm::save_process_filter_presets(host_, request);
        if (!saved) {
            return std::unexpected(std::move(saved.error().message));
        }
        return std::move(*saved);
    }
    // The editors' pages carry the host they were built with: the requests start empty.
    ProcessFilterEditorRequest process_filter_editor_request() const override { return {}; }
    CategoryEditorRequest category_editor_request() const override { return {}; }
    void hide_window() const override {
        const auto state = host_.state->lock();
        (void)host_.services->surfaces->hide_history_window(*state);
    }
    BackgroundLoadResult load_window_background(
        const BackgroundLoadRequest& request) const override {
        return load_window_background_image(host_, request);
    }

    std::optional<ShownCopyToast> shown_copy_toast() const override {
        return read_shown_copy_toast(*host_.services->copy_toast);
    }
    bool isolated_instance() const override {
        return host_.platform->system->environment_variable(kIsolatedMarker) == "1";
    }

private:
    HostCore host_;
    std::shared_ptr<const DragHost> drag_host_;
};

}  // namespace

std::shared_ptr<const HistoryWindowOperations> core_history_window_operations(
    const HostCore& host) {
    return std::make_shared<const CoreHistoryWindowOperations>(clone_host_handle(host));
}

}  // namespace qm
