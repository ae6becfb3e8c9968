/*
 * Gives the favourites panel its operations on the host: data, window state, surface requests,
 * input route, drags, menus and paste actions. Many methods hand host_ to a service function of
 * the same name, so what they change lives in the host and not in this object, which is why they
 * can be const. Two values tie calls together. The token given to set_input_route_owner is the one
 * to ask about and release later, and the session from resolve_panel_paste_target is what the
 * invoke, paste and copy calls take.
 */
#include "ui/app/window_hosts/core_favorite_panel_host.h"

#include <string>
#include <utility>

#include "core/commands/service/window_state/window_state_commands.h"
#include "core/config/service/clip_config_service.h"
#include "core/config/service/window_state_recording.h"
#include "core/config/service/window_state_restore.h"
#include "core/drop/service/native_drop_import.h"
#include "core/favorites/panel/service/items/panel_favorites.h"
#include "core/favorites/panel/service/panel_input_session.h"
#include "core/favorites/panel/service/panel_window_state.h"
#include "core/host/host_core.h"
#include "core/host/host_favorites_context.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/host/service/notice_toasts.h"
#include "core/input/service/route_ownership.h"
#include "core/surface/service/surface_gates.h"
#include "core/surface/service/surface_queue_service.h"
#include "ui/app/window_hosts/core_context_menu_host.h"
#include "ui/app/window_hosts/core_drag_host.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/context_menu/menu_route_lease.h"
#include "ui/native/focus_handoff.h"
#include "ui/native/native_tasks.h"
#include "ui/native/tool_window.h"

namespace qm {
namespace {

// The qm:: prefix in the methods is needed wherever a member has the name of the free function it
// calls: without it the call would find the member itself.
class CoreFavoritePanelHost final : public FavoritePanelHost {
public:
    // Builds the drag host once from the argument and not from host_, so the result does not
    // depend on the order in which the members are declared.
    explicit CoreFavoritePanelHost(const HostCore& host)
        : host_(host), drag_host_(core_drag_host(host)) {}

    // Hands out a reference, not a copy, so a caller must not use it after this object and its
    // host are gone.
    const FavoritesContext& favorites() const override { return favorites_context(host_); }
    Expected<Json, std::string> show_favor_panel(const Json& params) const override {
        return host_.services->favorites->show_favor_panel(params);
    }
    Expected<void, std::string> hide_favor_panel() const override {
        return host_.services->favorites->hide_favor_panel();
    }
    // Reads the configuration from the host at each call; a caller that keeps the JSON does not
    // see later changes.
    Json clip_config() const override { return get_clip_config(host_); }

    Json panel_state_json() const override { return qm::panel_state_json(host_); }
    Json panel_host_state_json() const override { return qm::panel_host_state_json(host_); }
    Json handle_window_state_command(WindowStateStore& window_states, std::string_view command,
                                     bool value, std::string_view surface) const override {
        return qm::handle_window_state_command(host_, window_states, command, value, surface);
    }
    void set_panel_ready_flag(bool ready) const override { qm::set_panel_ready_flag(host_, ready); }
    void set_panel_window_handle(WindowHandle window) const override {
        qm::set_panel_window_handle(host_, window);
    }
    // Clears the host's record of a panel window that is going away. It acts only if that window
    // is still the recorded one: with window 20 recorded, a late call for window 10 changes
    // nothing, so an old window cannot wipe out its successor.
    void forget_panel_window(WindowHandle window) const override {
        auto state = host_.state->lock();
        if (state->panel_window == window) {
            // Drops the requests and, in the next step, the activation requests waiting for the
            // panel. Both work on the state locked above, so the queues and the window handle
            // change together for others who take that lock.
            host_.services->surfaces->discard_surface_requests(*state, "panel");
            host_.services->surfaces->discard_surface_activation_requests(*state, "panel");
            // Takes the panel's lock while the state lock is held. Code that needs both must take
            // them in this order, or two threads could wait for each other. The panel's lock is a
            // temporary and is released at the end of this statement.
            host_.panel->lock()->page_ready = false;
            // Zero stands for no panel window. It is set last, but under the same lock, so no
            // other holder of that lock sees the steps half done.
            state->panel_window = 0;
        }
    }
    WindowLocation take_panel_show_location() const override {
        return qm::take_panel_show_location(host_);
    }
    bool record_panel_navigation(std::uint64_t presentation_generation, WindowHandle window,
                                 bool can_go_back, std::string_view folder_id) const override {
        return qm::record_panel_navigation(host_, presentation_generation, window, can_go_back,
                                           folder_id);
    }
    bool headless() const override { return host_is_headless(host_); }

    std::optional<std::string> take_surface_route(std::string_view surface) const override {
        return qm::take_surface_route(host_, surface);
    }
    bool should_apply_surface_request(const SurfaceRequestEnvelope& envelope) const override {
        return qm::should_apply_surface_request(host_, envelope);
    }
    bool is_surface_activation_target(std::string_view surface) const override {
        return qm::is_surface_activation_target(host_, surface);
    }
    Expected<void, std::string> hide_surface(std::string_view surface) const override {
        return qm::hide_surface(host_, surface);
    }
    NativeTaskGuardRef push_surface_request_context(
        uikit::App& app, const SurfaceRequestEnvelope& request) const override {
        return qm::push_surface_request_context(app, host_, request);
    }
    // Settles which input session a paste belongs to. The caller keeps the result and passes it to
    // the invoke, paste or copy call, so those act on the target chosen here; on an error there is
    // no session to pass on.
    Expected<PanelInputSession, std::string> resolve_panel_paste_target(
        const std::optional<SurfaceRequestEnvelope>& request, bool require_target) const override {
        return qm::resolve_panel_paste_target(host_, request, require_target);
    }
    bool is_native_drop_request_current(const DropRoute& route) const override {
        return qm::is_native_drop_request_current(host_, route);
    }

    // The caller picks the token and must keep it: input_route_owned_by and
    // release_input_route_lease identify the route by it.
    bool set_input_route_owner(std::uint64_t token, std::string_view surface) const override {
        return qm::set_input_route_owner(host_, token, surface);
    }
    bool release_input_route_lease(std::uint64_t token) const override {
        // The release helper works on a ContextMenuHost, so one is built for this call. The
        // temporary lives until the whole expression ends, long enough for the reference the
        // helper receives.
        return qm::release_input_route_lease(*core_context_menu_host(host_), token);
    }
    bool input_route_owned_by(std::uint64_t token) const override {
        const auto state = host_.state->lock();
        const InputRoutingState& routing = state->input_routing;
        // The same test as the context-menu host's owns_route: a surface must own the route and
        // the token must match, both read under one lock.
        return routing.route_owner_surface.has_value() && routing.route_owner_token == token;
    }
    NativeResult request_focus(uikit::Window& panel_window) const override {
        return request_panel_host_focus(panel_window, host_);
    }
    std::optional<ScreenPoint> cursor_position() const override {
        // Needs a host with a platform and its windows part set, as neither is tested here. An
        // empty result comes from the platform's own call.
        return host_.platform->windows->cursor_position();
    }

    std::optional<SavedPlacement> restore_surface_window_state(
        WindowStateStore& store, std::string_view surface,
        const std::optional<LogicalSize>& caller_size) const override {
        return qm::restore_surface_window_state(host_, store, surface, caller_size);
    }
    // Passes the placement on as given, with the scale beside it. Nothing is converted here, so
    // the caller must supply pixel values and the scale that goes with them.
    void record_window_placement_px(WindowStateStore& store, std::string_view surface,
                                    std::int32_t x, std::int32_t y, std::uint32_t width,
                                    std::uint32_t height, double scale) const override {
        qm::record_window_placement_px(host_, store, surface, x, y, width, height, scale);
    }
    NativeResult post_caption_drag_task(uikit::Window& window,
                                        std::string_view surface) const override {
        return qm::post_caption_drag_task(window, host_, surface);
    }
    void register_drag_page(uikit::Window& window, std::string_view surface,
                            uikit::App& app) const override {
        // Registers the page with the shared drag host built in the constructor, so pages
        // registered through this object use the same one instead of a new one for each call.
        qm::register_drag_page(window, drag_host_, surface, app);
    }
    void set_window_drag_route(const ContentDrag& drag, const FavoriteDropTarget& target,
                               uikit::Bounds element_bounds, uikit::Window& window) const override {
        // Uses neither host_ nor drag_host_: the drag, the target and the window hold what is
        // needed. It is part of the interface so that the panel can reach the routing without
        // calling it directly.
        qm::set_window_drag_route(drag, target, element_bounds, window);
    }
    Expected<void, std::string> open_context_menu_popup(
        ContextMenuSlot& slot, WindowHandle owner, std::uint64_t route_id, std::int32_t x,
        std::int32_t y, std::vector<ContextMenuLine> lines, ContextMenuPalette palette, bool dark,
        ContextMenuChoice on_choose, uikit::App& app) const override {
        // The popup gets a context-menu host with a cloned handle, held by a shared pointer, so it
        // does not depend on this object's lifetime. The route id must be the token that owns the
        // input route, since that host's ownership check and release compare against it. The
        // lines, the palette and the choice callback are moved on and end up with the popup call.
        return qm::open_context_menu_popup(slot, core_context_menu_host(host_), owner, route_id, x,
                                           y, std::move(lines), std::move(palette), dark,
                                           std::move(on_choose), app);
    }
    void show_warning_toast(std::string_view message) const override {
        qm::show_warning_toast(host_, message);
    }

    // The session is a separate argument and is not looked up again here, so the caller decides
    // which target the action uses. The paste and copy calls below follow the same rule.
    Expected<Json, std::string> invoke_favorite_for_surface(
        const Json& request, const PanelInputSession& session) const override {
        return qm::invoke_favorite_for_surface(host_, request, session);
    }
    Expected<Json, std::string> paste_favor_item_for_menu(
        const Json& request, const PanelInputSession& session) const override {
        return qm::paste_favor_item_for_menu(host_, request, session);
    }
    Expected<Json, std::string> copy_favor_item_for_menu(
        const Json& request, const PanelInputSession& session) const override {
        return qm::copy_favor_item_for_menu(host_, request, session);
    }
    // A reference to an object that the host's services own; it must not be used after they are
    // gone.
    const ShellContext& shell() const override { return *host_.services->shell; }
    Opener opener() const override { return host_opener(host_); }

private:
    // A copy of the caller's handle, so the caller's own object may end before this one.
    HostCore host_;
    // Held as a shared pointer so that it can be handed to the drag registration and outlive this
    // object there.
    std::shared_ptr<const DragHost> drag_host_;
};

}  // namespace

// The result is shared and const, so several holders can use one host object; it lasts until the
// last of them lets go.
std::shared_ptr<const FavoritePanelHost> core_favorite_panel_host(const HostCore& host) {
    return std::make_shared<const CoreFavoritePanelHost>(host);
}

}  // namespace qm
