/*
 * Answers a left press on a frameless window as its frame would. A press filter set on the native
 * window calls handle_frame_press, which classifies the point from fresh client metrics and the
 * caption regions, then starts a resize or a move, or leaves the press to the content. The windows
 * already set up are kept in an app-wide set, so the filter and its observers are added once per
 * window id until the window's teardown. A bounds observer drops the caption layout when the
 * metrics it was painted for no longer match.
 */
#include "ui/native/frame_press.h"

#include <cstdio>
#include <memory>
#include <unordered_set>

#include "ui/native/caption_regions.h"
#include "ui/native/clipboard_move.h"
#include "ui/native/native_tasks.h"
#include "ui/native/window_moves.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

// The values a painted caption layout depends on. The position is left out, so a plain move
// compares equal.
struct ClientMetrics {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t dpi = 96;

    bool operator==(const ClientMetrics&) const = default;
};

ClientMetrics client_metrics(uikit::Window& window) {
    const uikit::PhysicalBounds b = window.native().physical_bounds();
    return {b.width, b.height, window_dpi(window.scale_factor())};
}

CaptionHit caption_at(uikit::Window& window, std::int32_t x, std::int32_t y,
                      const ClientMetrics& m) {
    // The sizes are cast to unsigned below, where a negative width such as -1 would become
    // 4294967295. Without an area the caption is unknown.
    if (m.width <= 0 || m.height <= 0)
        return CaptionHit::Unknown;
    return caption_hit_test(window, x, y, std::uint32_t(m.width), std::uint32_t(m.height), m.dpi);
}

// The windows whose presses are already filtered.
struct FramePressWindows {
    // An id leaves the set at the window's teardown.
    std::unordered_set<uikit::WindowId> windows;
};

void report(std::string_view what, const std::string& error) {
    std::fprintf(stderr, "StowLark native window: %.*s: %s\n", int(what.size()), what.data(),
                 error.c_str());
}

}  // namespace

std::optional<FrameHit> frame_hit_test(uikit::Window& window, std::int32_t x, std::int32_t y) {
    const ClientMetrics m = client_metrics(window);
    const CaptionHit caption = caption_at(window, x, y, m);
    if (has_custom_frame(window)) {
        return custom_frame_hit(x, y, m.width, m.height, m.dpi, window_is_resizable(window),
                                caption);
    }
    // The sizing frame decides here, not whether the window can be sized now. A border can
    // therefore be hit while sizing is refused, and handle_frame_press then swallows the press.
    return caption_region_hit(x, y, m.width, m.height, m.dpi,
                              window_frame_style(window).sizing_frame, caption);
}

bool handle_frame_press(uikit::Window& window, std::int32_t x, std::int32_t y) {
    const std::optional<FrameHit> hit = frame_hit_test(window, x, y);
    if (!hit)
        return false;
    const auto registration = clipboard_move_registration(window);
    // A window without a move registration counts as unlocked and is moved by the window manager
    // further down.
    const bool move_locked = registration && registration->move_locked;
    if (const auto edge = resize_edge_of(*hit)) {
        // A border press of a window that cannot be sized now (maximized, minimized, folded or
        // moving) is taken and does nothing.
        if (move_locked || !window_is_resizable(window))
            return true;
        // The drag is tracked only after the resize has started. A failure is printed and the
        // press still counts as taken.
        if (auto started = window.native().start_system_resize(*edge); !started)
            report("resize", started.error());
        else
            begin_tracked_window_drag(window);
        return true;
    }
    if (*hit != FrameHit::Caption)
        return false;
    if (registration) {
        // A second move while the first runs does nothing.
        if (move_locked)
            return true;
        // As the window's task errors: kept for take_native_task_error and printed.
        if (auto moved = run_clipboard_move_loop(window); !moved) {
            (void)post_native_window_task(window,
                                          [error = std::move(moved.error())](uikit::Window&) {
                                              return NativeResult(std::unexpected(error));
                                          });
        }
        return true;
    }
    if (auto started = window.native().start_system_move(); !started)
        report("move", started.error());
    else
        begin_tracked_window_drag(window);
    return true;
}

void install_frame_press_handling(uikit::Window& window) {
    uikit::App& app = window.app();
    if (!app.has_global<FramePressWindows>())
        app.set_global(FramePressWindows{});
    // A second call for the same id stops here, before it could add another filter or observer.
    if (!app.global<FramePressWindows>().windows.insert(window.id()).second)
        return;
    // The filter keeps a handle, not the window reference, and looks the window up at each press.
    // If that update fails, the press goes to the content.
    const uikit::AnyWindowHandle handle = window.handle();
    window.native().set_left_press_filter([&app, handle](std::int32_t x, std::int32_t y) {
        auto taken = handle.update(
            app, [x, y](uikit::Window& w, uikit::App&) { return handle_frame_press(w, x, y); });
        return taken && *taken;
    });
    // A new client size or scale makes the registered caption layout stale until it is painted
    // again (moves keep it).
    auto last = std::make_shared<ClientMetrics>(client_metrics(window));
    auto subscription = std::make_shared<uikit::Subscription>(
        window.observe_window_bounds([last](uikit::Window& w, uikit::App&) {
            const ClientMetrics now = client_metrics(w);
            // Bounds events that change only the position end here and keep the layout.
            if (now == *last)
                return;
            *last = now;
            invalidate_caption_layout(w);
        }));
    // The captured subscription keeps the bounds observation alive as long as this listener.
    // Erasing the id lets a later installation for it start afresh.
    window.native().add_teardown_listener([&app, id = window.id(), subscription] {
        if (app.has_global<FramePressWindows>())
            app.global<FramePressWindows>().windows.erase(id);
    });
}

}  // namespace qm
