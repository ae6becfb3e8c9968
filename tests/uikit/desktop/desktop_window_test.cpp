// Windows on a real X server (run under scripts/with-xvfb: Xvfb with openbox). Outside programs
// play the user and read the result: xdotool types and clicks, xprop and xwininfo report what
// the window manager sees. A second X connection of the test plays other programs: a drag
// source (XDND) and a desktop settings manager (XSETTINGS). Nothing sleeps: every wait is a
// bounded loop of Qt event processing until a condition holds.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <xcb/xcb.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/utf.h"
#include "tests/support/x11_witness.h"
#include "uikit/action.h"
#include "uikit/app.h"
#include "uikit/detail/qt_native.h"
#include "uikit/div.h"
#include "uikit/input_handler.h"
#include "uikit/key_names.h"
#include "uikit/keymap.h"
#include "uikit/native_window.h"
#include "uikit/platform_queries.h"
#include "uikit/window.h"

// The input method under test is Qt's compose module (dead keys); it must be chosen before the
// test main creates the QGuiApplication, so it is set while the program loads.
[[maybe_unused]] const bool kDesktopEnvironmentSet = [] {
    setenv("QT_IM_MODULE", "compose", 1);
    if (std::getenv("LC_ALL") == nullptr && std::getenv("LC_CTYPE") == nullptr &&
        std::getenv("LANG") == nullptr) {
        setenv("LC_CTYPE", "C.UTF-8", 1);
    }
    return true;
}();

QM_UIKIT_ACTIONS(desktop_test, Grow, Chord)

namespace qm::uikit {
namespace {

using BuildFn = std::function<AnyElement(Window&, App&)>;

struct DesktopView {
    BuildFn build;
    AnyElement render(Window& window, Context<DesktopView>& cx) { return build(window, cx.app()); }
};

// Runs a shell command (an outside program) and returns what it printed.
std::string run(const std::string& command) {
    return test::output_of(command);
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t intern(xcb_connection_t* c, std::string_view name) {
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

class DesktopWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server: run under scripts/with-xvfb";
    }

    // Opens a window whose root view renders `build`, and waits until it is mapped.
    WindowHandle<DesktopView> open(WindowOptions options, BuildFn build) {
        auto opened = app_.open_window<DesktopView>(options, [build](Window&, App& owner) {
            return owner.make<DesktopView>(
                [build](Context<DesktopView>&) { return DesktopView{build}; });
        });
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error());
        if (!opened)
            return {};
        if (options.show) {
            EXPECT_TRUE(wait_until([&] { return is_viewable(x_id(*opened)); }))
                << "the window was never mapped";
        }
        return *opened;
    }

    // Processes events until `condition` holds (false after the time limit).
    bool wait_until(const std::function<bool()>& condition) {
        return app_.foreground().run_until(condition, std::chrono::seconds(10));
    }

    std::uint32_t x_id(AnyWindowHandle handle) {
        auto id = handle.update(
            app_, [](Window& window, App&) { return window.native().x11_window_id().value_or(0); });
        return id.value_or(0);
    }

    // The window's position on the screen as the X server has it.
    Point x_position(std::uint32_t id) {
        const std::string info = run("xwininfo -id " + std::to_string(id));
        auto number_after = [&](std::string_view label) {
            const std::size_t at = info.find(label);
            return at == std::string::npos ? -1.0f
                                           : float(std::atoi(info.c_str() + at + label.size()));
        };
        return {number_after("Absolute upper-left X:"), number_after("Absolute upper-left Y:")};
    }

    bool is_viewable(std::uint32_t id) {
        return id != 0 && contains(run("xwininfo -id " + std::to_string(id)), "IsViewable");
    }

    bool is_active(AnyWindowHandle handle) {
        return handle.update(app_, [](Window& window, App&) { return window.is_window_active(); })
            .value_or(false);
    }

    // Gives the window the keyboard focus and waits until Qt knows.
    void activate(AnyWindowHandle handle) {
        (void)handle.update(
            app_, [](Window& window, App&) { (void)window.native().request_activation(); });
        ASSERT_TRUE(wait_until([&] { return is_active(handle); })) << "the window never got focus";
    }

    std::string xprop(std::uint32_t id, const std::string& properties) {
        return run("xprop -id " + std::to_string(id) + " " + properties);
    }

    App app_;
};

// ---- opening and options ----

// The application keeps the atoms it interned: each is the server's own (what another client
// gets for the name), the same when asked again, and another name has another atom.
TEST(DesktopAtoms, KeptAtomsAreTheServersAndStayTheSame) {
    xcb_connection_t* application = uikit::detail::x11_connection();
    ASSERT_NE(application, nullptr);
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> other(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(other.get()), 0);
    const auto servers = [&](std::string_view name) {
        uikit::detail::XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            other.get(), xcb_intern_atom(other.get(), 0, std::uint16_t(name.size()), name.data()),
            nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    std::vector<std::uint32_t> atoms;
    for (const std::string_view name : {"_QM_TEST_KEPT_ATOM_A", "_QM_TEST_KEPT_ATOM_B"}) {
        const std::uint32_t first = uikit::detail::intern_x11_atom(application, name);
        EXPECT_NE(first, std::uint32_t(XCB_ATOM_NONE)) << name;
        EXPECT_EQ(uikit::detail::intern_x11_atom(application, name), first) << name;
        EXPECT_EQ(servers(name), first) << name;
        atoms.push_back(first);
    }
    EXPECT_NE(atoms[0], atoms[1]);
}

TEST_F(DesktopWindowTest, OpensAMappedWindowWithItsOptions) {
    WindowOptions options;
    options.bounds = Bounds{{120, 90}, {320, 200}};
    options.min_size = Size{200, 100};
    options.title = "Quillmarsh desktop test";
    options.app_id = "qm-desktop-test";
    auto handle = open(options, [](Window&, App&) -> AnyElement {
        return div().id("root").size_full().bg(rgb(0x3060c0));
    });
    const std::uint32_t id = x_id(handle);
    ASSERT_NE(id, 0u);

    const std::string info = run("xwininfo -id " + std::to_string(id));
    EXPECT_TRUE(contains(info, "Width: 320")) << info;
    EXPECT_TRUE(contains(info, "Height: 200")) << info;
    const std::string props = xprop(id, "WM_NAME WM_CLASS WM_NORMAL_HINTS");
    EXPECT_TRUE(contains(props, "\"Quillmarsh desktop test\"")) << props;
    EXPECT_TRUE(contains(props, "qm-desktop-test")) << props;
    EXPECT_TRUE(contains(props, "minimum size: 200 by 100")) << props;

    // The window drew its tree at least once and knows its size.
    auto state = handle.update(app_, [](DesktopView&, Window& window, Context<DesktopView>&) {
        return std::pair(window.frame_count(), window.viewport_size());
    });
    ASSERT_TRUE(state.has_value());
    EXPECT_GT(state->first, 0u);
    EXPECT_EQ(state->second, (Size{320, 200}));
    EXPECT_TRUE(handle
                    .update(app_,
                            [](DesktopView&, Window& window, Context<DesktopView>&) {
                                return window.native().window_manager_running();
                            })
                    .value_or(false));
}

// ---- keys through the keymap, and key names from the X keymap ----

TEST_F(DesktopWindowTest, TypedKeysReachActionsThroughTheKeymap) {
    app_.keymap().add_bindings({
        KeyBinding::make("shift-=", desktop_test::Grow{}, "DeskRoot").value(),
        KeyBinding::make("ctrl-k ctrl-c", desktop_test::Chord{}, "DeskRoot && !Elsewhere").value(),
    });
    int grows = 0;
    int chords = 0;
    std::vector<Keystroke> keys;
    auto focus = std::make_shared<std::optional<FocusHandle>>();
    WindowOptions options;
    options.bounds = Bounds{{100, 100}, {200, 120}};
    auto handle = open(options, [&, focus](Window& window, App& app) -> AnyElement {
        if (!*focus) {
            focus->emplace(app);
            window.focus(**focus);
        }
        return div()
            .id("root")
            .size_full()
            .key_context("DeskRoot")
            .track_focus(**focus)
            .on_action<desktop_test::Grow>(
                [&](const desktop_test::Grow&, Window&, App&) { ++grows; })
            .on_action<desktop_test::Chord>(
                [&](const desktop_test::Chord&, Window&, App&) { ++chords; })
            .on_key_down(
                [&](const KeyDownEvent& event, Window&, App&) { keys.push_back(event.keystroke); });
    });
    activate(handle);

    run("xdotool key shift+equal");
    ASSERT_TRUE(wait_until([&] { return grows == 1; })) << "shift-= did not reach the action";

    // The key name is the unshifted key: shift+1 is "1" typing "!".
    run("xdotool key shift+1");
    ASSERT_TRUE(wait_until([&] { return !keys.empty(); }));
    EXPECT_EQ(keys.back().key, "1");
    EXPECT_TRUE(keys.back().modifiers.shift);
    EXPECT_EQ(keys.back().key_char, "!");

    run("xdotool key ctrl+k ctrl+c");
    ASSERT_TRUE(wait_until([&] { return chords == 1; })) << "the two-stroke binding did not fire";
    EXPECT_EQ(grows, 1);

    run("xdotool key F5 Escape");
    ASSERT_TRUE(wait_until([&] { return keys.size() >= 3; }));
    EXPECT_EQ(keys[keys.size() - 2].key, "f5");
    EXPECT_EQ(keys.back().key, "escape");
}

TEST_F(DesktopWindowTest, KeyNamesComeFromTheServersKeymap) {
    KeyNameResolver resolver;
    ASSERT_TRUE(resolver.uses_xkb());
    // X keycode 21 is the = key of a pc105 keyboard: with shift Qt reports Key_Plus.
    EXPECT_EQ(resolver.key_name(Qt::Key_Plus, 21, '+', "+", 1), "=");
    EXPECT_EQ(resolver.key_name(Qt::Key_Exclam, 10, '!', "!", 1), "1");
    EXPECT_EQ(resolver.key_name(Qt::Key_Shift, 50, 0xffe1, ""), "shift");
}

// ---- mouse ----

TEST_F(DesktopWindowTest, ClicksReachADivsClickListener) {
    std::vector<std::size_t> clicks;
    WindowOptions options;
    options.bounds = Bounds{{200, 150}, {200, 120}};
    auto handle = open(options, [&](Window&, App&) -> AnyElement {
        return div().id("root").size_full().flex().child(
            div()
                .id("button")
                .w(px(80))
                .h(px(40))
                .bg(rgb(0x20a040))
                .on_click([&](const ClickEvent& event, Window&, App&) {
                    clicks.push_back(event.click_count());
                }));
    });
    const std::string id = std::to_string(x_id(handle));

    run("xdotool mousemove --window " + id + " 150 100 click 1");  // outside the button
    run("xdotool mousemove --window " + id + " 20 20 click 1");
    ASSERT_TRUE(wait_until([&] { return clicks.size() == 1; })) << "the click never arrived";
    EXPECT_EQ(clicks[0], 1u);

    // A press elsewhere ends the click series; then a quick pair on the button is a single
    // and a double click.
    run("xdotool mousemove --window " + id + " 150 100 click 1");
    run("xdotool mousemove --window " + id + " 20 20 click --repeat 2 --delay 40 1");
    ASSERT_TRUE(wait_until([&] { return clicks.size() == 3; }));
    EXPECT_EQ(clicks, (std::vector<std::size_t>{1, 1, 2}));
}

// ---- native behaviours ----

// An overlay shown while the user holds Alt: left to the window manager, its Alt+click binding
// would take the click; unmanaged, the click is the window's. Asked for at the opening, staying
// on top keeps the X window the program has told others about through its first show.
TEST_F(DesktopWindowTest, AnUnmanagedTopmostWindowKeepsItsXWindowAndGetsAltClicks) {
    WindowOptions owner_options;
    owner_options.bounds = Bounds{{50, 50}, {300, 200}};
    auto owner = open(owner_options, [](Window&, App&) -> AnyElement { return div().size_full(); });
    activate(owner);

    std::vector<std::size_t> clicks;
    WindowOptions options;
    options.bounds = Bounds{{400, 150}, {200, 120}};
    options.titlebar = false;
    options.tool_window = true;
    options.no_activate = true;
    options.topmost = true;
    options.unmanaged = true;
    options.focus = false;
    options.show = false;
    auto overlay = open(options, [&](Window&, App&) -> AnyElement {
        return div().id("root").size_full().bg(rgb(0x20a040)).on_click(
            [&](const ClickEvent& event, Window&, App&) { clicks.push_back(event.click_count()); });
    });
    const std::uint32_t before = x_id(overlay);
    ASSERT_NE(before, 0u);
    (void)overlay.update(app_, [](DesktopView&, Window& window, Context<DesktopView>&) {
        EXPECT_TRUE(window.native().show_without_activation().has_value());
    });
    ASSERT_TRUE(wait_until([&] { return is_viewable(x_id(overlay)); }));
    EXPECT_EQ(x_id(overlay), before);
    EXPECT_TRUE(contains(run("xwininfo -id " + std::to_string(before)),
                         "Override Redirect State: yes"));
    EXPECT_TRUE(is_active(owner));

    run("xdotool mousemove --window " + std::to_string(before) +
        " 50 50 keydown alt click 1 keyup alt");
    ASSERT_TRUE(wait_until([&] { return clicks.size() == 1; })) << "the Alt+click never arrived";
    EXPECT_TRUE(is_active(owner));
}

// An input shape leaves the window drawn where it is but lets clicks outside the shape through
// to the window beneath.
TEST_F(DesktopWindowTest, ClicksOutsideTheInputShapeReachTheWindowBeneath) {
    std::vector<std::string> clicks;
    const auto clickable = [&](std::string name, std::uint32_t colour) {
        return [&clicks, name, colour](Window&, App&) -> AnyElement {
            return div().id("root").size_full().bg(rgb(colour)).on_click(
                [&clicks, name](const ClickEvent&, Window&, App&) { clicks.push_back(name); });
        };
    };
    WindowOptions beneath_options;
    beneath_options.bounds = Bounds{{100, 100}, {400, 200}};
    auto beneath = open(beneath_options, clickable("beneath", 0x2040a0));
    activate(beneath);

    WindowOptions options;
    options.bounds = Bounds{{100, 100}, {400, 200}};
    options.titlebar = false;
    options.no_activate = true;
    options.topmost = true;
    options.unmanaged = true;
    options.focus = false;
    auto top = open(options, clickable("top", 0x20a040));
    (void)top.update(app_, [](DesktopView&, Window& window, Context<DesktopView>&) {
        // Two panels, the left and the right quarter; the middle lets clicks through.
        EXPECT_TRUE(window.native()
                        .set_input_shape(std::vector<Bounds>{Bounds{{0, 0}, {100, 200}},
                                                             Bounds{{300, 0}, {100, 200}}})
                        .has_value());
        EXPECT_FALSE(window.native().set_input_shape(std::vector<Bounds>{}).has_value());
    });
    const std::string id = std::to_string(x_id(top));

    run("xdotool mousemove --window " + id + " 200 100 click 1");  // between the panels
    ASSERT_TRUE(wait_until([&] { return clicks.size() == 1; })) << "no click arrived";
    run("xdotool mousemove --window " + id + " 50 100 click 1");  // inside the left one
    ASSERT_TRUE(wait_until([&] { return clicks.size() == 2; })) << "no second click arrived";
    run("xdotool mousemove --window " + id + " 350 100 click 1");  // inside the right one
    ASSERT_TRUE(wait_until([&] { return clicks.size() == 3; })) << "no third click arrived";
    EXPECT_EQ(clicks, (std::vector<std::string>{"beneath", "top", "top"}));

    // No shape: the whole window takes the pointer again.
    (void)top.update(app_, [](DesktopView&, Window& window, Context<DesktopView>&) {
        EXPECT_TRUE(window.native().set_input_shape(std::nullopt).has_value());
    });
    run("xdotool mousemove --window " + id + " 200 100 click 1");
    ASSERT_TRUE(wait_until([&] { return clicks.size() == 4; }));
    EXPECT_EQ(clicks.back(), "top");
}

TEST_F(DesktopWindowTest, ToolWindowsStayOutOfTheTaskbarAndAboveTheirOwner) {
    WindowOptions owner_options;
    owner_options.bounds = Bounds{{50, 50}, {300, 200}};
    auto owner = open(owner_options, [](Window&, App&) -> AnyElement { return div().size_full(); });
    activate(owner);

    WindowOptions options;
    options.bounds = Bounds{{120, 120}, {160, 90}};
    options.titlebar = false;
    options.tool_window = true;
    options.no_activate = true;
    options.topmost = true;
    options.focus = false;
    options.owner = owner.window_id();
    auto tool = open(options, [](Window&, App&) -> AnyElement { return div().size_full(); });
    const std::uint32_t tool_id = x_id(tool);
    ASSERT_NE(tool_id, 0u);

    auto state_has = [&](std::string_view atom) {
        return contains(xprop(tool_id, "_NET_WM_STATE"), atom);
    };
    ASSERT_TRUE(wait_until([&] { return state_has("_NET_WM_STATE_SKIP_TASKBAR"); }))
        << xprop(tool_id, "_NET_WM_STATE");
    EXPECT_TRUE(state_has("_NET_WM_STATE_SKIP_PAGER"));
    EXPECT_TRUE(state_has("_NET_WM_STATE_ABOVE"));
    const std::string props = xprop(tool_id, "WM_HINTS WM_TRANSIENT_FOR _NET_WM_WINDOW_TYPE");
    EXPECT_TRUE(contains(props, "Client accepts input or input focus: False")) << props;
    char owner_hex[32];
    std::snprintf(owner_hex, sizeof owner_hex, "0x%x", x_id(owner));
    EXPECT_TRUE(contains(props, std::string("WM_TRANSIENT_FOR(WINDOW): window id # ") + owner_hex))
        << props;
    EXPECT_TRUE(contains(props, "_NET_WM_WINDOW_TYPE_UTILITY")) << props;
    // Shown without taking the focus from its owner.
    EXPECT_TRUE(is_active(owner));
    EXPECT_FALSE(is_active(tool));

    // The window manager drops the state when the window is withdrawn; showing it again puts
    // it back.
    (void)tool.update(app_, [](DesktopView&, Window& window, Context<DesktopView>&) {
        (void)window.native().hide();
    });
    ASSERT_TRUE(wait_until([&] { return !is_viewable(tool_id); }));
    (void)tool.update(app_, [](DesktopView&, Window& window, Context<DesktopView>&) {
        EXPECT_TRUE(window.native().show_without_activation().has_value());
    });
    ASSERT_TRUE(wait_until([&] { return is_viewable(x_id(tool)); }));
    ASSERT_TRUE(wait_until([&] {
        return contains(xprop(x_id(tool), "_NET_WM_STATE"), "_NET_WM_STATE_SKIP_TASKBAR");
    }));
    EXPECT_TRUE(is_active(owner));

    // Topmost off is told to the window manager of the mapped window.
    (void)tool.update(app_, [](DesktopView&, Window& window, Context<DesktopView>&) {
        EXPECT_TRUE(window.native().set_topmost(false).has_value());
    });
    ASSERT_TRUE(wait_until(
        [&] { return !contains(xprop(x_id(tool), "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"); }));
}

TEST_F(DesktopWindowTest, PlacesInPhysicalPixelsAndSetsOpacity) {
    WindowOptions options;
    options.bounds = Bounds{{100, 100}, {200, 100}};
    options.titlebar = false;
    auto handle = open(options, [](Window&, App&) -> AnyElement { return div().size_full(); });
    const std::uint32_t id = x_id(handle);
    (void)handle.update(app_, [](DesktopView&, Window& window, Context<DesktopView>&) {
        EXPECT_TRUE(window.native().set_physical_bounds({300, 220, 260, 140}).has_value());
        EXPECT_TRUE(window.native().set_opacity(0.5f).has_value());
    });
    ASSERT_TRUE(wait_until([&] {
        const std::string info = run("xwininfo -id " + std::to_string(id));
        return contains(info, "Width: 260") && contains(info, "Height: 140") &&
               contains(info, "Absolute upper-left X:  300") &&
               contains(info, "Absolute upper-left Y:  220");
    })) << run("xwininfo -id " + std::to_string(id));
    EXPECT_TRUE(contains(xprop(id, "_NET_WM_WINDOW_OPACITY"), "= 2147483648"));
    auto bounds = handle.update(app_, [](DesktopView&, Window& window, Context<DesktopView>&) {
        return window.native().physical_bounds();
    });
    EXPECT_EQ(bounds, (PhysicalBounds{300, 220, 260, 140}));
}

// A window manager maps a window in a frame of its own: it puts the window into a new frame,
// then moves the frame into place, and sends the window no configure event then, the window not
// having moved inside its frame (openbox does so with a frame at the screen's origin; a menu
// shown again elsewhere meets it every time). Qt reads a window's position from the server when
// it handles a configure event: a program that handles the event of its last placing between
// those two steps hears of the frame's first place. Here the test takes the window manager's
// part, and the window handles that event in between. Once mapped, the window stays where the
// frame took it (the work-area check of its first expose does not move it from a first place
// off the screen) and says so: its physical bounds and its bounds, of which its report of its
// controls' places is made.
TEST_F(DesktopWindowTest, AWindowMappedInAFrameMovedAfterwardsKnowsWhereItIs) {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> manager(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(manager.get()), 0);
    xcb_connection_t* const wm = manager.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(wm)).data->root;
    const auto sync = [&] {
        XcbReply<xcb_get_input_focus_reply_t>(
            xcb_get_input_focus_reply(wm, xcb_get_input_focus(wm), nullptr));
    };
    const auto server_geometry = [&](xcb_window_t window) {
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(wm, xcb_get_geometry(wm, window), nullptr));
        return geometry
                   ? PhysicalBounds{geometry->x, geometry->y, geometry->width, geometry->height}
                   : PhysicalBounds{};
    };
    struct Frame {
        const char* name;
        Point first;      // where the frame is made
        Point window_at;  // where the window lies in it
    };
    const PhysicalBounds place{420, 260, 200, 120};
    for (const Frame& f : {Frame{"at the origin", {0, 0}, {0, 0}},
                           Frame{"off the screen, with a title bar", {-400, -300}, {4, 24}}}) {
        WindowOptions options;
        options.titlebar = false;
        options.show = false;
        options.focus = false;
        options.no_activate = true;
        options.centered_size = Size{200, 120};
        auto handle = open(options, [](Window&, App&) -> AnyElement { return div().size_full(); });
        const std::uint32_t id = x_id(handle);
        ASSERT_NE(id, 0u);
        const auto reported = [&] {
            return *handle.update(app_, [](DesktopView&, Window& window, Context<DesktopView>&) {
                const Bounds b = window.bounds();
                return std::pair(
                    window.native().physical_bounds(),
                    PhysicalBounds{std::int32_t(b.origin.x), std::int32_t(b.origin.y),
                                   std::int32_t(b.size.width), std::int32_t(b.size.height)});
            });
        };

        // Placed while hidden; the server has it there before the program hears of it.
        (void)handle.update(app_, [&](DesktopView&, Window& window, Context<DesktopView>&) {
            EXPECT_TRUE(window.native().set_physical_bounds(place).has_value());
        });
        ASSERT_TRUE(test::poll_until([&] { return server_geometry(id) == place; })) << f.name;

        // The window manager's frame, the window put into it; the program handles the configure
        // event of its placing now.
        const xcb_window_t frame = xcb_generate_id(wm);
        const std::uint32_t unmanaged = 1;
        xcb_create_window(wm, XCB_COPY_FROM_PARENT, frame, root, std::int16_t(f.first.x),
                          std::int16_t(f.first.y), std::uint16_t(place.width + 2 * f.window_at.x),
                          std::uint16_t(place.height + f.window_at.y + f.window_at.x), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, &unmanaged);
        xcb_reparent_window(wm, id, frame, std::int16_t(f.window_at.x),
                            std::int16_t(f.window_at.y));
        sync();
        const PhysicalBounds heard{std::int32_t(f.first.x + f.window_at.x),
                                   std::int32_t(f.first.y + f.window_at.y), place.width,
                                   place.height};
        ASSERT_TRUE(wait_until([&] { return reported().first == heard; }))
            << f.name << ": the program never heard of the frame's first place";

        // The frame goes into place, and the window is shown there.
        const std::array<std::uint32_t, 2> frame_at{std::uint32_t(place.x - f.window_at.x),
                                                    std::uint32_t(place.y - f.window_at.y)};
        xcb_configure_window(wm, frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, frame_at.data());
        xcb_map_window(wm, frame);
        sync();
        (void)handle.update(app_, [](DesktopView&, Window& window, Context<DesktopView>&) {
            EXPECT_TRUE(window.native().show_without_activation().has_value());
        });
        const Point shown{float(place.x), float(place.y)};
        ASSERT_TRUE(wait_until([&] { return is_viewable(id); })) << f.name;
        EXPECT_TRUE(wait_until([&] {
            const auto [physical, logical] = reported();
            return physical == place && logical == place && x_position(id) == shown;
        })) << f.name
            << ": mapped at " << place.x << "," << place.y << ", the window is at "
            << x_position(id).x << "," << x_position(id).y << " and says " << reported().first.x
            << "," << reported().first.y;

        // The window goes back to the root before the frame goes, as a window manager gives it
        // back, and closes.
        xcb_reparent_window(wm, id, root, std::int16_t(place.x), std::int16_t(place.y));
        xcb_destroy_window(wm, frame);
        sync();
        (void)handle.update(app_, [](DesktopView&, Window& window, Context<DesktopView>&) {
            window.remove_window();
        });
    }
}

// A window placed anew between its show and its mapping keeps the place asked for: the window
// manager (here the test, slow to answer) maps it where it was, and gives it the new place
// afterwards; meanwhile the window does not take back the place it was mapped at.
TEST_F(DesktopWindowTest, AWindowPlacedAsItMapsKeepsThePlaceAskedFor) {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> manager(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(manager.get()), 0);
    xcb_connection_t* const wm = manager.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(wm)).data->root;
    const auto sync = [&] {
        XcbReply<xcb_get_input_focus_reply_t>(
            xcb_get_input_focus_reply(wm, xcb_get_input_focus(wm), nullptr));
    };

    WindowOptions options;
    options.titlebar = false;
    options.show = false;
    options.focus = false;
    options.no_activate = true;
    options.centered_size = Size{200, 120};
    auto handle = open(options, [](Window&, App&) -> AnyElement { return div().size_full(); });
    const std::uint32_t id = x_id(handle);
    ASSERT_NE(id, 0u);
    std::vector<std::string> marks;
    const PhysicalBounds first{140, 120, 200, 120};
    (void)handle.update(app_, [&](DesktopView&, Window& window, Context<DesktopView>&) {
        EXPECT_TRUE(window.native().set_physical_bounds(first).has_value());
        ASSERT_TRUE(window.native().add_window_event_observer([&marks](const NativeWindowEvent& e) {
            if (e.kind == NativeWindowEventKind::PropertyChanged)
                marks.push_back(e.property);
        }));
    });
    const auto physical = [&] {
        return *handle.update(app_, [](DesktopView&, Window& window, Context<DesktopView>&) {
            return window.native().physical_bounds();
        });
    };
    // Until the window has handled a mark it sets now, and so every event sent it before.
    xcb_connection_t* own = uikit::detail::x11_connection();
    const xcb_atom_t mark = intern(own, "QM_HANDLED_MARK");
    const auto handled = [&] {
        const std::uint8_t one = 1;
        xcb_change_property(own, XCB_PROP_MODE_REPLACE, id, mark, XCB_ATOM_CARDINAL, 8, 1, &one);
        xcb_flush(own);
        const auto seen = [&] { return std::count(marks.begin(), marks.end(), "QM_HANDLED_MARK"); };
        const auto before = seen();
        return wait_until([&] { return seen() > before; });
    };
    ASSERT_TRUE(test::poll_until([&] {
        return x_position(id) == Point{float(first.x), float(first.y)};
    }));
    ASSERT_TRUE(handled());
    ASSERT_EQ(physical(), first);

    // The window manager's frame where the window is; the window's requests come to the test.
    const xcb_window_t frame = xcb_generate_id(wm);
    const std::uint32_t unmanaged = 1;
    xcb_create_window(wm, XCB_COPY_FROM_PARENT, frame, root, std::int16_t(first.x),
                      std::int16_t(first.y), std::uint16_t(first.width),
                      std::uint16_t(first.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &unmanaged);
    const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(wm, frame, XCB_CW_EVENT_MASK, &redirect);
    xcb_reparent_window(wm, id, frame, 0, 0);
    xcb_map_window(wm, frame);
    sync();

    // Shown, and placed anew at once; the window manager maps it where it is and holds the rest.
    const PhysicalBounds next{520, 300, 200, 120};
    (void)handle.update(app_, [&](DesktopView&, Window& window, Context<DesktopView>&) {
        EXPECT_TRUE(window.native().show_without_activation().has_value());
        EXPECT_TRUE(window.native().set_physical_bounds(next).has_value());
    });
    bool map_asked = false;
    ASSERT_TRUE(test::poll_until([&] {
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(wm)}) {
            if ((event->response_type & 0x7f) == XCB_MAP_REQUEST)
                map_asked = true;
        }
        return map_asked;
    })) << "the window never asked to be mapped";
    xcb_map_window(wm, id);
    sync();
    ASSERT_TRUE(wait_until([&] {
        return handle
            .update(app_, [](DesktopView&, Window& window,
                             Context<DesktopView>&) { return window.native().is_known_mapped(); })
            .value_or(false);
    }));
    // Whatever the window sent itself at its mapping is handled too.
    ASSERT_TRUE(handled());
    EXPECT_EQ(physical(), next) << "mapped at " << first.x << "," << first.y << ", asked for "
                                << next.x << "," << next.y << ", the window says " << physical().x
                                << "," << physical().y;

    // The window manager gives it the place asked for (and tells it, as it must for a move).
    const std::array<std::uint32_t, 2> to{std::uint32_t(next.x), std::uint32_t(next.y)};
    xcb_configure_window(wm, frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to.data());
    xcb_configure_notify_event_t notify{};
    notify.response_type = XCB_CONFIGURE_NOTIFY;
    notify.event = id;
    notify.window = id;
    notify.x = std::int16_t(next.x);
    notify.y = std::int16_t(next.y);
    notify.width = std::uint16_t(next.width);
    notify.height = std::uint16_t(next.height);
    std::array<char, 32> bytes{};
    std::memcpy(bytes.data(), &notify, sizeof(notify));
    xcb_send_event(wm, 0, id, XCB_EVENT_MASK_STRUCTURE_NOTIFY, bytes.data());
    sync();
    EXPECT_TRUE(wait_until([&] {
        return physical() == next && x_position(id) == Point{float(next.x), float(next.y)};
    }));

    xcb_reparent_window(wm, id, root, std::int16_t(next.x), std::int16_t(next.y));
    xcb_destroy_window(wm, frame);
    sync();
}

// The numbers after the "=" of an xprop answer.
std::vector<long> numbers_of(const std::string& text) {
    std::vector<long> numbers;
    const auto equals = text.find('=');
    if (equals == std::string::npos)
        return numbers;
    const char* at = text.c_str() + equals + 1;
    char* end = nullptr;
    for (long value = std::strtol(at, &end, 10); end != at; value = std::strtol(at, &end, 10)) {
        numbers.push_back(value);
        at = end;
        while (*at == ',' || *at == ' ')
            ++at;
    }
    return numbers;
}

TEST_F(DesktopWindowTest, AWindowWithATitleBarLiesInsideTheWorkAreaFrameIncluded) {
    // Asked for far more than the screen, title bar and borders on top of it.
    WindowOptions options;
    options.bounds = Bounds{{-40, -30}, {6000, 5000}};
    auto handle = open(options, [](Window&, App&) -> AnyElement { return div().size_full(); });
    const std::uint32_t id = x_id(handle);
    // Inside the work area; with `full_width`, as wide as it.
    const auto outer_inside = [&](bool full_width) {
        std::vector<long> area = numbers_of(run("xprop -root _NET_WORKAREA"));
        std::vector<long> frame = numbers_of(xprop(id, "_NET_FRAME_EXTENTS"));
        const std::string info = run("xwininfo -id " + std::to_string(id));
        const auto value = [&](std::string_view label) {
            const std::size_t at = info.find(label);
            return at == std::string::npos ? -1L : std::atol(info.c_str() + at + label.size());
        };
        if (area.size() < 4 || frame.size() < 4)
            return false;
        const long left = value("Absolute upper-left X:") - frame[0];
        const long top = value("Absolute upper-left Y:") - frame[2];
        const long right = value("Absolute upper-left X:") + value("Width:") + frame[1];
        const long bottom = value("Absolute upper-left Y:") + value("Height:") + frame[3];
        return frame[2] > 0 && left >= area[0] && top >= area[1] && right <= area[0] + area[2] &&
               bottom <= area[1] + area[3] && (!full_width || right - left == area[2]);
    };
    EXPECT_TRUE(wait_until([&] { return outer_inside(false); }))
        << run("xwininfo -id " + std::to_string(id)) << xprop(id, "_NET_FRAME_EXTENTS")
        << run("xprop -root _NET_WORKAREA");

    // Made small, then sized again beyond the screen through the layer's rule: inside again,
    // as wide as the work area.
    (void)handle.update(app_, [](DesktopView&, Window& window, Context<DesktopView>&) {
        EXPECT_TRUE(window.native().set_physical_bounds({600, 500, 200, 150}).has_value());
    });
    EXPECT_TRUE(wait_until([&] { return outer_inside(false) && !outer_inside(true); }));
    (void)handle.update(app_, [](DesktopView&, Window& window, Context<DesktopView>&) {
        EXPECT_TRUE(
            window.native().set_physical_bounds_in_work_area({500, 400, 4000, 3000}).has_value());
    });
    EXPECT_TRUE(wait_until([&] { return outer_inside(true); }))
        << run("xwininfo -id " + std::to_string(id)) << xprop(id, "_NET_FRAME_EXTENTS");
}

TEST_F(DesktopWindowTest, SystemMoveIsDrivenByTheWindowManager) {
    WindowOptions options;
    options.bounds = Bounds{{100, 100}, {200, 120}};
    options.titlebar = false;
    auto handle = open(options, [](Window&, App&) -> AnyElement { return div().size_full(); });
    activate(handle);
    const std::string id = std::to_string(x_id(handle));
    const auto before = handle.update(
        app_,
        [](DesktopView&, Window& window, Context<DesktopView>&) { return window.bounds().origin; });
    ASSERT_TRUE(before.has_value());

    run("xdotool mousemove --window " + id + " 50 50 mousedown 1");
    struct ReleaseButton {
        ~ReleaseButton() { run("xdotool mouseup 1"); }
    } release_button;
    ASSERT_TRUE(wait_until([] { return mouse_buttons().left; }));
    auto mode = handle.update(app_, [](DesktopView&, Window& window, Context<DesktopView>&) {
        return window.native().start_system_move();
    });
    ASSERT_TRUE(mode.has_value() && mode->has_value());
    EXPECT_EQ(**mode, DragMode::System);
    // The window manager takes the pointer when it handles the request, which the test cannot
    // observe: nudge the pointer until the X window starts to follow (Qt hears of the new
    // position only when the move ends), then check that it keeps following exactly.
    auto origin = [&] {
        return handle
            .update(app_, [](DesktopView&, Window& window,
                             Context<DesktopView>&) { return window.bounds().origin; })
            .value_or(Point{});
    };
    const std::uint32_t xid = x_id(handle);
    bool following = false;
    for (int nudge = 0; nudge < 50 && !following; ++nudge) {
        run("xdotool mousemove_relative -- 2 0");
        following = app_.foreground().run_until([&] { return x_position(xid) != *before; },
                                                std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(following) << "the window manager never moved the window";
    ASSERT_TRUE(wait_until([&] { return cursor_position().x - x_position(xid).x == 50; }));
    const Point start = x_position(xid);
    run("xdotool mousemove_relative -- 60 40 mouseup 1");
    EXPECT_TRUE(wait_until([&] {
        return origin() == start + Point{60, 40};
    })) << start.x
        << "," << start.y << " -> " << origin().x << "," << origin().y;
    EXPECT_EQ(x_position(xid), (start + Point{60, 40}));
    EXPECT_TRUE(wait_until([] { return !mouse_buttons().left; }));
}

TEST_F(DesktopWindowTest, NativeEventFiltersSeeOnlyTheirWindowsEvents) {
    WindowOptions options;
    options.bounds = Bounds{{100, 100}, {150, 100}};
    auto first = open(options, [](Window&, App&) -> AnyElement { return div().size_full(); });
    options.bounds = Bounds{{400, 100}, {150, 100}};
    auto second = open(options, [](Window&, App&) -> AnyElement { return div().size_full(); });

    int first_presses = 0;
    int second_presses = 0;
    // Qt reads the pointer through XInput 2 (GE events) or core events: count either.
    auto count_presses = [](int& counter) {
        return [&counter](std::string_view type, void* message) {
            if (type != "xcb_generic_event_t")
                return false;
            const auto* event = static_cast<const xcb_generic_event_t*>(message);
            const int kind = event->response_type & 0x7f;
            if (kind == XCB_BUTTON_PRESS) {
                ++counter;
            } else if (kind == XCB_GE_GENERIC) {
                const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
                if (generic->event_type == 4)  // XI_ButtonPress
                    ++counter;
            }
            return false;
        };
    };
    std::size_t first_filter = 0;
    (void)first.update(app_, [&](DesktopView&, Window& window, Context<DesktopView>&) {
        auto id = window.native().add_native_event_filter(count_presses(first_presses));
        ASSERT_TRUE(id.has_value()) << id.error();
        first_filter = *id;
    });
    (void)second.update(app_, [&](DesktopView&, Window& window, Context<DesktopView>&) {
        ASSERT_TRUE(
            window.native().add_native_event_filter(count_presses(second_presses)).has_value());
    });

    run("xdotool mousemove --window " + std::to_string(x_id(second)) + " 30 30 click 1");
    ASSERT_TRUE(wait_until([&] { return second_presses > 0; }));
    EXPECT_EQ(first_presses, 0);
    run("xdotool mousemove --window " + std::to_string(x_id(first)) + " 30 30 click 1");
    ASSERT_TRUE(wait_until([&] { return first_presses > 0; }));

    // A removed filter hears nothing more.
    (void)first.update(app_, [&](DesktopView&, Window& window, Context<DesktopView>&) {
        window.native().remove_native_event_filter(first_filter);
    });
    const int before = first_presses;
    run("xdotool click 1");
    run("xdotool mousemove --window " + std::to_string(x_id(second)) + " 40 40 click 1");
    const int second_before = second_presses;
    run("xdotool click 1");
    ASSERT_TRUE(wait_until([&] { return second_presses > second_before; }));
    EXPECT_EQ(first_presses, before);
}

// ---- platform queries on X ----

// The root's and our own windows' cardinal properties (the work area, the frame extents) are
// kept by the application between ticks; each change another client makes, a value set anew or
// removed, reaches the kept value.
TEST_F(DesktopWindowTest, KeptPropertiesOfTheRootAndOurWindowsFollowEveryChange) {
    auto handle = open(WindowOptions{}, [](Window&, App&) -> AnyElement { return div(); });
    const std::uint32_t id = x_id(handle);
    ASSERT_NE(id, 0u);
    xcb_connection_t* c = uikit::detail::x11_connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::string name = "_QM_TEST_KEPT_CARDINALS";
    struct Target {
        std::uint32_t window;
        std::string xprop_window;
    };
    for (const Target& target : {Target{root, "-root"}, Target{id, "-id " + std::to_string(id)}}) {
        const auto kept = [&] { return uikit::detail::x11_cardinals(c, target.window, name, 4); };
        EXPECT_TRUE(kept().empty()) << target.xprop_window;
        const std::pair<const char*, std::vector<std::uint32_t>> steps[] = {
            {"-f _QM_TEST_KEPT_CARDINALS 32c -set _QM_TEST_KEPT_CARDINALS '1, 2, 3, 4'",
             {1, 2, 3, 4}},
            {"-f _QM_TEST_KEPT_CARDINALS 32c -set _QM_TEST_KEPT_CARDINALS '5, 6, 7, 8'",
             {5, 6, 7, 8}},
            {"-remove _QM_TEST_KEPT_CARDINALS", {}},
        };
        for (const auto& [change, expected] : steps) {
            run("xprop " + target.xprop_window + " " + change);
            EXPECT_TRUE(wait_until([&] { return kept() == expected; }))
                << target.xprop_window << " " << change;
        }
    }
}

TEST_F(DesktopWindowTest, DisplayPointerAndModifierQueriesReadTheServer) {
    const auto all = displays();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].bounds, (Bounds{{0, 0}, {1280, 800}}));
    EXPECT_TRUE(all[0].is_primary);
    EXPECT_EQ(all[0].physical_bounds, (PhysicalBounds{0, 0, 1280, 800}));

    run("xdotool mousemove 640 400");
    EXPECT_TRUE(wait_until([] { return cursor_position() == Point{640, 400}; }));

    run("xdotool keydown shift");
    EXPECT_TRUE(wait_until([] { return keyboard_modifiers().shift; }));
    run("xdotool keyup shift");
    EXPECT_TRUE(wait_until([] { return !keyboard_modifiers().shift; }));
}

// Plays a desktop settings manager: owns _XSETTINGS_S0 and publishes the settings.
class XSettingsManager {
public:
    explicit XSettingsManager(const std::vector<std::uint8_t>& settings)
        : connection_(xcb_connect(nullptr, nullptr)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        publish(settings);
        xcb_set_selection_owner(connection_, window_, intern(connection_, "_XSETTINGS_S0"),
                                XCB_CURRENT_TIME);
        xcb_aux_sync();
    }
    ~XSettingsManager() { xcb_disconnect(connection_); }
    XSettingsManager(const XSettingsManager&) = delete;
    XSettingsManager& operator=(const XSettingsManager&) = delete;

    // Replaces the published settings, as a manager does when the user changes one.
    void publish(const std::vector<std::uint8_t>& settings) {
        const xcb_atom_t property = intern(connection_, "_XSETTINGS_SETTINGS");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, property, property, 8,
                            std::uint32_t(settings.size()), settings.data());
        xcb_aux_sync();
    }

private:
    void xcb_aux_sync() {
        XcbReply<xcb_get_input_focus_reply_t>(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
};

// XSETTINGS bytes (LSB first) with one string and one integer setting.
std::vector<std::uint8_t> xsettings_bytes(const std::string& theme, std::int32_t animations) {
    std::vector<std::uint8_t> out = {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto text = [&](const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        while (out.size() % 4 != 0)
            out.push_back(0);
    };
    auto header = [&](std::uint8_t type, const std::string& name) {
        out.push_back(type);
        out.push_back(0);
        out.push_back(std::uint8_t(name.size()));
        out.push_back(std::uint8_t(name.size() >> 8));
        text(name);
        u32(0);
    };
    header(1, "Net/ThemeName");
    u32(std::uint32_t(theme.size()));
    text(theme);
    header(0, "Gtk/EnableAnimations");
    u32(std::uint32_t(animations));
    return out;
}

// The settings are kept between reads; each change reaches them by the event the server sends
// for it: a manager starting (the selection's new owner), its settings changing (a property
// change of its window) and the manager going (the owner's client closed).
TEST_F(DesktopWindowTest, AppearanceAndMotionFollowTheDesktopSettings) {
    unsetenv(std::string(kAppearanceEnv).c_str());
    unsetenv(std::string(kReducedMotionEnv).c_str());
    unsetenv("GTK_THEME");
    // Without a settings manager: the palette decides, animations stay on.
    EXPECT_EQ(read_desktop_xsettings(), std::nullopt);
    EXPECT_FALSE(reduced_motion_setting());
    {
        XSettingsManager manager(xsettings_bytes("Adwaita-dark", 0));
        ASSERT_TRUE(wait_until([] { return read_desktop_xsettings().has_value(); }));
        EXPECT_EQ(system_appearance(), Appearance::Dark);
        EXPECT_TRUE(reduced_motion_setting());
        setenv(std::string(kAppearanceEnv).c_str(), "light", 1);
        setenv(std::string(kReducedMotionEnv).c_str(), "0", 1);
        EXPECT_EQ(system_appearance(), Appearance::Light);
        EXPECT_FALSE(reduced_motion_setting());
        unsetenv(std::string(kAppearanceEnv).c_str());
        unsetenv(std::string(kReducedMotionEnv).c_str());

        manager.publish(xsettings_bytes("Adwaita", 1));
        EXPECT_TRUE(wait_until([] { return system_appearance() == Appearance::Light; }));
        EXPECT_FALSE(reduced_motion_setting());
        manager.publish(xsettings_bytes("Adwaita:dark", 1));
        EXPECT_TRUE(wait_until([] { return system_appearance() == Appearance::Dark; }));
    }
    EXPECT_TRUE(wait_until([] { return !read_desktop_xsettings().has_value(); }));
    EXPECT_FALSE(reduced_motion_setting());
    {
        XSettingsManager manager(xsettings_bytes("Adwaita", 0));
        ASSERT_TRUE(wait_until([] { return read_desktop_xsettings().has_value(); }));
        EXPECT_EQ(system_appearance(), Appearance::Light);
        EXPECT_TRUE(reduced_motion_setting());
    }
}

// A window standing still waits for the desktop's settings to change instead of reading them
// on a clock: a listener hears each change the server reports (a manager starting, its
// settings changing, the manager going), and a removed one no longer does.
TEST_F(DesktopWindowTest, ADesktopSettingsListenerHearsEveryChangeTheServerReports) {
    unsetenv(std::string(kAppearanceEnv).c_str());
    unsetenv("GTK_THEME");
    int heard = 0;
    const std::uint64_t listener = add_desktop_settings_listener([&heard] { ++heard; });
    ASSERT_NE(listener, 0U);
    {
        XSettingsManager manager(xsettings_bytes("Adwaita", 1));
        ASSERT_TRUE(wait_until([&] { return heard > 0; })) << "a manager starting";
        // Read once, so that the manager's window is watched.
        ASSERT_TRUE(wait_until([] { return read_desktop_xsettings().has_value(); }));
        EXPECT_EQ(system_appearance(), Appearance::Light);
        const int started = heard;
        manager.publish(xsettings_bytes("Adwaita-dark", 1));
        ASSERT_TRUE(wait_until([&] { return heard > started; })) << "its settings changing";
        EXPECT_EQ(system_appearance(), Appearance::Dark);
        const int changed = heard;
        remove_desktop_settings_listener(0);  // no listener: nothing to remove
        manager.publish(xsettings_bytes("Adwaita", 1));
        ASSERT_TRUE(wait_until([&] { return heard > changed; }));
    }
    const int published = heard;
    ASSERT_TRUE(wait_until([&] { return heard > published; })) << "the manager going";

    remove_desktop_settings_listener(listener);
    int second = 0;
    const std::uint64_t other = add_desktop_settings_listener([&second] { ++second; });
    ASSERT_NE(other, 0U);
    const int before_removal = heard;
    {
        XSettingsManager manager(xsettings_bytes("Adwaita", 0));
        ASSERT_TRUE(wait_until([&] { return second > 0; }));
    }
    EXPECT_EQ(heard, before_removal) << "a removed listener was called";
    remove_desktop_settings_listener(other);
}

// ---- input method ----

// A one-line text buffer that takes input-method text (UTF-16 positions as the interface asks).
class TextSink : public InputHandler {
public:
    std::u16string text;
    std::size_t caret = 0;
    std::optional<Utf16Range> marked;
    int commits = 0;

    std::optional<std::string> text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted,
                                              Window&, App&) override {
        const std::size_t start = std::min(range.start, text.size());
        const std::size_t end = std::clamp(range.end, start, text.size());
        adjusted = Utf16Range{start, end};
        return to_utf8(std::u16string_view(text).substr(start, end - start));
    }
    std::optional<Utf16Selection> selected_text_range(Window&, App&) override {
        return Utf16Selection{{caret, caret}, false};
    }
    std::optional<Utf16Range> marked_text_range(Window&, App&) override { return marked; }
    void unmark_text(Window&, App&) override { marked.reset(); }
    void replace_text_in_range(std::optional<Utf16Range> range, std::string_view new_text, Window&,
                               App&) override {
        const Utf16Range r = range ? *range : marked ? *marked : Utf16Range{caret, caret};
        const std::u16string inserted = to_utf16(new_text);
        text.replace(r.start, r.end - r.start, inserted);
        caret = r.start + inserted.size();
        marked.reset();
        ++commits;
    }
    void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view new_text,
                                        std::optional<Utf16Range>, Window&, App&) override {
        const Utf16Range r = range ? *range : marked ? *marked : Utf16Range{caret, caret};
        const std::u16string inserted = to_utf16(new_text);
        text.replace(r.start, r.end - r.start, inserted);
        marked = inserted.empty() ? std::nullopt
                                  : std::optional(Utf16Range{r.start, r.start + inserted.size()});
        caret = r.start + inserted.size();
    }
    std::optional<Bounds> bounds_for_range(Utf16Range, Bounds element_bounds, Window&,
                                           App&) override {
        return element_bounds;
    }
    std::optional<std::size_t> character_index_for_point(Point, Window&, App&) override {
        return std::nullopt;
    }
};

// An element that registers the sink as the input handler of a focus handle.
class InputArea : public Element {
public:
    InputArea(FocusHandle handle, std::shared_ptr<TextSink> sink)
        : handle_(std::move(handle)), sink_(std::move(sink)) {}
    LayoutId request_layout(Window& window, App&) override {
        Style style;
        style.width = px(200);
        style.height = px(30);
        return window.request_layout(style, {});
    }
    void prepaint(Bounds, Window&, App&) override {}
    void paint(Bounds bounds, Window& window, App&) override {
        window.handle_input(handle_, sink_, bounds);
    }

private:
    FocusHandle handle_;
    std::shared_ptr<TextSink> sink_;
};

TEST_F(DesktopWindowTest, InputMethodCommitsReachTheFocusedInputHandler) {
    auto sink = std::make_shared<TextSink>();
    auto focus = std::make_shared<std::optional<FocusHandle>>();
    WindowOptions options;
    options.bounds = Bounds{{100, 100}, {240, 80}};
    auto handle = open(options, [sink, focus](Window& window, App& app) -> AnyElement {
        if (!*focus) {
            focus->emplace(app);
            window.focus(**focus);
        }
        return div().id("root").size_full().track_focus(**focus).child(InputArea(**focus, sink));
    });
    activate(handle);

    // The compose input method turns a dead acute and "e" into one commit of "é". The dead key
    // needs a layout that has it (xdotool's own remapping of a spare key races Qt's keymap).
    run("setxkbmap -layout us -variant intl");
    struct RestoreLayout {
        ~RestoreLayout() { run("setxkbmap -layout us"); }
    } restore_layout;
    run("xdotool key dead_acute e");
    ASSERT_TRUE(wait_until([&] { return sink->text == u"é"; })) << "text: " << to_utf8(sink->text);
    EXPECT_FALSE(sink->marked.has_value());
    run("xdotool key x");
    ASSERT_TRUE(wait_until([&] { return sink->text == u"éx"; })) << to_utf8(sink->text);
}

// ---- drops from another program ----

// Plays another program's drag source over XDND (version 5) on its own X connection. Its
// thread answers the target's request for the dropped data, which Qt makes synchronously.
class XdndSource {
public:
    explicit XdndSource(std::string uri_list)
        : uri_list_(std::move(uri_list)), connection_(xcb_connect(nullptr, nullptr)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        for (auto& [name, atom] : atoms_)
            atom = intern(connection_, name);
        xcb_set_selection_owner(connection_, window_, atom("XdndSelection"), XCB_CURRENT_TIME);
        xcb_flush(connection_);
        thread_ = std::thread([this] { serve(); });
    }
    ~XdndSource() {
        send(window_, atom("QmTestQuit"), {0, 0, 0, 0, 0});
        thread_.join();
        xcb_disconnect(connection_);
    }
    XdndSource(const XdndSource&) = delete;
    XdndSource& operator=(const XdndSource&) = delete;

    // Enters the target and hovers at a point of it (target coordinates).
    void hover(xcb_window_t target, int x, int y) {
        XcbReply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
            connection_,
            xcb_translate_coordinates(connection_, target, root_, std::int16_t(x), std::int16_t(y)),
            nullptr));
        const std::uint32_t root_point = at ? (std::uint32_t(at->dst_x) << 16) | at->dst_y : 0;
        send(target, atom("XdndEnter"),
             {window_, 5u << 24, atom("text/uri-list"), atom("text/plain"), XCB_ATOM_NONE});
        send(target, atom("XdndPosition"),
             {window_, 0, root_point, XCB_CURRENT_TIME, atom("XdndActionCopy")});
    }
    void drop(xcb_window_t target) {
        send(target, atom("XdndDrop"), {window_, 0, XCB_CURRENT_TIME, 0, 0});
    }

    std::atomic<bool> accepted{false};
    std::atomic<bool> finished{false};
    std::atomic<int> data_requests{0};

private:
    xcb_atom_t atom(std::string_view name) const {
        for (const auto& [n, a] : atoms_) {
            if (n == name)
                return a;
        }
        return XCB_ATOM_NONE;
    }

    void send(xcb_window_t to, xcb_atom_t type, std::array<std::uint32_t, 5> data) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = to;
        event.type = type;
        std::memcpy(event.data.data32, data.data(), sizeof event.data.data32);
        xcb_send_event(connection_, 0, to, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

    void serve() {
        while (true) {
            std::unique_ptr<xcb_generic_event_t, FreeDeleter> event(
                xcb_wait_for_event(connection_));
            if (!event)
                return;
            const int kind = event->response_type & 0x7f;
            if (kind == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event.get());
                if (message->type == atom("QmTestQuit"))
                    return;
                if (message->type == atom("XdndStatus"))
                    accepted = (message->data.data32[1] & 1) != 0;
                if (message->type == atom("XdndFinished"))
                    finished = true;
                wake_ui_thread();
            } else if (kind == XCB_SELECTION_REQUEST) {
                const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event.get());
                answer(*request);
            }
        }
    }

    // The test waits in Qt's event loop, which sleeps until an event comes: post one so that it
    // looks at this thread's news.
    static void wake_ui_thread() {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    }

    void answer(const xcb_selection_request_event_t& request) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = XCB_ATOM_NONE;
        if (request.target == atom("text/uri-list")) {
            const xcb_atom_t property =
                request.property != XCB_ATOM_NONE ? request.property : request.target;
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                request.target, 8, std::uint32_t(uri_list_.size()),
                                uri_list_.data());
            notify.property = property;
            ++data_requests;
        }
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(connection_);
    }

    std::string uri_list_;
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    std::vector<std::pair<std::string, xcb_atom_t>> atoms_ = {
        {"XdndSelection", 0}, {"XdndEnter", 0},    {"XdndPosition", 0},   {"XdndStatus", 0},
        {"XdndDrop", 0},      {"XdndFinished", 0}, {"XdndActionCopy", 0}, {"text/uri-list", 0},
        {"text/plain", 0},    {"QmTestQuit", 0}};
    std::thread thread_;
};

TEST_F(DesktopWindowTest, AcceptsAnExternalDropOfAUriList) {
    std::vector<std::string> dropped;
    WindowOptions options;
    options.bounds = Bounds{{100, 100}, {200, 120}};
    auto handle = open(options, [&](Window&, App&) -> AnyElement {
        return div().id("target").size_full().on_drop<ExternalPaths>(
            [&](const ExternalPaths& paths, Window&, App&) {
                dropped.insert(dropped.end(), paths.paths.begin(), paths.paths.end());
            });
    });
    const std::uint32_t target = x_id(handle);

    XdndSource source("file:///tmp/qm%20drop/one.txt\r\nfile:///tmp/two.txt\r\n");
    source.hover(target, 40, 40);
    ASSERT_TRUE(wait_until([&] { return source.accepted.load(); }))
        << "the window did not accept text/uri-list";
    source.drop(target);
    ASSERT_TRUE(wait_until([&] { return !dropped.empty() && source.finished.load(); }));
    EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/qm drop/one.txt", "/tmp/two.txt"}));
    EXPECT_GE(source.data_requests.load(), 1);
}

// ---- what the native layer above uikit reads back and watches ----
TEST_F(DesktopWindowTest, NativeReadBacksAndActivationFollowTheServer) {
    WindowOptions owner_options;
    owner_options.bounds = Bounds{{60, 60}, {300, 200}};
    owner_options.focus = false;
    auto owner = open(owner_options, [](Window&, App&) -> AnyElement { return div().size_full(); });
    const std::uint32_t owner_id = x_id(owner);
    std::vector<std::optional<std::uint32_t>> actives;
    std::vector<std::string> properties;
    (void)owner.update(app_, [&](DesktopView&, Window& window, Context<DesktopView>&) {
        NativeWindow& native = window.native();
        ASSERT_TRUE(native.add_active_window_observer(
            [&actives](std::optional<std::uint32_t> active) { actives.push_back(active); }));
        ASSERT_TRUE(native.add_window_event_observer([&properties](const NativeWindowEvent& event) {
            if (event.kind == NativeWindowEventKind::PropertyChanged)
                properties.push_back(event.property);
        }));
        EXPECT_EQ(native.x11_input_hint(), std::optional<bool>(true));
        ASSERT_TRUE(native.request_x11_activation());
    });
    ASSERT_TRUE(wait_until([&] {
        return !actives.empty() && actives.back() == std::optional<std::uint32_t>(owner_id);
    }));
    (void)owner.update(app_, [&](DesktopView&, Window& window, Context<DesktopView>&) {
        EXPECT_EQ(window.native().x11_active_window(), std::optional<std::uint32_t>(owner_id));
        EXPECT_TRUE(window.native().x11_focus_within());
    });

    WindowOptions options;
    options.bounds = Bounds{{100, 100}, {120, 80}};
    options.tool_window = true;
    options.no_activate = true;
    options.focus = false;
    options.owner = owner.window_id();
    auto tool = open(options, [](Window&, App&) -> AnyElement { return div().size_full(); });
    const std::uint32_t tool_id = x_id(tool);
    ASSERT_TRUE(wait_until([&] {
        return tool
            .update(app_,
                    [](DesktopView&, Window& window, Context<DesktopView>&) {
                        const auto names = window.native().x11_wm_state();
                        return std::find(names.begin(), names.end(),
                                         "_NET_WM_STATE_SKIP_TASKBAR") != names.end();
                    })
            .value_or(false);
    }));
    (void)owner.update(app_, [&](DesktopView&, Window& window, Context<DesktopView>&) {
        EXPECT_TRUE(window.native().x11_owns_window(tool_id));
        EXPECT_TRUE(window.native().x11_owns_window(owner_id));
        EXPECT_FALSE(window.native().x11_owns_window(0x12345));
    });
    (void)tool.update(app_, [&](DesktopView&, Window& window, Context<DesktopView>&) {
        NativeWindow& native = window.native();
        EXPECT_EQ(native.x11_input_hint(), std::optional<bool>(false));
        EXPECT_FALSE(native.x11_owns_window(owner_id));
        EXPECT_FALSE(native.request_x11_activation().has_value()) << "no-activate refuses";
        EXPECT_FALSE(native.x11_focus_within());
    });
    // The owner's observer sees property changes made by another client: they arrive as
    // events, so wait for the one xprop makes.
    run("xprop -id " + std::to_string(owner_id) + " -f QM_PROBE 8s -set QM_PROBE seen");
    EXPECT_TRUE(wait_until([&] {
        return std::find(properties.begin(), properties.end(), "QM_PROBE") != properties.end();
    }));
}

}  // namespace
}  // namespace qm::uikit
