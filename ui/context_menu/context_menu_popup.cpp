#include "ui/context_menu/context_menu_popup.h"

#include <memory>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/config/window_placement.h"
#include "ui/context_menu/context_menu_layout.h"
#include "ui/native/native_host.h"
#include "ui/native/native_tasks.h"
#include "ui/native/overlay_window.h"
#include "ui/native/window_moves.h"
#include "ui/widgets/smooth_wheel.h"
#include "uikit/native_window.h"
#include "uikit/platform_queries.h"

namespace qm {
namespace {

// Whether the requester still owns the input route it opened the menu for. Route id 0 is the
// popup's disarmed mark and never names a menu.
bool owns_route(const ContextMenuHost& host, std::uint64_t route_id) {
    if (route_id == 0)
        return false;
    return host.owns_route(route_id);
}

// The placement of the popup's window; the popup's native window is registered as the route's
// window again when showing gave it a new X window (the route may have changed hands since,
// and then the host refuses, which is right).
NativeTaskFn placement_task(OverlayPlacement placement, std::shared_ptr<const ContextMenuHost> host,
                            std::uint64_t route_id, WindowHandle registered) {
    return [placement, host = std::move(host), route_id,
            registered](uikit::Window& window) -> NativeResult {
        QM_TRY(place_overlay_window(placement, window));
        // A popup shown again keeps its X window's old place in the stacking order, under what
        // was raised while it was hidden (the window it was opened from, placed again for its
        // next content): it comes up above everything, as a new menu does.
        QM_TRY(window.native().raise_without_activation());
        const WindowHandle shown = host_window_handle(window);
        if (shown != registered)
            (void)host->set_route_window(route_id, shown);
        return {};
    };
}

// The end of an open, inside an update of the popup's window: the native side, the
// route's window and the queued placement (under the guard current at the call).
Expected<void, std::string> bind_and_place(uikit::Window& window,
                                           const std::shared_ptr<const ContextMenuHost>& host,
                                           std::uint64_t route_id,
                                           const OverlayPlacement& placement) {
    QM_TRY(owned_window_hwnd(window));
    const WindowHandle native = host_window_handle(window);
    if (!host->set_route_window(route_id, native))
        return std::unexpected(context_menu_closed_text());
    return post_native_window_task(window, placement_task(placement, host, route_id, native));
}

}  // namespace

std::string context_menu_closed_text() {
    return std::string(process_ui_text("菜单已关闭。", "The menu has closed."));
}

std::string context_menu_no_monitor_text() {
    return std::string(
        process_ui_text("无法确定菜单所在屏幕。", "Could not determine the menu's monitor."));
}

uikit::WindowOptions context_menu_window_options(float logical_width, float logical_height,
                                                 bool unmanaged) {
    uikit::WindowOptions options;
    options.kind = uikit::WindowKind::Popup;
    options.titlebar = false;
    options.background = uikit::WindowBackground::Transparent;
    options.show = false;
    options.focus = false;
    options.centered_size = uikit::Size{logical_width, logical_height};
    // The placement applies these before the first show as well; asking for them at the opening
    // spares the toolkit a new X window when they change.
    options.tool_window = true;
    options.no_activate = true;
    options.topmost = true;
    options.unmanaged = unmanaged;
    options.title = context_menu_window_title();
    return options;
}

Expected<void, std::string> open_context_menu_popup(ContextMenuSlot& slot,
                                                    std::shared_ptr<const ContextMenuHost> host,
                                                    WindowHandle owner, std::uint64_t route_id,
                                                    std::int32_t x, std::int32_t y,
                                                    std::vector<ContextMenuLine> lines,
                                                    ContextMenuPalette palette, bool dark,
                                                    ContextMenuChoice on_choose, uikit::App& app) {
    if (!owns_route(*host, route_id))
        return std::unexpected(context_menu_closed_text());
    // Until this returns, native work queued here holds only while the requester keeps the
    // route (and while whatever guard was current before holds too).
    const NativeTaskGuardScope guard(
        app, push_native_task_guard(
                 app, host->route_guard(route_id, current_native_task_guard(app))));

    std::vector<ContextMenuEntry> entries = group_context_menu_lines(std::move(lines));
    const float card_width = context_menu_card_width(entries);
    const float card_height = context_menu_card_height(entries, card_width);

    const std::optional<MonitorWorkArea> monitor = host->monitor_work_area_at(x, y);
    if (!monitor)
        return std::unexpected(context_menu_no_monitor_text());
    // A window's alpha shows what lies behind it only through a compositing manager; without
    // one the transparent margin and the rounded corners would show black. Asked at every
    // opening, so that a compositing manager started or stopped since is followed.
    const bool opaque = !uikit::compositing_manager_running();
    const ContextMenuWindowRect rect = context_menu_window_rect(
        card_width, card_height, x, y, *monitor, opaque ? 0.0f : kContextMenuMargin);

    ContextMenuPopup next{
        .palette = std::move(palette),
        .entries = std::move(entries),
        .on_choose = std::make_shared<const ContextMenuChoice>(std::move(on_choose)),
        .armed_route = route_id,
        .card_width = card_width,
        .dark = dark,
        .scrolls = rect.scrolls,
        .opaque = opaque,
    };

    if (slot.window) {
        auto replaced = slot.window->update(
            app, [&](ContextMenuPopup& view, uikit::Window&, uikit::Context<ContextMenuPopup>& cx) {
                view = std::move(next);
                // A new menu starts at its top.
                smooth_wheel_handles(uikit::element_id(std::string(kContextMenuCardId)), cx)
                    .handle.set_offset({0, 0});
                cx.notify();
            });
        if (!replaced) {
            slot = ContextMenuSlot{};
            return std::unexpected(std::move(replaced.error()));
        }
    } else {
        const float margin = opaque ? 0 : 2 * kContextMenuMargin;
        auto opened = app.open_window<ContextMenuPopup>(
            context_menu_window_options(card_width + margin, card_height + margin, slot.unmanaged),
            [&](uikit::Window&, uikit::App& owner_app) {
                return owner_app.make<ContextMenuPopup>(
                    [&](uikit::Context<ContextMenuPopup>&) { return std::move(next); });
            });
        if (!opened)
            return std::unexpected(std::move(opened.error()));
        slot.window = *opened;
        if (auto view = opened->root_view(app))
            slot.view = view->downgrade();
    }

    const OverlayPlacement placement{
        .left = rect.left,
        .top = rect.top,
        .width = rect.width,
        .height = rect.height,
        .owner = owner,
        .redraw_count = 1,
    };
    auto placed = slot.window->any().update(app, [&](uikit::Window& window, uikit::App&) {
        return bind_and_place(window, host, route_id, placement);
    });
    if (!placed)
        return std::unexpected(std::move(placed.error()));
    return *placed;
}

void hide_context_menu_popup(ContextMenuSlot& slot, uikit::App& app) {
    if (!slot.window)
        return;
    (void)slot.window->update(
        app, [&](ContextMenuPopup& view, uikit::Window& window, uikit::Context<ContextMenuPopup>&) {
            view.armed_route = 0;
            // Hiding is never overtaken: whatever guard the caller runs under, a menu it gave up
            // must not stay on screen.
            const NativeTaskGuardScope unguarded(app, push_native_task_guard(app, nullptr));
            (void)post_native_window_task(window, &hide_window_task);
        });
}

bool context_menu_popup_shown(const ContextMenuSlot& slot, const uikit::App& app) {
    if (!slot.window)
        return false;
    const std::optional<uikit::Entity<ContextMenuPopup>> view = slot.view.upgrade();
    if (!view || app.is_updating(view->id()))
        return false;
    return view->read(app).armed_route != 0;
}

bool step_context_menu_popup(ContextMenuSlot& slot, ContextMenuStep step, uikit::App& app) {
    if (!context_menu_popup_shown(slot, app))
        return false;
    auto stepped = slot.window->update(
        app, [&](ContextMenuPopup& view, uikit::Window&, uikit::Context<ContextMenuPopup>& cx) {
            const std::size_t count = context_menu_choosable_ids(view.entries).size();
            view.selected = step_context_menu_selection(view.selected, count, step);
            cx.notify();
        });
    return stepped.has_value();
}

bool choose_context_menu_popup_selection(ContextMenuSlot& slot, uikit::App& app) {
    if (!context_menu_popup_shown(slot, app))
        return false;
    auto chosen = slot.window->update(
        app, [&](ContextMenuPopup& view, uikit::Window&, uikit::Context<ContextMenuPopup>& cx) {
            const std::optional<std::string> id = context_menu_selected_id(view);
            if (!id)
                return false;
            on_context_menu_item_click(view, *id, cx.app());
            return true;
        });
    return chosen.value_or(false);
}

std::optional<std::string> context_menu_popup_selected(const ContextMenuSlot& slot,
                                                       const uikit::App& app) {
    if (!context_menu_popup_shown(slot, app))
        return std::nullopt;
    return context_menu_selected_id(slot.view.upgrade()->read(app));
}

}  // namespace qm
