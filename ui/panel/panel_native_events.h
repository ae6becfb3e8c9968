#pragma once
// The favorite panel's reactions to drag and drop with other programs: the frame step polls the
// window's native interactions while the presentation is live and hands each event here, in
// order. Events of another page (drop route generation), another drag or an older presentation
// are dropped without a trace.
//
// - DropImported: only for the page shown now (the route's presentation generation is the drop
//   route generation) while the host still takes it (is_native_drop_request_current): the
//   system-drag hover record clears; success reloads the page, a failure becomes the notice.
// - DragApplied (a drop of the program's own items through the system drag): only while a drop
//   is armed; the armed drop is taken and, when the presentation is still the armed one, the
//   drag origin is discarded and the drag handling ends; a failure reloads the page (or marks
//   the reload pending while a command, a dialog or the settings page is in the way) and
//   becomes the notice; success shows the folder that received the items (the armed target's
//   path, else its folder under the favorite that owns it), the search cleared, and reloads
//   (pending while busy).
// - DragHover: entering records the drag's ticket as the system drag hovering over the page
//   when it was issued for the page shown now and is still current; leaving clears the record
//   it set.
// - OutgoingDragFinished for the page shown now: the system drag-out flag clears, clicks are
//   ignored for 300 ms, a failure becomes the notice.
// - Message: the notice.
// UI thread only.

#include "core/drop/native_interaction_types.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class PanelWindow;
struct PanelDragHandlers;

// `handlers` reload the page, end the drag and answer whether a dialog or the settings page is
// shown (the frame step passes panel_drag_handlers()).
void apply_panel_native_event(PanelWindow& panel, NativeInteractionEvent event,
                              uikit::Window& window, uikit::App& app,
                              const PanelDragHandlers& handlers);

}  // namespace qm
