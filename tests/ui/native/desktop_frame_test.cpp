// Frameless demo windows on a real X server (scripts/with-xvfb: Xvfb with openbox), played with
// xdotool and read back with xwininfo: a press on the caption region drags the window, one on a
// no-drag rectangle does not; a border press sizes a resizable window and not a folded one; an
// edge tuck moves the window past the screen edge towards its one-pixel sliver, also when it
// starts before the window's first expose; sizing a minimised window brings it back without the
// focus. Nothing sleeps: every wait is a bounded loop of event processing until a condition
// holds.
#include <QGuiApplication>

#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/x11_witness.h"
#include "ui/native/caption_regions.h"
#include "ui/native/clipboard_move.h"
#include "ui/native/frame_press.h"
#include "ui/native/tool_window.h"
#include "ui/native/window_geometry.h"
#include "ui/native/window_moves.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/native_window.h"
#include "uikit/platform_queries.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::AnyWindowHandle;
using uikit::App;
using uikit::Bounds;
using uikit::Context;
using uikit::div;
using uikit::left_button_held_now;
using uikit::PhysicalBounds;
using uikit::px;
using uikit::rgb;
using uikit::Window;
using uikit::WindowOptions;

// A demo window: a 40-pixel title bar (caption) with a 60-pixel button at its right end
// (no-drag), above an empty body.
struct DemoView {
    AnyElement render(Window&, Context<DemoView>&) {
        return div()
            .id("root")
            .size_full()
            .flex()
            .flex_col()
            .bg(rgb(0x303040))
            .child(div()
                       .id("title")
                       .relative()
                       .w_full()
                       .h(px(40))
                       .flex()
                       .justify_end()
                       .bg(rgb(0x505070))
                       .child(caption_area())
                       .child(div()
                                  .id("button")
                                  .relative()
                                  .w(px(60))
                                  .h(px(40))
                                  .bg(rgb(0xa04040))
                                  .child(no_drag_area())));
    }
};

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Geometry&) const = default;
};

std::string run(const std::string& command) {
    return test::output_of(command);
}

Geometry x_geometry(std::uint32_t id) {
    const std::string info = run("xwininfo -id " + std::to_string(id));
    auto number_after = [&](std::string_view label) {
        const std::size_t at = info.find(label);
        return at == std::string::npos ? -100000 : std::atoi(info.c_str() + at + label.size());
    };
    return {number_after("Absolute upper-left X:"), number_after("Absolute upper-left Y:"),
            number_after("Width:"), number_after("Height:")};
}

class DesktopFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server: run under scripts/with-xvfb";
    }
    void TearDown() override { run("xdotool mouseup 1"); }

    template <class F>
    auto with(AnyWindowHandle handle, F&& fn) {
        return *handle.update(app_, [&](Window& w, App&) { return fn(w); });
    }

    AnyWindowHandle open(Bounds bounds, const std::function<void(Window&)>& set_up) {
        WindowOptions options;
        options.bounds = bounds;
        options.titlebar = false;
        auto opened = app_.open_window<DemoView>(options, [](Window&, App& a) {
            return a.make<DemoView>([](Context<DemoView>&) { return DemoView{}; });
        });
        EXPECT_TRUE(opened) << (opened ? "" : opened.error());
        if (!opened)
            return {};
        AnyWindowHandle handle = opened->any();
        (void)handle.update(app_, [&](Window& window, App&) {
            set_up(window);
            window.draw_and_present();
        });
        id_ = with(handle, [](Window& w) { return w.native().x11_window_id().value_or(0); });
        EXPECT_TRUE(wait_until([&] {
            return run("xwininfo -id " + std::to_string(id_)).find("IsViewable") !=
                   std::string::npos;
        }));
        // The window has painted its caption at its final size before the test presses.
        EXPECT_TRUE(wait_until([&] {
            return with(handle, [](Window& w) {
                const PhysicalBounds b = w.native().physical_bounds();
                return caption_hit_test(w, 5, 5, std::uint32_t(b.width), std::uint32_t(b.height),
                                        window_dpi(w.scale_factor())) != CaptionHit::Unknown;
            });
        }));
        return handle;
    }

    bool wait_until(const std::function<bool()>& condition) {
        return app_.foreground().run_until(condition, std::chrono::seconds(10));
    }

    // Presses at a window point, nudges the pointer until the window manager follows (or the
    // nudges run out), then moves by (dx, dy) and releases.
    bool drag(int x, int y, int dx, int dy, const std::function<bool()>& following) {
        const std::string id = std::to_string(id_);
        run("xdotool mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y) +
            " mousedown 1");
        bool followed = false;
        for (int nudge = 0; nudge < 25 && !followed; ++nudge) {
            run("xdotool mousemove_relative -- 2 2");
            followed = app_.foreground().run_until(following, std::chrono::milliseconds(100));
        }
        run("xdotool mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy) +
            " mouseup 1");
        app_.foreground().run_until([] { return !left_button_held_now(); },
                                    std::chrono::seconds(5));
        return followed;
    }

    App app_;
    std::uint32_t id_ = 0;
};

TEST_F(DesktopFrameTest, CaptionPressMovesTheWindowAndNoDragPressDoesNot) {
    AnyWindowHandle handle = open({{200, 150}, {300, 200}}, [](Window& window) {
        install_frame_press_handling(window);
        track_window_moves(window);
    });
    const Geometry start = x_geometry(id_);
    ASSERT_EQ(start.width, 300);

    // The button (x 240..300 of the title bar) stays clickable: nothing moves.
    EXPECT_FALSE(drag(270, 20, 40, 30, [&] { return x_geometry(id_).x != start.x; }));
    EXPECT_EQ(x_geometry(id_), start);

    EXPECT_TRUE(drag(50, 20, 40, 30, [&] { return x_geometry(id_).x != start.x; }));
    EXPECT_TRUE(wait_until([&] { return x_geometry(id_).x > start.x + 30; })) << x_geometry(id_).x;
    EXPECT_EQ(x_geometry(id_).width, 300);
    // The tracker saw the drag start and end.
    EXPECT_TRUE(wait_until([&] { return !with(handle, is_window_in_size_move); }));
}

TEST_F(DesktopFrameTest, BorderPressSizesAResizableWindowButNotAFoldedOne) {
    AnyWindowHandle handle = open({{200, 150}, {300, 200}}, [](Window& window) {
        set_window_frame_style(window, {true, false});
        (void)install_clipboard_move_policy(window);
    });
    const Geometry start = x_geometry(id_);
    // The right border (3 pixels inside the client area) drags the right edge.
    EXPECT_TRUE(drag(298, 100, 40, 0, [&] { return x_geometry(id_).width != start.width; }));
    EXPECT_TRUE(wait_until([&] { return x_geometry(id_).width > start.width + 30; }))
        << x_geometry(id_).width;

    // Folded: 36 DIPs high and no sizing border.
    (void)handle.update(app_, [](Window& window, App&) {
        ASSERT_TRUE(apply_clipboard_frame_policy({300, 36, std::nullopt, true}, window));
    });
    ASSERT_TRUE(wait_until([&] { return x_geometry(id_).height == 36; }));
    const Geometry folded = x_geometry(id_);
    EXPECT_FALSE(drag(298, 18, 40, 0, [&] { return x_geometry(id_).width != folded.width; }));
    EXPECT_EQ(x_geometry(id_).width, folded.width);
}

TEST_F(DesktopFrameTest, SizingAMinimisedWindowBringsItBackWithoutTheFocus) {
    // Another window has the focus while the history window is minimised and sized again.
    AnyWindowHandle other = open({{600, 150}, {200, 120}}, [](Window&) {});
    const std::uint32_t other_id = id_;
    AnyWindowHandle handle = open({{200, 150}, {300, 200}}, [](Window&) {});
    // The window manager may still be settling the new window and drop an early request, so
    // the user's minimise is asked again until it holds.
    auto minimized = [&] {
        return with(handle, [](Window& w) { return w.native().is_minimized(); });
    };
    for (int attempt = 0; attempt < 20 && !minimized(); ++attempt) {
        run("xdotool windowminimize " + std::to_string(id_));
        app_.foreground().run_until(minimized, std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(minimized());
    (void)other.update(
        app_, [](Window& window, App&) { ASSERT_TRUE(bring_window_to_foreground(window)); });
    const std::string other_active = std::to_string(other_id) + "\n";
    ASSERT_TRUE(wait_until([&] { return run("xdotool getactivewindow") == other_active; }));

    (void)handle.update(app_, [](Window& window, App&) {
        ASSERT_TRUE(apply_client_frame(window, std::nullopt, std::pair{260.0, 180.0}));
    });
    ASSERT_TRUE(wait_until([&] {
        return run("xwininfo -id " + std::to_string(id_)).find("IsViewable") != std::string::npos &&
               x_geometry(id_).width == 260 && x_geometry(id_).height == 180;
    })) << x_geometry(id_).width
        << "x" << x_geometry(id_).height;
    EXPECT_FALSE(with(handle, [](Window& w) { return w.native().is_minimized(); }));
    EXPECT_EQ(run("xdotool getactivewindow"), other_active);
}

TEST_F(DesktopFrameTest, EdgeTuckMovesTheWindowPastTheScreenEdge) {
    AnyWindowHandle handle = open({{12, 200}, {300, 200}}, [](Window&) {});
    ASSERT_EQ(x_geometry(id_).x, 12);
    auto target = with(handle, [](Window& w) -> std::optional<WindowPosition> {
        const auto placement = capture_window_placement(w);
        return placement ? tuck_target_for(*placement) : std::nullopt;
    });
    ASSERT_TRUE(target);
    EXPECT_EQ(*target, (WindowPosition{1 - 300, 200}));
    const EdgeAnimationPath path = edge_animation_path(12, 200, target->x, target->y);
    // The slide's points as the host's steps post them, then the last one.
    for (const WindowPosition& point : path) {
        (void)handle.update(app_, [&](Window& window, App&) {
            ASSERT_TRUE(apply_client_frame(
                window, ScreenPoint{std::int32_t(point.x), std::int32_t(point.y)}, std::nullopt));
        });
    }
    // The X server gets the one-pixel sliver asked for; openbox (like other window managers)
    // keeps a tenth of a window that places itself on screen, so under it the window stops at
    // -270. Either way it sits against the left edge, past it, at the same height.
    ASSERT_TRUE(wait_until([&] {
        const Geometry g = x_geometry(id_);
        return g.y == 200 && (g.x == -299 || g.x == -270);
    })) << x_geometry(id_).x;
    const Geometry tucked = x_geometry(id_);
    EXPECT_GE(tucked.x + tucked.width, 1);
    EXPECT_LE(tucked.x + tucked.width, 30);

    // And back: the untuck target is the work area's left edge.
    auto back = with(handle, [](Window& w) -> std::optional<WindowPosition> {
        const auto placement = capture_window_placement(w);
        return placement ? untuck_target_for(*placement) : std::nullopt;
    });
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (WindowPosition{0, 200}));
}

// A position given right after the show, before the window's first expose was handled (a
// slide that starts at once, or a slow machine), stays: the work-area check of that expose
// does not pull the window back onto the screen.
TEST_F(DesktopFrameTest, APositionPastTheEdgeGivenBeforeTheFirstExposeStays) {
    // A second window of ours, moved after the first one's expose: the window manager handles
    // our requests in order, so once it has moved this one it has handled all the first one's.
    AnyWindowHandle witness = open({{500, 300}, {100, 100}}, [](Window&) {});
    const std::uint32_t witness_id = id_;

    WindowOptions options;
    options.bounds = Bounds{{12, 200}, {300, 200}};
    options.titlebar = false;
    auto opened = app_.open_window<DemoView>(options, [](Window&, App& a) {
        return a.make<DemoView>([](Context<DemoView>&) { return DemoView{}; });
    });
    ASSERT_TRUE(opened) << opened.error();
    AnyWindowHandle handle = opened->any();
    const auto exposed = [&] {
        return with(handle, [](Window& w) { return w.native().is_exposed(); });
    };
    ASSERT_FALSE(exposed());
    (void)handle.update(app_, [](Window& window, App&) {
        ASSERT_TRUE(apply_client_frame(window, ScreenPoint{-299, 200}, std::nullopt));
    });
    id_ = with(handle, [](Window& w) { return w.native().x11_window_id().value_or(0); });
    ASSERT_TRUE(wait_until(exposed));

    (void)witness.update(app_, [](Window& window, App&) {
        ASSERT_TRUE(apply_client_frame(window, ScreenPoint{520, 300}, std::nullopt));
    });
    ASSERT_TRUE(wait_until([&] { return x_geometry(witness_id).x == 520; }));
    const Geometry g = x_geometry(id_);
    EXPECT_EQ(g.y, 200);
    EXPECT_TRUE(g.x == -299 || g.x == -270) << g.x;
}

}  // namespace
}  // namespace qm
