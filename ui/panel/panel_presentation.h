#pragma once
// The panel's presentation: the check every delayed operation makes before it touches the view,
// the drop route of the page on show, and the dismissal of the panel menu.

#include <string_view>

#include "ui/panel/panel_window.h"
#include "uikit/app.h"

namespace qm {

// The host's panel state as the panel reads it: a missing or non-boolean `visible` is false, a
// `presentationGeneration` that is not an unsigned integer is 0, `hwnd` a signed 64-bit integer
// (anything else 0), a missing or non-boolean `noFocus` true.
struct PanelHostView {
    bool visible = false;
    bool no_focus = true;
    std::uint64_t presentation_generation = 0;
    std::int64_t hwnd = 0;
};
PanelHostView read_panel_host_state(const Json& state);

// Tells the host a window-state command for the surface "panel" ("setSpaOverlayOpen",
// "setPinned"); the host's reply is not needed. Nothing without the window states.
void tell_panel_window_state(PanelWindow& panel, std::string_view command, bool value);

// Whether the view still shows the host's current presentation: it presents, and the host's
// panel state (read now) is visible with the view's presentation generation and window handle.
bool is_panel_presentation_current(const PanelWindow& panel);

// Takes down the panel's hover preview (when its interactions are attached) and clears its
// hover bindings.
void cancel_panel_hover(PanelWindow& panel);

// Gives the shown page a fresh drop route: the hover preview taken down and the bindings
// cleared, a new value of the process-wide page generation, the native interactions rebound to
// the page (scope: the folder, else the favorite; surface "panel") with drops refused until the
// frame step accepts them.
void rebind_panel_drop_route(PanelWindow& panel, uikit::App& app);

// Closes the panel menu: hover previews allowed again, the menu generation raised, the host's
// input route of the menu's token released, the popup hidden.
void dismiss_panel_menu(PanelWindow& panel, uikit::App& app);

}  // namespace qm
