#pragma once
// The context-menu popup: a small window of its own in which the history, favorites and panel
// windows show their context menus. Each requester keeps one slot; the window is made on its
// first menu, hidden (never closed) between menus and reused. Opening sizes the window from the
// menu's lines, places it at the anchor inside the monitor's work area and shows it on top of
// everything without activating it: the requester keeps the keyboard focus, hands the menu its
// Up, Down, Home, End and Enter (step_context_menu_popup, choose_context_menu_popup_selection)
// and dismisses the menu itself (Escape, a click outside, losing the focus), calling
// hide_context_menu_popup.
//
// A menu is tied to the requester's input route: it opens only while the requester owns the
// route with the id it gives, the popup's native window becomes that route's window, and the
// placement queued for the window is dropped when the route changed hands before it ran. A
// choice reaches the requester as (route id, entry id) after the click's dispatch, and only
// while the popup is armed (from its opening until it is hidden). UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/util/expected.h"
#include "ui/context_menu/context_menu_card.h"
#include "ui/context_menu/context_menu_host.h"
#include "ui/context_menu/context_menu_lines.h"
#include "uikit/app.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

// A requester's popup: empty until its first menu.
struct ContextMenuSlot {
    std::optional<uikit::WindowHandle<ContextMenuPopup>> window;
    uikit::WeakEntity<ContextMenuPopup> view;
    // For a requester whose own window bypasses the window manager (a floating overlay): the
    // popup bypasses it too, so that it stacks above the window it was opened from. Read when
    // the popup's window is made.
    bool unmanaged = false;
};

// Opens (or reuses), sizes and places the popup at (x, y) in physical screen pixels with the
// menu of `lines`: a rounded card floating inside a transparent margin while a compositing
// manager runs, else the square card alone, opaque to the window's edges, its corner on the
// anchor; `owner` is the host's registered clipboard window and `route_id` the
// requester's input-route id. The error text otherwise: "The menu has closed." / "菜单已关闭。"
// when the requester does not own that route (or lost it meanwhile), "Could not determine the
// menu's monitor." / "无法确定菜单所在屏幕。" without a monitor at the anchor, the UI kit's
// text when the slot's window is gone (the slot is emptied, so the next open makes a new one),
// the native layer's text when the window has no native side or the placement cannot be queued.
// Failures before the menu is installed leave the popup as it was.
Expected<void, std::string> open_context_menu_popup(ContextMenuSlot& slot,
                                                    std::shared_ptr<const ContextMenuHost> host,
                                                    WindowHandle owner, std::uint64_t route_id,
                                                    std::int32_t x, std::int32_t y,
                                                    std::vector<ContextMenuLine> lines,
                                                    ContextMenuPalette palette, bool dark,
                                                    ContextMenuChoice on_choose, uikit::App& app);

// Disarms the popup (clicks deliver nothing from now on) and queues hiding its window, which is
// kept for the next open. Nothing without a window or when its window is gone.
void hide_context_menu_popup(ContextMenuSlot& slot, uikit::App& app);

// Whether the slot's popup shows a menu: opened and not hidden since (its window still there).
bool context_menu_popup_shown(const ContextMenuSlot& slot, const uikit::App& app);

// The keyboard of a shown menu, for the requester that keeps the keys: moves the selection
// among the choosable entries (separators and headers are passed over, and it wraps round at
// either end); false when no menu is shown.
bool step_context_menu_popup(ContextMenuSlot& slot, ContextMenuStep step, uikit::App& app);
// Chooses the selected entry as a click on it would (the choice arrives after the current
// event); false when no menu is shown or nothing is selected.
bool choose_context_menu_popup_selection(ContextMenuSlot& slot, uikit::App& app);
// The id of the shown menu's selected entry; none without a menu or a selection.
std::optional<std::string> context_menu_popup_selected(const ContextMenuSlot& slot,
                                                       const uikit::App& app);

// The options the popup window opens with: an undecorated popup with a transparent
// background, neither shown nor focused when it is made, a tool window that never activates
// and stays on top, titled for the UI language; `unmanaged` keeps the window manager out. The
// window keeps its transparent background for good (the menus it shows later may float again
// once a compositing manager runs); an opaque menu simply covers all of it.
uikit::WindowOptions context_menu_window_options(float logical_width, float logical_height,
                                                 bool unmanaged = false);

// The error texts of an open.
std::string context_menu_closed_text();
std::string context_menu_no_monitor_text();

}  // namespace qm
