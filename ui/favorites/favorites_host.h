#pragma once
// What the history window's favorites page asks of the host: the favorites' context its loads,
// writes and drags work on, the clipboard settings, the history window it lives in (its
// presentation, its sessions, its requests, its hide), the input route of its menu, its drag
// routes, and the item operations that paste, copy or open a favorite. Declared here, with the
// page; ui/app implements it over the host's own operations (the calls the page made on the
// host, so the replies are the same) and the composition hands it to the page
// (make_embedded_favorites_page). Background work holds it shared.
//
// Every call takes the host lock itself where it needs it: call it without locks held.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/clipboard_sessions.h"
#include "core/config/window_state_files.h"
#include "core/drop/native_interaction_types.h"
#include "core/favorites/context/favorites_context.h"
#include "core/input/service/paste_session/clipboard_paste_session.h"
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
#include "ui/native/favorite_text_entry.h"
#include "ui/native/native_tasks.h"
#include "ui/native/window_callbacks.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class FavoritesHost {
public:
    virtual ~FavoritesHost() = default;

    // ----- The favorites and the settings
    // The favorites' context the host's services hold (the loads, the writes, the drags).
    virtual const FavoritesContext& favorites() const = 0;
    // The clipboard settings object (the list's look, the execute mode, hover previews).
    virtual Json clip_config() const = 0;
    // The data root the page keeps its view state file under.
    virtual std::filesystem::path data_root() const = 0;

    // ----- The history window
    // The history window's registered handle; none without one.
    virtual std::optional<WindowHandle> history_window() const = 0;
    // The clipboard window's presentation as the host state holds it, as text (a change starts a
    // new interaction generation).
    virtual std::string history_window_key() const = 0;
    // Whether the host shows the history window in its no-focus session.
    virtual bool clipboard_no_focus_session() const = 0;
    // The recorded history-window route, "/clipboard" when none was recorded.
    virtual std::string current_clipboard_route() const = 0;
    // A host command object ({"kind": ...}); the host's reply.
    virtual Json handle_host_command(const Json& request) const = 0;
    // A window-state command ("setSpaModalOpen") for `surface`; the host's reply.
    virtual Json handle_window_state_command(WindowStateStore& window_states,
                                             std::string_view command, bool value,
                                             std::string_view surface) const = 0;
    // The Escape of the window's keyboard session: the host's confirm of its session.
    virtual Json confirm_history_window_session(
        const std::optional<std::string>& token,
        const std::optional<std::string>& session) const = 0;
    // The host's hide of the history window (nothing when it cannot).
    virtual void hide_history_window() const = 0;
    // Drops the history window's queued requests.
    virtual void discard_history_surface_requests() const = 0;
    virtual NativeResult request_focus(uikit::Window& history_window) const = 0;
    virtual bool is_native_drop_request_current(const DropRoute& route) const = 0;

    // ----- Sessions and targets
    // The window's session for a flow the request started, checked at once; its error text.
    virtual Expected<ClipboardSessionSnapshot, std::string> snapshot_clipboard_session(
        const std::optional<SurfaceRequest>& request) const = 0;
    // The paste target of a routed request (or of the window's own input).
    virtual Expected<ClipboardPasteSession, std::string> resolve_clipboard_paste_target(
        const std::optional<SurfaceRequestEnvelope>& request) const = 0;

    // ----- The menu's input route and the pointer
    virtual bool set_input_route_owner(std::uint64_t token, std::string_view surface) const = 0;
    virtual bool set_route_owner_window(std::uint64_t owner_id, WindowHandle window) const = 0;
    virtual bool release_input_route_lease(std::uint64_t token) const = 0;
    // Whether a surface owns the input route under `token`.
    virtual bool input_route_owned_by(std::uint64_t token) const = 0;
    virtual std::optional<ScreenPoint> cursor_position() const = 0;
    virtual Expected<void, std::string> open_context_menu_popup(
        ContextMenuSlot& slot, WindowHandle owner, std::uint64_t route_id, std::int32_t x,
        std::int32_t y, std::vector<ContextMenuLine> lines, ContextMenuPalette palette, bool dark,
        ContextMenuChoice on_choose, uikit::App& app) const = 0;

    // ----- Drag routes
    virtual void register_drag_page(uikit::Window& window, std::string_view surface,
                                    uikit::App& app) const = 0;
    virtual void set_window_drag_route(const ContentDrag& drag, const FavoriteDropTarget& target,
                                       uikit::Bounds element_bounds,
                                       uikit::Window& window) const = 0;

    // ----- The items' operations (blocking: the background executor)
    virtual Expected<Json, std::string> paste_favor_item_to_target(
        const Json& request, const ClipboardPasteSession& target) const = 0;
    virtual Expected<Json, std::string> copy_favor_item_to_clipboard(
        const Json& request, const ClipboardSessionSnapshot& snapshot) const = 0;
    virtual Expected<Json, std::string> open_path_request(
        const Json& request, const ClipboardSessionSnapshot& snapshot) const = 0;
    virtual Expected<Json, std::string> open_uri_request(
        const Json& request, const ClipboardSessionSnapshot& snapshot) const = 0;
    // The text dialog's add (one item per line, or one history item copied into the folder).
    virtual Expected<Json, std::string> add_favorite_text(const FavoriteTextEntry& entry) const = 0;
    // Saves a collected draft at the first position of its folder.
    virtual Expected<Json, std::string> commit_collected_draft(
        const CollectedDraft& draft) const = 0;
    // The whole content of the favorite `id`'s image; its refusal's text.
    virtual Expected<std::string, std::string> favorite_image_bytes(std::string_view id) const = 0;
    // The shell's context (pickers, reveals, opens) and the host's opener.
    virtual const ShellContext& shell() const = 0;
    virtual Opener opener() const = 0;
};

}  // namespace qm
