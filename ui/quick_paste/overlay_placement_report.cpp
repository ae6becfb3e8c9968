/*
 * Follows up a painted frame: it adjusts the preview's offset, shapes the window to its panels and
 * reports the placement to the core when it differs from the last acknowledged one. A frame counts
 * only while its presentation token and its session, state and window still match the overlay and
 * the host. The request runs in the background, and its completion returns to the overlay to
 * record the acknowledgement and send what was queued meanwhile. The task handle is the gate that
 * keeps one report in flight, and the pending slot holds just the newest bounds.
 */
#include "ui/quick_paste/overlay_placement_report.h"

#include <cmath>
#include <optional>
#include <utility>

#include "core/commands/service/quick_paste/overlay_requests/quick_paste_overlay_requests.h"
#include "core/surface/service/quick_paste_actions/overlay_state_readers.h"
#include "uikit/app.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

// The token is compared by identity as well as by value, so one from an earlier presentation is
// refused even if its flag is still set.
bool report_token_current(const QuickPasteOverlay& overlay, const PresentationToken& token) {
    return token && token == overlay.presentation_token && token->load();
}

// The (session, state, window) a request names; none when a member is missing or mistyped.
std::optional<OverlayVisibilityKey> report_request_key(const Json& request) {
    if (!request.is_object()) {
        return std::nullopt;
    }
    const auto session = request.find("sessionRevision");
    const auto state = request.find("stateRevision");
    const auto window = request.find("sourceHwnd");
    // The end checks must come first, because the later tests dereference the iterators. A
    // fractional number such as 3.0 is refused. A revision of 0 passes, but can never equal a key
    // from overlay_visibility_key, which demands values above 0.
    if (session == request.end() || state == request.end() || window == request.end() ||
        !(session->is_number_unsigned() || session->is_number_integer()) ||
        !(state->is_number_unsigned() || state->is_number_integer()) ||
        session->get<std::int64_t>() < 0 || state->get<std::int64_t>() < 0 ||
        !(window->is_number_integer() || window->is_number_unsigned())) {
        return std::nullopt;
    }
    return OverlayVisibilityKey{session->get<std::uint64_t>(), state->get<std::uint64_t>(),
                                window->get<std::int64_t>()};
}

// Whether the bounds were painted for the visibility key.
bool bounds_match_key(const OverlayLayoutBounds& bounds, const OverlayVisibilityKey& key) {
    return bounds.session_revision == key.session_revision &&
           bounds.state_revision == key.state_revision && bounds.source_window == key.window;
}

}  // namespace

// Removes just the offset's entry; the other animations keep their state.
void reset_preview_offset_animation(OverlayAnimations& animations) {
    std::erase_if(animations, [](const auto& entry) {
        return entry.first.kind == 3 && entry.first.text == "preview-offset";
    });
}

void measure_overlay_layout(const std::shared_ptr<OverlayFrameCell>& cell, uikit::Window& window) {
    if (!cell) {
        return;
    }
    // Cleared before any early return, so a measurement that is given up does not leave the flag
    // set.
    cell->scheduled = false;
    // Copies, so that the update below works on one frame's bounds and token even if the cell is
    // filled again.
    const OverlayLayoutBounds bounds = cell->bounds;
    const PresentationToken token = cell->token;
    if (window.is_removed()) {
        return;
    }
    const std::optional<uikit::Entity<QuickPasteOverlay>> root =
        window.root_view<QuickPasteOverlay>();
    if (!root) {
        return;
    }
    window.app().update(*root,
                        [&](QuickPasteOverlay& overlay, uikit::Context<QuickPasteOverlay>& cx) {
                            measure_overlay_layout_in(overlay, bounds, token, window, cx);
                        });
}

// All staleness checks come before the first change to the overlay, so an outdated frame moves,
// shapes and reports nothing.
void measure_overlay_layout_in(QuickPasteOverlay& overlay, const OverlayLayoutBounds& bounds,
                               const PresentationToken& painted_token, uikit::Window& window,
                               uikit::Context<QuickPasteOverlay>& cx) {
    if (!report_token_current(overlay, painted_token)) {
        return;
    }
    const std::optional<OverlayVisibilityKey> applied =
        overlay_visibility_key(overlay.applied_state, overlay.overlay_hwnd);
    if (!applied || !bounds_match_key(bounds, *applied)) {
        return;
    }
    // The host may already hold a newer state that the overlay has not applied yet; such a frame
    // is outdated too.
    if (overlay_visibility_key(overlay.host->state(), overlay.overlay_hwnd) != applied) {
        return;
    }
    const std::optional<PlacementMeasurement> measurement = measure_overlay_placement(bounds);
    if (!measurement) {
        return;
    }
    if (bounds.preview_shown) {
        const std::optional<float> offset = compute_preview_offset(bounds, bounds.action_bar_shown);
        // The tolerance stops tiny differences from causing repaint after repaint: from 120, an
        // offset of 120.4 is ignored and 120.6 is taken.
        if (offset && std::fabs(*offset - overlay.preview_offset) > 0.5f) {
            // The flag is used up by the first move, so later moves jump unless it is set again; a
            // jump also drops the animation entry.
            const bool animate = std::exchange(overlay.animate_preview_offset, false);
            if (!animate) {
                reset_preview_offset_animation(overlay.animations);
            }
            overlay.preview_offset = *offset;
            // Asks for a new frame at the new offset; the rest of this call still uses the bounds
            // painted before the move.
            window.refresh();
        }
    }
    // Only the panels take the pointer: a click beside them, where the window shows nothing
    // (or, without a compositing manager, is cut away), reaches the window beneath.
    std::optional<std::vector<uikit::Bounds>> parts = cluster_part_bounds(
        bounds, bounds.preview_shown, bounds.action_bar_shown,
        uikit::Size{bounds.viewport_width, bounds.viewport_height});
    // An unchanged cluster makes no call to the native window.
    if (parts && !parts->empty() && parts != overlay.shaped_cluster) {
        const bool shaped = overlay.shape_to_cluster
                                ? window.native().set_shape(*parts).has_value()
                                : window.native().set_input_shape(*parts).has_value();
        // Remembered only on success, so a failed call is tried again at the next measurement.
        if (shaped) {
            overlay.shaped_cluster = std::move(parts);
        }
    }
    // While a report is in flight, the bounds are queued even if they equal the acknowledged
    // placement. Suppose A is acknowledged, B is on its way and the layout returns to A: once B is
    // accepted, A is a change again and must be sent.
    if (overlay.placement_report_task || !overlay.acknowledged_placement ||
        !overlay_placement_equals(*overlay.acknowledged_placement, *measurement)) {
        overlay.pending_measurement = bounds;
        send_placement_if_changed(overlay, window, cx);
    }
}

void send_placement_if_changed(QuickPasteOverlay& overlay, uikit::Window& window,
                               uikit::Context<QuickPasteOverlay>& cx) {
    if (overlay.placement_report_task) {
        return;  // the report on its way sends the pending one when it ends
    }
    // Empties the slot whatever follows, so bounds that prove unusable, known or outdated are
    // dropped rather than retried.
    std::optional<OverlayLayoutBounds> pending = std::exchange(overlay.pending_measurement, {});
    if (!pending) {
        return;
    }
    const std::optional<PlacementMeasurement> measurement = measure_overlay_placement(*pending);
    if (!measurement) {
        return;
    }
    if (overlay.acknowledged_placement &&
        overlay_placement_equals(*overlay.acknowledged_placement, *measurement)) {
        return;  // the core has it
    }
    // The bounds may have waited behind another report, so they are checked against the applied
    // state once more.
    const std::optional<OverlayVisibilityKey> applied =
        overlay_visibility_key(overlay.applied_state, overlay.overlay_hwnd);
    if (!applied || !bounds_match_key(*pending, *applied)) {
        return;
    }
    std::optional<Json> request = build_placement_ready_request(*pending);
    if (!request) {
        return;
    }
    // Storing the handle closes the gate. Everything is captured by value because the task
    // outlives this call, and the overlay is held weakly so that the task does not keep it alive.
    overlay.placement_report_task = cx.spawn(
        [handle = window.handle(), host = overlay.host, token = overlay.presentation_token,
         request = std::move(*request), measured = *measurement](
            uikit::WeakEntity<QuickPasteOverlay> self, uikit::AsyncApp& acx) mutable {
            return run_placement_report_task(std::move(self), handle, std::move(host),
                                             std::move(token), std::move(request), measured, acx);
        });
}

// Runs on the background executor and therefore works from the host, token and request alone,
// without touching the overlay.
bool send_overlay_request(const QuickPasteHost& host, const PresentationToken& token,
                          const Json& request) {
    if (!token || !token->load()) {
        return false;
    }
    const std::optional<OverlayVisibilityKey> wanted = report_request_key(request);
    if (!wanted || wanted->window == 0) {
        return false;
    }
    // The state can change while the job waits for its turn, so it is compared again just before
    // the request goes out.
    if (overlay_visibility_key(host.state(), wanted->window) != wanted) {
        return false;
    }
    const Json reply = host.overlay_request(request);
    if (!reply.is_object()) {
        return false;
    }
    const auto ok = reply.find("ok");
    // Only a boolean true counts as accepted; a reply with "ok": 1 does not.
    return ok != reply.end() && *ok == Json(true);
}

// The parameters are taken by value so that they live in the coroutine frame across the
// suspension.
uikit::Task<void> run_placement_report_task(uikit::WeakEntity<QuickPasteOverlay> overlay,
                                            uikit::AnyWindowHandle window,
                                            std::shared_ptr<const QuickPasteHost> host,
                                            PresentationToken token, Json request,
                                            PlacementMeasurement measurement, uikit::AsyncApp cx) {
    // The job gets its own copies, because the token and the request are needed again after the
    // wait.
    auto job = [host, token, request] { return send_overlay_request(*host, token, request); };
    const bool accepted = co_await cx.app().background().spawn(std::move(job));
    (void)overlay.update(cx.app(), [&](QuickPasteOverlay& self,
                                       uikit::Context<QuickPasteOverlay>& ocx) {
        // The task ends with this step; dropping its handle opens the gate for the next report.
        self.placement_report_task.reset();
        // An acceptance that arrives after the presentation or state has changed is not recorded,
        // so it cannot suppress a report for the new one.
        if (accepted && report_token_current(self, token)) {
            const std::optional<OverlayVisibilityKey> sent = report_request_key(request);
            const std::optional<OverlayVisibilityKey> applied =
                overlay_visibility_key(self.applied_state, self.overlay_hwnd);
            if (sent && applied == sent &&
                overlay_visibility_key(self.host->state(), self.overlay_hwnd) == sent) {
                self.acknowledged_placement = measurement;
            }
        }
        (void)window.update(cx.app(), [&](uikit::Window& target, uikit::App&) {
            // Runs after a refusal as well, but sends only bounds queued in the meantime. A
            // refused report is not repeated by itself; since it was never acknowledged, a later
            // frame with the same placement sends it again.
            send_placement_if_changed(self, target, ocx);
        });
    });
}

}  // namespace qm
