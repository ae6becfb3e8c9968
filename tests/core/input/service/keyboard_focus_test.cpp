#include "core/input/service/keyboard_focus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/input/service/key_router.h"
#include "core/input/service/swallow_scope.h"
#include "core/surface/surface_queue.h"
#include "tests/core/input/service/input_test_host.h"

namespace qm {
namespace {

using RequestKind = SurfaceRequestKind;

// A host whose window requests are recorded in the order they were pushed.
class KeyboardFocus : public ::testing::Test {
protected:
    test::InputTestHost t;
    std::vector<std::pair<RequestKind, Json>> pushed;
    int session_resets = 0;

    KeyboardFocus() {
        t.fakes.surfaces->on_push_surface_request = [this](HostState&, std::uint8_t kind,
                                                           Json payload, bool) {
            pushed.emplace_back(static_cast<RequestKind>(kind), std::move(payload));
        };
        t.fakes.input_router->on_reset_keyboard_session = [this](InputRoutingState&) {
            ++session_resets;
        };
    }
    template <typename Change>
    void with_state(Change change) {
        auto state = t.host.state->lock();
        change(*state);
    }
    InputRoutingState routing() const { return t.host.state->lock()->input_routing; }
    PanelState panel_state() const { return *t.host.panel->lock(); }
    std::uint64_t generations() const {
        const auto state = t.host.state->lock();
        const SurfaceBookkeeping& book = state->surface_bookkeeping;
        return book.clipboard_generation.surface_gen + book.panel_generation.surface_gen +
               book.main_generation.surface_gen;
    }
    void queue_every_kind() {
        with_state([](HostState& s) {
            for (std::uint8_t kind = 0; kind < kSurfaceRequestKindCount; ++kind) {
                s.surface_bookkeeping.surface_queue.push_back({.request = {.kind = kind}});
            }
        });
    }
    std::vector<std::uint8_t> queued_kinds() const {
        std::vector<std::uint8_t> kinds;
        for (const SurfaceQueueEntry& e : t.host.state->lock()->surface_bookkeeping.surface_queue) {
            kinds.push_back(e.request.kind);
        }
        return kinds;
    }
};

TEST_F(KeyboardFocus, AHiddenWindowOrAnUnknownNameChangesNothing) {
    queue_every_kind();
    for (const char* name : {"clipboard", "panel", "main", "copy-toast", "Clipboard"}) {
        SCOPED_TRACE(name);
        request_host_keyboard_focus(t.host, name);
    }
    EXPECT_FALSE(routing().keyboard_focus_surface.has_value());
    EXPECT_FALSE(routing().no_focus_state_changed);
    EXPECT_EQ(generations(), 0u);
    EXPECT_EQ(queued_kinds().size(), kSurfaceRequestKindCount);
    EXPECT_TRUE(pushed.empty());
}

TEST_F(KeyboardFocus, ANewOwnerDropsOnlyTheRoutedRequestsInOrder) {
    with_state([](HostState& s) { s.input_routing.management_window_visible = true; });
    queue_every_kind();

    request_host_keyboard_focus(t.host, "main");

    std::vector<std::uint8_t> expected;
    for (std::uint8_t kind = 0; kind <= 24; ++kind) {
        expected.push_back(kind);
    }
    EXPECT_EQ(queued_kinds(), expected);
    EXPECT_EQ(generations(), 3u);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].first, RequestKind::SurfaceRoutingActivated);
    EXPECT_EQ(pushed[0].second, Json({{"surface", "main"}}));
    EXPECT_EQ(routing().keyboard_focus_surface, std::optional<std::string>("main"));
}

TEST_F(KeyboardFocus, ASecondRequestOfTheManagementWindowOnlyResetsTheSessionAndFlags) {
    with_state([this](HostState& s) {
        s.input_routing.management_window_visible = true;
        t.host.panel->lock()->fake_focus = true;
    });
    request_host_keyboard_focus(t.host, "main");
    pushed.clear();
    with_state([this](HostState& s) {
        InputRoutingState& r = s.input_routing;
        r.fake_focus = true;
        r.clipboard_routing_active = true;
        t.host.panel->lock()->fake_focus = true;
        r.no_focus_state_changed = false;
    });
    const int resets = session_resets;
    queue_every_kind();

    request_host_keyboard_focus(t.host, "main");

    EXPECT_EQ(generations(), 3u);  // only the first request raised them
    EXPECT_EQ(queued_kinds().size(), kSurfaceRequestKindCount);
    EXPECT_TRUE(pushed.empty());
    EXPECT_EQ(session_resets, resets + 1);
    const InputRoutingState r = routing();
    EXPECT_FALSE(r.fake_focus);
    EXPECT_FALSE(r.clipboard_routing_active);
    EXPECT_FALSE(panel_state().fake_focus);
    EXPECT_TRUE(r.no_focus_state_changed);
}

TEST_F(KeyboardFocus, TheHistoryWindowTakesTheKeysWithTheFakeFocusOfTheNoFocusMode) {
    for (const bool no_focus : {true, false}) {
        SCOPED_TRACE(no_focus);
        with_state([&](HostState& s) {
            s.clip_config.enable_no_focus_mode = no_focus;
            InputRoutingState& r = s.input_routing;
            r.history_window_visible = true;
            r.keyboard_focus_surface = "panel";
            t.host.panel->lock()->fake_focus = true;
            r.caps_lock_held_at_takeover = true;
        });
        pushed.clear();

        request_host_keyboard_focus(t.host, "clipboard");

        const InputRoutingState r = routing();
        EXPECT_EQ(r.fake_focus, no_focus);
        EXPECT_TRUE(r.clipboard_routing_active);
        EXPECT_TRUE(r.foreground_is_host_hint);
        EXPECT_FALSE(panel_state().fake_focus);
        EXPECT_FALSE(r.caps_lock_held_at_takeover);
        ASSERT_EQ(pushed.size(), 1u);
        EXPECT_EQ(pushed[0].first, RequestKind::ClipboardRoutingActivated);
    }
}

TEST_F(KeyboardFocus, AnOpenNoFocusSessionAlwaysHandsTheKeyboardOverAnew) {
    with_state([](HostState& s) {
        InputRoutingState& r = s.input_routing;
        r.history_window_visible = true;
        r.keyboard_focus_surface = "clipboard";
        r.clipboard_no_focus_session = true;
        s.keyboard_sessions.no_focus_session = {.active = true, .target_window = 0x42};
    });
    request_host_keyboard_focus(t.host, "clipboard");
    EXPECT_EQ(generations(), 3u);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_FALSE(routing().clipboard_no_focus_session);
    EXPECT_FALSE(t.host.state->lock()->keyboard_sessions.no_focus_session.active);
}

TEST_F(KeyboardFocus, ASecondClipboardRequestKeepsItsFakeFocusAndSession) {
    with_state([this](HostState& s) {
        InputRoutingState& r = s.input_routing;
        r.history_window_visible = true;
        r.keyboard_focus_surface = "clipboard";
        r.fake_focus = true;
        s.keyboard_sessions.no_focus_session = {.active = true, .target_window = 0x42};
        t.host.panel->lock()->shown_without_focus = true;
        t.host.panel->lock()->fake_focus = true;
    });
    request_host_keyboard_focus(t.host, "clipboard");
    const InputRoutingState r = routing();
    EXPECT_TRUE(r.fake_focus);
    EXPECT_TRUE(t.host.state->lock()->keyboard_sessions.no_focus_session.active);
    EXPECT_FALSE(panel_state().shown_without_focus);
    EXPECT_FALSE(panel_state().fake_focus);
    EXPECT_EQ(session_resets, 0);
    EXPECT_TRUE(pushed.empty());
}

TEST_F(KeyboardFocus, APanelShownWithoutFocusTakesTheKeysWithItsFakeFocus) {
    with_state([this](HostState& s) {
        InputRoutingState& r = s.input_routing;
        t.host.panel->lock()->window_visible = true;
        r.keyboard_focus_surface = "panel";
        t.host.panel->lock()->shown_without_focus = true;
    });
    request_host_keyboard_focus(t.host, "panel");
    EXPECT_TRUE(panel_state().fake_focus);
    EXPECT_FALSE(panel_state().shown_without_focus);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].second, Json({{"surface", "panel"}}));
}

TEST_F(KeyboardFocus, TheCaptureOpensOnlyInNoFocusModeOnAVisibleWindow) {
    const struct {
        bool no_focus;
        bool visible;
        bool opens;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.no_focus << c.visible);
        with_state([&](HostState& s) {
            s.clip_config.enable_no_focus_mode = c.no_focus;
            InputRoutingState& r = s.input_routing;
            r.history_window_visible = c.visible;
            r.fake_focus = !c.opens;
            r.clipboard_no_focus_session = !c.opens;
            r.clipboard_shown_without_focus = false;
            r.deactivation_recheck_pending = true;
            r.no_focus_state_changed = false;
        });
        arm_no_focus_keyboard_capture(t.host);
        const InputRoutingState r = routing();
        EXPECT_EQ(r.fake_focus, c.opens);
        EXPECT_EQ(r.clipboard_no_focus_session, c.opens);
        // The window is shown without activation while the session runs: the hide policy's
        // Shown trigger keeps the fake focus and the key routing takes the target's keys.
        EXPECT_EQ(r.clipboard_shown_without_focus, c.opens);
        EXPECT_FALSE(r.deactivation_recheck_pending);
        EXPECT_TRUE(r.no_focus_state_changed);
    }
}

TEST_F(KeyboardFocus, TheCapsLockFlagIsSetOnlyWhileTheKeyIsHeldDown) {
    with_state([](HostState& s) {
        s.clip_config.enable_no_focus_mode = true;
        s.input_routing.history_window_visible = true;
    });
    arm_no_focus_keyboard_capture(t.host);
    EXPECT_FALSE(routing().caps_lock_held_at_takeover);

    t.desktop.set_key_down(kVkCapital, true);
    arm_no_focus_keyboard_capture(t.host);
    EXPECT_TRUE(routing().caps_lock_held_at_takeover);

    // Released again: the flag is not cleared here.
    t.desktop.set_key_down(kVkCapital, false);
    arm_no_focus_keyboard_capture(t.host);
    EXPECT_TRUE(routing().caps_lock_held_at_takeover);
}

TEST_F(KeyboardFocus, TheCaptureTakesTheWindowInFrontAsTheKeyboardTarget) {
    t.desktop.add_window({.handle = 0x200, .rect = {0, 0, 10, 10}, .process_id = 2000});
    t.desktop.set_foreground(0x200);
    with_state([](HostState& s) {
        s.clip_config.enable_no_focus_mode = true;
        s.input_routing.history_window_visible = true;
    });
    arm_no_focus_keyboard_capture(t.host);
    EXPECT_EQ(routing().keyboard_target_window, 0x200u);
    EXPECT_GT(routing().keyboard_target_rebind_until, 0);
}

// On X11 a key is withheld only when it was grabbed before its press: the session's start
// asks the hook thread for every key at once, not after the user's first key; its end, and a
// focus request that ends it, give the keys back.
TEST_F(KeyboardFocus, TheSessionAsksTheHookThreadForEveryKeyAtItsStartAndEnd) {
    const std::unique_ptr<platform::MessageQueue> hook_queue =
        t.host.platform->thread_messages->create_message_queue();
    t.hooks->hooks_thread_id().store(hook_queue->thread_id());
    const auto scope_posted = [&] {
        bool posted = false;
        while (const std::optional<platform::ThreadMessage> message = hook_queue->peek_message()) {
            posted = posted || message->message == kApplySwallowScopeMessage;
        }
        return posted;
    };
    with_state([](HostState& s) {
        s.clip_config.enable_no_focus_mode = true;
        s.input_routing.history_window_visible = true;
    });

    arm_no_focus_keyboard_capture(t.host);
    EXPECT_TRUE(routing().requested_swallow_scope.keyboard);
    EXPECT_TRUE(scope_posted());

    // The no-focus setting turned off while the window is shown ends the session.
    with_state([](HostState& s) { s.clip_config.enable_no_focus_mode = false; });
    arm_no_focus_keyboard_capture(t.host);
    EXPECT_FALSE(routing().requested_swallow_scope.keyboard);
    EXPECT_TRUE(scope_posted());

    // The main window taking the keyboard ends the history window's session too.
    with_state([](HostState& s) {
        s.clip_config.enable_no_focus_mode = true;
        s.input_routing.management_window_visible = true;
    });
    arm_no_focus_keyboard_capture(t.host);
    ASSERT_TRUE(scope_posted());
    request_host_keyboard_focus(t.host, "main");
    EXPECT_FALSE(routing().requested_swallow_scope.keyboard);
    EXPECT_TRUE(scope_posted());
}

}  // namespace
}  // namespace qm
