// The keyboard procedure's order of precedence, driven through the simulated desktop's hook
// chain: the history window shown without focus over an editor, with its no-focus keyboard
// session and the sequential-paste preview keyboard armed.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/host/host_core.h"
#include "core/input/service/key_router.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/route_ownership.h"
#include "core/input/service/swallow_scope.h"
#include "core/input/simulated/simulated_input.h"
#include "tests/core/input/service/history_over_editor.h"
#include "tests/core/input/service/input_test_host.h"

namespace qm {
namespace {

using platform::HookVerdict;
using platform::KeyEvent;
using test::LockHeldElsewhere;

constexpr std::uint64_t kClipboardRouteToken = 77;
constexpr std::uint32_t kVkSpace = 0x20;
constexpr std::uint32_t kVkDown = 0x28;
constexpr std::uint32_t kVkControl = 0x11;

constexpr SequentialPasteFocusTarget item(std::uint64_t id) {
    return {SequentialPasteFocusCode::Item, id};
}

// A window move registry in which the test can put a host window into its move loop.
class MovingWindows final : public WindowMoveRegistry {
public:
    bool try_read(std::span<const std::uint64_t> windows,
                  std::span<std::optional<WindowMoveFlags>> flags) const override {
        read(windows, flags);
        return true;
    }
    void read(std::span<const std::uint64_t> windows,
              std::span<std::optional<WindowMoveFlags>> flags) const override {
        for (std::size_t i = 0; i < windows.size(); ++i) {
            flags[i] = WindowMoveFlags{.active = false, .in_size_move = windows[i] == moving};
        }
    }
    std::atomic<std::uint64_t> moving{0};
};

class KeyboardHookTest : public test::HistoryOverEditorTest {
public:
    KeyboardHookTest() : KeyboardHookTest(std::make_shared<MovingWindows>()) {}

private:
    explicit KeyboardHookTest(std::shared_ptr<MovingWindows> moves)
        : HistoryOverEditorTest(moves), moves_(std::move(moves)) {
        fixture_.fakes.surfaces->on_push_surface_request = [this](HostState&, std::uint8_t kind,
                                                                  Json payload, bool) {
            requests.push_back(kind);
            (void)payload;
        };
        fixture_.fakes.surfaces->on_discard_surface_requests =
            [this](HostState&, std::string_view surface) { discarded.emplace_back(surface); };
        show_history_without_focus();
        with_state([](HostState& state) {
            state.history_window_active = true;
            InputRoutingState& routing = state.input_routing;
            routing.route_owner_surface = std::string(kHistorySurface);
            routing.route_owner_token = kClipboardRouteToken;
            routing.route_owner_window = kHistoryWindow;
        });
        arm_preview();
        install_keyboard_procedure();
    }

public:
    // Starts the no-focus session on the history window's route (as its window does) with the
    // preview keyboard over items 1 to 3.
    void arm_preview() {
        with_state([&](HostState& state) {
            const KeyboardRouteValues route{kHistoryWindow, kHistoryWindow, 0,
                                            kClipboardRouteToken};
            KeyboardSessionState& sessions = state.keyboard_sessions;
            sessions.route_snapshot = route;
            sessions.no_focus_session = {
                .active = true,
                .target_window = kEditor,
                .route = route,
                .foreground_epoch = fixture_.host.foreground->foreground_generation()};
            start_sequential_paste_keyboard_session(sessions.sequential_paste, {item(1), item(2), item(3)}, {1, 2, 3}, 5, 6,
                                        false, false);
        });
    }

    std::size_t preview_events() {
        return fixture_.host.state->lock()->keyboard_sessions.sequential_paste.queue.size();
    }
    bool preview_open() {
        return fixture_.host.state->lock()->keyboard_sessions.sequential_paste.session.has_value();
    }
    std::uint64_t key_counter() { return routing().input_token; }

    std::shared_ptr<MovingWindows> moves_;
    std::vector<std::uint8_t> requests;
    std::vector<std::string> discarded;
};

TEST_F(KeyboardHookTest, ThePreviewTakesItsKeysAndKeepsTheirReleases) {
    EXPECT_EQ(press(kVkTab), HookVerdict::Swallow);
    EXPECT_EQ(release(kVkTab), HookVerdict::Swallow);
    EXPECT_EQ(preview_events(), 2u);
    EXPECT_TRUE(requests.empty()) << "the history window's own Tab routing never saw it";

    // Ctrl+Tab is not the preview's: the history window's routing decides it instead.
    fixture_.desktop.set_key_down(kVkControl, true);
    press(kVkTab);
    release(kVkTab);
    fixture_.desktop.set_key_down(kVkControl, false);
    EXPECT_EQ(preview_events(), 2u);
}

TEST_F(KeyboardHookTest, TheProgramsOwnInjectedKeysAreNeverSwallowedOrCounted) {
    const std::uint64_t counter = key_counter();
    const KeyEvent own{
        .virtual_key = kVkTab, .down = true, .injected = true, .extra_info = kInjectedInputMarker};
    EXPECT_EQ(fixture_.desktop.send_key_event(own), HookVerdict::Pass);
    EXPECT_EQ(fixture_.desktop.send_key_event({.virtual_key = kVkTab,
                                               .down = false,
                                               .injected = true,
                                               .extra_info = kInjectedInputMarker}),
              HookVerdict::Pass);
    EXPECT_EQ(key_counter(), counter);
    EXPECT_EQ(preview_events(), 0u);
    EXPECT_FALSE(routing().key_down[kVkTab]);
}

TEST_F(KeyboardHookTest, AKeyHeldAcrossTheSessionEndStaysSwallowedUntilReleased) {
    EXPECT_EQ(press(kVkDown), HookVerdict::Swallow);
    with_state([&](HostState& state) { end_no_focus_keyboard_session(fixture_.host, state); });
    EXPECT_EQ(preview_events(), 0u);
    EXPECT_EQ(press(kVkDown), HookVerdict::Swallow) << "its auto-repeat";
    EXPECT_EQ(release(kVkDown), HookVerdict::Swallow);
    EXPECT_EQ(preview_events(), 0u) << "without events";
    EXPECT_TRUE(requests.empty());
}

TEST_F(KeyboardHookTest, TheNoFocusSessionEndsWhenItsConditionsGo) {
    struct Case {
        const char* name;
        std::function<void(KeyboardHookTest&)> change;
    };
    const std::vector<Case> cases = {
        {"another window in front",
         [](KeyboardHookTest& t) { t.fixture_.desktop.set_foreground(kBrowser); }},
        {"the foreground epoch moved",
         [](KeyboardHookTest& t) {
             t.fixture_.host.foreground->handle_foreground_event(kEditor, true);
         }},
        {"the route changed",
         [](KeyboardHookTest& t) {
             t.with_state([](HostState& s) { s.input_routing.route_owner_token = 78; });
         }},
        {"the history window's native side went",
         [](KeyboardHookTest& t) {
             t.with_state([](HostState& s) { s.history_window_active = false; });
         }},
        {"no preview keyboard session",
         [](KeyboardHookTest& t) {
             t.with_state([](HostState& s) { s.keyboard_sessions.sequential_paste.session.reset(); });
         }},
    };
    for (const Case& c : cases) {
        KeyboardHookTest& t = *this;
        c.change(t);
        press(kVkSpace);
        release(kVkSpace);
        EXPECT_FALSE(fixture_.host.state->lock()->keyboard_sessions.no_focus_session.active)
            << c.name;
        EXPECT_FALSE(preview_open()) << c.name;
        // Back to the armed state for the next case.
        fixture_.desktop.set_foreground(kEditor);
        with_state([](HostState& s) {
            s.input_routing.route_owner_token = kClipboardRouteToken;
            s.history_window_active = true;
        });
        arm_preview();
        EXPECT_EQ(press(kVkSpace), HookVerdict::Swallow) << c.name << ": armed again";
        release(kVkSpace);
    }
}

TEST_F(KeyboardHookTest, EscapeReleasesAnotherSurfacesRouteAndSwallowsItsRelease) {
    with_state([](HostState& s) {
        s.input_routing.route_owner_surface = std::string(kMainSurface);
        s.input_routing.route_owner_token = 9;
        s.input_routing.route_owner_window = kManagementWindow;
    });
    EXPECT_EQ(press(kVkEscape), HookVerdict::Swallow);
    EXPECT_EQ(requests, std::vector<std::uint8_t>{kRouteOwnerReleasedRequest});
    EXPECT_FALSE(routing().route_owner_surface);
    EXPECT_TRUE(routing().escape_release_pending);
    EXPECT_EQ(press(kVkEscape), HookVerdict::Swallow) << "its auto-repeat";
    EXPECT_EQ(release(kVkEscape), HookVerdict::Swallow);
    EXPECT_FALSE(routing().escape_release_pending);
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(KeyboardHookTest, EscapeOnTheHistoryWindowsOwnNoFocusRouteGoesToThePreview) {
    EXPECT_EQ(press(kVkEscape), HookVerdict::Swallow);
    EXPECT_EQ(release(kVkEscape), HookVerdict::Swallow);
    EXPECT_TRUE(requests.empty()) << "no route released";
    EXPECT_EQ(routing().route_owner_surface, kHistorySurface);
    ASSERT_EQ(preview_events(), 2u);
    EXPECT_EQ(fixture_.host.state->lock()->keyboard_sessions.sequential_paste.queue.front().selection.code,
              SequentialPasteFocusCode::Escape);

    // A route the session did not start on is another owner's: Escape releases it.
    with_state([](HostState& s) { s.keyboard_sessions.route_snapshot->route_owner_token = 1; });
    EXPECT_EQ(press(kVkEscape), HookVerdict::Swallow);
    EXPECT_EQ(requests, std::vector<std::uint8_t>{kRouteOwnerReleasedRequest});
    EXPECT_EQ(release(kVkEscape), HookVerdict::Swallow);
}

// A key the desktop holds back for the verdict waits only a moment for a busy host: past it the
// key goes on, and the routing starts over.
TEST_F(KeyboardHookTest, ABusyHostLockPassesAHeldKeyAndTheNextKeyAppliesTheReset) {
    fixture_.hooks->hold_keys_back(platform::SwallowScope{.keyboard = true});
    EXPECT_EQ(press(kVkDown), HookVerdict::Swallow);
    with_state([](HostState& s) {
        s.input_routing.escape_release_pending = true;
        s.input_routing.vv_tab_matcher = VvTabMatcher{.v_count = 2, .last_v_ms = 1};
    });
    {
        LockHeldElsewhere state([&](const auto& wait) {
            auto locked = fixture_.host.state->lock();
            wait();
        });
        EXPECT_EQ(press(kVkTab), HookVerdict::Pass);
        EXPECT_TRUE(fixture_.host.input_busy->load());
    }
    // The next key applies the reset first: the preview keyboard is fresh, so the held arrow's
    // release is not the preview's any more, and the requests of the three windows are gone.
    discarded.clear();
    EXPECT_EQ(release(kVkDown), HookVerdict::Pass);
    EXPECT_FALSE(fixture_.host.input_busy->load());
    EXPECT_EQ(discarded, (std::vector<std::string>{"clipboard", "panel", "main"}));
    with_state([](const HostState& state) {
        EXPECT_FALSE(state.input_routing.escape_release_pending);
        EXPECT_EQ(state.input_routing.vv_tab_matcher.v_count, 0);
        EXPECT_FALSE(state.keyboard_sessions.sequential_paste.session);
        EXPECT_TRUE(state.keyboard_sessions.sequential_paste.held_keys.empty());
        EXPECT_FALSE(state.keyboard_sessions.no_focus_session.active);
        EXPECT_FALSE(state.input_routing.key_down[kVkDown]) << "the key table starts over";
    });
}

TEST_F(KeyboardHookTest, AHostWindowInItsMoveLoopBlocksRoutingButNotTheHeldKeys) {
    EXPECT_EQ(press(kVkDown), HookVerdict::Swallow);
    moves_->moving = kPanelWindow;
    const std::uint64_t counter = key_counter();
    with_state([](HostState& s) {
        s.input_routing.vv_tab_matcher = VvTabMatcher{.v_count = 1, .last_v_ms = 1};
    });
    EXPECT_EQ(release(kVkDown), HookVerdict::Swallow) << "the preview's held key stays its own";
    EXPECT_EQ(press('A'), HookVerdict::Pass) << "the history window gets no routed letter";
    EXPECT_EQ(release('A'), HookVerdict::Pass);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(key_counter(), counter + 3) << "each key is counted";
    EXPECT_EQ(routing().vv_tab_matcher.v_count, 0);
    EXPECT_FALSE(preview_open()) << "the preview cannot capture while blocked";
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

bool in_scope(const platform::SwallowScope& scope, std::uint32_t modifiers, std::uint32_t key) {
    return std::ranges::find(scope.key_chords, platform::HotkeyChord{modifiers, key}) !=
           scope.key_chords.end();
}

// The hook reads the session's snapshot, never its lock: every change of the queue must reach
// the scope the hook thread is asked to apply.
TEST(KeyboardSwallowScope, EscapeIsGrabbedWhileASequentialPasteHasItemsLeft) {
    HostState state;
    const PanelState panel;
    const MenuSwallowFacts menu;
    const SequentialPasteContext paste;
    state.input_routing.quick_paste_routing_enabled = true;
    EXPECT_FALSE(in_scope(routed_swallow_scope(state, panel, menu, paste), 0, kVkEscape));

    paste.session->lock()->queue = std::vector<std::string>{"a"};
    EXPECT_TRUE(in_scope(routed_swallow_scope(state, panel, menu, paste), 0, kVkEscape));

    paste.session->lock()->queue->clear();
    EXPECT_FALSE(in_scope(routed_swallow_scope(state, panel, menu, paste), 0, kVkEscape))
        << "an emptied queue pastes nothing";

    paste.session->lock()->queue = std::vector<std::string>{"b"};
    state.input_routing.quick_paste_routing_enabled = false;
    EXPECT_FALSE(in_scope(routed_swallow_scope(state, panel, menu, paste), 0, kVkEscape))
        << "without quick-paste routing nothing takes the Escape";
}

TEST(KeyboardSwallowScope, ThePreviewKeysAreGrabbedWhileItsSessionRuns) {
    HostState state;
    const PanelState panel;
    const MenuSwallowFacts menu;
    const SequentialPasteContext paste;
    state.input_routing.quick_paste_routing_enabled = false;
    EXPECT_FALSE(in_scope(routed_swallow_scope(state, panel, menu, paste), 0, kVkSpace));

    start_sequential_paste_keyboard_session(state.keyboard_sessions.sequential_paste, {item(1)}, {1}, 1, 2, false, false);
    const platform::SwallowScope scope = routed_swallow_scope(state, panel, menu, paste);
    EXPECT_FALSE(scope.keyboard);
    for (const std::uint32_t key : {kVkTab, kVkReturn, kVkEscape, kVkSpace, 0x26u, kVkDown}) {
        EXPECT_TRUE(in_scope(scope, 0, key)) << key;
    }
    EXPECT_TRUE(in_scope(scope, platform::kModShift, kVkTab));
    EXPECT_FALSE(in_scope(scope, platform::kModShift, kVkDown));

    state.keyboard_sessions.sequential_paste.session->suspended = true;
    EXPECT_FALSE(in_scope(routed_swallow_scope(state, panel, menu, paste), 0, kVkSpace));
    end_sequential_paste_keyboard_session(state.keyboard_sessions.sequential_paste);
    EXPECT_FALSE(in_scope(routed_swallow_scope(state, panel, menu, paste), 0, kVkSpace));
}

}  // namespace
}  // namespace qm
