#pragma once
// The panel's frame step: on every poll of the history window the panel view is brought in step
// with the host's panel state (drags the UI kit finished, edge scrolling and folders opened
// under a resting drag, failed native tasks, readiness, geometry, the no-activate style, waiting
// reloads, the theme) and hidden as soon as the host no longer shows its presentation. Also the
// refresh after a favorites change and the binding of the window's native interactions to the
// page it shows.

#include "core/util/json.h"
#include "ui/panel/panel_window.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

// The frame step. `framework_drag`: the UI kit still has a drag; `host_state`: the host's
// panel state read just before; `dark`: the history window's theme.
void sync_panel_frame(PanelWindow& panel, bool framework_drag, const Json& host_state, bool dark,
                      uikit::Window& window, uikit::Context<PanelWindow>& cx);

// After a favorites change: a reload now, or once nothing is in the way.
void refresh_panel(PanelWindow& panel, uikit::Window& window, uikit::Context<PanelWindow>& cx);

// Keeps the window's native interactions attached and bound to the page shown: its hover owner
// registered while the page is presented and ready, and suppressed while a menu is open.
void sync_panel_native_interactions(PanelWindow& panel, uikit::Window& window,
                                    uikit::Context<PanelWindow>& cx);

}  // namespace qm
