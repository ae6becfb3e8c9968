#pragma once
// A favorite panel host that answers from fields and records what the panel asked: for the
// tests of the panel window's own steps, which need no store and no desktop. Every other call
// answers as a host that shows no panel and refuses nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/favorites/context/favorites_context.h"
#include "core/shell/context/shell_context.h"
#include "core/util/json.h"
#include "ui/panel/favorite_panel_host.h"

namespace qm::test {

class RecordingPanelHost final : public FavoritePanelHost {
public:
    // The panel shows asked for, in order, and the warning toasts shown.
    mutable std::vector<Json> shows;
    mutable std::vector<std::string> warnings;
    // The show's refusal text; none: the show is taken.
    std::optional<std::string> show_refusal;
    // The panel state object the host reports.
    Json panel_state = Json::object();

    const FavoritesContext& favorites() const override { return favorites_; }
    Expected<Json, std::string> show_favor_panel(const Json& params) const override {
        shows.push_back(params);
        if (show_refusal)
            return std::unexpected(*show_refusal);
        return Json{{"ok", true}};
    }
    Expected<void, std::string> hide_favor_panel() const override { return {}; }
    Json clip_config() const override { return Json::object(); }

    Json panel_state_json() const override { return panel_state; }
    Json panel_host_state_json() const override { return Json::object(); }
    Json handle_window_state_command(WindowStateStore&, std::string_view, bool,
                                     std::string_view) const override {
        return Json::object();
    }
    void set_panel_ready_flag(bool) const override {}
    void set_panel_window_handle(WindowHandle) const override {}
    void forget_panel_window(WindowHandle) const override {}
    WindowLocation take_panel_show_location() const override { return {}; }
    bool record_panel_navigation(std::uint64_t, WindowHandle, bool,
                                 std::string_view) const override {
        return true;
    }
    bool headless() const override { return true; }

    std::optional<std::string> take_surface_route(std::string_view) const override {
        return std::nullopt;
    }
    bool should_apply_surface_request(const SurfaceRequestEnvelope&) const override { return true; }
    bool is_surface_activation_target(std::string_view) const override { return false; }
    Expected<void, std::string> hide_surface(std::string_view) const override { return {}; }
    NativeTaskGuardRef push_surface_request_context(uikit::App&,
                                                    const SurfaceRequestEnvelope&) const override {
        return nullptr;
    }
    Expected<PanelInputSession, std::string> resolve_panel_paste_target(
        const std::optional<SurfaceRequestEnvelope>&, bool) const override {
        return PanelInputSession{};
    }
    bool is_native_drop_request_current(const DropRoute&) const override { return false; }

    bool set_input_route_owner(std::uint64_t, std::string_view) const override { return true; }
    bool release_input_route_lease(std::uint64_t) const override { return true; }
    bool input_route_owned_by(std::uint64_t) const override { return false; }
    NativeResult request_focus(uikit::Window&) const override { return {}; }
    std::optional<ScreenPoint> cursor_position() const override { return std::nullopt; }

    std::optional<SavedPlacement> restore_surface_window_state(
        WindowStateStore&, std::string_view, const std::optional<LogicalSize>&) const override {
        return std::nullopt;
    }
    void record_window_placement_px(WindowStateStore&, std::string_view, std::int32_t, std::int32_t,
                                    std::uint32_t, std::uint32_t, double) const override {}
    NativeResult post_caption_drag_task(uikit::Window&, std::string_view) const override {
        return {};
    }
    void register_drag_page(uikit::Window&, std::string_view, uikit::App&) const override {}
    void set_window_drag_route(const ContentDrag&, const FavoriteDropTarget&, uikit::Bounds,
                               uikit::Window&) const override {}
    Expected<void, std::string> open_context_menu_popup(ContextMenuSlot&, WindowHandle,
                                                        std::uint64_t, std::int32_t, std::int32_t,
                                                        std::vector<ContextMenuLine>,
                                                        ContextMenuPalette, bool, ContextMenuChoice,
                                                        uikit::App&) const override {
        return {};
    }
    void show_warning_toast(std::string_view message) const override {
        warnings.emplace_back(message);
    }

    Expected<Json, std::string> invoke_favorite_for_surface(
        const Json&, const PanelInputSession&) const override {
        return Json::object();
    }
    Expected<Json, std::string> paste_favor_item_for_menu(const Json&,
                                                          const PanelInputSession&) const override {
        return Json::object();
    }
    Expected<Json, std::string> copy_favor_item_for_menu(const Json&,
                                                         const PanelInputSession&) const override {
        return Json::object();
    }
    const ShellContext& shell() const override { return shell_; }
    Opener opener() const override { return {}; }

private:
    FavoritesContext favorites_;
    ShellContext shell_;
};

}  // namespace qm::test
