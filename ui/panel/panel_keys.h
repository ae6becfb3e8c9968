#pragma once
// The panel's keys while its window holds the keyboard, and the window's close request. Shown
// without the focus, the panel gets its navigation keys from the host as routed requests
// instead (they reach the same key navigation).

#include <string>
#include <vector>

#include "ui/panel/panel_window.h"
#include "uikit/input_events.h"
#include "uikit/window.h"

namespace qm {

// The ids of the selected items in list order; folders left out unless `folders`.
std::vector<std::string> selected_panel_ids(const PanelWindow& panel, bool folders);

// A key pressed in the panel (bubbling phase): true when the panel used it.
bool handle_panel_key_down(PanelWindow& panel, const uikit::KeyDownEvent& event,
                           uikit::Window& window, uikit::Context<PanelWindow>& cx);

// The panel closes (its close button, the window's close request): only while its presentation is
// current; the hover preview goes; with the settings page open the page leaves first and the
// panel hides once it has, otherwise the panel hides at once.
void close_panel(PanelWindow& panel, uikit::Window& window, uikit::Context<PanelWindow>& cx);

// The system asks the panel window to close: the panel hides instead (after its settings page
// left, when one is open); the window itself never closes.
bool handle_panel_close_request(PanelWindow& panel, uikit::Window& window,
                                uikit::Context<PanelWindow>& cx);

}  // namespace qm
