#pragma once
// What the favorite panel asks of the host: the favorites' context its page, commands, dialogs
// and drags work on, the panel state it presents and reports, its input route and keyboard,
// its window's place and placement, the guards of its native tasks, its menu popup and drag
// routes, and the few item operations that paste or copy into the target window. Declared
// here, with the panel; ui/app implements it over the host's own operations (the calls the
// panel made on the host, so the replies are the same) and the composition hands it to the
// panel window (FavoritePanelOptions::host). Background work holds it shared.
//
// Every call takes the host lock itself where it needs it: call it without locks held.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config_json.h"
#include "core/config/records/saved_window_state.h"
#include "core/config/window_state_files.h"
#include "core/drop/native_interaction_types.h"
#include "core/favorites/context/favorites_context.h"
#include "core/favorites/panel/service/panel_input_session.h"
#include "core/shell/context/shell_context.h"
#include "core/shell/open_paths/open_targets.h"
#include "core/surface/surface_queue.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/screen_point.h"
#include "ui/content_drag/content_drag.h"
#include "ui/context_menu/context_menu_card.h"
#include "ui/context_menu/context_menu_lines.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/native/native_tasks.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class FavoritePanelHost {
public:
    virtual ~FavoritePanelHost() = default;

    // ----- The favorites
    // The favorites' context the host's services hold (the page reads, the writes, the drags).
    virtual const FavoritesContext& favorites() const = 0;
    // The favorites service's panel show and hide (the show queues the panel's show request).
    virtual Expected<Json, std::string> show_favor_panel(const Json& params) const = 0;
    virtual Expected<void, std::string> hide_favor_panel() const = 0;
    // The clipboard settings object the page's rows are drawn with.
    virtual Json clip_config() const = 0;

    // ----- The panel's state
    // The panel state object (visible, presentation generation, window, no focus, input
    // generations, ...).
    virtual Json panel_state_json() const = 0;
    // The panel's host state as the window states report it (isPinned, ...).
    virtual Json panel_host_state_json() const = 0;
    // A window-state command ("setSpaOverlayOpen", "setPinned") for `surface`; the host's reply.
    virtual Json handle_window_state_command(WindowStateStore& window_states,
                                             std::string_view command, bool value,
                                             std::string_view surface) const = 0;
    virtual void set_panel_ready_flag(bool ready) const = 0;
    // Registers the panel's window.
    virtual void set_panel_window_handle(WindowHandle window) const = 0;
    // Forgets `window` as the panel's window when it still is: its queued requests and
    // activations dropped, the page no longer ready.
    virtual void forget_panel_window(WindowHandle window) const = 0;
    // The one-shot location the last show stored (else the panel settings').
    virtual WindowLocation take_panel_show_location() const = 0;
    // Records the page the panel shows after a load; false when the host refuses it.
    virtual bool record_panel_navigation(std::uint64_t presentation_generation, WindowHandle window,
                                         bool can_go_back, std::string_view folder_id) const = 0;
    virtual bool headless() const = 0;

    // ----- Requests and the route
    virtual std::optional<std::string> take_surface_route(std::string_view surface) const = 0;
    virtual bool should_apply_surface_request(const SurfaceRequestEnvelope& envelope) const = 0;
    virtual bool is_surface_activation_target(std::string_view surface) const = 0;
    virtual Expected<void, std::string> hide_surface(std::string_view surface) const = 0;
    // The native-task guard context of a drained request.
    virtual NativeTaskGuardRef push_surface_request_context(
        uikit::App& app, const SurfaceRequestEnvelope& request) const = 0;
    // The panel's paste target for a routed request (strict: a target is required).
    virtual Expected<PanelInputSession, std::string> resolve_panel_paste_target(
        const std::optional<SurfaceRequestEnvelope>& request, bool require_target) const = 0;
    virtual bool is_native_drop_request_current(const DropRoute& route) const = 0;

    // ----- The input route, focus and the pointer
    virtual bool set_input_route_owner(std::uint64_t token, std::string_view surface) const = 0;
    virtual bool release_input_route_lease(std::uint64_t token) const = 0;
    // Whether a surface owns the input route under `token`.
    virtual bool input_route_owned_by(std::uint64_t token) const = 0;
    virtual NativeResult request_focus(uikit::Window& panel_window) const = 0;
    virtual std::optional<ScreenPoint> cursor_position() const = 0;

    // ----- The window
    virtual std::optional<SavedPlacement> restore_surface_window_state(
        WindowStateStore& store, std::string_view surface,
        const std::optional<LogicalSize>& caller_size) const = 0;
    // Records the window's placement in physical pixels at `scale`.
    virtual void record_window_placement_px(WindowStateStore& store, std::string_view surface,
                                            std::int32_t x, std::int32_t y, std::uint32_t width,
                                            std::uint32_t height, double scale) const = 0;
    virtual NativeResult post_caption_drag_task(uikit::Window& window,
                                                std::string_view surface) const = 0;
    virtual void register_drag_page(uikit::Window& window, std::string_view surface,
                                    uikit::App& app) const = 0;
    virtual void set_window_drag_route(const ContentDrag& drag, const FavoriteDropTarget& target,
                                       uikit::Bounds element_bounds,
                                       uikit::Window& window) const = 0;
    virtual Expected<void, std::string> open_context_menu_popup(
        ContextMenuSlot& slot, WindowHandle owner, std::uint64_t route_id, std::int32_t x,
        std::int32_t y, std::vector<ContextMenuLine> lines, ContextMenuPalette palette, bool dark,
        ContextMenuChoice on_choose, uikit::App& app) const = 0;
    // A warning toast with `message`.
    virtual void show_warning_toast(std::string_view message) const = 0;

    // ----- The items' operations (blocking: the background executor)
    virtual Expected<Json, std::string> invoke_favorite_for_surface(
        const Json& request, const PanelInputSession& session) const = 0;
    virtual Expected<Json, std::string> paste_favor_item_for_menu(
        const Json& request, const PanelInputSession& session) const = 0;
    virtual Expected<Json, std::string> copy_favor_item_for_menu(
        const Json& request, const PanelInputSession& session) const = 0;
    // The shell's context (pickers, reveals, opens) and the host's opener.
    virtual const ShellContext& shell() const = 0;
    virtual Opener opener() const = 0;
};

}  // namespace qm
