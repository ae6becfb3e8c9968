// The routed road on a real X server (scripts/with-xvfb): the hook thread runs over the X11
// platform, a window of this process stands in for the history window shown without focus, an
// xterm running `cat > FILE` is the application in front, and xdotool plays the user.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/host/process_mode.h"
#include "core/input/service/hook_thread.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/route_ownership.h"
#include "core/input/service/swallow_scope.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"
#include "tests/support/host_fakes.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness_checks.h"

namespace qm {
namespace {

using test::run;

// A window of this process, mapped without taking the focus: the history window's stand-in.
class OwnWindow {
public:
    OwnWindow() : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
        xcb_connection_t* c = connection_.get();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window_ = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, 900, 0, 300, 400, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, window_);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    WindowHandle window() const { return window_; }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    xcb_window_t window_ = 0;
};

// The X11 window system's foreground notification as the hook thread's foreground events.
class X11ForegroundEvents final : public ForegroundEvents {
public:
    explicit X11ForegroundEvents(std::shared_ptr<platform::x11::X11WindowSystem> windows)
        : windows_(std::move(windows)) {}
    Expected<platform::HookHandle, std::string> install_foreground_hook(Handler handler) override {
        windows_->on_foreground_changed(
            [handler](platform::WindowId window) { handler(window, true); });
        return platform::HookHandle([windows = windows_]() -> Expected<void, std::string> {
            windows->on_foreground_changed({});
            return {};
        });
    }

private:
    std::shared_ptr<platform::x11::X11WindowSystem> windows_;
};

struct Request {
    std::uint8_t kind = 0;
    Json payload;
};

TEST(RoutedKeys, KeysForTheHistoryWindowNeverReachTheApplicationInFront) {
    platform::SimDesktop sim;
    auto desktop = platform::x11::open_x11_desktop(*sim.platform());
    ASSERT_TRUE(desktop.has_value()) << desktop.error();

    std::mutex lock;
    std::condition_variable arrived;
    std::vector<Request> requests;
    test::FakeServices fakes;
    fakes.surfaces->on_push_surface_request = [&](HostState&, std::uint8_t kind, Json payload,
                                                  bool) {
        const std::scoped_lock guard(lock);
        requests.push_back({kind, std::move(payload)});
        arrived.notify_all();
    };

    HostCore host;
    host.state = std::make_shared<Guarded<HostState>>();
    host.input_busy = std::make_shared<std::atomic<bool>>(false);
    host.platform = desktop->platform;
    host.process_mode = std::make_shared<ProcessMode>(sim.platform()->system);
    fakes.install(host);
    host.low_level_hooks = std::make_shared<LowLevelHooks>();
    auto running = start_ll_hooks_thread(
        host, make_hook_thread_body(std::make_shared<X11ForegroundEvents>(desktop->windows)));
    ASSERT_TRUE(
        test::poll_until([&] { return host.low_level_hooks->hooks_thread_id().load() != 0; }));
    const platform::ThreadId hook_thread = host.low_level_hooks->hooks_thread_id().load();

    const std::filesystem::path folder = std::filesystem::path(test::test_root()) / "routed-keys";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "typed.txt";
    std::filesystem::remove(file);
    OwnWindow history;
    test::CheckedXterm xterm({.klass = "QmRoutedKeys", .geometry = "60x10", .cat_into = file});
    ASSERT_EQ(desktop->windows->foreground_window(), xterm.window());

    const auto route_to_history = [&](bool on) {
        {
            auto state = host.state->lock();
            state->clipboard_window = history.window();
            InputRoutingState& routing = state->input_routing;
            routing.clipboard_window_visible = on;
            routing.clipboard_shown_without_focus = on;
            routing.clipboard_no_focus_session = on;
            routing.fake_focus = on;
            routing.window_runtime_ready = true;
            routing.keyboard_target_window = on ? xterm.window() : 0;
        }
        set_clipboard_page_ready(host, on);
        refresh_swallow_scope(host);
        // Once the hook thread is back waiting, the grabs of the new scope are in place.
        ASSERT_TRUE(sim.wait_until_idle(hook_thread));
    };

    route_to_history(true);
    EXPECT_TRUE(host.state->lock()->input_routing.requested_swallow_scope.keyboard);
    run("xdotool key Down 3");
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(arrived.wait_for(guard, std::chrono::seconds(20),
                                     [&] { return requests.size() >= 2; }));
        EXPECT_EQ(requests[0].kind, 26);
        EXPECT_EQ(requests[0].payload, (Json{{"shift", false}, {"key", "ArrowDown"}}));
        EXPECT_EQ(requests[1].kind, 25);
        EXPECT_EQ(requests[1].payload, (Json{{"digit", 3}, {"is_repeat", false}}));
    }
    const std::vector<HostEvent> events = drain_host_events(*host.state->lock());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), (HostEvent{"digitKey", Json{{"digit", 3}}}));

    // With the history window gone the keys are the xterm's again; what it received is the
    // witness: had Down or 3 reached it, they would stand before the x.
    route_to_history(false);
    EXPECT_FALSE(host.state->lock()->input_routing.requested_swallow_scope.keyboard);
    run("xdotool key x Return");
    ASSERT_TRUE(test::wait_for_file_content(file, "x\n")) << test::file_content(file);

    running->store(false);
    sim.platform()->thread_messages->post_thread_message(hook_thread, {platform::kQuitMessage});
}

}  // namespace
}  // namespace qm
