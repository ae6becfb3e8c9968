#include "core/input/service/key_router.h"
#include "core/history/sequential_paste/sequential_paste_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/input/service/hide_policy_application.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/route_ownership.h"
#include "core/input/simulated/simulated_input.h"
#include "core/menu/super_menu_state_record.h"
#include "core/surface/copy_toast/toast_state.h"
#include "tests/core/input/service/history_over_editor.h"
#include "tests/core/input/service/input_test_host.h"

namespace qm {
namespace {

using platform::HookVerdict;
using platform::KeyEvent;
using test::LockHeldElsewhere;

constexpr WindowHandle kRouterHistoryChild = 110;  // a part of the history window (its page)
constexpr WindowHandle kHistoryPopup = 120;        // a drop-down the history window opened
constexpr WindowHandle kHostDialog = 700;
constexpr std::uint32_t kVkDownArrow = 0x28;
constexpr std::uint32_t kVkBackquote = 0xC0;

struct RouterQueuedRequest {
    std::uint8_t kind = 0;
    Json payload;

    bool operator==(const RouterQueuedRequest&) const = default;
};

void PrintTo(const RouterQueuedRequest& request, std::ostream* out) {
    *out << int(request.kind) << " " << request.payload.dump();
}

std::int64_t wall_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The history window shown without focus over the editor, with its page, a drop-down it opened
// and a host dialog it owns: the state in which a key typed by the user belongs to the history
// window.
class KeyRouterTest : public test::HistoryOverEditorTest {
protected:
    KeyRouterTest() {
        platform::SimDesktop& desktop = fixture_.desktop;
        const auto own = platform::SimDesktop::kOwnProcessId;
        desktop.add_window({.handle = kRouterHistoryChild,
                            .parent = kHistoryWindow,
                            .rect = {910, 10, 1290, 590},
                            .process_id = own});
        desktop.add_window({.handle = kHistoryPopup,
                            .rect = {1310, 0, 1390, 200},
                            .process_id = own,
                            .owner = kHistoryWindow});
        desktop.add_window({.handle = kHostDialog,
                            .rect = {950, 100, 1100, 200},
                            .process_id = own,
                            .owner = kHistoryWindow});
        show_history_without_focus();
        fixture_.fakes.surfaces->on_push_surface_request = [this](HostState&, std::uint8_t kind,
                                                                  Json payload, bool) {
            requests.push_back({kind, std::move(payload)});
        };
        install_keyboard_procedure();
    }

    // The user presses and releases the key.
    HookVerdict tap(std::uint32_t key) {
        const HookVerdict verdict = press(key);
        release(key);
        return verdict;
    }

    std::vector<HostEvent> events() { return drain_host_events(*fixture_.host.state->lock()); }

    std::vector<RouterQueuedRequest> requests;
};

TEST_F(KeyRouterTest, TheProgramsOwnSimulatedKeysPassWhileTheSameKeyTypedIsRouted) {
    const KeyEvent simulated{
        .virtual_key = 0x28, .down = true, .injected = true, .extra_info = kInjectedInputMarker};
    EXPECT_EQ(fixture_.desktop.send_key_event(simulated), HookVerdict::Pass);
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(routing().key_down[0x28]) << "not even the key table sees it";

    // Another program's injected key is the user's as far as the routing goes.
    const KeyEvent foreign{.virtual_key = 0x28, .down = true, .injected = true, .extra_info = 7};
    EXPECT_EQ(fixture_.desktop.send_key_event(foreign), HookVerdict::Swallow);
    EXPECT_EQ(requests, (std::vector<RouterQueuedRequest>{
                            {kRoutedKeyRequest, Json{{"shift", false}, {"key", "ArrowDown"}}}}));
}

TEST_F(KeyRouterTest, ABusyHostLockPassesAHeldKeyAndTheNextKeyStartsFromAReset) {
    // The window takes every key: the desktop holds them back for the verdict, which waits only
    // a moment for a busy host.
    fixture_.hooks->hold_keys_back(platform::SwallowScope{.keyboard = true});
    EXPECT_EQ(press('A'), HookVerdict::Swallow);
    {
        LockHeldElsewhere state([&](const auto& wait) {
            auto locked = fixture_.host.state->lock();
            wait();
        });
        EXPECT_EQ(press('B'), HookVerdict::Pass);
        EXPECT_TRUE(fixture_.host.input_busy->load());
    }
    with_state([](HostState& state) { state.input_routing.caps_lock_held_at_takeover = true; });
    requests.clear();
    // A is still marked down from before the reset; after it, a press of A is fresh again, and
    // the Caps Lock layer the reset cleared no longer turns J into an arrow.
    EXPECT_EQ(press('J'), HookVerdict::Swallow);
    EXPECT_FALSE(fixture_.host.input_busy->load());
    EXPECT_FALSE(routing().key_down['A']);
    EXPECT_EQ(requests,
              (std::vector<RouterQueuedRequest>{{kRoutedCharRequest, Json{{"character", "j"}}}}));
}

TEST_F(KeyRouterTest, ADigitGoesToTheListAndAsDigitKeyEventButNotWithAlt) {
    EXPECT_EQ(tap('3'), HookVerdict::Swallow);
    EXPECT_EQ(tap(0x67), HookVerdict::Swallow);  // numeric pad 7
    EXPECT_EQ(requests, (std::vector<RouterQueuedRequest>{
                            {kRoutedDigitRequest, Json{{"digit", 3}, {"is_repeat", false}}},
                            {kRoutedDigitRequest, Json{{"digit", 7}, {"is_repeat", false}}}}));
    const std::vector<HostEvent> emitted = events();
    ASSERT_EQ(emitted.size(), 2u);
    EXPECT_EQ(emitted[0], (HostEvent{"digitKey", Json{{"digit", 3}}}));

    requests.clear();
    fixture_.desktop.set_key_down(0x12, true);  // Alt held
    fixture_.desktop.set_key_down(0xA4, true);
    EXPECT_EQ(tap('3'), HookVerdict::Pass);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(events().empty());
}

TEST_F(KeyRouterTest, TheCapsLockLayerTurnsLettersIntoNavigation) {
    struct Case {
        std::uint32_t key;
        bool caps;
        RouterQueuedRequest request;
    };
    const std::vector<Case> cases = {
        {'J', true, {kRoutedKeyRequest, Json{{"shift", false}, {"key", "ArrowLeft"}}}},
        {'I', true, {kRoutedKeyRequest, Json{{"shift", false}, {"key", "ArrowUp"}}}},
        {'K', true, {kRoutedKeyRequest, Json{{"shift", false}, {"key", "ArrowDown"}}}},
        {'L', true, {kRoutedKeyRequest, Json{{"shift", false}, {"key", "ArrowRight"}}}},
        {'O', true, {kRoutedBackspaceRequest, nullptr}},
        {'Q', true, {kRoutedEscapeRequest, nullptr}},
        {'J', false, {kRoutedCharRequest, Json{{"character", "j"}}}},
        {'O', false, {kRoutedCharRequest, Json{{"character", "o"}}}},
    };
    for (const Case& c : cases) {
        requests.clear();
        if (c.caps) {
            EXPECT_EQ(press(kVkCapital), HookVerdict::Pass) << "Caps Lock itself is not taken";
        }
        EXPECT_EQ(tap(c.key), HookVerdict::Swallow) << char(c.key);
        if (c.caps) {
            release(kVkCapital);
        }
        EXPECT_EQ(requests, std::vector<RouterQueuedRequest>{c.request}) << char(c.key) << c.caps;
        EXPECT_FALSE(routing().caps_lock_held_at_takeover);
    }
}

TEST_F(KeyRouterTest, EnterHeldDownQueuesOnlyTheFirstPress) {
    EXPECT_EQ(press(kVkReturn), HookVerdict::Swallow);
    EXPECT_EQ(press(kVkReturn), HookVerdict::Swallow);
    EXPECT_EQ(press(kVkReturn), HookVerdict::Swallow);
    EXPECT_EQ(requests, (std::vector<RouterQueuedRequest>{
                            {kRoutedKeyRequest, Json{{"shift", false}, {"key", "Enter"}}}}));
    release(kVkReturn);
    EXPECT_EQ(tap(kVkReturn), HookVerdict::Swallow);
    EXPECT_EQ(requests.size(), 2u) << "a new press after the release is fresh";
}

TEST_F(KeyRouterTest, AHostDialogInFrontKeepsItsKeysButNotTheQuickPasteChord) {
    struct Case {
        std::string_view name;
        WindowHandle owner;
    };
    for (const Case& c : {Case{"history window", kHistoryWindow}, Case{"panel", kPanelWindow},
                          Case{"main window", kManagementWindow}}) {
        SCOPED_TRACE(std::string(c.name));
        fixture_.desktop.set_window_owner(kHostDialog, c.owner);
        fixture_.desktop.set_foreground(kHostDialog);
        for (const std::uint32_t key :
             {std::uint32_t{'A'}, std::uint32_t{'3'}, kVkEscape, kVkReturn, kVkDownArrow}) {
            EXPECT_EQ(tap(key), HookVerdict::Pass) << key;
        }
        EXPECT_TRUE(requests.empty());
        EXPECT_TRUE(events().empty());
    }

    // The quick-paste chord is still the machine's.
    fixture_.desktop.set_key_down(0x12, true);  // Alt held
    fixture_.desktop.set_key_down(0xA4, true);
    EXPECT_EQ(press(kVkBackquote), HookVerdict::Swallow);
    EXPECT_NE(routing().quick_paste_phase, kQuickPastePhaseIdle);
}

TEST_F(KeyRouterTest, TheHistoryWindowsOwnChildInFrontIsNoDialog) {
    // Only an owned window is a dialog; the window's own page in front still takes routed keys.
    fixture_.desktop.set_foreground(kRouterHistoryChild);
    EXPECT_EQ(tap('A'), HookVerdict::Swallow);
    EXPECT_EQ(requests,
              (std::vector<RouterQueuedRequest>{{kRoutedCharRequest, Json{{"character", "a"}}}}));
}

// The history window shown without focus and without the fake focus: it may take the keyboard
// only while the pointer is on it.
class PointerTakesKeyboardTest : public KeyRouterTest {
protected:
    PointerTakesKeyboardTest() {
        with_state([](HostState& state) { state.input_routing.fake_focus = false; });
    }
    void set_mode(std::string_view mode) {
        with_state(
            [&](HostState& state) { state.clip_config.dismiss_behavior = std::string(mode); });
    }
    bool may_take() {
        auto state = fixture_.host.state->lock();
        return may_take_keyboard_now(fixture_.host, *state);
    }
};

TEST_F(PointerTakesKeyboardTest, ThePointerOnTheWindowOrItsPopupsDecides) {
    // Another application's drop-down just beside the history window's.
    fixture_.desktop.add_window({.handle = 130,
                                 .rect = {1390, 0, 1399, 200},
                                 .process_id = kOtherProcess,
                                 .owner = kEditor});
    struct Case {
        std::string_view mode;
        std::int32_t x;
        std::int32_t y;
        bool takes;
    };
    for (const Case& c : {
             Case{"Hide", 1000, 300, true},   // on the window's page
             Case{"Hide", 1350, 100, true},   // on a drop-down it owns
             Case{"Hide", 1395, 100, false},  // on another application's drop-down
             Case{"Hide", 1305, 300, false},  // beside it: no margin outside Fold mode
             Case{"Hide", 400, 300, false},   // on the editor
             Case{"EdgeHide", 1350, 100, true},
             Case{"Fold", 1305, 300, true},   // within the margin
             Case{"Fold", 1309, 300, false},  // beyond it, on nothing
             Case{"Fold", 1350, 100, true},   //
             Case{"Fold", 400, 300, false},
         }) {
        SCOPED_TRACE(::testing::Message() << c.mode << " " << c.x << "," << c.y);
        set_mode(c.mode);
        fixture_.desktop.set_cursor_position(ScreenPoint{c.x, c.y});
        EXPECT_EQ(may_take(), c.takes);
    }
}

TEST_F(PointerTakesKeyboardTest, WithoutAPointerTheStoredFlagAnswersOnlyWhereNoneCanBeRead) {
    fixture_.desktop.set_cursor_position(std::nullopt);
    with_state([](HostState& state) { state.input_routing.clipboard_pointer_inside = true; });
    EXPECT_FALSE(may_take()) << "a pointer that cannot be read is not on the window";

    fixture_.desktop.set_cursor_position(ScreenPoint{400, 300});
    with_state([](HostState& state) { state.history_window = 0; });
    EXPECT_TRUE(may_take()) << "no window handle: the stored flag";

    with_state([](HostState& state) { state.history_window = kHistoryWindow; });
    fixture_.host.process_mode->set_headless();
    EXPECT_TRUE(may_take()) << "headless: the stored flag";
}

TEST_F(PointerTakesKeyboardTest, APinnedWindowOrOneWithoutSessionTakesNothing) {
    fixture_.desktop.set_cursor_position(ScreenPoint{1000, 300});
    ASSERT_TRUE(may_take());
    with_state([](HostState& state) { state.input_routing.clipboard_pinned = true; });
    EXPECT_FALSE(may_take());
    with_state([](HostState& state) {
        state.input_routing.clipboard_pinned = false;
        state.input_routing.clipboard_no_focus_session = false;
    });
    EXPECT_FALSE(may_take());
}

TEST_F(PointerTakesKeyboardTest, AKeyGoesToTheWindowOnlyWhileThePointerIsOnIt) {
    fixture_.desktop.set_cursor_position(ScreenPoint{1350, 100});  // on its drop-down
    EXPECT_EQ(tap('A'), HookVerdict::Swallow);
    EXPECT_EQ(requests,
              (std::vector<RouterQueuedRequest>{{kRoutedCharRequest, Json{{"character", "a"}}}}));

    requests.clear();
    fixture_.desktop.set_cursor_position(ScreenPoint{400, 300});  // back on the editor
    EXPECT_EQ(tap('A'), HookVerdict::Pass);
    EXPECT_TRUE(requests.empty());
}

TEST_F(KeyRouterTest, EscapeWithTheSuperMenuOpenEndsItsSession) {
    std::vector<std::string> woken;
    {
        const SuperMenuAccess menu_state = fixture_.host.services->super_menu->lock();
        menu_state->super_menu_open = true;
        menu_state->menu_open = true;
        menu_state->super_menu_session_id = "menu-7";
        menu_state->super_menu.transition = "show";
        menu_state->super_menu.dpi_scale_x = 0.5;
        menu_state->ui_wake = [&woken] { woken.push_back("wake"); };
    }
    EXPECT_EQ(press(kVkEscape), HookVerdict::Swallow);
    const SuperMenuAccess after = fixture_.host.services->super_menu->lock();
    EXPECT_EQ(after->ended_menu_sessions, std::vector<std::string>{"menu-7"});
    EXPECT_EQ(woken.size(), 1u);
    EXPECT_FALSE(after->super_menu_open);
    EXPECT_FALSE(after->menu_open);
    EXPECT_FALSE(after->super_menu_session_id);
    EXPECT_EQ(after->super_menu.transition, "close");
    EXPECT_EQ(after->super_menu.dpi_scale_x, 1.0);
    EXPECT_EQ(requests, (std::vector<RouterQueuedRequest>{{kHideSuperMenuRequest, nullptr}}));
}

TEST_F(KeyRouterTest, ANewForegroundWithinTheSettleTimeBecomesTheTarget) {
    with_state([](HostState& state) {
        state.input_routing.keyboard_target_rebind_until = wall_ms() + 60'000;
    });
    fixture_.desktop.set_foreground(kBrowser);
    EXPECT_EQ(tap('A'), HookVerdict::Swallow);
    EXPECT_EQ(routing().keyboard_target_window, kBrowser);

    // After the settle time the user has left: the key is the application's.
    with_state(
        [](HostState& state) { state.input_routing.keyboard_target_rebind_until = wall_ms() - 1; });
    fixture_.desktop.set_foreground(kEditor);
    requests.clear();
    EXPECT_EQ(tap('A'), HookVerdict::Pass);
    EXPECT_TRUE(std::ranges::none_of(
        requests, [](const RouterQueuedRequest& r) { return r.kind == kRoutedCharRequest; }));
}

TEST_F(KeyRouterTest, EscapeGivesASurfacesKeyboardRouteBackAndSwallowsItsRelease) {
    with_state([this](HostState& state) {
        fixture_.host.panel->lock()->window_visible = true;
        state.input_routing.route_owner_surface = std::string(kPanelSurface);
        state.input_routing.route_owner_token = 42;
        state.input_routing.route_owner_window = kPanelWindow;
    });
    EXPECT_EQ(press(kVkEscape), HookVerdict::Swallow);
    EXPECT_FALSE(routing().route_owner_surface);
    EXPECT_EQ(
        requests,
        (std::vector<RouterQueuedRequest>{{kRouteOwnerReleasedRequest, Json{{"owner_id", 42}}}}));
    EXPECT_EQ(press(kVkEscape), HookVerdict::Swallow) << "the held Escape stays ours";
    EXPECT_EQ(release(kVkEscape), HookVerdict::Swallow);
    EXPECT_FALSE(routing().escape_release_pending);
}

TEST_F(KeyRouterTest, EscapeCancelsASequentialPasteAndSwallowsItsRepeats) {
    {
        const auto sequential_paste = fixture_.host.services->sequential_paste->session->lock();
        sequential_paste->queue = std::vector<std::string>{"a", "b"};
        sequential_paste->generation = 9;
    }
    with_state([this](HostState& state) {
        state.input_routing.history_window_visible = false;
        state.input_routing.clipboard_no_focus_session = false;
        // The editor's hit verdicts, as the tick prepared them.
        std::vector<HitVerdictCacheEntry> entries(1);
        entries[0].window = kEditor;
        entries[0].process_id = kOtherProcess;
        entries[0].verdict = HitVerdict::Outside;
        store_hit_verdict_cache(state.input_routing,
                                fixture_.host.foreground->foreground_generation(),
                                std::chrono::steady_clock::now(), entries);
    });
    EXPECT_EQ(press(kVkEscape), HookVerdict::Swallow);
    EXPECT_EQ(press(kVkEscape), HookVerdict::Swallow);
    const InputRoutingState after = routing();
    ASSERT_EQ(after.quick_paste_inputs.size(), 1u);
    EXPECT_EQ(after.quick_paste_inputs[0].command.kind, QuickPasteCommand::Kind::CancelSequentialPaste);
    EXPECT_EQ(after.quick_paste_inputs[0].command.generation, 9u);
}

// The tick that prepares the verdicts can be held up for longer than a verdict's lifetime (a
// slow paste runs on it): a verdict the editor's process alone decided still gives Escape to the
// queue, one that can change with the window's state (a launcher window's) leaves it to the
// application.
TEST_F(KeyRouterTest, EscapeAfterAHeldUpVerdictRefreshStillCancelsTheQueue) {
    struct Case {
        const char* name;
        bool lasting;
        HookVerdict verdict;
        std::size_t cancels;
    };
    for (const Case& c : {Case{"decided by the process", true, HookVerdict::Swallow, 1},
                          Case{"decided by the window's state", false, HookVerdict::Pass, 0}}) {
        SCOPED_TRACE(c.name);
        {
            const auto sequential_paste = fixture_.host.services->sequential_paste->session->lock();
            sequential_paste->queue = std::vector<std::string>{"a", "b"};
            sequential_paste->generation = 9;
        }
        with_state([&](HostState& state) {
            state.input_routing.history_window_visible = false;
            state.input_routing.clipboard_no_focus_session = false;
            state.input_routing.quick_paste_inputs.clear();
            std::vector<HitVerdictCacheEntry> entries(1);
            entries[0].window = kEditor;
            entries[0].process_id = kOtherProcess;
            entries[0].verdict = HitVerdict::Outside;
            entries[0].lasting = c.lasting;
            store_hit_verdict_cache(
                state.input_routing, fixture_.host.foreground->foreground_generation(),
                std::chrono::steady_clock::now() - 4 * kHitVerdictCacheLifetime, entries);
        });
        EXPECT_EQ(press(kVkEscape), c.verdict);
        (void)release(kVkEscape);
        const InputRoutingState after = routing();
        ASSERT_EQ(after.quick_paste_inputs.size(), c.cancels);
        if (c.cancels > 0) {
            EXPECT_EQ(after.quick_paste_inputs[0].command.kind,
                      QuickPasteCommand::Kind::CancelSequentialPaste);
            EXPECT_EQ(after.quick_paste_inputs[0].command.generation, 9u);
        }
    }
}

// The panel shown without focus, holding the fake focus, with prepared verdicts for the editor.
class PanelPointerTest : public KeyRouterTest {
protected:
    PanelPointerTest() {
        fixture_.desktop.raise_window(kEditor);
        with_state([this](HostState& state) {
            InputRoutingState& routing = state.input_routing;
            {
                const auto panel = fixture_.host.panel->lock();
                panel->window_visible = true;
                panel->shown_without_focus = true;
                panel->fake_focus = true;
            }
            std::vector<HitVerdictCacheEntry> entries(1);
            entries[0].window = kEditor;
            entries[0].process_id = kOtherProcess;
            entries[0].verdict = HitVerdict::Outside;
            store_hit_verdict_cache(routing, fixture_.host.foreground->foreground_generation(),
                                    std::chrono::steady_clock::now(), entries);
        });
        fixture_.fakes.surfaces->on_discard_surface_requests =
            [this](HostState&, std::string_view surface) { discarded.emplace_back(surface); };
    }
    void click(std::int32_t x, std::int32_t y) {
        with_state([&](HostState& state) {
            route_panel_pointer_event(hide_policy_handles(fixture_.host), state, x, y);
        });
    }
    PanelState panel_state() { return *fixture_.host.panel->lock(); }
    std::vector<std::string> discarded;
};

TEST_F(PanelPointerTest, AClickOutsideDismissesThePanel) {
    click(1500, 10);  // on the panel: it keeps the fake focus
    EXPECT_TRUE(panel_state().window_visible);
    click(10, 10);
    const PanelState after = panel_state();
    EXPECT_FALSE(after.window_visible);
    EXPECT_FALSE(after.fake_focus);
    EXPECT_EQ(after.presentation_generation, 1u);
    EXPECT_EQ(discarded, std::vector<std::string>{"panel"});
    EXPECT_EQ(requests, (std::vector<RouterQueuedRequest>{{kHidePanelRequest, nullptr}}));
}

TEST_F(PanelPointerTest, APinnedPanelOnlyDropsItsQueuedKeys) {
    with_state([this](HostState&) { fixture_.host.panel->lock()->pinned = true; });
    click(10, 10);
    const PanelState after = panel_state();
    EXPECT_TRUE(after.window_visible);
    EXPECT_FALSE(after.fake_focus);
    EXPECT_EQ(discarded, std::vector<std::string>{"panel"});
    EXPECT_TRUE(requests.empty());
}

TEST_F(PanelPointerTest, AClickWhoseWindowCannotBeJudgedChangesNothing) {
    click(10, 700);  // no window there is fine (outside); a stale verdict is not
    with_state([](HostState& state) { state.input_routing.hit_verdict_cache.clear(); });
    with_state([this](HostState&) { fixture_.host.panel->lock()->fake_focus = true; });
    requests.clear();
    discarded.clear();
    click(10, 10);
    EXPECT_TRUE(panel_state().fake_focus);
    EXPECT_TRUE(requests.empty());
}

// The panel names more keys than its navigation: its chords and editing keys are its own while
// it holds the fake focus, and reach its key handling as keystrokes; other chords stay the
// application's.
TEST_F(PanelPointerTest, ThePanelsOwnChordsAndEditingKeysReachItAndNotTheApplication) {
    with_state([this](HostState&) { fixture_.host.panel->lock()->page_ready = true; });
    struct Case {
        std::string_view name;
        std::uint32_t key;
        bool ctrl;
        bool shift;
        Json request;  // null: the key goes on to the application
    };
    const auto panel_keystroke = [](std::string_view key, bool ctrl) {
        return Json{{"keystroke", key}, {"ctrl", ctrl}, {"repeat", false}};
    };
    const std::vector<Case> cases = {
        {"Ctrl+Z", 'Z', true, false, panel_keystroke("z", true)},
        {"Ctrl+C", 'C', true, false, panel_keystroke("c", true)},
        {"Ctrl+A", 'A', true, false, panel_keystroke("a", true)},
        {"Ctrl+F", 'F', true, false, panel_keystroke("f", true)},
        {"Delete", 0x2E, false, false, panel_keystroke("delete", false)},
        {"Backspace", 0x08, false, false, panel_keystroke("backspace", false)},
        {"Down", kVkDownArrow, false, false, Json{{"key", "ArrowDown"}}},
        {"Ctrl+Shift+Z", 'Z', true, true, nullptr},
        {"Ctrl+X", 'X', true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        requests.clear();
        fixture_.desktop.set_key_down(0x11, c.ctrl);
        fixture_.desktop.set_key_down(0x10, c.shift);
        const HookVerdict verdict = tap(c.key);
        if (c.request.is_null()) {
            EXPECT_EQ(verdict, HookVerdict::Pass);
            EXPECT_TRUE(requests.empty());
        } else {
            EXPECT_EQ(verdict, HookVerdict::Swallow);
            EXPECT_EQ(requests,
                      (std::vector<RouterQueuedRequest>{{kPanelRoutedKeyRequest, c.request}}));
        }
    }
    fixture_.desktop.set_key_down(0x11, false);
    fixture_.desktop.set_key_down(0x10, false);
}

class RouteOwnerTest : public KeyRouterTest {};

TEST_F(RouteOwnerTest, ASurfaceTakesTheRouteOnlyWhileItCan) {
    with_state([](HostState& state) { state.input_routing.clipboard_collapsed = true; });
    EXPECT_FALSE(set_input_route_owner(fixture_.host, 1, kHistorySurface));
    EXPECT_FALSE(set_input_route_owner(fixture_.host, 1, "toolbar"));
    EXPECT_FALSE(set_input_route_owner(fixture_.host, 1, kPanelSurface)) << "the panel is hidden";
    EXPECT_FALSE(routing().route_owner_surface);

    with_state([](HostState& state) { state.input_routing.management_window_visible = true; });
    ASSERT_TRUE(set_input_route_owner(fixture_.host, 5, kMainSurface));
    with_state([](HostState& state) { state.input_routing.clipboard_collapsed = false; });
    EXPECT_FALSE(set_input_route_owner(fixture_.host, 6, kPanelSurface));
    EXPECT_EQ(routing().route_owner_surface, kMainSurface) << "a refusal keeps the owner";

    ASSERT_TRUE(set_input_route_owner(fixture_.host, 7, kHistorySurface));
    EXPECT_EQ(routing().route_owner_surface, kHistorySurface);
    EXPECT_EQ(routing().route_owner_token, 7u);
}

TEST_F(RouteOwnerTest, TheCopyToastKeepsItselfOpenWhileItOwnsTheRoute) {
    const CopyToastContext& toast = *fixture_.host.services->copy_toast;
    {
        auto state = toast.state->lock();
        state->visible = true;
        state->hide_deadline = std::chrono::steady_clock::now();
    }
    ASSERT_TRUE(set_input_route_owner(fixture_.host, 3, kCopyToastSurface));
    EXPECT_FALSE(toast.state->lock()->hide_deadline);

    // The next owner releases the toast first, which re-arms its hide.
    with_state([](HostState& state) { state.input_routing.management_window_visible = true; });
    ASSERT_TRUE(set_input_route_owner(fixture_.host, 4, kMainSurface));
    EXPECT_TRUE(toast.state->lock()->hide_deadline);
    EXPECT_EQ(routing().route_owner_token, 4u);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

Json keystroke(std::string_view key, std::string_view text, bool ctrl = false, bool shift = false,
               bool repeat = false, std::uint64_t presses_before = 0) {
    return Json{
        {"key", key},     {"text", text}, {"ctrl", ctrl},     {"alt", false},
        {"shift", shift}, {"win", false}, {"repeat", repeat}, {"pressesBefore", presses_before}};
}

class WindowTakesEveryKeyTest : public KeyRouterTest {
protected:
    HookVerdict tap_with(std::uint32_t key, std::string text) {
        const HookVerdict verdict = fixture_.desktop.send_key_event(
            {.virtual_key = key, .down = true, .text = std::move(text)});
        release(key);
        return verdict;
    }
    void hold(std::uint32_t generic, std::uint32_t sided, bool down) {
        fixture_.desktop.set_key_down(generic, down);
        fixture_.desktop.set_key_down(sided, down);
    }
};

// While the window takes keys, the keys its bindings and its search field wait for are its own:
// none of them goes on to the application.
TEST_F(WindowTakesEveryKeyTest, TheWindowsBindingsAndTypedSymbolsReachItAndNotTheApplication) {
    struct Case {
        std::string_view name;
        std::uint32_t key;
        std::string text;
        bool ctrl;
        bool shift;
        RouterQueuedRequest request;
    };
    const std::vector<Case> cases = {
        {"Delete", 0x2E, "", false, false, {kRoutedKeystrokeRequest, keystroke("delete", "")}},
        {"Shift+Delete",
         0x2E,
         "",
         false,
         true,
         {kRoutedKeystrokeRequest, keystroke("delete", "", false, true)}},
        {"F2", 0x71, "", false, false, {kRoutedKeystrokeRequest, keystroke("f2", "")}},
        {"Insert", 0x2D, "", false, false, {kRoutedKeystrokeRequest, keystroke("insert", "")}},
        {"Ctrl+C", 'C', "c", true, false, {kRoutedKeystrokeRequest, keystroke("c", "c", true)}},
        {"Ctrl+P", 'P', "p", true, false, {kRoutedKeystrokeRequest, keystroke("p", "p", true)}},
        {"a colon", 0xBA, ":", false, true, {kRoutedCharRequest, Json{{"character", ":"}}}},
        {"a slash", 0xBF, "/", false, false, {kRoutedCharRequest, Json{{"character", "/"}}}},
        {"a capital", 'R', "R", false, true, {kRoutedCharRequest, Json{{"character", "R"}}}},
        {"a letter of another layout",
         0xDE,
         "ä",
         false,
         false,
         {kRoutedCharRequest, Json{{"character", "ä"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        requests.clear();
        hold(0x11, 0xA2, c.ctrl);
        hold(0x10, 0xA0, c.shift);
        EXPECT_EQ(tap_with(c.key, c.text), HookVerdict::Swallow);
        EXPECT_EQ(requests, std::vector<RouterQueuedRequest>{c.request});
    }
    hold(0x11, 0xA2, false);
    hold(0x10, 0xA0, false);

    // Chords with Alt stay the application's (its menus), and so do modifier keys on their own.
    requests.clear();
    hold(0x12, 0xA4, true);
    EXPECT_EQ(tap_with('X', "x"), HookVerdict::Pass);
    hold(0x12, 0xA4, false);
    EXPECT_EQ(tap(0xA0), HookVerdict::Pass) << "Shift alone";
    EXPECT_TRUE(requests.empty());
}

// A keystroke carries the left and right presses the hooks saw over the history window before
// it, so that the window applies it after them (a key typed right after a click into a field
// lands in that field): presses over the window count, presses elsewhere and the middle button
// do not.
TEST_F(WindowTakesEveryKeyTest, AKeystrokeCarriesThePressesSeenOverTheWindowBeforeIt) {
    fixture_.fakes.input_router->on_window_under_point = [](std::uint64_t window, std::int32_t x,
                                                            std::int32_t y) {
        return window == kHistoryWindow && x >= 900 && x < 1300 && y >= 0 && y < 600;
    };
    auto mouse_hook = fixture_.host.platform->input_hooks->install_mouse_hook(
        [hooks = fixture_.hooks](const platform::MouseEvent& event) {
            return mouse_hook_proc(*hooks, event);
        });
    ASSERT_TRUE(mouse_hook);
    const auto click = [&](platform::MouseMessage down, platform::MouseMessage up, std::int32_t x) {
        fixture_.desktop.send_mouse_event({.message = down, .x = x, .y = 300});
        fixture_.desktop.send_mouse_event({.message = up, .x = x, .y = 300});
    };
    using platform::MouseMessage;
    click(MouseMessage::LeftDown, MouseMessage::LeftUp, 1000);
    EXPECT_EQ(tap_with(0x2E, ""), HookVerdict::Swallow);
    click(MouseMessage::RightDown, MouseMessage::RightUp, 1200);
    click(MouseMessage::MiddleDown, MouseMessage::MiddleUp, 1000);
    click(MouseMessage::LeftDown, MouseMessage::LeftUp, 1350);  // on the window's popup beside it
    EXPECT_EQ(tap_with(0x71, ""), HookVerdict::Swallow);
    EXPECT_EQ(requests,
              (std::vector<RouterQueuedRequest>{
                  {kRoutedKeystrokeRequest, keystroke("delete", "", false, false, false, 1)},
                  {kRoutedKeystrokeRequest, keystroke("f2", "", false, false, false, 2)}}));
}

// A key comes with the modifiers the desktop recorded for it: a chord whose Ctrl was let go
// before the hook got to its key is still a chord, and types nothing into the search.
TEST_F(WindowTakesEveryKeyTest, AKeyComesWithTheModifiersTheDesktopRecordedWithIt) {
    EXPECT_EQ(
        fixture_.desktop.send_key_event(
            {.virtual_key = 'C', .down = true, .text = "c", .modifiers = platform::kModControl}),
        HookVerdict::Swallow);
    release('C');
    EXPECT_EQ(
        requests,
        (std::vector<RouterQueuedRequest>{{kRoutedKeystrokeRequest, keystroke("c", "c", true)}}));
}

// The press of a hotkey in force is the hotkey's: the window it shows never takes it as a key,
// even when the hook gets to it after the window took the keyboard; another chord of the same
// key is the window's as before.
TEST_F(WindowTakesEveryKeyTest, AHotkeysOwnPressNeverReachesTheWindow) {
    with_state([](HostState& state) {
        state.hotkey_bindings = {HotkeyBinding{.setting_name = "HotkeyClipToggle",
                                               .label = "history window",
                                               .hotkey = "Ctrl+Oem3",
                                               .notice = {},
                                               .state = HotkeyBindingState::Active}};
    });
    EXPECT_EQ(fixture_.desktop.send_key_event({.virtual_key = kVkBackquote,
                                               .down = true,
                                               .text = "`",
                                               .modifiers = platform::kModControl}),
              HookVerdict::Pass);
    release(kVkBackquote);
    EXPECT_TRUE(requests.empty()) << requests.size();
    EXPECT_EQ(
        fixture_.desktop.send_key_event({.virtual_key = kVkBackquote,
                                         .down = true,
                                         .text = "~",
                                         .modifiers = platform::kModControl | platform::kModShift}),
        HookVerdict::Swallow);
    release(kVkBackquote);
    EXPECT_EQ(requests, (std::vector<RouterQueuedRequest>{
                            {kRoutedKeystrokeRequest, keystroke("`", "~", true, true)}}));
}

// A dialog, menu or popover of the window takes every key through the window's own key
// handling, text, Enter and digits included, in the order typed.
TEST_F(WindowTakesEveryKeyTest, AnOpenDialogOfTheWindowGetsEveryKeyAsAKeystroke) {
    with_state([](HostState& state) { state.input_routing.clipboard_spa_overlay_open = true; });
    EXPECT_EQ(tap_with('M', "M"), HookVerdict::Swallow);
    EXPECT_EQ(tap_with('1', "1"), HookVerdict::Swallow);
    EXPECT_EQ(tap_with(0xBA, ":"), HookVerdict::Swallow);
    EXPECT_EQ(tap(kVkReturn), HookVerdict::Swallow);
    EXPECT_EQ(tap(kVkBack), HookVerdict::Swallow);
    EXPECT_EQ(tap(kVkEscape), HookVerdict::Swallow);
    EXPECT_EQ(requests, (std::vector<RouterQueuedRequest>{
                            {kRoutedKeystrokeRequest, keystroke("m", "M")},
                            {kRoutedKeystrokeRequest, keystroke("1", "1")},
                            {kRoutedKeystrokeRequest, keystroke(";", ":")},
                            {kRoutedKeystrokeRequest, keystroke("enter", "")},
                            {kRoutedKeystrokeRequest, keystroke("backspace", "")},
                            {kRoutedKeystrokeRequest, keystroke("escape", "")},
                        }));
    EXPECT_TRUE(events().empty()) << "a digit typed into a dialog pastes nothing";

    // Once it closes, the list's own routing is back.
    with_state([](HostState& state) { state.input_routing.clipboard_spa_overlay_open = false; });
    requests.clear();
    EXPECT_EQ(tap(kVkDownArrow), HookVerdict::Swallow);
    EXPECT_EQ(requests, (std::vector<RouterQueuedRequest>{
                            {kRoutedKeyRequest, Json{{"shift", false}, {"key", "ArrowDown"}}}}));
}

// The window's own context menu holds the keyboard route while it is open: the window walks,
// chooses and closes it, so every key is its, and none goes on to the application.
TEST_F(WindowTakesEveryKeyTest, AnOpenMenuOfTheWindowGetsEveryKeyWhileItHoldsTheRoute) {
    with_state([](HostState& state) { state.input_routing.clipboard_spa_overlay_open = true; });
    ASSERT_TRUE(set_input_route_owner(fixture_.host, 9, kHistorySurface));
    requests.clear();
    EXPECT_EQ(tap(kVkDownArrow), HookVerdict::Swallow);
    EXPECT_EQ(tap(kVkReturn), HookVerdict::Swallow);
    EXPECT_EQ(tap_with('X', "x"), HookVerdict::Swallow);
    EXPECT_EQ(requests, (std::vector<RouterQueuedRequest>{
                            {kRoutedKeystrokeRequest, keystroke("down", "")},
                            {kRoutedKeystrokeRequest, keystroke("enter", "")},
                            {kRoutedKeystrokeRequest, keystroke("x", "x")},
                        }));
    // Alt chords stay the application's.
    requests.clear();
    hold(0x12, 0xA4, true);
    EXPECT_EQ(tap_with('F', "f"), HookVerdict::Pass);
    hold(0x12, 0xA4, false);
    EXPECT_TRUE(requests.empty());
}

// While the window owns the keyboard, a key that finds the host busy for a moment waits for it:
// passed on, it would reach the application behind the window.
TEST_F(WindowTakesEveryKeyTest, WhileTheWindowOwnsTheKeyboardABusyHostIsWaitedFor) {
    fixture_.hooks->hold_keys_back(platform::SwallowScope{.keyboard = true});
    std::atomic<bool> pressing{false};
    std::promise<void> taken;
    std::thread holder([&] {
        auto locked = fixture_.host.state->lock();
        taken.set_value();
        while (!pressing.load()) {
            std::this_thread::yield();
        }
    });
    taken.get_future().wait();
    pressing.store(true);
    EXPECT_EQ(tap_with('A', "a"), HookVerdict::Swallow);
    holder.join();
    EXPECT_FALSE(fixture_.host.input_busy->load());
    EXPECT_EQ(requests,
              (std::vector<RouterQueuedRequest>{{kRoutedCharRequest, Json{{"character", "a"}}}}));
}

TEST(KeystrokeKeyName, NamesTheKeysAsTheWindowsBindingsDo) {
    struct Case {
        std::uint32_t key;
        std::string_view name;
    };
    for (const Case& c :
         {Case{0x2E, "delete"}, Case{0x70, "f1"}, Case{0x87, "f24"}, Case{'Q', "q"}, Case{'7', "7"},
          Case{0x63, "3"}, Case{0xC0, "`"}, Case{0xDC, "\\"}, Case{0x0D, "enter"},
          Case{0x20, "space"}, Case{0x21, "pageup"}, Case{0xA0, ""}, Case{0x14, ""}}) {
        EXPECT_EQ(keystroke_key_name(c.key), c.name) << c.key;
    }
}

}  // namespace
}  // namespace qm
