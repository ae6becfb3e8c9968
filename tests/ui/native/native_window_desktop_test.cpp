// The native layer on a real X server (Xvfb with openbox): tool windows stay out of the taskbar
// and keep that when something strips it, a no-activate window shown over a terminal leaves
// the terminal the keys, and bringing a window to the foreground (directly, through the focus
// hand-off and as the management window's presentation) really gives it the focus, read back
// from _NET_ACTIVE_WINDOW. Each runs in a small demo window.
#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/host/host_core.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_witness.h"
#include "tests/support/x11_witness_checks.h"
#include "tests/ui/native/native_demo_window.h"
#include "ui/native/focus_handoff.h"
#include "ui/native/management_window_foreground.h"
#include "ui/native/native_tasks.h"
#include "ui/native/tool_window.h"
#include "ui/native/window_procedure.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

using test::NativeDemoOptions;
using test::NativeDemoView;

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

std::string hex_id(std::uint64_t id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
    return text;
}

class NativeWindowDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server: run under scripts/with-xvfb";
    }

    // Opens a shown demo window and waits until the window manager has mapped it.
    uikit::WindowHandle<NativeDemoView> open_shown(std::string caption, NativeDemoOptions options) {
        options.show = true;
        auto handle = test::open_native_demo(app_, std::move(caption), options);
        EXPECT_TRUE(wait_until([&] { return is_viewable(x_id(handle)); })) << "never mapped";
        return handle;
    }

    template <class F>
    auto on(uikit::AnyWindowHandle handle, F&& fn) {
        auto result =
            handle.update(app_, [&](uikit::Window& window, uikit::App&) { return fn(window); });
        EXPECT_TRUE(result.has_value()) << "the demo window is gone";
        if constexpr (!std::is_void_v<decltype(fn(std::declval<uikit::Window&>()))>)
            return *result;
    }

    bool wait_until(const std::function<bool()>& condition) {
        return app_.foreground().run_until(condition, std::chrono::seconds(10));
    }

    std::uint32_t x_id(uikit::AnyWindowHandle handle) {
        return handle
            .update(app_, [](uikit::Window& window,
                             uikit::App&) { return window.native().x11_window_id().value_or(0); })
            .value_or(0);
    }

    bool is_viewable(std::uint32_t id) {
        return id != 0 &&
               contains(test::output_of("xwininfo -id " + std::to_string(id)), "IsViewable");
    }

    std::string xprop(std::uint32_t id, const std::string& properties) {
        return test::output_of("xprop -id " + std::to_string(id) + " " + properties);
    }

    bool wm_state_has(std::uint32_t id, std::string_view atom) {
        return contains(xprop(id, "_NET_WM_STATE"), atom);
    }

    // The root's _NET_ACTIVE_WINDOW as xprop prints it ("0x..."), read by an outside program.
    std::string active_window() {
        const std::string root = test::output_of("xprop -root _NET_ACTIVE_WINDOW");
        const std::size_t at = root.find("# ");
        return at == std::string::npos ? std::string()
                                       : root.substr(at + 2, root.find('\n') - at - 2);
    }

    bool is_active_window(std::uint64_t id) { return active_window() == hex_id(id); }

    test::TempFolder folder_;
    test::ScopedResolvedUiLanguage english_{UiLanguageCode::English};
    uikit::App app_;
};

TEST_F(NativeWindowDesktopTest, ToolWindowKeepsItsTaskbarStateWhenSomethingStripsIt) {
    auto tool = open_shown("tool window: no taskbar entry", {.focus = false});
    const std::uint32_t id = x_id(tool);
    ASSERT_NE(id, 0u);
    on(tool, [](uikit::Window& window) { ASSERT_TRUE(apply_tool_window_style(window)); });
    ASSERT_TRUE(wait_until([&] { return wm_state_has(id, "_NET_WM_STATE_SKIP_TASKBAR"); }))
        << xprop(id, "_NET_WM_STATE");
    EXPECT_TRUE(wm_state_has(id, "_NET_WM_STATE_SKIP_PAGER"));
    EXPECT_TRUE(contains(xprop(id, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_UTILITY"));

    // An outside program rewrites the state without it: the window procedure puts it back.
    test::run("xprop -id " + std::to_string(id) +
              " -f _NET_WM_STATE 32a -set _NET_WM_STATE _NET_WM_STATE_ABOVE");
    ASSERT_TRUE(wait_until([&] { return wm_state_has(id, "_NET_WM_STATE_SKIP_TASKBAR"); }))
        << "stripped state never came back: " << xprop(id, "_NET_WM_STATE");

    // Our own code turning the tool window off does not win against the policy either.
    on(tool, [](uikit::Window& window) { ASSERT_TRUE(window.native().set_tool_window(false)); });
    ASSERT_TRUE(wait_until([&] {
        return wm_state_has(id, "_NET_WM_STATE_SKIP_TASKBAR") &&
               on(tool, [](uikit::Window& window) { return window.native().state().tool_window; });
    })) << xprop(id, "_NET_WM_STATE");
}

TEST_F(NativeWindowDesktopTest, DispatcherOnlyWindowLetsStyleChangesThrough) {
    auto plain = open_shown("dispatcher only: styles are not policed", {.tool_window = true});
    const std::uint32_t id = x_id(plain);
    on(plain, [](uikit::Window& window) {
        ASSERT_TRUE(install_window_procedure(window, ToolWindowPolicy::DispatcherOnly));
        ASSERT_TRUE(window.native().set_tool_window(false));
    });
    ASSERT_TRUE(wait_until([&] { return !wm_state_has(id, "_NET_WM_STATE_SKIP_TASKBAR"); }));
    // A few turns of the event loop later it is still off.
    bool ran = false;
    on(plain, [&ran](uikit::Window& window) {
        ASSERT_TRUE(post_native_window_task(window, [&ran](uikit::Window&) -> NativeResult {
            ran = true;
            return {};
        }));
    });
    ASSERT_TRUE(wait_until([&] { return ran; }));
    EXPECT_TRUE(app_.foreground().run_until_idle());
    EXPECT_FALSE(wm_state_has(id, "_NET_WM_STATE_SKIP_TASKBAR"));
}

TEST_F(NativeWindowDesktopTest, NoActivateWindowLeavesTheTerminalTheKeysAndKeepsItsInputHint) {
    const auto file = folder_.path() / "typed.txt";
    test::CheckedXterm xterm(
        {.klass = "QmNativeNoActivate", .geometry = "60x10", .cat_into = file});
    ASSERT_TRUE(xterm.ready());
    auto overlay = test::open_native_demo(app_, "no-activate overlay over the terminal",
                                          {.focus = false, .no_activate = true});
    on(overlay, [](uikit::Window& window) {
        ASSERT_TRUE(apply_tool_window_style(window));
        ASSERT_TRUE(post_topmost_without_activation(window, false, false));
    });
    ASSERT_TRUE(wait_until([&] { return is_viewable(x_id(overlay)); }));
    const std::uint32_t id = x_id(overlay);
    EXPECT_TRUE(wm_state_has(id, "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(contains(xprop(id, "WM_HINTS"), "Client accepts input or input focus: False"));
    EXPECT_TRUE(is_active_window(xterm.window())) << active_window();

    test::run("xdotool type --delay 20 abc");
    test::run("xdotool key Return");
    // A click on the overlay does not take the keys away either.
    test::run("xdotool mousemove --window " + std::to_string(id) + " 20 20 click 1");
    test::run("xdotool type --delay 20 def");
    test::run("xdotool key Return");

    // Something rewrites the input hint to accept focus: the policy writes it back.
    test::run("xprop -id " + std::to_string(id) + " -f WM_HINTS 32i -set WM_HINTS 1,1");
    ASSERT_TRUE(wait_until([&] {
        return contains(xprop(id, "WM_HINTS"), "Client accepts input or input focus: False");
    })) << xprop(id, "WM_HINTS");
    test::run("xdotool type --delay 20 ghi");
    test::run("xdotool key Return ctrl+d");
    EXPECT_EQ(xterm.typed_after_end(), "abc\ndef\nghi\n");
    EXPECT_TRUE(is_active_window(xterm.window())) << active_window();
}

TEST_F(NativeWindowDesktopTest, BringToForegroundTakesTheFocusFromTheTerminal) {
    const auto file = folder_.path() / "typed.txt";
    test::CheckedXterm xterm(
        {.klass = "QmNativeForeground", .geometry = "60x10", .cat_into = file});
    ASSERT_TRUE(xterm.ready());
    auto shown = open_shown("brought to the foreground", {.focus = false});
    ASSERT_TRUE(is_active_window(xterm.window())) << active_window();
    const std::uint32_t id = x_id(shown);

    on(shown, [](uikit::Window& window) {
        auto brought = bring_window_to_foreground(window);
        EXPECT_TRUE(brought.has_value()) << brought.error();
        // Already in front: confirmed again without a new request.
        auto again = bring_window_to_foreground(window);
        EXPECT_TRUE(again.has_value()) << again.error();
    });
    EXPECT_TRUE(is_active_window(id)) << active_window();
    EXPECT_TRUE(wait_until([&] {
        return on(shown, [](uikit::Window& window) { return window.is_window_active(); });
    }));

    // A no-activate window is not given the focus, and says so.
    auto overlay = open_shown("no-activate: refused", {.focus = false, .no_activate = true});
    on(overlay, [](uikit::Window& window) {
        auto brought = bring_window_to_foreground(window);
        ASSERT_FALSE(brought.has_value());
        EXPECT_EQ(brought.error(), "The desktop did not give the focus to Quillmarsh.");
    });
    EXPECT_TRUE(is_active_window(id)) << active_window();
    test::run("xdotool windowactivate --sync " + xterm.window_text());
    test::run("xdotool key ctrl+d");
    EXPECT_EQ(xterm.typed_after_end(), "");
}

TEST_F(NativeWindowDesktopTest, FocusHandoffLiftsNoActivateAndGivesTheWindowTheFocus) {
    test::NativeTestHost fixture;
    fixture.host.state->lock()->input_routing.history_window_visible = true;
    const auto file = folder_.path() / "typed.txt";
    test::CheckedXterm xterm({.klass = "QmNativeHandoff", .geometry = "60x10", .cat_into = file});
    ASSERT_TRUE(xterm.ready());
    auto clipboard = test::open_native_demo(app_, "clipboard window: focus hand-off",
                                            {.focus = false, .no_activate = true});
    on(clipboard, [](uikit::Window& window) {
        ASSERT_TRUE(apply_tool_window_style(window));
        ASSERT_TRUE(post_topmost_without_activation(window, false, false));
    });
    ASSERT_TRUE(wait_until([&] { return is_viewable(x_id(clipboard)); }));
    const std::uint32_t id = x_id(clipboard);
    ASSERT_TRUE(is_active_window(xterm.window())) << active_window();

    on(clipboard, [&](uikit::Window& window) {
        auto handed = request_clipboard_host_focus(window, fixture.host);
        ASSERT_TRUE(handed.has_value()) << handed.error();
    });
    ASSERT_TRUE(wait_until([&] {
        return on(clipboard, [](uikit::Window& window) {
            return !native_window_has_pending_tasks(window).value_or(true);
        });
    }));
    on(clipboard, [](uikit::Window& window) {
        auto error = take_native_task_error(window);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, std::nullopt) << **error;
        EXPECT_EQ(native_tool_window_policy(window), ToolWindowPolicy::Activatable);
    });
    EXPECT_TRUE(is_active_window(id)) << active_window();
    EXPECT_TRUE(contains(xprop(id, "WM_HINTS"), "Client accepts input or input focus: True"));
    EXPECT_TRUE(wm_state_has(id, "_NET_WM_STATE_SKIP_TASKBAR")) << "still a tool window";
}

TEST_F(NativeWindowDesktopTest, ManagementWindowIsTopmostOnlyWhileItHasTheForeground) {
    test::NativeTestHost fixture;
    const auto file = folder_.path() / "typed.txt";
    test::CheckedXterm xterm({.klass = "QmNativeMain", .geometry = "60x10", .cat_into = file});
    ASSERT_TRUE(xterm.ready());
    auto main = open_shown("management window: foreground presentation", {.focus = false});
    const std::uint32_t id = x_id(main);
    {
        auto state = fixture.host.state->lock();
        state->management_window = id;
        state->input_routing.management_window_visible = true;
    }
    on(main,
       [&](uikit::Window& window) { ASSERT_TRUE(post_host_focus_task(window, fixture.host)); });
    ASSERT_TRUE(wait_until([&] { return is_active_window(id); })) << active_window();
    ASSERT_TRUE(wait_until([&] { return wm_state_has(id, "_NET_WM_STATE_ABOVE"); }));
    on(main, [](uikit::Window& window) {
        EXPECT_TRUE(has_foreground_presentation(window));
        EXPECT_EQ(take_native_task_error(window).value_or("?"), std::nullopt);
    });

    // One of its own popups taking the focus keeps it on top.
    auto popup =
        test::open_native_demo(app_, "popup owned by the management window", {.focus = false});
    (void)popup.any().update(app_, [&](uikit::Window& window, uikit::App&) {
        ASSERT_TRUE(app_.window_registry().find(main.window_id()) != nullptr);
        ASSERT_TRUE(
            window.native().set_owner(&app_.window_registry().find(main.window_id())->native()));
        ASSERT_TRUE(window.native().show_without_activation());
    });
    ASSERT_TRUE(wait_until([&] { return is_viewable(x_id(popup)); }));
    on(popup, [](uikit::Window& window) { ASSERT_TRUE(bring_window_to_foreground(window)); });
    ASSERT_TRUE(wait_until([&] { return is_active_window(x_id(popup)); }));
    EXPECT_TRUE(app_.foreground().run_until_idle());
    EXPECT_TRUE(wm_state_has(id, "_NET_WM_STATE_ABOVE"));

    // Another application in front: the temporary topmost state goes.
    test::run("xdotool windowactivate --sync " + xterm.window_text());
    ASSERT_TRUE(wait_until([&] { return !wm_state_has(id, "_NET_WM_STATE_ABOVE"); }))
        << xprop(id, "_NET_WM_STATE");
    on(main, [](uikit::Window& window) { EXPECT_FALSE(has_foreground_presentation(window)); });

    // Presented again, then hidden: the topmost state goes with it.
    on(main,
       [&](uikit::Window& window) { ASSERT_TRUE(post_host_focus_task(window, fixture.host)); });
    ASSERT_TRUE(wait_until([&] { return wm_state_has(id, "_NET_WM_STATE_ABOVE"); }));
    on(main, [](uikit::Window& window) { ASSERT_TRUE(window.native().hide()); });
    ASSERT_TRUE(wait_until([&] {
        return on(main, [](uikit::Window& window) { return !has_foreground_presentation(window); });
    }));
    on(main, [](uikit::Window& window) { EXPECT_FALSE(window.native().state().topmost); });

    // A pinned window is presented topmost without tracking. (Qt may give the window a new X
    // window when it is shown again after a flag change, so the host learns its handle anew.)
    on(main, [](uikit::Window& window) { ASSERT_TRUE(window.native().show_without_activation()); });
    ASSERT_TRUE(wait_until([&] { return is_viewable(x_id(main)); }));
    const std::uint32_t shown_again = x_id(main);
    {
        auto state = fixture.host.state->lock();
        state->management_window = shown_again;
        state->input_routing.main_pinned = true;
    }
    on(main,
       [&](uikit::Window& window) { ASSERT_TRUE(post_host_focus_task(window, fixture.host)); });
    ASSERT_TRUE(wait_until([&] { return is_active_window(shown_again); })) << active_window();
    on(main, [](uikit::Window& window) {
        EXPECT_FALSE(has_foreground_presentation(window));
        EXPECT_TRUE(window.native().state().topmost);
    });
    test::run("xdotool key ctrl+d");
}

}  // namespace
}  // namespace qm
