/*
 * Asks the desktop's input router about points and window trees, and has it end a Super Menu
 * session and start and reset a quick paste. The fixture lays out overlapping windows on a
 * simulated desktop, builds the router from the host's own parts and puts it into the same
 * services bundle the router was given. A fake surface service notes the kind of each request
 * pushed, which stands for what reached the windows. Calls that change state get the locked host
 * state passed in. The last test takes the bundle away, after which the router still compares
 * window trees but routes nothing.
 */
#include "core/input/service/desktop_input_router.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/host/host_core.h"
#include "core/input/service/key_router.h"
#include "core/input/service/route_ownership.h"
#include "core/menu/super_menu_state_record.h"
#include "core/surface/surface_queue.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/input/service/input_test_host.h"

namespace qm {
namespace {

constexpr WindowHandle kMenu = 300;       // a top-level window with a child
constexpr WindowHandle kMenuChild = 310;  // inside the menu
constexpr WindowHandle kMenuPopup = 320;  // a child of the child
constexpr WindowHandle kCovering = 400;   // on top of the menu's right half
constexpr WindowHandle kHidden = 500;     // not shown
constexpr WindowHandle kUnrelated = 600;  // a window of its own
constexpr WindowHandle kNoWindow = 9999;  // not a window

// The desktop's router over a host of the simulated desktop, built as the composition root
// builds it: the desktop's windows and keys, the host, and the services bundle that holds it.
class DesktopInputRouterTest : public ::testing::Test {
protected:
    // Windows are added from the bottom up: kCovering comes after the menu and lies above it where
    // they overlap, from x = 150 to 200. The checks at x = 170 rest on that order.
    DesktopInputRouterTest() {
        platform::SimDesktop& desktop = fixture_.desktop;
        desktop.add_window({.handle = kMenu, .rect = {0, 0, 200, 100}});
        desktop.add_window({.handle = kMenuChild, .parent = kMenu, .rect = {10, 10, 90, 90}});
        desktop.add_window({.handle = kMenuPopup, .parent = kMenuChild, .rect = {20, 20, 40, 40}});
        desktop.add_window({.handle = kCovering, .rect = {150, 0, 400, 100}});
        desktop.add_window({.handle = kHidden, .rect = {0, 200, 100, 300}, .visible = false});
        desktop.add_window({.handle = kUnrelated, .rect = {500, 500, 600, 600}});
        // Keeps the kind and drops the payload, so the tests compare which requests were pushed
        // and in what order, not what they carried.
        fixture_.fakes.surfaces->on_push_surface_request =
            [this](HostState&, std::uint8_t kind, Json, bool) { requests.push_back(kind); };
        // The bundle has to exist before the router, which is given it, and the router is then
        // stored in that same object. It is changed only here, before the host takes it over.
        auto services = std::make_shared<HostServices>(*fixture_.host.services);
        router_ = std::make_shared<const DesktopInputRouter>(DesktopInputRouterParts{
            .windows = fixture_.host.platform->windows,
            .input_hooks = fixture_.host.platform->input_hooks,
            .low_level_hooks = fixture_.host.low_level_hooks,
            .thread_messages = fixture_.host.platform->thread_messages,
            .own_process = fixture_.host.platform->system->current_process_id(),
            .process_mode = fixture_.host.process_mode,
            .foreground = fixture_.host.foreground,
            .panel = fixture_.host.panel,
            .services = services,
            .quick_paste = fixture_.host.quick_paste,
        });
        services->input_router = router_;
        fixture_.host.services = std::move(services);
    }

    // The router as its callers reach it: through the host's services.
    const InputRouter& router() const { return *fixture_.host.services->input_router; }

    test::InputTestHost fixture_;
    // A second owner, which keeps the router alive after the bundle that held it is gone.
    std::shared_ptr<const DesktopInputRouter> router_;
    std::vector<std::uint8_t> requests;
};

TEST_F(DesktopInputRouterTest, WindowUnderPointNeedsItsRectItsShowingAndTheTopOfTheStack) {
    struct Case {
        WindowHandle window;
        std::int32_t x;
        std::int32_t y;
        // Three answers: true, false, or no value when the handle names no window and the question
        // cannot be decided.
        std::optional<bool> expected;
        const char* what;
    };
    // The menu covers x from 0 up to but not including 200, so 200 is already outside. The point
    // (25, 25) lies on kMenuPopup, whose parents lead over kMenuChild to kMenu. At (170, 50) both
    // the menu and kCovering contain the point, and the upper one wins.
    const Case cases[] = {
        {kMenu, 50, 50, true, "on the menu's own area"},
        {kMenu, 25, 25, true, "on a descendant: its root is the menu"},
        {kMenu, 170, 50, false, "inside the rect, but another window is on top"},
        {kMenu, 250, 50, false, "outside the rect"},
        {kMenu, 200, 50, false, "the right edge is outside"},
        {kHidden, 50, 250, false, "a hidden window is never under the point"},
        {kMenuChild, 50, 50, false, "a child is not the root of the window under the point"},
        {kNoWindow, 50, 50, std::nullopt, "not a window: cannot be told"},
        {0, 50, 50, std::nullopt, "no window: cannot be told"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(router().window_under_point(c.window, c.x, c.y), c.expected) << c.what;
    }
}

TEST_F(DesktopInputRouterTest, WindowTreesJoinByRootOrParentChain) {
    struct Case {
        WindowHandle window;
        WindowHandle other;
        bool expected;
        const char* what;
    };
    // The relation holds in both directions, as the two rows of kMenuChild and kMenuPopup show. A
    // zero or unknown handle gives a plain false here, not the empty answer of window_under_point.
    const Case cases[] = {
        {kMenu, kMenu, true, "the same window"},
        {kMenu, kMenuPopup, true, "a grandchild"},
        {kMenuChild, kMenuPopup, true, "a child"},
        {kMenuPopup, kMenuChild, true, "the same root"},
        {kMenu, kUnrelated, false, "two top-level windows"},
        {kMenu, kNoWindow, false, "not a window"},
        {0, kMenu, false, "no window"},
        {kMenu, 0, false, "no other window"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(router().is_same_window_tree(c.window, c.other), c.expected) << c.what;
    }
}

TEST_F(DesktopInputRouterTest, ThePointerIsOnTheHistoryWindowOrInItsMarginOutsideEdgeHide) {
    struct Case {
        const char* dismiss_behavior;
        WindowHandle window;
        bool visible;
        std::int32_t x;
        std::int32_t y;
        bool expected;
        const char* what;
    };
    // The margin is 8 pixels around {0, 0, 200, 100}, again with the far edges left out: x = -8 is
    // inside and -9 is not, while y = 108 is already outside. Hide and Fold have the margin and
    // ignore a covering window; EdgeHide asks for the window really under the point.
    const Case cases[] = {
        {"Hide", kMenu, true, 5, 5, true, "on the window"},
        {"EdgeHide", kMenu, true, 25, 25, true, "on a descendant of the window"},
        {"Hide", kMenu, true, 170, 50, true, "covered by another window, inside the rectangle"},
        {"EdgeHide", kMenu, true, 170, 50, false, "covered, and no margin while tucking"},
        {"Fold", kMenu, true, 205, 50, true, "within the margin beside it"},
        {"Fold", kMenu, true, -8, 50, true, "on the margin's outer edge"},
        {"Fold", kMenu, true, -9, 50, false, "beyond the margin"},
        {"Fold", kMenu, true, 50, 108, false, "beyond the margin below it"},
        {"unknown", kMenu, true, 205, 50, false, "an unknown behaviour has no margin"},
        {"Hide", kMenu, false, 5, 5, false, "a hidden history window"},
        {"Hide", 0, true, 900, 900, true, "no window yet: the stored flag answers"},
    };
    for (const Case& c : cases) {
        auto state = fixture_.host.state->lock();
        state->history_window = c.window;
        state->clip_config.dismiss_behavior = c.dismiss_behavior;
        state->input_routing.history_window_visible = c.visible;
        // Set in each row, though it may answer only when there is no window handle. The rows that
        // expect false show that a known window overrides it, and so does a hidden one.
        state->input_routing.clipboard_pointer_inside = true;
        EXPECT_EQ(router().point_in_window_rect(history_window_pointer_state(*state), c.x, c.y),
                  c.expected)
            << c.what;
    }
}

TEST_F(DesktopInputRouterTest, ReleasingAnOpenSuperMenuReachesTheWindowsThroughTheHost) {
    auto state = fixture_.host.state->lock();
    std::uint64_t generation = 0;
    {
        // The lock on the menu state ends with this block, before the router is told to change
        // that same state.
        const SuperMenuAccess menu_state = fixture_.host.services->super_menu->lock();
        menu_state->super_menu_open = true;
        menu_state->menu_open = true;
        menu_state->super_menu_session_id = "session-1";
        // Noted beforehand, so the check below counts one step up from whatever the generation
        // was.
        generation = menu_state->menu_generation;
    }

    // The host state stays locked across the call and is passed in, while the menu state is
    // reached through the services.
    router().release_input_routing_session(*state);

    const SuperMenuAccess menu_state = fixture_.host.services->super_menu->lock();
    EXPECT_FALSE(menu_state->super_menu_open);
    EXPECT_FALSE(menu_state->menu_open);
    EXPECT_EQ(menu_state->menu_generation, generation + 1);
    EXPECT_EQ(menu_state->ended_menu_sessions, std::vector<std::string>{"session-1"});
    // One request in all, although both the Super Menu and the menu flag were set.
    EXPECT_EQ(requests, std::vector<std::uint8_t>{kHideSuperMenuRequest});
}

TEST_F(DesktopInputRouterTest, TheQuickPasteWheelAndResetReachTheKeyboardSessionAndTheWindows) {
    auto state = fixture_.host.state->lock();
    InputRoutingState& routing = state->input_routing;
    routing.held_side_button = kSideButtonFirst;
    state->keyboard_sessions.no_focus_session = {true, 9};

    // The wheel under a held side button opens a session and ends the keyboard session.
    EXPECT_TRUE(router().route_quick_paste_wheel(*state, 120, 10, 10));
    EXPECT_EQ(routing.quick_paste_phase, kQuickPastePhaseOpening);
    EXPECT_FALSE(state->keyboard_sessions.no_focus_session.active);
    // Opening alone pushes nothing, so the single request found after the reset is the reset's
    // own.
    EXPECT_TRUE(requests.empty());

    // The reset ends the routing and the session, whose end asks the windows to hide the overlay.
    fixture_.host.quick_paste->lock()->visible = true;
    router().reset_quick_paste_routing(*state);
    EXPECT_EQ(routing.quick_paste_phase, kQuickPastePhaseIdle);
    EXPECT_FALSE(fixture_.host.quick_paste->lock()->visible);
    EXPECT_EQ(requests, std::vector<std::uint8_t>{kind_byte(SurfaceRequestKind::HideQuickPaste)});
}

TEST_F(DesktopInputRouterTest, ARouterLeftWithoutItsServicesRoutesNothing) {
    // A caller that kept the router alone, after the host's services are gone.
    fixture_.host.services = std::make_shared<const HostServices>();
    auto state = fixture_.host.state->lock();
    InputRoutingState& routing = state->input_routing;
    {
        // This is the menu state of the empty bundle now in the host. It is marked open so that
        // the check after the release can tell it was left alone.
        const SuperMenuAccess menu_state = fixture_.host.services->super_menu->lock();
        menu_state->super_menu_open = true;
        menu_state->menu_open = true;
    }
    routing.history_window_visible = true;
    routing.clipboard_pointer_inside = true;

    router_->release_input_routing_session(*state);

    {
        const SuperMenuAccess menu_state = fixture_.host.services->super_menu->lock();
        EXPECT_TRUE(menu_state->super_menu_open);
        EXPECT_TRUE(menu_state->menu_open);
    }
    // False although the window is marked visible and the stored pointer flag is set.
    EXPECT_FALSE(router_->point_in_window_rect(history_window_pointer_state(*state), 50, 50));
    // The same wheel step with the same button held opened a quick paste in the test before; here
    // it is not taken and the phase stays idle.
    routing.held_side_button = kSideButtonFirst;
    EXPECT_FALSE(router_->route_quick_paste_wheel(*state, 120, 10, 10));
    EXPECT_EQ(routing.quick_paste_phase, kQuickPastePhaseIdle);
    EXPECT_TRUE(requests.empty());
    // The desktop's own questions still have their answers.
    EXPECT_TRUE(router_->is_same_window_tree(kMenu, kMenuPopup));
}

}  // namespace
}  // namespace qm
