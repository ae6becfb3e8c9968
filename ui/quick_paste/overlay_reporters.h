#pragma once
// The overlay's layout reporters. The placement reporter wraps a panel of a frame so that, once
// the panel is laid out, its bounds are recorded in the view's frame cell and one measurement
// of the frame is scheduled for after it (however many panels report). The reveal probe looks at
// the list container after layout and, when the container is shorter than the rows need,
// scrolls the list to the active row once the frame is done. Both capture the frame they were
// built for and compare it with the live window and view before acting, so that a frame built
// for another window size, scale or presentation never moves anything. UI thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/surface/service/quick_paste_actions/overlay_state_readers.h"
#include "core/util/json.h"
#include "ui/quick_paste/overlay_placement.h"
#include "ui/quick_paste/quick_paste_overlay.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/geometry.h"
#include "uikit/window.h"

namespace qm {

// What one frame's panels report with: whether to report at all, the frame's state, window,
// presentation, scale and viewport, and the flags the measurement needs.
struct OverlayPlacementReporter {
    bool report = false;  // visible, both revisions above 0 and the window's handle known
    std::uint64_t session_revision = 0;
    std::uint64_t state_revision = 0;
    WindowHandle window = 0;
    PresentationToken token;
    std::shared_ptr<OverlayFrameCell> cell;
    double scale_factor = 0;
    float viewport_width = 0;
    float viewport_height = 0;
    bool preview_shown = false;
    bool action_bar_shown = false;  // the active row offers shortcut actions
};

// The reporter of a frame built now from the overlay's applied state in `window`.
OverlayPlacementReporter prepare_placement_reporter(const QuickPasteOverlay& overlay,
                                                    uikit::Window& window, bool preview_shown,
                                                    bool action_bar_shown);

// The probe of a laid-out panel: records `bounds` as `region` in the reporter's cell and
// schedules the frame's measurement (measure_overlay_layout) unless one is scheduled already.
// Nothing happens unless the reporter reports, the window is the reporter's, the presentation
// lives and the window's scale and viewport are those of the frame. True when it recorded.
bool run_placement_probe(const OverlayPlacementReporter& reporter, OverlayRegion region,
                         uikit::Bounds bounds, uikit::Window& window);

// `element`, running the placement probe with its bounds each time it is painted. Adds no box
// and draws nothing of its own.
uikit::AnyElement report_part_bounds(const OverlayPlacementReporter& reporter, OverlayRegion region,
                                     uikit::AnyElement element);

// What the reveal probe of one frame captures.
struct RevealActiveRowProbe {
    std::optional<OverlayActiveRow> active_row;  // read_overlay_state of the frame's state
    uikit::WeakEntity<QuickPasteOverlay> overlay;
    PresentationToken token;
    std::size_t active_index = 0;
    float list_height = 0;
};

// The after-layout check of the list container: when the container (of `bounds`) is at least
// 0.5 px shorter than the list height, a reveal of the active row runs after the current update;
// it scrolls only while the overlay still shows the captured presentation and active row, and
// redraws the overlay when the list moved. True when a reveal was deferred.
bool reveal_active_row_probe(const RevealActiveRowProbe& probe, uikit::Bounds bounds,
                             uikit::App& app);

// `container`, running the reveal probe with its bounds each time it is painted.
uikit::AnyElement with_reveal_probe(RevealActiveRowProbe probe, uikit::AnyElement container);

}  // namespace qm
