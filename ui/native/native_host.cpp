/*
 * Keeps the history window in step with the host, one sync_native_host pass at a time. A pass
 * checks that the window is still the bound one, reports foreground, activation and focus changes
 * to the host, and turns queued surface requests into tasks posted on the window. A slide to or
 * from the screen edge lives in the binding and advances by at most one posted point per pass.
 * Window changes are posted rather than made during the pass, and an error of such a task ends a
 * later pass and hides the window in the host. The binding remembers what was last seen, so that
 * only changes are reported.
 */
#include "ui/native/native_host.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

#include "core/config/service/window_state_recording.h"
#include "core/config/window_placement.h"
#include "core/host/host_core.h"
#include "core/host/service/ui_language_service.h"
#include "core/input/service/ll_hooks.h"
#include "core/surface/service/host_sync/clipboard_host_sync.h"
#include "core/surface/service/surface_gates.h"
#include "core/surface/service/surface_queue_service.h"
#include "ui/native/clipboard_move.h"
#include "ui/native/native_tasks.h"
#include "ui/native/tool_window.h"
#include "ui/native/window_moves.h"
#include "uikit/native_window.h"
#include "uikit/window.h"

namespace qm {
namespace {

using K = SurfaceRequestKind;

std::string replaced_window_text(const HostCore& host) {
    return std::string(host_ui_language_is_chinese(host) ? kHostWindowReplacedZh
                                                         : kHostWindowReplacedEn);
}

WindowHandle desktop_foreground(const HostCore& host) {
    return host.platform->windows->foreground_window();
}

// Step 11: tells the host where the window is when that changed (unless tasks are still
// queued, which will move it again).
Expected<void, std::string> report_bounds(NativeHostBinding& binding, uikit::Window& window,
                                          const HostCore& host) {
    QM_ASSIGN_OR_RETURN(const bool pending, native_window_has_pending_tasks(window));
    // With tasks pending the last report stays as it was, so a later pass compares again and
    // reports the settled place.
    if (pending) {
        return {};
    }
    QM_ASSIGN_OR_RETURN(const NativeWindowMetrics metrics, read_native_window_metrics(window));
    // A window without an area is not reported, and the earlier report is kept.
    if (metrics == binding.bounds_report || metrics.width == 0 || metrics.height == 0) {
        return {};
    }
    // With an unusable scale nothing is recorded, but the metrics are still remembered below, so
    // the same values are not looked at again.
    if (std::isfinite(metrics.scale) && metrics.scale > 0) {
        record_window_placement_px(host, *binding.services.window_states, kHistorySurface,
                                   metrics.left, metrics.top,
                                   static_cast<std::uint32_t>(metrics.width),
                                   static_cast<std::uint32_t>(metrics.height), metrics.scale);
    }
    binding.bounds_report = metrics;
    return {};
}

// Step 10: posts the slide's point for the time elapsed, guarded by the slide's generation.
Expected<void, std::string> step_edge_animation(NativeHostBinding& binding, uikit::Window& window,
                                                const HostCore& host) {
    if (!binding.edge_animation) {
        return {};
    }
    const EdgeAnimation& slide = *binding.edge_animation;
    // The host moves on to a new generation or tuck state when the slide is overtaken. The slide
    // is then dropped without posting another point.
    if (!edge_animation_current(host, slide.generation, slide.tucked)) {
        binding.edge_animation.reset();
        return {};
    }
    const double elapsed_ms =
        std::chrono::duration<double, std::milli>(binding.services.now() - slide.started).count();
    // Maps the elapsed time to path points 0 to 15, so the path needs 16 of them. Halfway through,
    // 0.5 × 15 = 7.5 gives point 7; at or past the full duration the clamp gives 15, the target.
    // Points are skipped when passes come late, but the last one is not.
    const double t = std::clamp(elapsed_ms / kEdgeSlideDuration.count(), 0.0, 1.0) * 15.0;
    const auto index = static_cast<std::size_t>(std::floor(t));
    const WindowPosition point = slide.path[index];
    // Copied out of the slide because the guard can be asked after the slide has been reset or
    // replaced.
    const std::uint64_t generation = slide.generation;
    const bool tucked = slide.tucked;
    uikit::App& app = window.app();
    const NativeTaskGuardScope restore(
        app, push_native_task_guard(app, NativeTaskGuard::make(
                                             [host, generation, tucked] {
                                                 return edge_animation_current(host, generation,
                                                                               tucked);
                                             },
                                             nullptr)));
    const ScreenPoint position{static_cast<std::int32_t>(point.x),
                               static_cast<std::int32_t>(point.y)};
    QM_TRY(post_native_window_task(window, [position](uikit::Window& target) {
        return apply_client_frame(target, position, std::nullopt);
    }));
    // The last point has been posted, so the slide is over. The reference to it must not be used
    // after the reset.
    if (index == 15) {
        binding.edge_animation.reset();
    }
    return {};
}

// The casts cut toward zero: 100.9 becomes 100 and -3.7 becomes -3.
std::optional<ScreenPoint> truncated(const std::optional<WindowPosition>& position) {
    if (!position) {
        return std::nullopt;
    }
    return ScreenPoint{static_cast<std::int32_t>(position->x),
                       static_cast<std::int32_t>(position->y)};
}

bool request_is(const SurfaceRequest& request, SurfaceRequestKind kind) {
    return surface_target_eq(request, SurfaceRequest{.kind = kind_byte(kind)});
}

// Step 9 for one request the pass handles, with the request's guard current.
Expected<void, std::string> apply_clipboard_request(NativeHostBinding& binding,
                                                    uikit::Window& window, const HostCore& host,
                                                    const SurfaceRequestEnvelope& envelope) {
    const SurfaceRequest& request = envelope.request;
    switch (static_cast<K>(request.kind)) {
        case K::HideClipboard:
            // A slide still running would go on moving the window after this request, so hiding,
            // showing, collapsing and expanding all drop it first.
            binding.edge_animation.reset();
            return post_native_window_task(window, &hide_window_task);
        case K::ShowClipboard: {
            binding.edge_animation.reset();
            const bool collapsed = clipboard_collapsed(host);
            const bool no_activate = clipboard_noactivate_wanted(host);
            QM_TRY(post_noactivate_policy(window, no_activate));
            const LogicalSize size = history_window_size(host, collapsed);
            // The position comes from the host's show location, or else from the untuck target.
            // With neither, the frame policy gets no position.
            std::optional<ScreenPoint> position =
                clipboard_show_position(host, size.width, size.height);
            if (!position) {
                position = truncated(untuck_target(host, window));
            }
            QM_TRY(
                post_clipboard_frame_policy(window, position, collapsed, size.width, size.height));
            // Asked again after the frame was posted: the window is raised only if the request's
            // condition still holds.
            if (surface_condition_holds(host, request.kind)) {
                // A window shown for a no-focus session never takes the focus: its keys come
                // through the host's keyboard session, and asking the window manager to
                // activate it would only fail.
                QM_TRY(post_topmost_without_activation(
                    window, is_current_activation_request(host, envelope),
                    clipboard_takes_focus(host) && !no_activate));
            }
            return {};
        }
        case K::CollapseClipboard:
        case K::ExpandClipboard: {
            binding.edge_animation.reset();
            const bool collapsed = request_is(request, K::CollapseClipboard);
            const LogicalSize size = history_window_size(host, collapsed);
            // No position is passed; only the size for the new state is. The window is then kept
            // topmost without asking for the focus.
            QM_TRY(post_clipboard_frame_policy(window, std::nullopt, collapsed, size.width,
                                               size.height));
            return post_topmost_without_activation(window, false, false);
        }
        case K::TuckClipboardToEdge:
        case K::UntuckClipboard: {
            const bool tucked = request_is(request, K::TuckClipboardToEdge);
            const std::optional<WindowPosition> target =
                tucked ? tuck_target(host, window) : untuck_target(host, window);
            if (!target) {
                // A tuck that has no target is taken back in the host, so that it does not count
                // the window as tucked. An untuck without a target has nothing to clear.
                if (tucked) {
                    clear_edge_tuck(host);
                }
                return {};
            }
            return begin_edge_animation(binding, window, host, *target, tucked);
        }
        case K::BeginWindowDrag:
            return post_clipboard_caption_drag(window, host);
        default:
            return {};
    }
}

// A slot that names another window is left alone.
void replace_handle(WindowHandle& slot, WindowHandle old, WindowHandle now) {
    if (slot == old) {
        slot = now;
    }
}

void replace_route_handle(KeyboardRouteValues& route, WindowHandle old, WindowHandle now) {
    replace_handle(route.history_window, old, now);
    replace_handle(route.route_owner_window, old, now);
    replace_handle(route.route_owner_hit_window, old, now);
}

// Every place the host keeps the history window's handle for the window's own sake, so that a
// route or a keyboard session begun on the old X window carries on with the new one.
void replace_clipboard_handle(HostState& state, WindowHandle old, WindowHandle now) {
    // The caller holds the state lock, so readers see either all the old handles or all the new
    // ones.
    state.history_window = now;
    InputRoutingState& routing = state.input_routing;
    replace_handle(routing.route_owner_window, old, now);
    replace_handle(routing.route_owner_hit_window, old, now);
    // Cached verdicts of the old window are dropped, not readdressed, and have to be worked out
    // again for the new one.
    std::erase_if(routing.hit_verdict_cache,
                  [old](const HitVerdictCacheEntry& entry) { return entry.window == old; });
    KeyboardSessionState& sessions = state.keyboard_sessions;
    if (sessions.route_snapshot) {
        replace_route_handle(*sessions.route_snapshot, old, now);
    }
    replace_route_handle(sessions.no_focus_session.route, old, now);
}

bool handled_by_pass(const SurfaceRequest& request) {
    // Relies on the numeric order of the kinds: all up to UntuckClipboard belong to the pass. Of
    // the later ones only a window drag of the history surface does; the rest go back to the
    // caller.
    if (request.kind <= kind_byte(K::UntuckClipboard)) {
        return true;
    }
    return request.kind == kind_byte(K::BeginWindowDrag) &&
           request_surface_name(request) == kHistorySurface;
}

}  // namespace

Expected<NativeWindowMetrics, std::string> read_native_window_metrics(uikit::Window& window) {
    QM_ASSIGN_OR_RETURN(uikit::NativeWindow* const native, owned_window_hwnd(window));
    const uikit::PhysicalBounds bounds = native->physical_bounds();
    return NativeWindowMetrics{
        .scale = window.scale_factor(),
        .left = bounds.x,
        .top = bounds.y,
        .width = std::max(bounds.width, 0),
        .height = std::max(bounds.height, 0),
    };
}

// The X window id where there is one, otherwise the toolkit's own id. This value can change during
// the life of one window, while window.id() identifies the window itself.
WindowHandle host_window_handle(uikit::Window& window) {
    if (const std::optional<std::uint32_t> id = window.native().x11_window_id()) {
        return *id;
    }
    return window.id();
}

NativeHostBinding bind_native_host(uikit::Window& window, NativeHostServices services) {
    NativeHostBinding binding;
    // Both identities are kept: the window id shows that it is still the same window, the handle
    // that its X window was replaced.
    binding.bound_window = host_window_handle(window);
    binding.bound_window_id = window.id();
    binding.services = std::move(services);
    return binding;
}

Expected<void, std::string> post_history_window_style(uikit::Window& window) {
    return post_native_window_task(
        window, [](uikit::Window& target) { return apply_tool_window_style(target); });
}

bool rebind_replaced_native_window(NativeHostBinding& binding, uikit::Window& window,
                                   const HostCore& host) {
    const WindowHandle handle = host_window_handle(window);
    const WindowHandle old = binding.bound_window;
    // Only a changed handle of the bound window counts as a replacement. Zero handles are refused,
    // since replacing 0 would fill every empty slot in the host's state.
    if (window.id() != binding.bound_window_id || handle == old || handle == 0 || old == 0) {
        return false;
    }
    {
        auto state = host.state->lock();
        // If the host already names some other window, nothing is changed and the check in
        // sync_native_host reports it.
        if (state->history_window != old) {
            return false;
        }
        replace_clipboard_handle(*state, old, handle);
    }
    // Changed only after the host's state took the new handle, so the binding does not run ahead
    // of it.
    binding.bound_window = handle;
    return true;
}

Expected<void, std::string> begin_edge_animation(NativeHostBinding& binding, uikit::Window& window,
                                                 const HostCore& host, WindowPosition target,
                                                 bool tucked) {
    // The host may refuse the slide by giving no generation; that is not an error and leaves the
    // binding as it is.
    const std::optional<std::uint64_t> generation = try_begin_edge_animation(host, tucked);
    if (!generation) {
        return {};
    }
    QM_ASSIGN_OR_RETURN(const NativeWindowMetrics start, read_native_window_metrics(window));
    // The path starts at the window's present place, so a slide that replaces a running one
    // carries on from there.
    binding.edge_animation = EdgeAnimation{
        .path = edge_animation_path(start.left, start.top, target.x, target.y),
        .started = binding.services.now(),
        .generation = *generation,
        .tucked = tucked,
    };
    return {};
}

std::optional<ScreenPoint> clipboard_show_position(const HostCore& host, double width,
                                                   double height) {
    const std::optional<WindowLocation> location = take_clipboard_show_location(host);
    if (!location) {
        return std::nullopt;
    }
    return place_window_near_cursor(*location, width, height);
}

Expected<std::vector<SurfaceRequestEnvelope>, std::string> sync_native_host(
    NativeHostBinding& binding, uikit::Window& window, const HostCore& host, bool skip_tick) {
    // 1. The window must be the one bound and the host's history window; a new X window of the
    // bound window takes the old one's place first.
    QM_TRY(owned_window_hwnd(window));
    (void)rebind_replaced_native_window(binding, window, host);
    const WindowHandle handle = host_window_handle(window);
    // Binding, window and host must agree on one handle. Otherwise the pass ends before it takes
    // any request from the queue.
    if (handle != binding.bound_window || history_window_handle(host) != handle) {
        return std::unexpected(replaced_window_text(host));
    }

    // 2. A failed task hides the window in the host and ends the pass with its text.
    QM_ASSIGN_OR_RETURN(std::optional<std::string> failed, take_native_task_error(window));
    if (failed) {
        {
            // The lock covers just this change and is released before the error is returned.
            auto state = host.state->lock();
            hide_history_window_state(host, *state);
        }
        return std::unexpected(std::move(*failed));
    }

    // 3. Attach once every earlier task of the window finished.
    if (!binding.attached) {
        QM_ASSIGN_OR_RETURN(const bool pending, native_window_has_pending_tasks(window));
        if (pending) {
            return std::vector<SurfaceRequestEnvelope>{};
        }
        // Set once and not cleared in a pass, so the surface is attached a single time per
        // binding. Until then a pass with pending tasks returns no requests and leaves the queue
        // untouched.
        binding.attached = true;
        attach_history_surface(host);
        QM_TRY(report_bounds(binding, window, host));
    }

    // 4. Foreground.
    const WindowHandle foreground = desktop_foreground(host);
    if (foreground != binding.last_foreground) {
        binding.last_foreground = foreground;
        handle_foreground_change(host, *binding.services.desktop);
    }

    // 5. Activation, and the host's focus flag of the window.
    const auto activation = static_cast<std::uint8_t>(is_tracked_window_active(window));
    // Recorded in every pass, not only on a change; just the value 1 counts as focused.
    record_clipboard_keyboard_focus(host, activation == 1);
    // The value 2 triggers neither event but is remembered. Going 1, 2, 1 therefore records an
    // activation again, and 1, 2, 0 still runs the deactivation trigger once.
    if (activation == 2) {
        binding.last_activation = 2;
    } else if (activation != binding.last_activation) {
        binding.last_activation = activation;
        if (activation == 1) {
            record_clipboard_activation(host);
        } else {
            evaluate_deactivated_trigger(host);
        }
    }

    // 6. The host's periodic UI work.
    const auto now = binding.services.now();
    if (!binding.last_tick || now - *binding.last_tick >= kHostTickPeriod) {
        if (!skip_tick) {
            (void)check_focus_loss(host, *binding.services.desktop);
        }
        // The time moves on even when the tick was skipped, so a skipped check is not made up for
        // in the next pass but waits a full period.
        binding.last_tick = now;
    }

    uikit::App& app = window.app();
    // 7. The no-activate policy, when the no-focus state changed.
    if (const std::optional<bool> no_activate = take_noactivate_change(host)) {
        const NativeTaskGuardScope restore(app, push_native_app_context(app, host, *no_activate));
        QM_TRY(post_noactivate_policy(window, *no_activate));
    }

    // 8-9. The queued requests.
    std::vector<SurfaceRequestEnvelope> deferred;
    // Deferred and dropped requests count toward the limit too. What is not taken stays queued for
    // the next pass.
    for (std::size_t taken = 0; taken < kSurfaceRequestsPerPass; ++taken) {
        std::optional<SurfaceRequestEnvelope> envelope = next_surface_request(host);
        if (!envelope) {
            break;
        }
        if (!handled_by_pass(envelope->request)) {
            // Handed back to the caller in queue order, without the check for whether it still
            // applies.
            deferred.push_back(std::move(*envelope));
            continue;
        }
        // A request that no longer applies is dropped without an error, and the loop goes on to
        // the next.
        if (!should_apply_surface_request(host, *envelope)) {
            continue;
        }
        // The context lasts for this request only and is restored at the end of the iteration,
        // also when an error returns early.
        const NativeTaskGuardScope restore(app, push_surface_request_context(app, host, *envelope));
        QM_TRY(apply_clipboard_request(binding, window, host, *envelope));
    }

    // 10-11.
    QM_TRY(step_edge_animation(binding, window, host));
    // Comes last, and waits for a later pass if tasks posted above are still pending.
    QM_TRY(report_bounds(binding, window, host));
    return deferred;
}

}  // namespace qm
