#pragma once
// The panel's selection and key navigation: the set of selected item ids, the keyboard cursor
// (the visible item Enter runs) and the range anchor change only through select_panel_item
// (plain, toggle or range); a press on a tile picks the mode from the modifiers; the navigation
// keys, pressed in the focused panel or routed by the host while the panel has no focus, move
// the cursor linearly through the visible items (left and up to the previous, right and down
// to the next, whatever the number of tiles per row) and Enter runs the cursor item.
//
// Key names: the host routes "Enter", " ", "PageUp", "PageDown", "Home", "End", "ArrowLeft",
// "ArrowUp", "ArrowRight", "ArrowDown"; native presses arrive in lower case ("enter", "up",
// "down", "left", "right", "home", "end"). The space and the page keys do nothing here.
// UI thread only, inside an update of the panel view.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "core/surface/surface_queue.h"
#include "ui/panel/panel_page_loading.h"
#include "ui/panel/panel_window.h"
#include "uikit/entity.h"
#include "uikit/keystroke.h"
#include "uikit/window.h"

namespace qm {

// Selects the visible item `index`: with `range` (which wins over `toggle`) exactly the items
// from the anchor (else the index) to the index, the anchor kept; with `toggle` the item added
// or removed, the anchor moved to it; otherwise the item alone, the anchor moved to it. The
// cursor moves to the index and its row scrolls into view. An index past the visible items
// changes nothing.
void select_panel_item(PanelWindow& panel, std::size_t index, bool toggle, bool range,
                       uikit::Context<PanelWindow>& cx);

// A pointer press on the tile of visible item `index`: ignored while a command runs or a dialog
// is open; the panel takes the keyboard focus; Control (or the Super key) toggles, with Shift
// also a range; Shift alone, or a press while nothing is selected, selects (a range with Shift);
// a plain press on a selected item only moves the cursor, on another selects it alone.
void press_panel_item(PanelWindow& panel, std::size_t index, uikit::Modifiers modifiers,
                      const PanelOverlayState& overlays, uikit::Window& window,
                      uikit::Context<PanelWindow>& cx);

// What the key navigation asks of the panel's other parts.
struct PanelNavigationHandlers {
    // Runs the cursor item; the host's request that delivered a routed Enter goes with it.
    std::function<void(PanelWindow&, const std::optional<SurfaceRequestEnvelope>&, uikit::Window&,
                       uikit::Context<PanelWindow>&)>
        activate_cursor_item;
};

// One navigation key, pressed (`route_request` none) or routed by the host. Ignored unless the
// presentation is current, the page is not loading, no overlay is open, no panel menu holds the
// host's input route and there is a visible item.
void handle_panel_navigation_key(PanelWindow& panel, std::string_view key,
                                 const std::optional<SurfaceRequestEnvelope>& route_request,
                                 const PanelOverlayState& overlays,
                                 const PanelNavigationHandlers& handlers, uikit::Window& window,
                                 uikit::Context<PanelWindow>& cx);

}  // namespace qm
