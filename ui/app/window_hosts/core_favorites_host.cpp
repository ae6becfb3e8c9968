#include "ui/app/window_hosts/core_favorites_host.h"

#include <string>
#include <utility>

#include "core/commands/service/surface/host_commands.h"
#include "core/commands/service/window_state/window_state_commands.h"
#include "core/config/service/clip_config_service.h"
#include "core/drop/service/native_drop_import.h"
#include "core/host/host_core.h"
#include "core/host/host_favorites_context.h"
#include "core/host/host_services.h"
#include "core/host/service/item_images.h"
#include "core/input/service/route_ownership.h"
#include "core/surface/service/clipboard_rows/clipboard_row_requests.h"
#include "core/surface/service/history_item_actions/history_item_actions.h"
#include "ui/app/window_hosts/core_context_menu_host.h"
#include "ui/app/window_hosts/core_drag_host.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/context_menu/menu_route_lease.h"
#include "ui/native/favorite_text_entry.h"
#include "ui/native/focus_handoff.h"
#include "ui/native/window_callbacks.h"

namespace qm {
namespace {

class CoreFavoritesHost final : public FavoritesHost {
public:
    explicit CoreFavoritesHost(const HostCore& host)
        : host_(host), drag_host_(core_drag_host(host)) {}

    const FavoritesContext& favorites() const override { return favorites_context(host_); }
    Json clip_config() const override { return get_clip_config(host_); }
    std::filesystem::path data_root() const override { return host_.layout->root; }

    std::optional<WindowHandle> history_window() const override {
        return history_window_handle(host_);
    }
    std::string history_window_key() const override {
        auto state = host_.state->lock();
        const Json& window = state->history_window;
        return window.dump();
    }
    bool clipboard_no_focus_session() const override {
        const auto state = host_.state->lock();
        return state->input_routing.history_window_visible &&
               state->input_routing.clipboard_no_focus_session;
    }
    std::string current_clipboard_route() const override {
        return qm::current_clipboard_route(host_);
    }
    Json handle_host_command(const Json& request) const override {
        return qm::handle_host_command(host_, request);
    }
    Json handle_window_state_command(WindowStateStore& window_states, std::string_view command,
                                     bool value, std::string_view surface) const override {
        return qm::handle_window_state_command(host_, window_states, command, value, surface);
    }
    Json confirm_history_window_session(
        const std::optional<std::string>& token,
        const std::optional<std::string>& session) const override {
        return qm::confirm_history_window_session(host_, token, session);
    }
    void hide_history_window() const override {
        const auto host_state = host_.state->lock();
        (void)host_.services->surfaces->hide_history_window(*host_state);
    }
    void discard_history_surface_requests() const override {
        auto state = host_.state->lock();
        host_.services->surfaces->discard_history_surface_requests(*state);
    }
    NativeResult request_focus(uikit::Window& history_window) const override {
        return request_clipboard_host_focus(history_window, host_);
    }
    bool is_native_drop_request_current(const DropRoute& route) const override {
        return qm::is_native_drop_request_current(host_, route);
    }

    Expected<ClipboardSessionSnapshot, std::string> snapshot_clipboard_session(
        const std::optional<SurfaceRequest>& request) const override {
        return host_.services->clipboard_sessions->snapshot_clipboard_session(host_, request);
    }
    Expected<ClipboardPasteSession, std::string> resolve_clipboard_paste_target(
        const std::optional<SurfaceRequestEnvelope>& request) const override {
        return qm::resolve_clipboard_paste_target(host_, request);
    }

    bool set_input_route_owner(std::uint64_t token, std::string_view surface) const override {
        return qm::set_input_route_owner(host_, token, surface);
    }
    bool set_route_owner_window(std::uint64_t owner_id, WindowHandle window) const override {
        return qm::set_route_owner_window(host_, owner_id, window);
    }
    bool release_input_route_lease(std::uint64_t token) const override {
        return qm::release_input_route_lease(*core_context_menu_host(host_), token);
    }
    bool input_route_owned_by(std::uint64_t token) const override {
        auto state = host_.state->lock();
        const InputRoutingState& routing = state->input_routing;
        return routing.route_owner_surface.has_value() && routing.route_owner_token == token;
    }
    std::optional<ScreenPoint> cursor_position() const override {
        return host_.platform->windows->cursor_position();
    }
    Expected<void, std::string> open_context_menu_popup(
        ContextMenuSlot& slot, WindowHandle owner, std::uint64_t route_id, std::int32_t x,
        std::int32_t y, std::vector<ContextMenuLine> lines, ContextMenuPalette palette, bool dark,
        ContextMenuChoice on_choose, uikit::App& app) const override {
        return qm::open_context_menu_popup(slot, core_context_menu_host(host_), owner, route_id, x,
                                           y, std::move(lines), std::move(palette), dark,
                                           std::move(on_choose), app);
    }

    void register_drag_page(uikit::Window& window, std::string_view surface,
                            uikit::App& app) const override {
        qm::register_drag_page(window, drag_host_, surface, app);
    }
    void set_window_drag_route(const ContentDrag& drag, const FavoriteDropTarget& target,
                               uikit::Bounds element_bounds, uikit::Window& window) const override {
        qm::set_window_drag_route(drag, target, element_bounds, window);
    }

    Expected<Json, std::string> paste_favor_item_to_target(
        const Json& request, const ClipboardPasteSession& target) const override {
        return qm::paste_favor_item_to_target(host_, request, target);
    }
    Expected<Json, std::string> copy_favor_item_to_clipboard(
        const Json& request, const ClipboardSessionSnapshot& snapshot) const override {
        return qm::copy_favor_item_to_clipboard(host_, request, snapshot);
    }
    Expected<Json, std::string> open_path_request(
        const Json& request, const ClipboardSessionSnapshot& snapshot) const override {
        return qm::open_path_request(host_, request, snapshot);
    }
    Expected<Json, std::string> open_uri_request(
        const Json& request, const ClipboardSessionSnapshot& snapshot) const override {
        return qm::open_uri_request(host_, request, snapshot);
    }
    Expected<Json, std::string> add_favorite_text(const FavoriteTextEntry& entry) const override {
        return add_favorite_text_job(entry, host_);
    }
    Expected<Json, std::string> commit_collected_draft(const CollectedDraft& draft) const override {
        return commit_collected_draft_job(draft, host_);
    }
    Expected<std::string, std::string> favorite_image_bytes(std::string_view id) const override {
        auto loaded = load_favorite_image(host_, id);
        if (!loaded)
            return std::unexpected(std::move(loaded.error()));
        return std::move(loaded->bytes);
    }
    const ShellContext& shell() const override { return *host_.services->shell; }
    Opener opener() const override { return host_opener(host_); }

private:
    HostCore host_;
    std::shared_ptr<const DragHost> drag_host_;
};

}  // namespace

std::shared_ptr<const FavoritesHost> core_favorites_host(const HostCore& host) {
    return std::make_shared<const CoreFavoritesHost>(host);
}

}  // namespace qm
