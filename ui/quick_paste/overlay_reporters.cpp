/*
 * Carries the bounds of painted panels to a single measurement per frame. A reporter is filled
 * while the frame is built, copied into the closure of each wrapped part and used when that part
 * is painted. The copies share the view's frame cell, so the bounds end up together, and the first
 * part to report schedules the measurement. The reveal probe takes its own path: it compares
 * heights at paint time and scrolls the list later, in a deferred update.
 */
#include "ui/quick_paste/overlay_reporters.h"

#include <utility>

#include "ui/native/native_host.h"
#include "ui/quick_paste/overlay_placement_report.h"
#include "ui/widgets/after_paint.h"

namespace qm {
namespace {

// A null token counts as dead.
bool qp_reporter_token_alive(const PresentationToken& token) {
    return token && token->load();
}

}  // namespace

OverlayPlacementReporter prepare_placement_reporter(const QuickPasteOverlay& overlay,
                                                    uikit::Window& window, bool preview_shown,
                                                    bool action_bar_shown) {
    const Json& state = overlay.applied_state;
    OverlayPlacementReporter reporter;
    // Zero stands for each unusable value: a missing key, text, 2.5 or -3. Reporting needs both
    // revisions above 0, so such a state turns it off.
    const auto revision = [&state](const char* key) -> std::uint64_t {
        if (!state.is_object())
            return 0;
        const auto found = state.find(key);
        if (found == state.end())
            return 0;
        if (found->is_number_unsigned())
            return found->get<std::uint64_t>();
        if (found->is_number_integer() && found->get<std::int64_t>() > 0)
            return static_cast<std::uint64_t>(found->get<std::int64_t>());
        return 0;
    };
    reporter.session_revision = revision("sessionRevision");
    reporter.state_revision = revision("stateRevision");
    const bool visible = state.is_object() && state.value("visible", Json()) == Json(true);
    reporter.report = visible && reporter.session_revision > 0 && reporter.state_revision > 0 &&
                      overlay.overlay_hwnd != 0;
    reporter.window = overlay.overlay_hwnd;
    reporter.token = overlay.presentation_token;
    reporter.cell = overlay.frame_cell;
    // Converted the same way as in the probe, because the two values are compared for exact
    // equality.
    reporter.scale_factor = static_cast<double>(window.scale_factor());
    const uikit::Size viewport = window.viewport_size();
    reporter.viewport_width = viewport.width;
    reporter.viewport_height = viewport.height;
    reporter.preview_shown = preview_shown;
    reporter.action_bar_shown = action_bar_shown;
    return reporter;
}

bool run_placement_probe(const OverlayPlacementReporter& reporter, OverlayRegion region,
                         uikit::Bounds bounds, uikit::Window& window) {
    // All the tests run before the cell is touched, so a rejected frame leaves the recorded bounds
    // and token as they were.
    if (!reporter.report || !reporter.cell)
        return false;
    if (host_window_handle(window) != reporter.window)
        return false;
    if (!qp_reporter_token_alive(reporter.token))
        return false;
    // A frame built for another scale or window size must not move the window: its bounds
    // describe a layout that is no longer on screen.
    const uikit::Size viewport = window.viewport_size();
    if (static_cast<double>(window.scale_factor()) != reporter.scale_factor ||
        viewport.width != reporter.viewport_width || viewport.height != reporter.viewport_height)
        return false;

    // The reporter is const but the cell is shared. Parts of one frame write the same frame values
    // over each other and differ only in their region's bounds.
    OverlayFrameCell& cell = *reporter.cell;
    record_overlay_region_bounds(cell.bounds, static_cast<std::uint8_t>(region), bounds);
    cell.bounds.session_revision = reporter.session_revision;
    cell.bounds.state_revision = reporter.state_revision;
    cell.bounds.source_window = static_cast<std::int64_t>(reporter.window);
    cell.bounds.viewport_width = reporter.viewport_width;
    cell.bounds.viewport_height = reporter.viewport_height;
    cell.bounds.device_pixel_ratio = reporter.scale_factor;
    cell.bounds.preview_shown = reporter.preview_shown;
    cell.bounds.action_bar_shown = reporter.action_bar_shown;
    cell.token = reporter.token;
    if (!cell.scheduled) {
        // Every panel of the frame reports before the frame ends: one measurement covers them.
        cell.scheduled = true;
        // The callback owns a share of the cell, so the cell outlives the view if need be. The
        // measurement has to clear the flag again, or no later frame could schedule one.
        window.on_next_frame([cell = reporter.cell](uikit::Window& target, uikit::App&) {
            measure_overlay_layout(cell, target);
        });
    }
    return true;
}

uikit::AnyElement report_part_bounds(const OverlayPlacementReporter& reporter, OverlayRegion region,
                                     uikit::AnyElement element) {
    // The closure runs after this call has returned, so it takes the reporter by value.
    return after_paint(std::move(element), [reporter, region](uikit::Bounds bounds,
                                                              uikit::Window& window, uikit::App&) {
        run_placement_probe(reporter, region, bounds, window);
    });
}

bool reveal_active_row_probe(const RevealActiveRowProbe& probe, uikit::Bounds bounds,
                             uikit::App& app) {
    // Half a pixel absorbs rounding: for a list height of 300, a container of 299.6 passes and one
    // of 299.4 starts a reveal.
    if (bounds.size.height + 0.5f >= probe.list_height)
        return false;
    // The scroll waits until the current update has ended. The probe is copied because the
    // caller's may be gone by then.
    app.defer([probe](uikit::App& owner) {
        (void)probe.overlay.update(owner, [&probe](QuickPasteOverlay& overlay,
                                                   uikit::Context<QuickPasteOverlay>& cx) {
            // The token must be the frame's own and still alive, since another presentation may
            // have a different row at the same index.
            if (overlay.presentation_token != probe.token || !qp_reporter_token_alive(probe.token))
                return;
            if (read_overlay_state(overlay.applied_state) != probe.active_row)
                return;
            const uikit::ListOffset before = overlay.list_state.logical_scroll_top();
            overlay.list_state.scroll_to_reveal_item(probe.active_index);
            // A reveal across rows never measured settles in the next layout: that frame must
            // be drawn even though the position has not moved yet.
            const bool pending =
                !overlay.list_state.laid_out_item_bounds(probe.active_index).has_value();
            // A redraw paints the container and runs this probe again, so notifying without a
            // change would keep frames coming endlessly.
            if (overlay.list_state.logical_scroll_top() != before || pending)
                cx.notify();
        });
    });
    // Says only that a reveal was queued; the checks inside may still drop it.
    return true;
}

uikit::AnyElement with_reveal_probe(RevealActiveRowProbe probe, uikit::AnyElement container) {
    return after_paint(
        std::move(container),
        [probe = std::move(probe)](uikit::Bounds bounds, uikit::Window&, uikit::App& app) {
            reveal_active_row_probe(probe, bounds, app);
        });
}

}  // namespace qm
