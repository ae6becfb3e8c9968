// Docking an editor window beside its companion on a real X server (scripts/with-xvfb: Xvfb with
// openbox): two frameless windows of ours stand in for the history window and the editor; the
// user's moves, sizes, minimising and drags are played with xdotool, and where the windows are
// is read back with xwininfo. Nothing sleeps: every wait processes events until its condition
// holds.
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/host/host_core.h"
#include "tests/support/x11_witness.h"
#include "ui/app/window_hosts/core_editor_host.h"
#include "ui/editor/editor_docking.h"
#include "ui/native/native_host.h"
#include "ui/native/native_tasks.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/native_window.h"
#include "uikit/platform_queries.h"
#include "uikit/window.h"

namespace qm {

std::ostream& operator<<(std::ostream& out, const DockRect& r) {
    return out << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}

namespace {

using namespace uikit;

struct DockDemoView {
    std::uint32_t colour = 0x303040;
    AnyElement render(Window&, Context<DockDemoView>&) {
        return div().id("dock-demo").size_full().bg(rgb(colour));
    }
};

std::string run(const std::string& command) {
    return test::output_of(command);
}

// Where the X server has a window (absolute client position and size).
DockRect x_geometry(std::uint32_t id) {
    const std::string info = run("xwininfo -id " + std::to_string(id));
    auto number_after = [&](std::string_view label) {
        const std::size_t at = info.find(label);
        return at == std::string::npos ? -100000 : std::atoi(info.c_str() + at + label.size());
    };
    return {number_after("Absolute upper-left X:"), number_after("Absolute upper-left Y:"),
            number_after("Width:"), number_after("Height:")};
}

bool x_viewable(std::uint32_t id) {
    return run("xwininfo -id " + std::to_string(id)).find("IsViewable") != std::string::npos;
}

// Whether two rectangles agree within `slack` pixels on every side. At a fractional scale Qt
// keeps window positions in whole logical pixels, so a physical position read from one window
// and placed on another is rounded twice and can come out two pixels off.
bool near(const DockRect& a, const DockRect& b, std::int32_t slack) {
    return std::abs(a.x - b.x) <= slack && std::abs(a.y - b.y) <= slack &&
           std::abs(a.width - b.width) <= slack && std::abs(a.height - b.height) <= slack;
}

class EditorDockingDesktopTest : public ::testing::Test {
protected:
    struct Opened {
        AnyWindowHandle handle;
        std::uint32_t xid = 0;
        DockRect rect;  // where it really is once placed
    };

    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server: run under scripts/with-xvfb";
        }
        const std::optional<DisplayInfo> display = primary_display();
        ASSERT_TRUE(display);
        work_ = {display->physical_work_area.x, display->physical_work_area.y,
                 display->physical_work_area.width, display->physical_work_area.height};
        const auto dpi = std::uint32_t(std::lround(display->scale_factor * 96));
        min_width_ = std::int32_t(docked_min_width(320, dpi, work_.width));
        slack_ = display->scale_factor == std::floor(display->scale_factor) ? 0 : 2;
    }
    void TearDown() override { run("xdotool mouseup 1"); }

    template <class F>
    auto with(AnyWindowHandle handle, F&& fn) {
        return *handle.update(app_, [&](Window& w, App&) { return fn(w); });
    }

    bool wait_until(const std::function<bool()>& condition) {
        return app_.foreground().run_until(condition, std::chrono::seconds(10));
    }

    bool at(const Opened& window, const DockRect& expected) const {
        return near(x_geometry(window.xid), expected, slack_);
    }

    // A frameless window of ours at a physical rectangle; shown (the companion) or not (an
    // editor before its first docking pass).
    Opened open(DockRect rect, bool show, std::uint32_t colour) {
        WindowOptions options;
        options.centered_size = {200, 200};
        options.titlebar = false;
        options.show = false;
        options.focus = false;
        options.min_size = Size{100, 100};
        auto opened = app_.open_window<DockDemoView>(options, [colour](Window&, App& a) {
            return a.make<DockDemoView>(
                [colour](Context<DockDemoView>&) { return DockDemoView{colour}; });
        });
        EXPECT_TRUE(opened) << (opened ? "" : opened.error());
        if (!opened) {
            return {};
        }
        Opened result{opened->any(), 0, rect};
        (void)result.handle.update(app_, [&](Window& window, App&) {
            EXPECT_TRUE(
                window.native().set_physical_bounds({rect.x, rect.y, rect.width, rect.height}));
            if (show) {
                EXPECT_TRUE(window.native().show_without_activation());
            }
            window.draw_and_present();
            result.xid = window.native().x11_window_id().value_or(0);
            const PhysicalBounds b = window.native().physical_bounds();
            result.rect = {b.x, b.y, b.width, b.height};
        });
        if (show) {
            EXPECT_TRUE(wait_until([&] { return x_viewable(result.xid) && at(result, rect); }))
                << x_geometry(result.xid);
            result.rect = x_geometry(result.xid);
        }
        return result;
    }

    // Runs `dock_task` as the editor's native task, as the opening does.
    Expected<void, std::string> run_dock_task(
        const Opened& editor, std::function<Expected<void, std::string>(Window&)> dock_task) {
        std::optional<Expected<void, std::string>> result;
        (void)editor.handle.update(app_, [&](Window& window, App&) {
            const NativeResult posted =
                post_native_window_task(window, [&result, &dock_task](Window& target) {
                    result = dock_task(target);
                    return NativeResult{};
                });
            EXPECT_TRUE(posted);
        });
        EXPECT_TRUE(wait_until([&] { return result.has_value(); }));
        return result.value_or(std::unexpected(std::string("the dock task did not run")));
    }
    Expected<void, std::string> dock(const Opened& editor, const Opened& companion,
                                     std::shared_ptr<const EditorHost> host = nullptr) {
        const WindowId companion_id = companion.handle.window_id();
        return run_dock_task(editor, [host, companion_id](Window& target) {
            return dock_editor_beside_window(target, host, companion_id);
        });
    }

    // Where the editor sits docked to a companion with the given preferred width (never below
    // the docked minimum, "minWidth" at the screen's DPI).
    DockRect beside(const DockRect& companion, std::int32_t width) const {
        return {companion.x + companion.width, companion.y, std::max(width, min_width_),
                companion.height};
    }

    void close(const Opened& window) {
        (void)window.handle.update(app_, [](Window& w, App&) { w.remove_window(); });
        wait_until([&] { return !window.handle.is_open(app_); });
    }

    // A companion too wide for the editor's minimum on either side of it, the pointer below it
    // (a companion under the pointer is never pushed): the docking pushes it left to the work
    // area's left edge, and the editor takes the minimum width.
    Opened open_pushed_companion() {
        run("xdotool mousemove " + std::to_string(work_.x + 5) + " " +
            std::to_string(work_.y + work_.height - 5));
        return open({work_.x + min_width_ / 2, work_.y + 40, work_.width - min_width_, 500}, true,
                    0x305030);
    }

    // The user moves the companion (xdotool, outside the program); where it is then.
    std::optional<DockRect> move_by_user(const Opened& companion, int x, int y) {
        run("xdotool windowmove " + std::to_string(companion.xid) + " " + std::to_string(x) + " " +
            std::to_string(y));
        if (!wait_until([&] {
                const DockRect g = x_geometry(companion.xid);
                return g.x == x && g.y == y;
            })) {
            return std::nullopt;
        }
        return x_geometry(companion.xid);
    }

    App app_;
    DockRect work_;
    std::int32_t min_width_ = 320;
    std::int32_t slack_ = 0;
};

TEST_F(EditorDockingDesktopTest, DocksFlushRightAndFollowsTheCompanion) {
    const Opened companion = open({work_.x + 100, work_.y + 50, 500, 600}, true, 0x305030);
    const Opened editor = open({work_.x + 20, work_.y + 20, 400, 300}, false, 0x503030);
    const std::int32_t width = editor.rect.width;
    ASSERT_TRUE(dock(editor, companion));

    EXPECT_TRUE(wait_until([&] {
        return x_viewable(editor.xid) && at(editor, beside(companion.rect, width));
    })) << x_geometry(editor.xid);
    EXPECT_EQ(x_geometry(companion.xid), companion.rect);
    // Shown without the focus.
    EXPECT_NE(run("xdotool getactivewindow"), std::to_string(editor.xid) + "\n");

    // The user moves the companion: the editor follows; sizes it: the editor's height follows.
    const std::optional<DockRect> moved = move_by_user(companion, work_.x + 150, work_.y + 80);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(wait_until([&] { return at(editor, beside(*moved, width)); }))
        << x_geometry(editor.xid);
    run("xdotool windowsize " + std::to_string(companion.xid) + " 500 500");
    ASSERT_TRUE(wait_until([&] { return x_geometry(companion.xid).height == 500; }));
    EXPECT_TRUE(wait_until([&] { return at(editor, beside(x_geometry(companion.xid), width)); }))
        << x_geometry(editor.xid);

    const std::optional<DockRecord> record = editor_dock_record(app_, editor.handle.window_id());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->companion, companion.handle.window_id());
    // The editor became an owned tool window of its companion.
    EXPECT_TRUE(with(editor.handle, [](Window& w) { return w.native().state().has_owner; }));
    EXPECT_TRUE(with(editor.handle, [](Window& w) { return w.native().state().skip_taskbar; }));
}

TEST_F(EditorDockingDesktopTest, PushedCompanionGoesBackWhenTheEditorCloses) {
    const Opened companion = open_pushed_companion();
    const Opened editor = open({work_.x + 20, work_.y + 20, 400, 300}, false, 0x503030);
    const std::int32_t width = min_width_;
    const DockRect home = companion.rect;
    ASSERT_TRUE(dock(editor, companion));

    // Pulled left just enough for the editor to end at the work area's right edge.
    const DockRect pushed{work_.x + work_.width - width - home.width, home.y, home.width,
                          home.height};
    // The home place is recorded once the push has been seen, which may come after the moves.
    EXPECT_TRUE(wait_until([&] {
        const std::optional<DockRecord> seen = editor_dock_record(app_, editor.handle.window_id());
        return at(companion, pushed) && at(editor, beside(pushed, width)) && seen &&
               seen->home_rect;
    })) << x_geometry(companion.xid)
        << x_geometry(editor.xid);
    const std::optional<DockRecord> record = editor_dock_record(app_, editor.handle.window_id());
    ASSERT_TRUE(record && record->home_rect);
    EXPECT_EQ(*record->home_rect, home);

    close(editor);
    EXPECT_TRUE(wait_until([&] { return at(companion, home); })) << x_geometry(companion.xid);
    EXPECT_FALSE(pending_companion_restore(app_, companion.handle.window_id()));
}

// Room for less than the preferred width on the companion's right: the editor is narrower and
// the companion keeps its place. With room on neither side, a companion under the pointer is
// not pushed either: the editor goes on the side with more room, inside the work area.
TEST_F(EditorDockingDesktopTest, TheCompanionKeepsItsPlaceWhileTheEditorFitsOrThePointerIsOnIt) {
    const std::int32_t preferred = min_width_ + 200;
    const Opened companion = open(
        {work_.x + 60, work_.y + 40, work_.width - 60 - min_width_ - 100, 500}, true, 0x305030);
    const Opened editor = open({work_.x + 20, work_.y + 20, preferred, 300}, false, 0x503030);
    ASSERT_TRUE(dock(editor, companion));
    EXPECT_TRUE(wait_until([&] {
        return x_viewable(editor.xid) && at(editor, beside(companion.rect, min_width_ + 100));
    })) << x_geometry(editor.xid);
    EXPECT_EQ(x_geometry(companion.xid), companion.rect);
    close(editor);

    const Opened wide = open(
        {work_.x + min_width_ / 2, work_.y + 40, work_.width - min_width_, 500}, true, 0x305050);
    run("xdotool mousemove " + std::to_string(wide.rect.x + 100) + " " +
        std::to_string(wide.rect.y + 100));
    const Opened second = open({work_.x + 20, work_.y + 20, 400, 300}, false, 0x503030);
    ASSERT_TRUE(dock(second, wide));
    const DockRect at_right{work_.x + work_.width - min_width_, wide.rect.y, min_width_,
                            wide.rect.height};
    EXPECT_TRUE(wait_until([&] { return x_viewable(second.xid) && at(second, at_right); }))
        << x_geometry(second.xid);
    EXPECT_EQ(x_geometry(wide.xid), wide.rect);
    EXPECT_FALSE(editor_dock_record(app_, second.handle.window_id())->home_rect);
}

TEST_F(EditorDockingDesktopTest, CompanionTheUserMovedStaysWhereTheUserPutIt) {
    const Opened companion = open_pushed_companion();
    const Opened editor = open({work_.x + 20, work_.y + 20, 400, 300}, false, 0x503030);
    const std::int32_t width = min_width_;
    ASSERT_TRUE(dock(editor, companion));
    const DockRect pushed{work_.x + work_.width - width - companion.rect.width, companion.rect.y,
                          companion.rect.width, companion.rect.height};
    ASSERT_TRUE(wait_until([&] { return at(editor, beside(pushed, width)); }));

    // Put where the editor's minimum fits on its left: the editor goes there, the companion
    // stays.
    const std::optional<DockRect> placed =
        move_by_user(companion, work_.x + min_width_, work_.y + 70);
    ASSERT_TRUE(placed);
    const DockRect left{placed->x - width, placed->y, width, placed->height};
    EXPECT_TRUE(wait_until([&] { return at(editor, left); })) << x_geometry(editor.xid);
    EXPECT_FALSE(editor_dock_record(app_, editor.handle.window_id())->restore_allowed);

    close(editor);
    // Nothing is queued to move it back; it stays.
    EXPECT_FALSE(pending_companion_restore(app_, companion.handle.window_id()));
    app_.foreground().run_until_idle(std::chrono::seconds(5));
    EXPECT_EQ(x_geometry(companion.xid), *placed);
}

TEST_F(EditorDockingDesktopTest, HidesAndComesBackWithTheCompanion) {
    const Opened companion = open({work_.x + 100, work_.y + 50, 500, 500}, true, 0x305030);
    const Opened editor = open({work_.x + 20, work_.y + 20, 400, 300}, false, 0x503030);
    ASSERT_TRUE(dock(editor, companion));
    ASSERT_TRUE(wait_until([&] { return x_viewable(editor.xid); }));

    (void)companion.handle.update(app_, [](Window& w, App&) { (void)w.native().hide(); });
    EXPECT_TRUE(wait_until([&] { return !x_viewable(editor.xid); }));
    (void)companion.handle.update(
        app_, [](Window& w, App&) { (void)w.native().show_without_activation(); });
    EXPECT_TRUE(wait_until([&] { return x_viewable(editor.xid); }));
    EXPECT_TRUE(wait_until(
        [&] { return at(editor, beside(x_geometry(companion.xid), editor.rect.width)); }));

    // Minimised by the user, and brought back.
    auto companion_minimised = [&] {
        return with(companion.handle, [](Window& w) { return w.native().is_minimized(); });
    };
    for (int attempt = 0; attempt < 20 && !companion_minimised(); ++attempt) {
        run("xdotool windowminimize " + std::to_string(companion.xid));
        app_.foreground().run_until(companion_minimised, std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(companion_minimised());
    EXPECT_TRUE(wait_until([&] { return !x_viewable(editor.xid); }));
    (void)companion.handle.update(
        app_, [](Window& w, App&) { (void)w.native().restore_without_activation(); });
    EXPECT_TRUE(wait_until([&] { return x_viewable(editor.xid); }));
    EXPECT_NE(run("xdotool getactivewindow"), std::to_string(editor.xid) + "\n");
}

TEST_F(EditorDockingDesktopTest, AHiddenCompanionTakesNoEditorWhichOpensFreeInTheWorkArea) {
    const Opened companion = open({work_.x + 100, work_.y + 50, 500, 500}, false, 0x305030);
    const Opened editor = open({work_.x + 20, work_.y + 20, 400, 300}, false, 0x503030);
    run("xdotool mousemove " + std::to_string(work_.x + work_.width / 2) + " " +
        std::to_string(work_.y + work_.height / 2));
    ASSERT_TRUE(dock(editor, companion));
    EXPECT_FALSE(editor_dock_record(app_, editor.handle.window_id()));
    EXPECT_FALSE(with(editor.handle, [](Window& w) { return w.native().state().has_owner; }));
    // Centred in the pointer's work area, so that the show puts it in sight (the move is seen
    // once the window manager has answered it).
    const auto placed = [&] {
        return with(editor.handle, [](Window& w) { return w.native().physical_bounds(); });
    };
    const auto centred = [&] {
        const PhysicalBounds now = placed();
        return std::abs(now.x + now.width / 2 - (work_.x + work_.width / 2)) <= 1 &&
               std::abs(now.y + now.height / 2 - (work_.y + work_.height / 2)) <= 1;
    };
    EXPECT_TRUE(wait_until(centred))
        << placed().x << "," << placed().y << " " << placed().width << "x" << placed().height;

    // Docked while the companion showed, then asked for again once it is hidden: the docking
    // ends and the editor is no longer held to the companion.
    (void)companion.handle.update(
        app_, [](Window& w, App&) { (void)w.native().show_without_activation(); });
    ASSERT_TRUE(wait_until([&] { return x_viewable(companion.xid); }));
    ASSERT_TRUE(dock(editor, companion));
    ASSERT_TRUE(editor_dock_record(app_, editor.handle.window_id()));
    (void)companion.handle.update(app_, [](Window& w, App&) { (void)w.native().hide(); });
    ASSERT_TRUE(wait_until([&] { return !x_viewable(companion.xid); }));
    ASSERT_TRUE(dock(editor, companion));
    EXPECT_FALSE(editor_dock_record(app_, editor.handle.window_id()));
    EXPECT_FALSE(with(editor.handle, [](Window& w) { return w.native().state().has_owner; }));
}

TEST_F(EditorDockingDesktopTest, OnlyTheRightEdgeSizesTheEditor) {
    const Opened companion = open({work_.x + 100, work_.y + 50, 500, 500}, true, 0x305030);
    const Opened editor = open({work_.x + 20, work_.y + 20, 400, 300}, false, 0x503030);
    ASSERT_TRUE(dock(editor, companion));
    ASSERT_TRUE(wait_until([&] { return at(editor, beside(companion.rect, editor.rect.width)); }));
    const DockRect docked = x_geometry(editor.xid);
    const std::string id = std::to_string(editor.xid);

    // A drag on the editor's top area (its caption) does not move it.
    run("xdotool mousemove --window " + id +
        " 100 10 mousedown 1 mousemove_relative -- 60 40 mouseup 1");
    app_.foreground().run_until_idle(std::chrono::seconds(5));
    EXPECT_EQ(x_geometry(editor.xid), docked);

    // The right edge sizes it; the new width is kept when the companion moves.
    const std::int32_t right = docked.width - 2;
    run("xdotool mousemove --window " + id + " " + std::to_string(right) + " 200 mousedown 1");
    bool followed = false;
    for (int nudge = 0; nudge < 25 && !followed; ++nudge) {
        run("xdotool mousemove_relative -- 3 0");
        followed =
            app_.foreground().run_until([&] { return x_geometry(editor.xid).width > docked.width; },
                                        std::chrono::milliseconds(100));
    }
    run("xdotool mousemove_relative -- 40 0 mouseup 1");
    ASSERT_TRUE(followed);
    ASSERT_TRUE(wait_until([&] { return !left_button_held_now(); }));
    ASSERT_TRUE(wait_until([&] { return x_geometry(editor.xid).width > docked.width + 30; }))
        << x_geometry(editor.xid);
    app_.foreground().run_until_idle(std::chrono::seconds(5));
    const std::int32_t widened = x_geometry(editor.xid).width;
    EXPECT_TRUE(at(editor, beside(companion.rect, widened))) << x_geometry(editor.xid);

    const std::optional<DockRect> moved = move_by_user(companion, work_.x + 40, work_.y + 60);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(wait_until([&] { return at(editor, beside(*moved, widened)); }))
        << x_geometry(editor.xid);

    // Moved or made shorter by someone else (the window manager's own bindings): put back.
    run("xdotool windowmove " + id + " " + std::to_string(work_.x + 700) + " " +
        std::to_string(work_.y + 300));
    EXPECT_TRUE(wait_until([&] { return at(editor, beside(*moved, widened)); }))
        << x_geometry(editor.xid);
    run("xdotool windowsize " + id + " " + std::to_string(widened) + " 200");
    EXPECT_TRUE(wait_until([&] { return at(editor, beside(*moved, widened)); }))
        << x_geometry(editor.xid);
}

TEST_F(EditorDockingDesktopTest, OneEditorPerCompanionAndNoDockingToItself) {
    const Opened companion = open({work_.x + 100, work_.y + 50, 400, 400}, true, 0x305030);
    const Opened first = open({work_.x + 20, work_.y + 20, 340, 300}, false, 0x503030);
    const Opened second = open({work_.x + 40, work_.y + 40, 360, 300}, false, 0x303050);

    EXPECT_EQ(dock(first, first).error(), kDockingNeedsTwoWindowsText);
    EXPECT_FALSE(editor_dock_record(app_, first.handle.window_id()));

    ASSERT_TRUE(dock(first, companion));
    ASSERT_TRUE(wait_until([&] { return at(first, beside(companion.rect, first.rect.width)); }))
        << x_geometry(first.xid);
    ASSERT_TRUE(dock(second, companion));
    EXPECT_FALSE(editor_dock_record(app_, first.handle.window_id()));
    EXPECT_TRUE(wait_until([&] { return at(second, beside(companion.rect, second.rect.width)); }));

    // The first editor no longer follows.
    const DockRect first_at = x_geometry(first.xid);
    const std::optional<DockRect> moved = move_by_user(companion, work_.x + 30, work_.y + 30);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(wait_until([&] { return at(second, beside(*moved, second.rect.width)); }));
    EXPECT_EQ(x_geometry(first.xid), first_at);

    // Docking the editor to another companion undocks it from this one.
    const Opened other = open({work_.x + 50, work_.y + 450, 300, 200}, true, 0x305050);
    ASSERT_TRUE(dock(second, other));
    EXPECT_EQ(editor_dock_record(app_, second.handle.window_id())->companion,
              other.handle.window_id());
    EXPECT_TRUE(
        wait_until([&] { return at(second, beside(x_geometry(other.xid), second.rect.width)); }));
}

TEST_F(EditorDockingDesktopTest, TuckedHistoryWindowIsNotPushed) {
    HostCore host = assemble_host_core(HostState{}, 0);
    const Opened companion =
        open({work_.x + work_.width - 450, work_.y + 40, 400, 400}, true, 0x305030);
    const Opened editor = open({work_.x + 20, work_.y + 20, 340, 300}, false, 0x503030);
    {
        const qm::WindowHandle handle =
            with(companion.handle, [](Window& w) { return host_window_handle(w); });
        auto state = host.state->lock();
        state->history_window = handle;
        state->input_routing.clipboard_edge_hidden = true;
    }
    // Docked as the opening does it: to the native handle the host records.
    const qm::WindowHandle recorded = host.state->lock()->history_window;
    EXPECT_EQ(run_dock_task(editor,
                            [&](Window& target) {
                                return dock_editor_beside_companion(target, core_editor_host(host),
                                                                    recorded + 1);
                            })
                  .error(),
              kDockingNeedsTwoWindowsText);
    ASSERT_TRUE(run_dock_task(editor, [&](Window& target) {
        return dock_editor_beside_companion(target, core_editor_host(host), recorded);
    }));
    // No room on its right: the editor goes on its left, and the companion stays.
    const std::int32_t width = std::max(editor.rect.width, min_width_);
    const DockRect left{companion.rect.x - width, companion.rect.y, width, companion.rect.height};
    EXPECT_TRUE(wait_until([&] { return at(editor, left); })) << x_geometry(editor.xid);
    EXPECT_EQ(x_geometry(companion.xid), companion.rect);
    EXPECT_FALSE(editor_dock_record(app_, editor.handle.window_id())->home_rect);
}

}  // namespace
}  // namespace qm
