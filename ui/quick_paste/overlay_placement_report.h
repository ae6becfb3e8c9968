#pragma once
// The overlay's placement report: after each painted frame the view measures where its panels
// ended up and, when the measurement differs from what the core last accepted, sends it as a
// "placementReady" request. At most one report is on its way at a time; a frame measured
// meanwhile waits in `pending_measurement` and is sent when the report ends. UI thread only,
// except send_overlay_request, which runs on the background executor.

#include <memory>

#include "core/util/json.h"
#include "ui/quick_paste/overlay_placement.h"
#include "ui/quick_paste/quick_paste_overlay.h"
#include "uikit/entity.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

// After a painted frame: clears the cell's scheduled flag, reads the frame's bounds and, while the
// frame still shows the overlay's current presentation and the core's session, aligns the
// preview and sends the measurement when it changed. Finds the overlay as the window's root
// view; nothing happens once the window or the overlay is gone.
void measure_overlay_layout(const std::shared_ptr<OverlayFrameCell>& cell, uikit::Window& window);

// The same inside an update of the overlay (the window's root view).
void measure_overlay_layout_in(QuickPasteOverlay& overlay, const OverlayLayoutBounds& bounds,
                               const PresentationToken& painted_token, uikit::Window& window,
                               uikit::Context<QuickPasteOverlay>& cx);

// Sends `pending_measurement` unless a report is on its way, the core already has it or it no
// longer belongs to the applied state.
void send_placement_if_changed(QuickPasteOverlay& overlay, uikit::Window& window,
                               uikit::Context<QuickPasteOverlay>& cx);

// The task of one report: the request goes to the core in the background; an accepted report
// that still names the overlay's presentation and the core's session becomes the acknowledged
// placement. It then sends what was measured meanwhile.
uikit::Task<void> run_placement_report_task(uikit::WeakEntity<QuickPasteOverlay> overlay,
                                            uikit::AnyWindowHandle window,
                                            std::shared_ptr<const QuickPasteHost> host,
                                            PresentationToken token, Json request,
                                            PlacementMeasurement measurement, uikit::AsyncApp cx);

// Background: passes the request to the core's overlay request handler while the token lives
// and a fresh snapshot shows the request's session and revisions; true when the core accepted.
bool send_overlay_request(const QuickPasteHost& host, const PresentationToken& token,
                          const Json& request);

// Drops the preview offset's tween ("preview-offset", kind 3), so that its next value is taken
// at once.
void reset_preview_offset_animation(OverlayAnimations& animations);

}  // namespace qm
