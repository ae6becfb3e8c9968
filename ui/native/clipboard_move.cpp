/*
 * Decides when a window may be resized, runs its title bar move and places it on screen, with its
 * state kept per window in an App global. Installing the policy creates a registration whose token
 * later calls must match. A move locks the registration, which takes the sizing frame away, hands
 * the drag to the system and leaves a spawned task to unlock it after the button comes up. Style
 * writes go through one function that applies the rule for registered windows, and a marker tells
 * the policy's own writes from those of others.
 */
#include "ui/native/clipboard_move.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/native/frame_press.h"
#include "ui/native/window_moves.h"
#include "uikit/native_window.h"
#include "uikit/platform_queries.h"
#include "uikit/task.h"

namespace qm {
namespace {

// The lock can outlast the button's release by about this long, since the release is noticed by
// polling.
constexpr std::chrono::milliseconds kReleasePollInterval{15};

std::string invalid_client_size_text() {
    return process_ui_is_chinese() ? "原生窗口客户区尺寸无效。" : "Invalid native client size.";
}

bool positive_finite(double v) {
    // The finiteness test is needed for infinity, which is greater than 0; NaN fails both parts.
    return std::isfinite(v) && v > 0;
}

ClipboardMoveRegistration* find_registration(uikit::Window& window) {
    auto& registrations = clipboard_move_registry(window.app()).registrations;
    const auto it = registrations.find(window.id());
    return it == registrations.end() ? nullptr : &it->second;
}

// The release watches of the move loops, by window (dropped with the registry's window).
struct MoveLoopWatches {
    // One task per window: starting another move replaces the entry of the previous one.
    std::unordered_map<uikit::WindowId, uikit::Task<void>> tasks;
};

// The window's entries go with it, and so does its move loop's release watch.
void watch_close(uikit::Window& window) {
    ClipboardMoveRegistry& registry = clipboard_move_registry(window.app());
    // The insert succeeds once per window, so the functions that call this repeatedly still add a
    // single listener.
    if (!registry.watched.insert(window.id()).second)
        return;
    window.native().add_teardown_listener([app = &window.app(), id = window.id()] {
        if (app->has_global<ClipboardMoveRegistry>())
            app->global<ClipboardMoveRegistry>().forget(id);
        // Checked apart from the registry because this global is first made when a move starts;
        // many windows close without one.
        if (app->has_global<MoveLoopWatches>())
            app->global<MoveLoopWatches>().tasks.erase(id);
    });
}

// The maximize rule of a registered window follows its maximize bit (always off).
void apply_native_frame(uikit::Window& window, const WindowFrameStyle& style) {
    // Windows without a registration keep whatever maximize rule they have.
    if (find_registration(window) != nullptr)
        window.native().set_maximize_allowed(style.maximize_box);
}

// Waits for the left button to come up, then ends the move lock of `token`.
uikit::Task<void> watch_move_release(uikit::App& app, uikit::AnyWindowHandle handle,
                                     std::uint64_t token) {
    // The task holds a handle and a token, not a window reference, because the window can close or
    // be registered anew between two polls.
    return app.spawn([handle, token](uikit::AsyncApp& cx) -> uikit::Task<void> {
        while (handle.is_open(cx.app()) && uikit::left_button_held_now())
            co_await cx.app().foreground().timer(kReleasePollInterval);
        // There are two layers of result: the outer one is empty when the window could not be
        // updated, for example after closing, and the inner one carries the error of ending the
        // move. Only the latter is printed.
        auto ended = handle.update(cx.app(), [token](uikit::Window& window, uikit::App&) {
            return end_clipboard_move_loop(window, token);
        });
        if (ended && !*ended)
            std::fprintf(stderr, "StowLark native window: %s\n", ended->error().c_str());
    });
}

}  // namespace

std::uint64_t ClipboardMoveRegistry::next_token() {
    last_token_ = last_token_ == 0 || last_token_ == std::numeric_limits<std::uint64_t>::max()
                      ? 1
                      : last_token_ + 1;
    return last_token_;
}

void ClipboardMoveRegistry::forget(uikit::WindowId window) {
    registrations.erase(window);
    custom_frame.erase(window);
    minimum_client_heights.erase(window);
    styles.erase(window);
    // Clearing the mark too lets watch_close arrange a new listener should the same id appear
    // again.
    watched.erase(window);
}

ClipboardMoveRegistry& clipboard_move_registry(uikit::App& app) {
    if (!app.has_global<ClipboardMoveRegistry>())
        app.set_global(ClipboardMoveRegistry{});
    return app.global<ClipboardMoveRegistry>();
}

WindowFrameStyle frame_style_changing(ClipboardMoveRegistration& registration,
                                      const WindowFrameStyle& old_style,
                                      const WindowFrameStyle& new_style) {
    // The marker is above 0 while apply_clipboard_move_style writes. When a move starts, that
    // write turns the sizing frame off, and without this test it would be stored as resizable =
    // false and the frame would not come back after the move.
    if (registration.style_write_marker == 0 && old_style.sizing_frame != new_style.sizing_frame)
        registration.resizable = new_style.sizing_frame;
    WindowFrameStyle result = new_style;
    result.maximize_box = false;
    // The requested bit counts only through resizable. If other code asks for a sizing frame
    // during a move, resizable becomes true but the result stays false until the lock ends.
    result.sizing_frame = !registration.move_locked && registration.resizable;
    return result;
}

WindowFrameStyle window_frame_style(uikit::Window& window) {
    const auto& styles = clipboard_move_registry(window.app()).styles;
    const auto it = styles.find(window.id());
    return it == styles.end() ? WindowFrameStyle{} : it->second;
}

void set_window_frame_style(uikit::Window& window, WindowFrameStyle style) {
    watch_close(window);
    // Read before the entry is overwritten below, as the rule needs the old and the new sizing bit
    // to see a change.
    const WindowFrameStyle old_style = window_frame_style(window);
    if (ClipboardMoveRegistration* registration = find_registration(window))
        style = frame_style_changing(*registration, old_style, style);
    clipboard_move_registry(window.app()).styles[window.id()] = style;
    apply_native_frame(window, style);
}

bool window_is_resizable(uikit::Window& window) {
    return window_frame_style(window).sizing_frame && !window.native().is_maximized() &&
           !window.native().is_minimized();
}

bool has_custom_frame(uikit::Window& window) {
    return clipboard_move_registry(window.app()).custom_frame.contains(window.id());
}

std::optional<ClipboardMoveRegistration> clipboard_move_registration(uikit::Window& window) {
    const ClipboardMoveRegistration* registration = find_registration(window);
    // Returns a copy, so callers cannot alter the registry through it.
    return registration ? std::optional(*registration) : std::nullopt;
}

Expected<void, std::string> install_clipboard_move_policy(uikit::Window& window) {
    if (window.is_removed())
        return std::unexpected(
            std::string("Clipboard movement policy requires an owned UI-thread window."));
    // Comes before the entries below are made, so that they are dropped when the window closes.
    watch_close(window);
    ClipboardMoveRegistry& registry = clipboard_move_registry(window.app());
    if (!registry.registrations.contains(window.id())) {
        // The wish starts from the current style: a window that already has a sizing frame is
        // registered as resizable. The marker is 0 and no move runs.
        registry.registrations[window.id()] = ClipboardMoveRegistration{
            registry.next_token(), 0, window_frame_style(window).sizing_frame, false};
    }
    const std::uint64_t token = registry.registrations[window.id()].token;
    if (auto applied = apply_clipboard_move_style(window, token); !applied)
        return applied;
    // Asked again after the style write, so that a window removed by then gets no custom-frame
    // entry or press handling.
    if (window.is_removed())
        return std::unexpected(
            std::string("Clipboard resize policy requires an owned UI-thread window."));
    clipboard_move_registry(window.app()).custom_frame.insert(window.id());
    install_frame_press_handling(window);
    // Even before the first style write: the history window is never maximized.
    window.native().set_maximize_allowed(false);
    return {};
}

Expected<void, std::string> apply_clipboard_move_style(uikit::Window& window, std::uint64_t token) {
    ClipboardMoveRegistration* registration = find_registration(window);
    // An outdated token is not an error: the call reports success and leaves the newer
    // registration alone.
    if (registration == nullptr || registration->token != token)
        return {};
    const bool wanted = registration->resizable && !registration->move_locked;
    // Has to be raised before the write and lowered after it, because frame_style_changing reads
    // it in between. It is a count, so nested writes keep it above 0 until the outermost one ends.
    ++registration->style_write_marker;
    const WindowFrameStyle style = window_frame_style(window);
    const WindowFrameStyle new_style{wanted, false};
    // An unchanged style is not written again, which makes repeated calls cheap.
    if (new_style != style && is_clipboard_move_current(window, token))
        set_window_frame_style(window, new_style);
    // Looks the registration up again by token and does not use the pointer from above, which
    // would dangle if the entry had been erased during the write.
    release_style_update(window, token);
    return {};
}

Expected<void, std::string> run_clipboard_move_loop(uikit::Window& window) {
    ClipboardMoveRegistration* registration = find_registration(window);
    if (registration == nullptr)
        return std::unexpected(std::string("the clipboard window is not registered"));
    // Set before the style is applied, since the wanted sizing frame is worked out from this flag.
    registration->move_locked = true;
    // Copied out because the steps below may replace the registration; the copy then no longer
    // matches and the cleanup does nothing.
    const std::uint64_t token = registration->token;
    if (auto applied = apply_clipboard_move_style(window, token); !applied) {
        (void)end_clipboard_move_loop(window, token);
        return applied;
    }
    // If the registration changed during the style write, no drag is started.
    if (!is_clipboard_move_current(window, token))
        return end_clipboard_move_loop(window, token);
    auto started = window.native().start_system_move();
    // The drag did not start, so no release will follow it; the lock is ended here or the window
    // would stay without its sizing frame.
    if (!started) {
        (void)end_clipboard_move_loop(window, token);
        return std::unexpected(std::move(started.error()));
    }
    begin_tracked_window_drag(window);
    uikit::App& app = window.app();
    if (!app.has_global<MoveLoopWatches>())
        app.set_global(MoveLoopWatches{});
    // The function returns while the drag may still be going on; from here the stored task is what
    // ends the lock.
    app.global<MoveLoopWatches>().tasks[window.id()] =
        watch_move_release(app, window.handle(), token);
    return {};
}

Expected<void, std::string> end_clipboard_move_loop(uikit::Window& window, std::uint64_t token) {
    ClipboardMoveRegistration* registration = find_registration(window);
    if (registration == nullptr || registration->token != token)
        return {};
    // Cleared first, so that the style applied next is resizable alone. Ending the same move twice
    // is harmless: the second call finds the style already right and writes nothing.
    registration->move_locked = false;
    return apply_clipboard_move_style(window, token);
}

bool is_clipboard_move_current(uikit::Window& window, std::uint64_t token) {
    const ClipboardMoveRegistration* registration = find_registration(window);
    return registration != nullptr && registration->token == token;
}

void release_style_update(uikit::Window& window, std::uint64_t token) {
    ClipboardMoveRegistration* registration = find_registration(window);
    if (registration != nullptr && registration->token == token &&
        registration->style_write_marker > 0) {
        --registration->style_write_marker;
    }
}

Expected<void, std::string> apply_clipboard_frame_policy(const ClipboardFramePolicy& policy,
                                                         uikit::Window& window) {
    // Refused before anything is stored, so a bad size leaves the window and registry as they
    // were.
    if (!positive_finite(policy.width) || !positive_finite(policy.height))
        return std::unexpected(invalid_client_size_text());
    watch_close(window);
    ClipboardMoveRegistry& registry = clipboard_move_registry(window.app());
    if (policy.collapsed)
        registry.minimum_client_heights[window.id()] = policy.height;
    else
        registry.minimum_client_heights.erase(window.id());
    // Unfolding passes no value, which lifts the minimum that folding had set.
    if (auto minimum = window.native().set_minimum_client_height(
            policy.collapsed ? std::optional<float>(float(policy.height)) : std::nullopt);
        !minimum) {
        return minimum;
    }
    if (ClipboardMoveRegistration* registration = find_registration(window)) {
        // Set directly, because the write that follows runs with the marker raised and would not
        // update the wish. If a move is running, the frame stays off and the new wish takes effect
        // when the lock ends.
        registration->resizable = !policy.collapsed;
        if (auto applied = apply_clipboard_move_style(window, registration->token); !applied)
            return applied;
    } else {
        // Without a registration no rule applies, so only the sizing bit is changed and the
        // maximize bit is carried over.
        WindowFrameStyle style = window_frame_style(window);
        style.sizing_frame = !policy.collapsed;
        if (style != window_frame_style(window))
            set_window_frame_style(window, style);
    }
    return apply_client_frame(window, policy.position, std::pair{policy.width, policy.height});
}

Expected<void, std::string> apply_client_frame(uikit::Window& window,
                                               std::optional<ScreenPoint> position,
                                               std::optional<std::pair<double, double>> size) {
    uikit::NativeWindow& native = window.native();
    // Starting from the current bounds keeps whatever the caller leaves out: a position alone does
    // not change the size.
    uikit::PhysicalBounds bounds = native.physical_bounds();
    if (size) {
        if (!positive_finite(size->first) || !positive_finite(size->second))
            return std::unexpected(invalid_client_size_text());
        // A scale that is zero, negative or NaN falls back to 1.
        const double scale = window.scale_factor() > 0 ? double(window.scale_factor()) : 1.0;
        const double width = std::round(size->first * scale);
        const double height = std::round(size->second * scale);
        constexpr double kMax = double(std::numeric_limits<std::int32_t>::max());
        // Tested before the conversion to 32 bits, which would be undefined for a larger value.
        if (width > kMax || height > kMax)
            return std::unexpected(invalid_client_size_text());
        // At scale 1.25 a height of 36 DIPs gives 45 pixels. A tiny size such as 0.3 at scale 1
        // rounds to 0 and is raised to 1.
        bounds.width = std::max<std::int32_t>(1, std::int32_t(width));
        bounds.height = std::max<std::int32_t>(1, std::int32_t(height));
        // A minimised window would keep its new size out of sight: bring it back first, without
        // taking the focus from the application in front.
        if (native.is_minimized()) {
            if (uikit::NativeResult restored = native.restore_without_activation(); !restored)
                return std::unexpected(restored.error());
        }
    }
    if (position) {
        // Already in physical pixels, so it is not multiplied by the scale.
        bounds.x = position->x;
        bounds.y = position->y;
    }
    if (!size && !position)
        return {};
    // A size comes with opening, showing, folding and unfolding, and the window then lies on
    // its work area; a bare position is a step of the edge slide, which goes past the edge.
    if (size)
        return native.set_physical_bounds_in_work_area(bounds);
    return native.set_physical_bounds(bounds);
}

}  // namespace qm
