/*
 * Feeds simulated mouse and key events through the low-level hook callbacks and checks two
 * results: the verdict, Pass or Swallow, and the routing state left in HostState. In the mouse
 * fixture an event goes from the simulated desktop to mouse_hook_proc, which finds the host
 * through the host slot, then needs the host state and the window move registry. Recording fakes
 * of the surface service and the input router show what the callback asked for. Many tests hold
 * one of those three locks elsewhere to see whether the callback waits, or gives up and leaves a
 * flag that makes a later callback reset the routing. The remaining tests call the move snapshot,
 * route owner, pending reset and thread start functions directly.
 */
#include "core/input/service/ll_hooks.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/host/hook_context.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/input/service/focus_loss.h"
#include "core/input/service/route_ownership.h"
#include "core/input/service/swallow_scope.h"
#include "core/surface/copy_toast/toast_state.h"
#include "tests/core/input/service/input_test_host.h"
#include "tests/support/fake_focus_desktop.h"

namespace qm {
namespace {

using platform::HookVerdict;
using platform::MouseEvent;
using platform::MouseMessage;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The fixture writes these three handles into HostState, which makes them the host's own windows.
// The move snapshot covers windows known to the state, so their values only need to be distinct
// and non-zero.
constexpr WindowHandle kHistoryWindow = 101;
constexpr WindowHandle kPanelWindow = 102;
constexpr WindowHandle kManagementWindow = 103;
constexpr WindowHandle kOtherWindow = 500;

// The meaning of data depends on the message: the button number for side button events, the signed
// turn for wheel events. The default point (10, 10) lies outside the history window, because the
// fixture's fake hit test starts at x = 1000.
MouseEvent mouse(MouseMessage message, std::int32_t x = 10, std::int32_t y = 10,
                 std::int32_t data = 0) {
    return MouseEvent{message, x, y, data, false};
}

using test::LockHeldElsewhere;

// The window move registry of the window layer, as a map the test fills (and can lock).
class FakeWindowMoveRegistry : public WindowMoveRegistry {
public:
    // Never waits: if the map is locked it returns false and leaves flags untouched, so the caller
    // must not use flags after a false result.
    bool try_read(std::span<const std::uint64_t> windows,
                  std::span<std::optional<WindowMoveFlags>> flags) const override {
        auto entries = entries_.try_lock();
        if (!entries) {
            return false;
        }
        fill(**entries, windows, flags);
        return true;
    }
    // The blocking counterpart of try_read. The guard is a temporary that lives until the end of
    // the full expression, so the map stays locked for the whole of fill.
    void read(std::span<const std::uint64_t> windows,
              std::span<std::optional<WindowMoveFlags>> flags) const override {
        fill(*entries_.lock(), windows, flags);
    }

    // Overwrites an earlier entry for the same window, so a test can change a window's flags
    // midway. In these tests the second flag is the one that says the window is in a move loop.
    void track(WindowHandle window, WindowMoveFlags flags) { (*entries_.lock())[window] = flags; }
    // Hands out the guarded map itself rather than its contents, so that a test can hold the lock
    // and make try_read fail.
    Guarded<std::map<std::uint64_t, WindowMoveFlags>>& entries() { return entries_; }

private:
    // Results are matched to windows by index, so flags must be at least as long as windows. The
    // caller holds the lock; nothing is locked here.
    static void fill(const std::map<std::uint64_t, WindowMoveFlags>& entries,
                     std::span<const std::uint64_t> windows,
                     std::span<std::optional<WindowMoveFlags>> flags) {
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const auto found = entries.find(windows[i]);
            // An empty optional means the window is not tracked at all, which differs from tracked
            // with both flags false. The snapshot test depends on this difference when it expects
            // kWindowNotTracked.
            flags[i] = found == entries.end() ? std::nullopt : std::optional(found->second);
        }
    }

    // Mutable because the two read methods are const, yet locking changes the guard.
    mutable Guarded<std::map<std::uint64_t, WindowMoveFlags>> entries_;
};

// A surface request as the hook queued it.
struct QueuedRequest {
    std::uint8_t kind = 0;
    Json payload;
};

// The host with its hook installed in the simulated desktop's mouse chain, the hook slot
// filled, and recording fakes of the window layer and the input router.
class MouseHookTest : public ::testing::Test {
protected:
    // The history window shown without focus at the right of the screen, put away by EdgeHide,
    // with the pointer on it.
    void show_edge_hide_window_with_the_pointer_inside() {
        // The rectangle spans x from 1000 to 1400, the same range as clipboard_left and
        // clipboard_right, so the desktop and the fake hit test agree that x = 1100 is on the
        // window and x = 10 is beside it.
        fixture_.desktop.add_window(
            platform::SimWindow{.handle = kHistoryWindow,
                                .rect = {1000, 0, 1400, 800},
                                .process_id = platform::SimDesktop::kOwnProcessId,
                                .thread_id = 1});
        with_state([](HostState& state) {
            state.clip_config.dismiss_behavior = "EdgeHide";
            InputRoutingState& r = state.input_routing;
            r.history_window_visible = true;
            r.clipboard_shown_without_focus = true;
            r.clipboard_no_focus_session = true;
            r.clipboard_pointer_inside = true;
        });
    }

    MouseHookTest() : fixture_(registry_) {
        test::FakeServices& fakes = fixture_.fakes;
        // Stores the request instead of acting on it. Nothing consumes the list, so its size is
        // the number of requests made since the test last cleared it.
        fakes.surfaces->on_push_surface_request = [this](HostState&, std::uint8_t kind,
                                                         Json payload, bool) {
            requests.push_back({kind, std::move(payload)});
        };
        // Setting the phase to idle is part of what the tests need, not just the count: after a
        // swallowed right press, the next right press passes only because quick paste is no longer
        // running.
        fakes.input_router->on_reset_quick_paste_routing = [this](HostState& state) {
            ++quick_paste_resets;
            state.input_routing.quick_paste_phase = kQuickPastePhaseIdle;
        };
        fakes.surfaces->on_discard_surface_requests = [this](HostState&, std::string_view surface) {
            discarded_surfaces.emplace_back(surface);
        };
        fakes.surfaces->on_discard_history_surface_requests = [this](HostState&) {
            ++clipboard_discards;
        };
        // Looks at x alone, as a half-open range: 1000 is inside, 1399 is inside, 1400 is outside.
        // The y a test sends therefore has no influence on whether the pointer counts as inside.
        fakes.input_router->on_point_in_window_rect = [this](const HistoryWindowPointerState&,
                                                             std::int32_t x, std::int32_t) {
            return x >= clipboard_left && x < clipboard_right;
        };
        // Keeps only whether the press was a left one, so {true, false} reads as a left press
        // followed by a right press. It changes no window state, so tests write the effect of a
        // dismissal themselves.
        fakes.input_router->on_evaluate_click_dismissal =
            [this](HostState&, std::int32_t, std::int32_t, bool left, std::uint32_t) {
                dismissal_clicks.push_back(left);
            };
        fakes.input_router->on_route_panel_pointer_event = [this](HostState&, std::int32_t,
                                                                  std::int32_t) { ++panel_events; };
        // Clears the active flag as well as counting, so that one ended session is not counted
        // again by the next event.
        fakes.input_router->on_release_input_routing_session = [this](HostState& state) {
            ++ended_sessions;
            state.input_routing.menu_session_active = false;
        };
        // Handle 0 matches nothing, not even another 0, so an unset window field can't be taken
        // for a hit.
        fakes.input_router->on_is_same_window_tree = [](std::uint64_t window, std::uint64_t other) {
            return window != 0 && window == other;
        };

        {
            // The inner scope lets go of the state lock before the slot is filled and the hook
            // installed; an event arriving with the lock still held would find the state busy.
            auto state = fixture_.host.state->lock();
            state->history_window = kHistoryWindow;
            state->panel_window = kPanelWindow;
            state->management_window = kManagementWindow;
        }
        *fixture_.hooks->host_slot().lock() = fixture_.host;
        // The callback carries its own copy of the hooks pointer and does not refer to the
        // fixture. Events sent through the desktop from here on run mouse_hook_proc with the host
        // found in the slot.
        auto installed = fixture_.host.platform->input_hooks->install_mouse_hook(
            [hooks = fixture_.hooks](const MouseEvent& event) {
                return mouse_hook_proc(*hooks, event);
            });
        // A fatal ASSERT can't be used here, since it expands to a return statement that a
        // constructor does not accept.
        EXPECT_TRUE(installed);
        hook_ = std::move(*installed);
    }

    // Goes through the desktop's hook chain rather than calling the callback directly, so the
    // verdict is the one the desktop would act on.
    HookVerdict send(MouseMessage message, std::int32_t x = 10, std::int32_t y = 10,
                     std::int32_t data = 0) {
        return fixture_.desktop.send_mouse_event(mouse(message, x, y, data));
    }

    // The state lock is held for as long as change runs, so change should do no more than edit the
    // state. An event sent from inside it would meet a locked host state.
    template <typename Change>
    void with_state(Change change) {
        auto state = fixture_.host.state->lock();
        change(*state);
    }

    // Returns a copy made under the lock. Several checks on one saved copy see a single moment;
    // two separate calls may see two different ones.
    InputRoutingState routing() { return fixture_.host.state->lock()->input_routing; }

    // Must stay declared before fixture_: the constructor hands it to fixture_, and members are
    // initialised in declaration order.
    std::shared_ptr<FakeWindowMoveRegistry> registry_ = std::make_shared<FakeWindowMoveRegistry>();
    test::InputTestHost fixture_;
    // Declared after fixture_ and so destroyed before it, which means the handle goes away while
    // the desktop it was installed in still exists.
    platform::HookHandle hook_;

    std::vector<QueuedRequest> requests;
    std::vector<std::string> discarded_surfaces;
    std::vector<bool> dismissal_clicks;
    int quick_paste_resets = 0;
    int clipboard_discards = 0;
    int panel_events = 0;
    int ended_sessions = 0;
    std::int32_t clipboard_left = 1000;
    std::int32_t clipboard_right = 1400;
};

TEST_F(MouseHookTest, UnhandledEventsPassWithoutTakingALock) {
    // With both locks held elsewhere, any lock attempt would leave a trace (a missed-input
    // flag or an input reset request).
    LockHeldElsewhere slot([&](const auto& wait) {
        // The guard stays alive across wait(), and that is what keeps the slot locked while the
        // test body goes on. The other lock holders in these tests work the same way.
        auto locked = fixture_.hooks->host_slot().lock();
        wait();
    });
    LockHeldElsewhere state([&](const auto& wait) {
        auto locked = fixture_.host.state->lock();
        wait();
    });
    // These messages change nothing in the routing, so they can be answered without reading the
    // host. Pointer moves are also the most frequent events, and a lock taken for them would be
    // contended the most.
    for (const MouseMessage message :
         {MouseMessage::Move, MouseMessage::MiddleDown, MouseMessage::MiddleUp}) {
        EXPECT_EQ(send(message), HookVerdict::Pass);
    }
    EXPECT_FALSE(fixture_.hooks->hook_input_missed().load());
    EXPECT_FALSE(fixture_.host.input_busy->load());
}

// A press the desktop holds back for the verdict (the buttons of a quick paste by the side
// button are) waits only a moment for a busy host: past it the press goes on, and the routing
// starts over from a reset.
TEST_F(MouseHookTest, BusyHostSlotPassesAHeldPressAndTheNextCallbackResetsRouting) {
    // A side button mode with a running phase is the state in which a right press would be
    // swallowed. Pass can therefore only come from the lock being busy, not from the routing
    // having nothing to do.
    with_state([](HostState& state) {
        state.input_routing.quick_paste_mode = kSideButtonFirst;
        state.input_routing.quick_paste_phase = kQuickPastePhaseOpen;
    });
    // Marks the pointer buttons as held back for a verdict, which is what makes the callback give
    // up after a short wait. Without this line the press would be waited for and routed, as in the
    // test of the press that finds the host busy.
    fixture_.hooks->hold_keys_back(platform::SwallowScope{.pointer_buttons = true});
    {
        LockHeldElsewhere slot([&](const auto& wait) {
            auto locked = fixture_.hooks->host_slot().lock();
            wait();
        });
        EXPECT_EQ(send(MouseMessage::RightDown), HookVerdict::Pass);
        // The host, and input_busy with it, is reached through the slot. A callback that can't
        // open the slot therefore records the miss in the hooks' own flag, and input_busy stays
        // false.
        EXPECT_TRUE(fixture_.hooks->hook_input_missed().load());
        EXPECT_FALSE(fixture_.host.input_busy->load());
    }
    EXPECT_EQ(quick_paste_resets, 0);

    // A release is enough to trigger the reset, because it is a handled event and takes the locks.
    // It turns the missed-input flag into a reset request and applies it within the same callback.
    EXPECT_EQ(send(MouseMessage::LeftUp), HookVerdict::Pass);
    EXPECT_FALSE(fixture_.hooks->hook_input_missed().load());
    EXPECT_FALSE(fixture_.host.input_busy->load()) << "the reset was applied and consumed";
    EXPECT_EQ(quick_paste_resets, 1);
    // The reset drops the queued requests of three surfaces, each once and in this order.
    EXPECT_EQ(discarded_surfaces, (std::vector<std::string>{"clipboard", "panel", "main"}));
}

TEST_F(MouseHookTest, BusyHostStatePassesAHeldRightClickDuringQuickPaste) {
    with_state([](HostState& state) {
        state.input_routing.quick_paste_mode = kSideButtonSecond;
        state.input_routing.quick_paste_phase = kQuickPastePhaseOpening;
        // An empty queue entry as a marker: it is there only so that the later check can see the
        // reset clear the queue.
        state.input_routing.quick_paste_inputs.push_back(QuickPasteInput{});
    });
    fixture_.hooks->hold_keys_back(platform::SwallowScope{.pointer_buttons = true});
    {
        LockHeldElsewhere state([&](const auto& wait) {
            auto locked = fixture_.host.state->lock();
            wait();
        });
        // Press and release must get the same answer. The press passed and was not noted as
        // swallowed, so a swallowed release would leave the application with a button that never
        // comes up.
        EXPECT_EQ(send(MouseMessage::RightDown), HookVerdict::Pass);
        EXPECT_EQ(send(MouseMessage::RightUp), HookVerdict::Pass);
        // Here the slot could be read and only the state was locked, so the miss goes to the
        // host's input_busy and not to hook_input_missed.
        EXPECT_TRUE(fixture_.host.input_busy->load());
    }
    EXPECT_EQ(quick_paste_resets, 0);
    EXPECT_FALSE(routing().right_press_swallowed);

    EXPECT_EQ(send(MouseMessage::Move), HookVerdict::Pass);
    EXPECT_TRUE(fixture_.host.input_busy->load()) << "a move takes no lock and resets nothing";

    // The next handled callback starts with a full routing reset before it decides anything:
    // quick paste is gone, so this right press is no longer swallowed.
    const std::uint64_t token_before = routing().input_token;
    // Two steps in one callback: the pending reset ends quick paste, then the press is judged
    // against the cleaned state and passes. Judged in the opposite order it would be swallowed.
    EXPECT_EQ(send(MouseMessage::RightDown), HookVerdict::Pass);
    EXPECT_FALSE(fixture_.host.input_busy->load());
    EXPECT_EQ(quick_paste_resets, 1);
    const InputRoutingState after = routing();
    EXPECT_TRUE(after.quick_paste_inputs.empty());
    EXPECT_EQ(after.held_side_button, kSideButtonNone);
    EXPECT_EQ(after.input_token, token_before + 2) << "one for the reset, one for the press";
}

// The registry is the last of the three locks. With slot and state already open the callback still
// can't decide without the move flags, so the press passes and a reset is requested.
TEST_F(MouseHookTest, BusyWindowRegistryPassesAHeldPressAndRequestsAReset) {
    with_state([](HostState& state) {
        state.input_routing.quick_paste_mode = kSideButtonFirst;
        state.input_routing.quick_paste_phase = kQuickPastePhaseOpen;
    });
    fixture_.hooks->hold_keys_back(platform::SwallowScope{.pointer_buttons = true});
    {
        LockHeldElsewhere registry([&](const auto& wait) {
            auto locked = registry_->entries().lock();
            wait();
        });
        EXPECT_EQ(send(MouseMessage::RightDown), HookVerdict::Pass);
        EXPECT_TRUE(fixture_.host.input_busy->load());
    }
    EXPECT_FALSE(routing().right_press_swallowed);
    // The callback that fails only asks for the reset. Applying it is left to the next handled
    // callback, which is why the count is still zero.
    EXPECT_EQ(quick_paste_resets, 0);
}

// A press the desktop does not hold back has reached its window already; what it changes in the
// routing (a click outside the panel that hides it, one that ends a menu) is not lost to a host
// that is busy for a moment: the callback waits for each lock and routes the press, with no
// reset that would drop the windows' queued requests.
TEST_F(MouseHookTest, APressThatFindsTheHostBusyIsRoutedOnceTheHostIsFree) {
    // hold takes one lock and calls the function it is given while the lock is still held; the
    // lock is released when hold returns.
    struct Case {
        const char* lock;
        std::function<void(const std::function<void()>&)> hold;
    };
    // One entry for each lock a callback needs. The buttons are not marked as held back in this
    // test, so each case must end in waiting and not in giving up.
    const Case cases[] = {
        {"the host slot",
         [&](const auto& wait) {
             auto locked = fixture_.hooks->host_slot().lock();
             wait();
         }},
        {"the host state",
         [&](const auto& wait) {
             auto locked = fixture_.host.state->lock();
             wait();
         }},
        {"the window move registry",
         [&](const auto& wait) {
             auto locked = registry_->entries().lock();
             wait();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock);
        // The cases share one fixture, so records of the previous case have to be cleared or the
        // counts would add up.
        panel_events = 0;
        dismissal_clicks.clear();
        discarded_surfaces.clear();
        // Starts with the answer the test does not expect, so a Pass below can only have come from
        // the send.
        HookVerdict verdict = HookVerdict::Swallow;
        test::act_while_held(c.hold, [&] { verdict = send(MouseMessage::LeftDown, 50, 60); });
        EXPECT_EQ(verdict, HookVerdict::Pass);
        EXPECT_EQ(panel_events, 1) << "the panel never saw the press";
        EXPECT_EQ(dismissal_clicks, (std::vector<bool>{true}));
        EXPECT_FALSE(fixture_.hooks->hook_input_missed().load());
        EXPECT_FALSE(fixture_.host.input_busy->load());
        // The release gives any reset request left by the press a chance to be applied. If one
        // were pending, the discarded surfaces would show up in the next check.
        EXPECT_EQ(send(MouseMessage::LeftUp, 50, 60), HookVerdict::Pass);
        EXPECT_TRUE(discarded_surfaces.empty()) << "a reset dropped the windows' requests";
    }
}

// The same for a key the desktop does not hold back (nothing of ours takes the keyboard): it has
// reached the application, and the routing still sees it once the host is free.
TEST(KeyboardHook, AKeyNotHeldBackThatFindsTheHostBusyIsRoutedOnceTheHostIsFree) {
    test::InputTestHost fixture;
    std::vector<std::string> discarded;
    // Records discards because they are the visible trace of a reset; an empty list at the end
    // proves that none took place, neither for the press nor for the release.
    fixture.fakes.surfaces->on_discard_surface_requests =
        [&](HostState&, std::string_view surface) { discarded.emplace_back(surface); };
    *fixture.hooks->host_slot().lock() = fixture.host;
    auto installed = fixture.host.platform->input_hooks->install_keyboard_hook(
        [hooks = fixture.hooks](const platform::KeyEvent& event) {
            return low_level_keyboard_hook(*hooks, event);
        });
    ASSERT_TRUE(installed);
    // Virtual key codes of letters equal their uppercase ASCII codes, so 'F' (0x46) serves both as
    // the event's key and as the index into key_down.
    constexpr std::uint32_t kVkF = 'F';
    HookVerdict verdict = HookVerdict::Swallow;
    test::act_while_held(
        [&](const auto& wait) {
            auto locked = fixture.host.state->lock();
            wait();
        },
        [&] { verdict = fixture.desktop.send_key_event({.virtual_key = kVkF, .down = true}); });
    EXPECT_EQ(verdict, HookVerdict::Pass);
    EXPECT_FALSE(fixture.host.input_busy->load());
    // key_down is written only when the event gets as far as the routing, so it tells a routed key
    // from one that merely passed. Both give the same verdict.
    EXPECT_TRUE(fixture.host.state->lock()->input_routing.key_down[kVkF])
        << "the key never reached the routing";
    EXPECT_EQ(fixture.desktop.send_key_event({.virtual_key = kVkF, .down = false}),
              HookVerdict::Pass);
    EXPECT_TRUE(discarded.empty()) << "a reset dropped the windows' requests";
}

TEST_F(MouseHookTest, EmptyHostSlotPassesEverything) {
    // A second host whose slot is never filled. The fixture's own host can't serve here, since its
    // constructor has already filled the slot.
    test::InputTestHost idle;
    idle.fakes.surfaces->on_push_surface_request = [this](HostState&, std::uint8_t kind, Json,
                                                          bool) {
        requests.push_back({kind, {}});
    };
    {
        // Puts the idle host in the state that would swallow a right press. Were the callback to
        // reach this state in spite of the empty slot, the verdict and right_press_swallowed would
        // both show it.
        auto state = idle.host.state->lock();
        state->input_routing.quick_paste_mode = kSideButtonFirst;
        state->input_routing.quick_paste_phase = kQuickPastePhaseOpen;
    }
    // Called directly, because the hook installed in the fixture's desktop belongs to the other
    // host.
    EXPECT_EQ(mouse_hook_proc(*idle.hooks, mouse(MouseMessage::RightDown)), HookVerdict::Pass);
    EXPECT_FALSE(idle.host.state->lock()->input_routing.right_press_swallowed);
}

TEST_F(MouseHookTest, RightPressDuringMouseQuickPasteIsSwallowedWithItsRelease) {
    with_state([](HostState& state) {
        state.input_routing.quick_paste_mode = kSideButtonFirst;
        state.input_routing.quick_paste_phase = kQuickPastePhaseOpening;
    });
    // Swallowing the press also ends quick paste, through the fake that sets the phase to idle.
    // The note in right_press_swallowed is then all that links the coming release to this press.
    EXPECT_EQ(send(MouseMessage::RightDown), HookVerdict::Swallow);
    EXPECT_EQ(quick_paste_resets, 1);
    EXPECT_TRUE(routing().right_press_swallowed);
    // Quick paste has ended meanwhile; the release still belongs to the swallowed press.
    EXPECT_EQ(send(MouseMessage::RightUp), HookVerdict::Swallow);
    // The first release used up the note, so a second one without a press in between is treated as
    // the application's own and passes.
    EXPECT_EQ(send(MouseMessage::RightUp), HookVerdict::Pass);
    EXPECT_EQ(send(MouseMessage::RightDown), HookVerdict::Pass);
    EXPECT_EQ(dismissal_clicks, (std::vector<bool>{false}))
        << "only the passed right press reaches the hide policy";
}

TEST_F(MouseHookTest, RightPressDuringKeyboardQuickPastePasses) {
    with_state([](HostState& state) {
        // Only the source differs from the swallowing case above: quick paste started from the
        // keyboard has no claim on the right button, so the press passes and quick paste goes on.
        state.input_routing.quick_paste_mode = kQuickPasteSourceKeyboard;
        state.input_routing.quick_paste_phase = kQuickPastePhaseOpen;
    });
    EXPECT_EQ(send(MouseMessage::RightDown), HookVerdict::Pass);
    EXPECT_EQ(quick_paste_resets, 0);
}

// One reason why a side button press does or does not arm quick paste. Each case starts from a
// state that would arm for button 2 and changes it in one respect.
struct SideArmCase {
    const char* name;
    std::function<void(InputRoutingState&)> change;
    std::int32_t button;  // 1 or 2
    bool arms;
};

TEST_F(MouseHookTest, SideButtonPressArmsOnlyTheConfiguredButtonWhileTheWindowRuntimeIsUp) {
    // The history window itself need be neither shown nor focused: quick paste serves the
    // application in front.
    const SideArmCase cases[] = {
        {"configured button", [](InputRoutingState&) {}, 2, true},
        {"other button", [](InputRoutingState&) {}, 1, false},
        {"unknown button number", [](InputRoutingState&) {}, 3, false},
        {"window runtime not up", [](InputRoutingState& r) { r.window_runtime_ready = false; }, 2,
         false},
        {"window dragged", [](InputRoutingState& r) { r.clipboard_moving = true; }, 2, false},
        {"window in system move", [](InputRoutingState& r) { r.clipboard_system_moving = true; }, 2,
         false},
        {"a surface is moved", [](InputRoutingState& r) { r.moving_surface = "panel"; }, 2, false},
        {"no side button configured",
         [](InputRoutingState& r) { r.trigger_side_button = kSideButtonNone; }, 2, false},
        {"quick paste running", [](InputRoutingState& r) { r.quick_paste_phase = 3; }, 2, false},
        {"quick paste running but its release was seen",
         [](InputRoutingState& r) {
             // The phase still says running, but session 7 is already among the released ones. The
             // button is up as far as that session goes, so a new press may arm again. Without the
             // entry in released_sessions the case equals the one above and does not arm.
             r.quick_paste_phase = 3;
             r.quick_paste_mode = kSideButtonSecond;
             r.trigger_token = 7;
             r.released_sessions = {7};
         },
         2, true},
    };
    // Puts a window that is not the host's in front, so the arming cases can check that its handle
    // is remembered as the window in use when the button went down.
    fixture_.desktop.add_window(platform::SimWindow{.handle = kOtherWindow});
    fixture_.desktop.set_foreground(kOtherWindow);
    for (const SideArmCase& c : cases) {
        with_state([&](HostState& state) {
            // Replaces the whole routing state, not single fields, so a button armed in one case
            // can't leak into the next.
            state.input_routing = InputRoutingState{};
            state.input_routing.trigger_side_button = kSideButtonSecond;
            state.input_routing.window_runtime_ready = true;
            // Set on purpose before the press: arming clears it, while a press that does not arm
            // leaves it. That makes the check work in both directions.
            state.input_routing.wheel_used = true;
            c.change(state.input_routing);
        });
        // The press passes in every case, including those that arm. Whether the release is
        // swallowed is decided later, by whether the wheel was turned.
        EXPECT_EQ(send(MouseMessage::SideDown, 10, 10, c.button), HookVerdict::Pass) << c.name;
        const InputRoutingState after = routing();
        if (c.arms) {
            EXPECT_EQ(after.held_side_button, kSideButtonSecond) << c.name;
            EXPECT_FALSE(after.wheel_used) << c.name;
            EXPECT_EQ(after.trigger_foreground_window, kOtherWindow) << c.name;
        } else {
            EXPECT_EQ(after.held_side_button, kSideButtonNone) << c.name;
            EXPECT_TRUE(after.wheel_used) << c.name;
        }
    }
}

TEST_F(MouseHookTest, ArmingAsksTheHookThreadToReinstallItsMouseHook) {
    // A queue of this thread stands in for the hook thread's.
    const auto queue = fixture_.host.platform->thread_messages->create_message_queue();
    // The callback finds the hook thread by this id and posts its messages there. Storing the test
    // queue's id makes the messages readable here.
    fixture_.hooks->hooks_thread_id().store(queue->thread_id());
    with_state([](HostState& state) {
        state.input_routing.trigger_side_button = kSideButtonFirst;
        state.input_routing.window_runtime_ready = true;
    });
    EXPECT_EQ(send(MouseMessage::SideDown, 10, 10, 1), HookVerdict::Pass);
    // The held side button also widens what the hooks must be able to withhold: the wheel.
    EXPECT_EQ(fixture_.desktop.pending_messages(queue->thread_id()),
              (std::vector<platform::ThreadMessage>{{kReinstallMouseHookMessage, 0, 0},
                                                    {kApplySwallowScopeMessage, 0, 0}}));
    // The wider scope is also noted in the routing state, next to the message that tells the hook
    // thread to apply it.
    EXPECT_TRUE(routing().requested_swallow_scope.pointer_buttons);
}

TEST_F(MouseHookTest, SideReleaseCommitsAndIsSwallowedOnlyAfterTheWheelOpenedQuickPaste) {
    int wakes = 0;
    // Plays the router's part in opening quick paste. It refuses without a held side button or
    // with a zero turn, and returning true is what makes the callback swallow the wheel event.
    fixture_.fakes.input_router->on_route_quick_paste_wheel =
        [](HostState& state, std::int16_t delta, std::int32_t, std::int32_t) {
            InputRoutingState& routing = state.input_routing;
            if (delta == 0 || routing.held_side_button == kSideButtonNone) {
                return false;
            }
            routing.wheel_used = true;
            // This is what the side button's release is judged by. A hold during which the wheel
            // was not turned never sets it, so that release passes.
            routing.swallow_side_release = true;
            routing.quick_paste_mode = routing.held_side_button;
            routing.quick_paste_phase = kQuickPastePhaseOpening;
            // The token goes from 0 to 1 here, which is why the checks below look for session 1 in
            // released_sessions and for token 1 in the commit.
            ++routing.trigger_token;
            return true;
        };
    with_state([&](HostState& state) {
        state.input_routing.trigger_side_button = kSideButtonFirst;
        state.input_routing.window_runtime_ready = true;
        // A recognisable value that must reappear in the queued commit, showing that the epoch is
        // copied from the routing state when the button is released.
        state.input_routing.retire_epoch = 4;
        state.input_routing.paste_enter_armed = true;
        state.input_routing.quick_paste_wake = [&wakes] { ++wakes; };
    });

    // A hold without a wheel turn: the release passes and nothing is queued.
    EXPECT_EQ(send(MouseMessage::SideDown, 10, 10, 1), HookVerdict::Pass);
    EXPECT_EQ(send(MouseMessage::SideUp, 10, 10, 1), HookVerdict::Pass);
    EXPECT_TRUE(routing().quick_paste_inputs.empty());
    EXPECT_EQ(wakes, 0);

    // Press, turn the wheel (opens quick paste), release: the release commits and is swallowed.
    EXPECT_EQ(send(MouseMessage::SideDown, 10, 10, 1), HookVerdict::Pass);
    EXPECT_EQ(send(MouseMessage::Wheel, 10, 10, -120), HookVerdict::Swallow);
    EXPECT_EQ(send(MouseMessage::SideUp, 10, 10, 1), HookVerdict::Swallow);
    const InputRoutingState after = routing();
    EXPECT_EQ(after.held_side_button, kSideButtonNone);
    EXPECT_FALSE(after.wheel_used);
    EXPECT_FALSE(after.swallow_side_release);
    // Noting the session as released is what allows a new press to arm while the phase still says
    // running, as the arming test shows.
    EXPECT_TRUE(after.released_sessions.contains(1));
    ASSERT_EQ(after.quick_paste_inputs.size(), 1u);
    const QuickPasteInput& commit = after.quick_paste_inputs.front();
    EXPECT_EQ(commit.command.kind, QuickPasteCommand::Kind::Commit);
    // Taken from paste_enter_armed, set at the start of this test.
    EXPECT_TRUE(commit.command.paste_enter);
    EXPECT_EQ(commit.anchor_kind, kQuickPasteAnchorKeyboard);
    EXPECT_EQ(commit.epoch, 4u);
    EXPECT_EQ(commit.token, 1u);
    EXPECT_EQ(commit.trigger_kind, kSideButtonFirst);
    // One wake for the one queued input; the earlier hold without a wheel turn queued nothing and
    // woke nobody.
    EXPECT_EQ(wakes, 1);

    // The release of a button that is not held is nobody's business.
    EXPECT_EQ(send(MouseMessage::SideUp, 10, 10, 2), HookVerdict::Pass);
}

TEST_F(MouseHookTest, CancelledHoldReleasesWithoutCommitting) {
    with_state([](HostState& state) {
        state.input_routing.held_side_button = kSideButtonFirst;
        state.input_routing.wheel_used = true;
        state.input_routing.hold_cancelled = true;
        state.input_routing.swallow_side_release = true;
    });
    // A cancelled hold still swallows the release, because the wheel was used during it.
    // Cancelling removes only the consequences: no commit is queued and no session is marked as
    // released.
    EXPECT_EQ(send(MouseMessage::SideUp, 10, 10, 1), HookVerdict::Swallow);
    EXPECT_TRUE(routing().quick_paste_inputs.empty());
    EXPECT_TRUE(routing().released_sessions.empty());
}

TEST_F(MouseHookTest, PointerLeavingTheHistoryWindowDropsItsRequestsOnlyWithoutFakeFocus) {
    with_state([](HostState& state) {
        state.input_routing.clipboard_no_focus_session = true;
        state.input_routing.history_window_visible = true;
    });
    // Releases are used to report positions, because a plain move is passed on without touching
    // the routing. The positions 1100, 1200 and 10 are inside, inside and outside, so exactly one
    // step leaves the window.
    EXPECT_EQ(send(MouseMessage::LeftUp, 1100, 10), HookVerdict::Pass);
    EXPECT_TRUE(routing().clipboard_pointer_inside);
    EXPECT_EQ(send(MouseMessage::LeftUp, 1200, 10), HookVerdict::Pass);
    EXPECT_EQ(clipboard_discards, 0) << "still inside";
    EXPECT_EQ(send(MouseMessage::LeftUp, 10, 10), HookVerdict::Pass);
    EXPECT_FALSE(routing().clipboard_pointer_inside);
    EXPECT_EQ(clipboard_discards, 1);

    // With fake focus on, the same way in and out must leave the count at 1. Horizontal wheel
    // events serve here as another handled message that carries a position.
    with_state([](HostState& state) { state.input_routing.fake_focus = true; });
    send(MouseMessage::HorizontalWheel, 1100, 10);
    send(MouseMessage::HorizontalWheel, 10, 10);
    EXPECT_EQ(clipboard_discards, 1);
}

TEST_F(MouseHookTest, PointerEnteringATuckedWindowAsksOnceToUntuckIt) {
    with_state([](HostState& state) {
        state.input_routing.history_window_visible = true;
        state.input_routing.clipboard_edge_hidden = true;
    });
    // The first of two separate obstacles: the registry says the window is in a move loop. The
    // next step clears that flag and sets moving_surface in the routing state, which must hold the
    // request back on its own.
    registry_->track(kHistoryWindow, {true, true});
    send(MouseMessage::LeftUp, 1100, 10);
    EXPECT_TRUE(requests.empty()) << "the window is in a move loop";

    registry_->track(kHistoryWindow, {true, false});
    with_state([](HostState& state) { state.input_routing.moving_surface = "clipboard"; });
    send(MouseMessage::LeftUp, 1100, 10);
    EXPECT_TRUE(requests.empty()) << "the window is being moved";

    with_state([](HostState& state) { state.input_routing.moving_surface.reset(); });
    // Both events are inside the window, yet one request results: the first clears
    // clipboard_edge_hidden along with asking, so the second finds nothing left to untuck.
    send(MouseMessage::LeftUp, 1100, 10);
    send(MouseMessage::LeftUp, 1150, 10);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, 5);
    EXPECT_FALSE(routing().clipboard_edge_hidden);
}

// The periodic pointer test reads the cursor off the host's lock. When the pointer leaves the
// history window and presses beside it between that reading and its use (a press whose verdict
// tucks the window against the edge), the reading is older than what the hook saw: it must not
// bring the window back out. A reading taken after the hook's last event still does.
TEST_F(MouseHookTest, APointerReadingOlderThanTheHooksLastEventLeavesATuckedWindowTucked) {
    show_edge_hide_window_with_the_pointer_inside();
    fixture_.desktop.set_cursor_position(ScreenPoint{1100, 10});
    // Runs between the reading of the cursor and its use. The reading says x = 1100, on the
    // window, while the press sent from here tells the hook x = 10, beside it.
    fixture_.desktop.after_next_cursor_read([this] {
        fixture_.desktop.set_cursor_position(ScreenPoint{10, 10});
        EXPECT_EQ(send(MouseMessage::LeftDown, 10, 10), HookVerdict::Pass);
        // What the press's verdict does to the window.
        with_state([](HostState& state) { state.input_routing.clipboard_edge_hidden = true; });
    });
    const test::FakeFocusDesktop focus;
    (void)check_focus_loss(fixture_.host, focus);
    InputRoutingState r = routing();
    EXPECT_TRUE(r.clipboard_edge_hidden);
    // The setup had this at true, so false shows that the hook's view from the press was kept and
    // the older reading was dropped.
    EXPECT_FALSE(r.clipboard_pointer_inside);
    // The message reads the first request, which is evaluated only if the expectation fails, that
    // is, when the list has one.
    EXPECT_TRUE(requests.empty()) << "kind " << int(requests.front().kind);

    // Same position as the outdated reading, but now nothing happens between reading and use. The
    // reading is newer than the press, so it counts and the window comes out.
    fixture_.desktop.set_cursor_position(ScreenPoint{1100, 10});
    (void)check_focus_loss(fixture_.host, focus);
    r = routing();
    EXPECT_FALSE(r.clipboard_edge_hidden);
    EXPECT_TRUE(r.clipboard_pointer_inside);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, 5);
}

// The desktop may answer the pointer position with one it kept since it last saw the pointer
// move: after a warp, or before it read the motion that took the pointer to where the hook saw
// it press. Read after the hook judged a press beside the window (which tucked the window), such
// a position is older than that press: it must not bring the window back out. The same position
// asked after the press does.
TEST_F(MouseHookTest, AKeptPointerPositionOlderThanTheHooksLastPressLeavesATuckedWindowTucked) {
    show_edge_hide_window_with_the_pointer_inside();
    const test::FakeFocusDesktop focus;
    // The pointer rests on the window, and the desktop keeps that answer.
    fixture_.desktop.set_cursor_position(ScreenPoint{1100, 10});
    // Dates the kept answer one second back, so any press sent from here on is newer than it. The
    // age of the answer decides, not the moment at which it is asked for.
    fixture_.desktop.keep_cursor_answer(std::chrono::steady_clock::now() - std::chrono::seconds(1));
    (void)check_focus_loss(fixture_.host, focus);
    ASSERT_TRUE(routing().clipboard_pointer_inside);

    // It goes to the other program and presses there; the press's verdict tucks the window.
    EXPECT_EQ(send(MouseMessage::LeftDown, 10, 10), HookVerdict::Pass);
    // The fake dismissal only records the click, so the tucking that would follow from the press
    // is written into the state by hand.
    with_state([](HostState& state) { state.input_routing.clipboard_edge_hidden = true; });
    (void)check_focus_loss(fixture_.host, focus);
    InputRoutingState r = routing();
    EXPECT_TRUE(r.clipboard_edge_hidden);
    EXPECT_FALSE(r.clipboard_pointer_inside);
    EXPECT_TRUE(requests.empty()) << "kind " << int(requests.front().kind);

    // Asked afresh, the pointer is back on the window's strip: it comes out.
    fixture_.desktop.keep_cursor_answer(std::nullopt);
    (void)check_focus_loss(fixture_.host, focus);
    r = routing();
    EXPECT_FALSE(r.clipboard_edge_hidden);
    EXPECT_TRUE(r.clipboard_pointer_inside);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, 5);
}

TEST_F(MouseHookTest, OutsidePressReleasesTheRouteOwner) {
    std::vector<std::uint64_t> hit_tests;
    fixture_.fakes.input_router->on_window_under_point = [&](std::uint64_t window, std::int32_t x,
                                                             std::int32_t) {
        // Records which window was asked about. The owner has two handles here, and the list
        // proves that the test uses route_owner_hit_window (78) and not route_owner_window (77).
        hit_tests.push_back(window);
        return x < 100;
    };
    with_state([](HostState& state) {
        state.input_routing.route_owner_surface = "panel";
        state.input_routing.route_owner_token = 76;
        state.input_routing.route_owner_window = 77;
        state.input_routing.route_owner_hit_window = 78;
    });
    // At x = 50 the fake reports a hit, so the owner stays. The release at x = 500 is outside but
    // is not tested at all, since only presses can release the owner.
    EXPECT_EQ(send(MouseMessage::LeftDown, 50, 10), HookVerdict::Pass);
    EXPECT_EQ(send(MouseMessage::LeftUp, 500, 10), HookVerdict::Pass);
    EXPECT_TRUE(routing().route_owner_surface);
    EXPECT_TRUE(requests.empty());

    EXPECT_EQ(send(MouseMessage::RightDown, 500, 10), HookVerdict::Pass);
    EXPECT_FALSE(routing().route_owner_surface);
    EXPECT_EQ(routing().route_owner_window, 0u);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, 15);
    // The request names the owner by its token, 76, and not by either of its window handles.
    EXPECT_EQ(requests[0].payload, (Json{{"owner_id", 76}}));
    // Two tests for three events: one for the press at 50, one for the press at 500, none for the
    // release between them.
    EXPECT_EQ(hit_tests, (std::vector<std::uint64_t>{78, 78}));
}

// A right click on a copy toast opens its menu, which shows away from the pointer (the toast
// sits at the screen's corner) and is named as the window outside presses are tested against.
// On a busy machine the hooks come to that right press only then: the press that opened the
// menu does not close it; a later press at the same point, whichever window took it, does.
TEST_F(MouseHookTest, ThePressThatOpenedTheRouteOwnersWindowDoesNotReleaseIt) {
    constexpr WindowHandle kMenu = 78;
    // A desktop time for the press that opened the menu. Presses are told apart by this time
    // alone, so a press one tick later, 4243, counts as a different one.
    constexpr std::uint32_t kOpeningPress = 4242;
    fixture_.fakes.input_router->on_window_under_point = [](std::uint64_t, std::int32_t x,
                                                            std::int32_t) { return x < 100; };
    struct Case {
        std::string_view name;
        std::uint32_t judged;  // the desktop time of the press the hooks come to
        bool taken_before;     // a window of the host took it before the menu was named
        bool taken_after;      // a window of the host took it once the menu was named
        bool released;
    };
    const std::vector<Case> cases = {
        {"the press that opened the menu", kOpeningPress, true, false, false},
        {"a later press a window of the host took", kOpeningPress + 1, false, true, true},
        {"a later press on another program's window", kOpeningPress + 1, false, false, true},
        {"a press the desktop gave no time", 0, true, false, true},
    };
    // Trace of the first case: press 4242 is recorded, the menu is named, then the hooks judge a
    // press with time 4242 and keep the owner. In the next two cases the time is 4243, unknown
    // when the menu was named, so the owner is released. Time 0 identifies no press and also
    // releases.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        requests.clear();
        with_state([](HostState& state) {
            // The recorded times live in the shared host state, so times from one case would
            // otherwise be taken into account in the next.
            state.input_routing.host_window_press_times.clear();
            state.input_routing.route_owner_surface = std::string(kCopyToastSurface);
            state.input_routing.route_owner_token = 76;
            state.input_routing.route_owner_window = 77;
        });
        if (c.taken_before)
            record_host_window_press(fixture_.host, kOpeningPress);
        // The order around this step is what the test is about. A press recorded before the menu
        // is named may be the one that opened it; one recorded afterwards can't be, and must still
        // close it.
        with_state(
            [](HostState& state) { set_route_owner_hit_window(state.input_routing, kMenu); });
        if (c.taken_after)
            record_host_window_press(fixture_.host, c.judged);
        // At x = 500 the fake reports no hit, so each of these presses is outside the menu and
        // only its time can spare the owner.
        MouseEvent press = mouse(MouseMessage::RightDown, 500, 10);
        press.time = c.judged;
        EXPECT_EQ(fixture_.desktop.send_mouse_event(press), HookVerdict::Pass);
        EXPECT_EQ(routing().route_owner_surface.has_value(), !c.released);
        EXPECT_EQ(requests.size(), c.released ? 1u : 0u);
    }
}

TEST_F(MouseHookTest, ButtonPressesDriveTheClickBookkeeping) {
    with_state([](HostState& state) {
        // A pending input with all its parts set, so the test can see whether an event leaves it
        // alone or drops all of them together.
        state.input_routing.pending_input_deadline = Clock::now();
        state.input_routing.pending_input_state = 3;
        state.input_routing.pending_input_code = 0x41;
    });
    // Neither a release nor a wheel turn counts as a click: the token stays at 0 and the pending
    // input survives.
    send(MouseMessage::LeftUp);
    send(MouseMessage::Wheel);
    EXPECT_EQ(routing().input_token, 0u);
    EXPECT_EQ(routing().pending_input_state, 3);

    send(MouseMessage::LeftDown);
    send(MouseMessage::RightDown);
    const InputRoutingState after = routing();
    // One step for each press, left or right. Whoever saved an earlier token can tell from the
    // change that a click came in between.
    EXPECT_EQ(after.input_token, 2u);
    EXPECT_FALSE(after.pending_input_deadline);
    EXPECT_EQ(after.pending_input_state, 0);
    EXPECT_EQ(after.pending_input_code, 0);
    EXPECT_EQ(dismissal_clicks, (std::vector<bool>{true, false}));
    EXPECT_EQ(panel_events, 2);
}

// Tests of when a click ends an open menu session. The menu window covers 0 to 100 in both
// directions, so (50, 50) is on it and (500, 500) is beside it.
class MenuSessionGuardTest : public MouseHookTest {
protected:
    static constexpr WindowHandle kMenuWindow = 600;

    MenuSessionGuardTest() {
        fixture_.desktop.add_window(platform::SimWindow{
            .handle = kMenuWindow, .rect = {0, 0, 100, 100}, .process_id = 1000});
        // 100 ms is past the first 50 ms, in which outside clicks are ignored, so tests that do
        // not reopen the session start with a settled one.
        open_session(100ms);
    }

    // A session that opened `age` ago.
    void open_session(Clock::duration age) {
        with_state([age](HostState& state) {
            state.input_routing.menu_session_active = true;
            state.input_routing.menu_session_started = Clock::now() - age;
            state.input_routing.menu_session_window = kMenuWindow;
            // Removes the guard left by an earlier press, so that a reopened session starts
            // without a grace period from the previous one.
            state.input_routing.inside_press_until.reset();
        });
    }

    // Moves the pending inside-press guard as if `elapsed` had passed since the press.
    void let_time_pass(Clock::duration elapsed) {
        // Moving the deadline back has the same effect as waiting, without making the test slow or
        // dependent on the machine's load.
        with_state([elapsed](HostState& state) {
            // The deadline exists only after a press inside the menu, so this must follow one. A
            // failure returns from the lambda before the empty optional is used.
            ASSERT_TRUE(state.input_routing.inside_press_until);
            *state.input_routing.inside_press_until -= elapsed;
        });
    }
};

// A drag may begin on the menu and end beside it. 500 ms after the press the guard still covers
// the release, while the next test shows that 800 ms is too late.
TEST_F(MenuSessionGuardTest, DragFromInsideEndingOutsideSoonKeepsTheSession) {
    send(MouseMessage::LeftDown, 50, 50);
    let_time_pass(500ms);
    send(MouseMessage::LeftUp, 500, 500);
    EXPECT_EQ(ended_sessions, 0);
    EXPECT_TRUE(routing().menu_session_active);
}

TEST_F(MenuSessionGuardTest, ReleaseOutsideAfterTheGraceEndsTheSession) {
    send(MouseMessage::LeftDown, 50, 50);
    let_time_pass(800ms);
    send(MouseMessage::LeftUp, 500, 500);
    EXPECT_EQ(ended_sessions, 1);
}

TEST_F(MenuSessionGuardTest, OutsideClicksEndTheSessionOnlyOnceSettled) {
    // Opened 10 ms ago, so both the press and the release outside are ignored.
    open_session(10ms);
    send(MouseMessage::RightDown, 500, 500);
    send(MouseMessage::LeftUp, 500, 500);
    EXPECT_EQ(ended_sessions, 0) << "within the first 50 ms";

    open_session(60ms);
    send(MouseMessage::LeftUp, 50, 50);
    send(MouseMessage::RightDown, 50, 50);
    EXPECT_EQ(ended_sessions, 0) << "clicks on the menu window";
    send(MouseMessage::LeftDown, 500, 500);
    EXPECT_EQ(ended_sessions, 0) << "a left press outside does not end it";
    // Same place as the left press just before, which did not end the session. The button makes
    // the difference: a right press outside ends it at once, a left one does not.
    send(MouseMessage::RightDown, 500, 500);
    EXPECT_EQ(ended_sessions, 1);
}

// Adds nothing to the fixture; it gives the tests of window movement a suite name of their own.
class WindowMoveTest : public MouseHookTest {};

TEST_F(WindowMoveTest, SnapshotAnswersOnlyForHostWindowsInsideACallback) {
    registry_->track(kHistoryWindow, {true, true});
    registry_->track(kOtherWindow, {true, true});
    std::vector<bool> answers;
    // The wheel router is called from inside the hook callback, so the questions asked here are
    // answered from the snapshot made for that callback.
    fixture_.fakes.input_router->on_route_quick_paste_wheel = [&](HostState&, std::int16_t,
                                                                  std::int32_t, std::int32_t) {
        answers.push_back(is_window_in_size_move(fixture_.host, kHistoryWindow));
        answers.push_back(is_window_in_size_move(fixture_.host, kPanelWindow));
        // The registry does track this window as moving, but the snapshot holds only the host's
        // windows, so the answer inside the callback is false. Outside it, the same question is
        // answered with true below.
        answers.push_back(is_window_in_size_move(fixture_.host, kOtherWindow));
        answers.push_back(in_hook_callback());
        return false;
    };
    send(MouseMessage::Wheel, 10, 10, 120);
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false, true}));

    // Outside a callback the registry itself answers; the snapshot is gone.
    EXPECT_FALSE(in_hook_callback());
    EXPECT_TRUE(is_window_in_size_move(fixture_.host, kOtherWindow));
    EXPECT_FALSE(is_window_in_size_move(fixture_.host, 999));
}

TEST_F(WindowMoveTest, BusyRegistryCountsAsMovingInsideACallbackWithoutSnapshot) {
    LockHeldElsewhere registry([&](const auto& wait) {
        auto locked = registry_->entries().lock();
        wait();
    });
    // Marks this thread as being in a callback without making a snapshot, a combination that
    // events sent through the desktop do not produce.
    HookCallbackScope in_callback;
    // There is no snapshot to ask and the registry can't be read without waiting, so the answer
    // falls back to true, although this window was never tracked.
    EXPECT_TRUE(is_window_in_size_move(fixture_.host, kOtherWindow));
}

TEST_F(WindowMoveTest, SnapshotRestoresThePreviousOne) {
    registry_->track(kManagementWindow, {false, true});
    // Held for the whole test, because the snapshot function works on a state that its caller has
    // already locked.
    auto locked = fixture_.host.state->lock();
    const HostState& state = *locked;
    auto outer = snapshot_surface_move_states(fixture_.host, state);
    // The result has two levels. The outer optional says whether a snapshot could be made at all;
    // the inner one holds the snapshot that was in place before, which is empty the first time.
    ASSERT_TRUE(outer);
    EXPECT_FALSE(*outer);
    EXPECT_TRUE(is_window_in_size_move(fixture_.host, kManagementWindow));

    // Changes the registry after the first snapshot, so the two snapshots disagree and an answer
    // reveals which of them is in use.
    registry_->track(kManagementWindow, {false, false});
    auto inner = snapshot_surface_move_states(fixture_.host, state);
    ASSERT_TRUE(inner && *inner);
    // inner holds the earlier snapshot, not the new one. The flags {false, true} of the first
    // tracking therefore appear as inactive and moving, although the registry now says not moving.
    // Index 2 is the management window and index 0 the history window.
    EXPECT_EQ((**inner)[2], (WindowMoveEntry{kManagementWindow, kWindowInactive, true}));
    EXPECT_EQ((**inner)[0], (WindowMoveEntry{kHistoryWindow, kWindowNotTracked, false}));
    EXPECT_FALSE(is_window_in_size_move(fixture_.host, kManagementWindow));

    restore_surface_move_states(*inner);
    // The registry itself still says not moving, so true can only come from the restored first
    // snapshot.
    EXPECT_TRUE(is_window_in_size_move(fixture_.host, kManagementWindow));
    // Puts back the empty state from before the first snapshot, so none is left behind. Restoring
    // must run in the reverse order of taking.
    restore_surface_move_states(*outer);
}

TEST_F(WindowMoveTest, SnapshotOfALockedRegistryIsBusyAndRequestsAReset) {
    LockHeldElsewhere registry([&](const auto& wait) {
        auto locked = registry_->entries().lock();
        wait();
    });
    auto locked = fixture_.host.state->lock();
    const HostState& state = *locked;
    // Empty on the outer level means the registry was busy. This must not be confused with a
    // successful snapshot that had no predecessor, where only the inner level is empty.
    EXPECT_FALSE(snapshot_surface_move_states(fixture_.host, state));
    EXPECT_TRUE(fixture_.host.input_busy->load());
}

struct ToastCase {
    const char* name;
    std::optional<std::int32_t> duration_ms;
    bool hovered;
    std::optional<std::chrono::milliseconds> delay;  // none: no deadline
};

TEST(ReleaseInputRouteOwner, RearmsTheCopyToastDeadline) {
    // The expected delay is the duration limited to 1200 to 15000 ms, plus 400 ms: 500 becomes
    // 1200 and gives 1600, and 20000 becomes 15000 and gives 15400. A toast under the pointer gets
    // no deadline whatever its duration.
    const ToastCase cases[] = {
        {"short duration is raised to 1200", 500, false, 1600ms},
        {"long duration is cut to 15000", 20000, false, 15400ms},
        {"no duration", std::nullopt, false, 3600ms},
        {"held open by the pointer", 5000, true, std::nullopt},
    };
    test::InputTestHost fixture;
    for (const ToastCase& c : cases) {
        HostState state;
        state.input_routing.route_owner_surface = "copy-toast";
        state.input_routing.route_owner_window = 9;
        const CopyToastContext& toast = *fixture.host.services->copy_toast;
        {
            // The scope releases the toast's lock before release_input_route_owner is called,
            // since that function has to change the same toast state.
            auto shown = toast.state->lock();
            shown->visible = true;
            shown->hovered = c.hovered;
            shown->duration_ms = c.duration_ms;
            // An old deadline is put in place first, so the hovered case proves that it is removed
            // and the others that it is replaced.
            shown->hide_deadline = Clock::now();
        }
        // The function reads the clock somewhere between before and after, so the new deadline
        // must lie between these two times plus the delay. This keeps the check exact on a slow
        // machine too.
        const Clock::time_point before = Clock::now();
        EXPECT_TRUE(release_input_route_owner(fixture.host, state, 9)) << c.name;
        const Clock::time_point after = Clock::now();
        EXPECT_FALSE(state.input_routing.route_owner_surface) << c.name;
        const std::optional<Clock::time_point> deadline = toast.state->lock()->hide_deadline;
        if (!c.delay) {
            EXPECT_FALSE(deadline) << c.name;
            continue;
        }
        ASSERT_TRUE(deadline) << c.name;
        EXPECT_GE(*deadline, before + *c.delay) << c.name;
        EXPECT_LE(*deadline, after + *c.delay) << c.name;
    }
}

TEST(ReleaseInputRouteOwner, LeavesOtherOwnersAndTheirToastAlone) {
    test::InputTestHost fixture;
    int keyboard_resets = 0;
    fixture.fakes.input_router->on_reset_keyboard_session = [&](InputRoutingState&) {
        ++keyboard_resets;
    };

    HostState state;
    state.input_routing.route_owner_surface = "panel";
    state.input_routing.route_owner_window = 9;
    const CopyToastContext& toast = *fixture.host.services->copy_toast;
    toast.state->lock()->visible = true;
    // A keyboard session aimed at window 9, the owner's window. It must end together with the
    // owner, and only then.
    state.keyboard_sessions.no_focus_session = {true, 9};
    // Window 8 is not the owner's window, so the call returns false and changes neither the owner
    // nor the keyboard session.
    EXPECT_FALSE(release_input_route_owner(fixture.host, state, 8));
    EXPECT_EQ(state.input_routing.route_owner_surface, "panel");
    EXPECT_EQ(keyboard_resets, 0);

    EXPECT_TRUE(release_input_route_owner(fixture.host, state, 9));
    EXPECT_EQ(keyboard_resets, 1) << "the keyboard session aimed at the owner ends";
    EXPECT_FALSE(toast.state->lock()->hide_deadline) << "the toast was not the owner";
    // The owner is already gone, so a repeated release with the same window is harmless and
    // reports false.
    EXPECT_FALSE(release_input_route_owner(fixture.host, state, 9));

    state.input_routing.route_owner_surface = "main";
    state.input_routing.route_owner_window = 9;
    // The session now points at window 10 while the owner is window 9. The owner is released, but
    // the session stays.
    state.keyboard_sessions.no_focus_session = {true, 10};
    EXPECT_TRUE(release_input_route_owner(fixture.host, state, 9));
    EXPECT_EQ(keyboard_resets, 1) << "a session aimed elsewhere stays";
}

// Calls the reset directly on a HostState of its own, outside any lock. The constructor fills the
// fields a reset touches, so each test can check which were cleared and which were kept.
class PendingInputResetTest : public ::testing::Test {
protected:
    PendingInputResetTest() {
        fixture_.fakes.input_router->on_reset_quick_paste_routing = [this](HostState& state) {
            ++quick_paste_resets;
            state.input_routing.quick_paste_phase = kQuickPastePhaseIdle;
        };
        // Decides whether the keyboard chord counts as still held, which is what keeps a keyboard
        // quick paste alive through a reset.
        fixture_.fakes.input_router->on_are_hotkey_modifiers_held =
            [this](const InputRoutingState&) { return modifiers_held; };
        state_.input_routing.quick_paste_mode = kQuickPasteSourceKeyboard;
        state_.input_routing.quick_paste_phase = kQuickPastePhaseOpen;
        state_.input_routing.keys_held = {0x26};
        state_.input_routing.trigger_held = true;
        state_.input_routing.quick_paste_inputs.push_back(QuickPasteInput{});
        state_.input_routing.key_down[0x41] = true;
        state_.input_routing.right_press_swallowed = true;
    }

    test::InputTestHost fixture_;
    HostState state_;
    int quick_paste_resets = 0;
    bool modifiers_held = true;
};

TEST_F(PendingInputResetTest, NothingPendingChangesNothing) {
    // Without a request in input_busy the function returns true and leaves the state alone, so it
    // can be called at the start of each callback.
    EXPECT_TRUE(apply_pending_input_reset(fixture_.host, state_));
    EXPECT_TRUE(state_.input_routing.right_press_swallowed);
    EXPECT_EQ(state_.input_routing.input_token, 0u);
}

TEST_F(PendingInputResetTest, KeyboardQuickPasteSurvivesWhileItsChordIsHeld) {
    fixture_.host.input_busy->store(true);
    EXPECT_TRUE(apply_pending_input_reset(fixture_.host, state_));
    EXPECT_FALSE(fixture_.host.input_busy->load());
    const InputRoutingState& routing = state_.input_routing;
    EXPECT_EQ(routing.quick_paste_phase, kQuickPastePhaseOpen);
    EXPECT_EQ(quick_paste_resets, 0);
    // Quick paste goes on, but the record of individual keys is dropped all the same: events were
    // missed, so it can no longer be relied on. Whether the chord is held is asked of the
    // modifiers instead.
    EXPECT_TRUE(routing.keys_held.empty());
    EXPECT_FALSE(routing.trigger_held);
    EXPECT_EQ(routing.quick_paste_inputs.size(), 1u) << "its queued input stays";
    EXPECT_FALSE(routing.right_press_swallowed);
    EXPECT_FALSE(routing.key_down[0x41]);
    EXPECT_EQ(routing.input_token, 1u);
}

TEST_F(PendingInputResetTest, QuickPasteIsResetWhenTheChordIsReleasedOrHeadless) {
    modifiers_held = false;
    fixture_.host.input_busy->store(true);
    // False tells the caller that the routing was reset, as opposed to true when nothing was
    // pending or a keyboard quick paste was kept.
    EXPECT_FALSE(apply_pending_input_reset(fixture_.host, state_));
    EXPECT_EQ(quick_paste_resets, 1);
    EXPECT_TRUE(state_.input_routing.quick_paste_inputs.empty());
    EXPECT_EQ(state_.input_routing.input_token, 1u);

    modifiers_held = true;
    // The first reset left the phase idle, so it has to be opened again. The chord counts as held
    // this time, which leaves headless mode as the only reason for the reset.
    state_.input_routing.quick_paste_phase = kQuickPastePhaseOpen;
    fixture_.host.process_mode->set_headless();
    // Each reset consumes the request, so it must be raised again before the next call.
    fixture_.host.input_busy->store(true);
    EXPECT_FALSE(apply_pending_input_reset(fixture_.host, state_));
    EXPECT_EQ(quick_paste_resets, 2);
}

TEST_F(PendingInputResetTest, IdleResetClearsTheSwallowGuardAndTheSideButtonHold) {
    std::vector<std::string> discarded;
    fixture_.fakes.surfaces->on_discard_surface_requests =
        [&](HostState&, std::string_view surface) { discarded.emplace_back(surface); };
    InputRoutingState& routing = state_.input_routing;
    // With no phase running and no side button held, the router's own quick paste reset is not
    // called, yet the queue and the swallow flags are still cleared.
    routing.quick_paste_phase = kQuickPastePhaseIdle;
    routing.swallow_guard = true;
    routing.hold_cancelled = true;
    routing.swallow_side_release = true;
    routing.pending_input_state = 2;
    routing.pending_input_deadline = Clock::now();
    fixture_.host.input_busy->store(true);

    EXPECT_FALSE(apply_pending_input_reset(fixture_.host, state_));
    EXPECT_EQ(quick_paste_resets, 0) << "nothing of quick paste was running";
    EXPECT_FALSE(routing.swallow_guard);
    EXPECT_FALSE(routing.hold_cancelled);
    EXPECT_FALSE(routing.swallow_side_release);
    EXPECT_TRUE(routing.quick_paste_inputs.empty());
    EXPECT_EQ(routing.pending_input_state, 0);
    EXPECT_FALSE(routing.pending_input_deadline);
    EXPECT_EQ(discarded, (std::vector<std::string>{"clipboard", "panel", "main"}));

    // A held side button is a running trigger: the quick-paste routing is reset too.
    routing.held_side_button = kSideButtonSecond;
    // Set together with the held button, to show that the reset ends the whole hold and not just
    // the button. The phase is still idle, so the held button alone causes the quick paste reset.
    routing.wheel_used = true;
    fixture_.host.input_busy->store(true);
    EXPECT_FALSE(apply_pending_input_reset(fixture_.host, state_));
    EXPECT_EQ(quick_paste_resets, 1);
    EXPECT_EQ(routing.held_side_button, kSideButtonNone);
    EXPECT_FALSE(routing.wheel_used);
}

TEST(StartLowLevelHooks, StartsTheHookThreadOnce) {
    // A promise can't be copied, so it is shared: the body stays copyable, and the promise lives
    // as long as some copy of the body does.
    auto started = std::make_shared<std::promise<std::string>>();
    auto started_future = started->get_future();
    const auto body = [started](std::shared_ptr<LowLevelHooks> hooks,
                                std::shared_ptr<std::atomic<bool>> running) {
        char name[32] = {};
        // Linux keeps at most 15 characters of a thread name plus the terminator, which is why the
        // name expected below ends in the middle of a word.
        pthread_getname_np(pthread_self(), name, sizeof(name));
        const bool has_host = hooks->host_slot().lock()->has_value();
        // Reports from inside the new thread that the slot was filled and the flag raised before
        // the body began. A promise accepts one value only, so running the body a second time
        // would throw here.
        started->set_value(std::string(name) + (has_host && running->load() ? " ready" : ""));
    };
    test::InputTestHost fixture;
    const auto first = start_ll_hooks_thread(fixture.host, body);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->load());
    // Waits until the body has run on its own thread, so nothing after this line races with the
    // start.
    EXPECT_EQ(started_future.get(), "stowlark-ll-hoo ready");

    // A second host in the same process: a fresh flag, and the slot keeps the first host.
    HostCore second = fixture.host;
    // A copy of the host shares its state pointer. Giving the second host a state of its own makes
    // the two distinguishable in the final check.
    second.state = std::make_shared<Guarded<HostState>>();
    const auto again = start_ll_hooks_thread(second, body);
    EXPECT_NE(again, first);
    EXPECT_TRUE(again->load());
    // Comparing the pointers shows that the second start left the slot alone; events go on to the
    // host that started first.
    EXPECT_EQ((*fixture.hooks->host_slot().lock())->state, fixture.host.state);
}

TEST(StartLowLevelHooks, HeadlessStartsNothing) {
    bool body_ran = false;
    test::InputTestHost fixture;
    fixture.host.process_mode->set_headless();
    const auto running =
        start_ll_hooks_thread(fixture.host, [&body_ran](auto, auto) { body_ran = true; });
    // The returned flag is up even though no thread was started, so it does not prove that hooks
    // are running.
    EXPECT_TRUE(running->load());
    // With the slot left empty, a mouse callback would pass everything, as the test of the empty
    // slot shows.
    EXPECT_FALSE(fixture.hooks->host_slot().lock()->has_value());
    EXPECT_FALSE(body_ran) << "the body would only run on a thread this call starts";
}

}  // namespace
}  // namespace qm
