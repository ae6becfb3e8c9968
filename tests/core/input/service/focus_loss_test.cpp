/*
 * Checks when the history window, shown without the focus, is kept, folded, tucked or hidden, and
 * when it lets go of the keyboard it took from another application. The fixture starts with the
 * window over an editor, the fake focus set and the editor as keyboard target, while fakes note
 * requests, discards and keyboard resets. A test arranges the routing state, raises a pointer,
 * click, foreground, deactivation or periodic trigger, and compares a copy of the state with what
 * was noted. Triggers given the host alone run with the state unlocked; those also given the
 * HostState run inside with_state. The last tests call the keyboard target functions without the
 * fixture.
 */
#include "core/input/service/focus_loss.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/input/routing/keyboard_target.h"
#include "core/input/service/hide_policy_application.h"
#include "core/util/time.h"
#include "tests/core/input/service/input_test_host.h"
#include "tests/support/fake_focus_desktop.h"

namespace qm {
namespace {

using platform::PixelRect;
using platform::SimDesktop;
using platform::SimWindow;

constexpr WindowHandle kHistory = 101;
// Known to the host as the panel's handle, but no window is put on the desktop for it.
constexpr WindowHandle kPanel = 102;
constexpr WindowHandle kHistoryChild = 110;
constexpr WindowHandle kEditor = 500;  // another application's window
constexpr WindowHandle kBrowser = 501;
constexpr WindowHandle kLauncherTool = 600;
constexpr platform::ProcessId kOtherProcess = 2000;
constexpr platform::ProcessId kLauncherProcess = 3000;

// Left and top belong to the window, right and bottom do not: its last column and row are 299.
const PixelRect kHistoryRect{100, 100, 300, 300};

// A request the window layer was asked for.
struct Queued {
    // Only the kind is kept. The struct can be compared, so a whole list of expected requests is
    // checked at once, order and count included.
    std::uint8_t kind;
    bool operator==(const Queued&) const = default;
};

// The history window shown without focus over the simulated desktop, with an editor of another
// application behind it, and a record of what reached the window layer.
class FocusLossTest : public ::testing::Test {
protected:
    // The editor goes in first, so the history window lies above it. A point such as (150, 150),
    // which both contain, is therefore on the history window's child.
    FocusLossTest() {
        desktop().add_window(SimWindow{.handle = kEditor,
                                       .rect = {0, 0, 800, 600},
                                       .process_id = kOtherProcess,
                                       .thread_id = 20});
        desktop().add_window(SimWindow{.handle = kHistory,
                                       .rect = kHistoryRect,
                                       .process_id = SimDesktop::kOwnProcessId,
                                       .thread_id = 1});
        desktop().add_window(SimWindow{.handle = kHistoryChild,
                                       .parent = kHistory,
                                       .rect = {110, 110, 200, 200},
                                       .process_id = SimDesktop::kOwnProcessId,
                                       .thread_id = 1});
        // The editor stays in front: the history window is shown but does not hold the real focus.
        desktop().set_foreground(kEditor);

        // These callbacks are handed the state by a caller that already holds it, so they write
        // only to the fixture's own members and do not lock anything. What changes in the routing
        // state is thus the tested code's doing.
        t.fakes.surfaces->on_push_surface_request = [this](HostState&, std::uint8_t kind, Json,
                                                           bool) { queued.push_back({kind}); };
        t.fakes.surfaces->on_discard_history_surface_requests = [this](HostState&) {
            ++clipboard_discards;
        };
        t.fakes.surfaces->on_discard_surface_requests = [this](HostState&,
                                                               std::string_view surface) {
            // Copies the name into a string of its own, since the view need not outlive the call.
            discarded_surfaces.emplace_back(surface);
        };
        t.fakes.input_router->on_reset_keyboard_session = [this](InputRoutingState&) {
            ++keyboard_resets;
        };

        // Held to the end of the constructor. The flags below describe one consistent showing:
        // visible, without focus, with an open session, and with the editor as target, foreground
        // and last external window alike.
        auto state = t.host.state->lock();
        // The mode for each test that does not choose another one.
        state->clip_config.dismiss_behavior = "Hide";
        state->history_window = kHistory;
        state->panel_window = kPanel;
        InputRoutingState& r = state->input_routing;
        r.history_window_visible = true;
        r.clipboard_shown_without_focus = true;
        r.clipboard_no_focus_session = true;
        r.clipboard_page_ready = true;
        r.fake_focus = true;
        r.keyboard_target_window = kEditor;
        r.current_foreground_window = kEditor;
        r.last_external_window = kEditor;
    }

    platform::SimDesktop& desktop() { return t.desktop; }

    // Runs f under the state lock and returns its result by value, so no reference into the state
    // outlives the lock. Do not call routing(), or a trigger that takes only the host, from inside
    // f: they need the state for themselves.
    template <typename F>
    auto with_state(F&& f) {
        auto state = t.host.state->lock();
        return f(*state);
    }
    // A copy taken at this moment. It does not follow later changes, so it has to be fetched again
    // after each trigger.
    InputRoutingState routing() {
        return with_state([](HostState& s) { return s.input_routing; });
    }
    void set_mode(std::string_view mode) {
        with_state([&](HostState& s) { s.clip_config.dismiss_behavior = std::string(mode); });
    }
    // Drains the queued events, so a second call would give only those raised since the first.
    std::vector<std::string> event_names() {
        std::vector<std::string> names;
        with_state([&](HostState& s) {
            for (const HostEvent& event : drain_host_events(s)) {
                names.push_back(event.name);
            }
        });
        return names;
    }

    test::InputTestHost t;
    // Answers for process names, window titles and windows that take no activation, which a test
    // fills in as it needs.
    test::FakeFocusDesktop focus;
    std::vector<Queued> queued;
    // Counts discards of the history window's queued requests as a group. Discards that name a
    // surface go to discarded_surfaces instead, so the tests can tell the two apart.
    int clipboard_discards = 0;
    int keyboard_resets = 0;
    std::vector<std::string> discarded_surfaces;
};

// Builds a verdict by hand, with the fields not named here at their defaults, so that applying a
// verdict is tested apart from the rules that would reach it.
HidePolicyVerdict verdict_of(HideAction action, FakeFocusChange fake_focus, bool latch = false) {
    HidePolicyVerdict verdict;
    verdict.action = action;
    verdict.fake_focus_change = fake_focus;
    verdict.ignore_expand_latch = latch;
    return verdict;
}

TEST_F(FocusLossTest, SnapshotReadsTheDismissBehaviourAndOwnership) {
    struct Case {
        std::string_view setting;
        DismissBehavior mode;
        bool edge_dockable;
    };
    // The setting is read without regard to case in "fold", and an empty or unknown text falls
    // back to EdgeHide.
    for (const Case& c :
         {Case{"Hide", DismissBehavior::Hide, false}, Case{"fold", DismissBehavior::Fold, false},
          Case{"EdgeHide", DismissBehavior::EdgeHide, true},
          Case{"", DismissBehavior::EdgeHide, true},
          Case{"sideways", DismissBehavior::EdgeHide, true}}) {
        SCOPED_TRACE(std::string(c.setting));
        set_mode(c.setting);
        // True is passed for the edge test in each row, but the snapshot keeps it only in EdgeHide
        // mode. In Hide and Fold an edge does not count.
        const HidePolicySnapshot s =
            with_state([&](HostState& state) { return build_hide_policy_snapshot(state, true); });
        EXPECT_EQ(s.mode, c.mode);
        EXPECT_EQ(s.edge_dockable, c.edge_dockable);
    }

    // A surface that owns the route holds the window as an open dialog and an open floating layer
    // would: both flags are set although neither is open.
    with_state([](HostState& s) { s.input_routing.route_owner_surface = "clipboard"; });
    const HidePolicySnapshot owned =
        with_state([&](HostState& state) { return build_hide_policy_snapshot(state, false); });
    EXPECT_TRUE(owned.modal_open);
    EXPECT_TRUE(owned.overlay_open);
}

TEST_F(FocusLossTest, SettingTheFakeFocusTakesTheExternalForegroundAsTarget) {
    // Host window in front: the last external window is the target.
    desktop().set_foreground(kHistory);
    // The browser has no window on the desktop in this test; the stored handle becomes the target
    // all the same. The pending re-check is set so that the verdict has something to clear.
    with_state([](HostState& s) {
        s.input_routing.fake_focus = false;
        s.input_routing.keyboard_target_window = 0;
        s.input_routing.deactivation_recheck_pending = true;
        s.input_routing.last_external_window = kBrowser;
    });
    // Read before the verdict is applied. The settle deadline comes from the same clock a little
    // later, so it can be no earlier than this value plus kKeyboardTargetSettleMs.
    const std::int64_t before = unix_millis(now_utc());
    with_state([&](HostState& s) {
        apply_hide_policy_verdict(t.host, s, verdict_of(HideAction::None, FakeFocusChange::Set),
                                  HidePolicyTrigger::Outside);
    });
    InputRoutingState r = routing();
    EXPECT_TRUE(r.fake_focus);
    EXPECT_FALSE(r.deactivation_recheck_pending);
    EXPECT_EQ(r.keyboard_target_window, kBrowser);
    EXPECT_GE(r.keyboard_target_rebind_until, before + kKeyboardTargetSettleMs);
    EXPECT_EQ(keyboard_resets, 1);  // the target changed

    // An external window in front becomes the target.
    desktop().set_foreground(kEditor);
    with_state([&](HostState& s) {
        apply_hide_policy_verdict(t.host, s, verdict_of(HideAction::None, FakeFocusChange::Set),
                                  HidePolicyTrigger::Outside);
    });
    // The window in front now comes before the remembered one, although last_external_window still
    // names the browser.
    EXPECT_EQ(routing().keyboard_target_window, kEditor);
    EXPECT_EQ(keyboard_resets, 2);
    // The same target again keeps the keyboard session.
    with_state([&](HostState& s) {
        apply_hide_policy_verdict(t.host, s, verdict_of(HideAction::None, FakeFocusChange::Set),
                                  HidePolicyTrigger::Outside);
    });
    // The count stays at 2: a keyboard session belongs to its target and is reset only when the
    // target changes.
    EXPECT_EQ(keyboard_resets, 2);
}

TEST_F(FocusLossTest, ClearingDropsQueuedKeysOnlyWhenTheFakeFocusWasSet) {
    for (const bool had_fake_focus : {true, false}) {
        SCOPED_TRACE(had_fake_focus);
        // Both rounds share one fixture, so the count has to start from zero again.
        clipboard_discards = 0;
        with_state([&](HostState& s) {
            s.input_routing.fake_focus = had_fake_focus;
            s.input_routing.deactivation_recheck_pending = true;
            apply_hide_policy_verdict(t.host, s,
                                      verdict_of(HideAction::None, FakeFocusChange::Clear, true),
                                      HidePolicyTrigger::Poll);
        });
        // The re-check is dropped and the latch set in both rounds; only the discard depends on
        // whether there was a fake focus to lose.
        const InputRoutingState r = routing();
        EXPECT_FALSE(r.fake_focus);
        EXPECT_FALSE(r.deactivation_recheck_pending);
        EXPECT_TRUE(r.ignore_expand_latch);
        EXPECT_EQ(clipboard_discards, had_fake_focus ? 1 : 0);
        // Letting the keyboard go is not a window action, so the window layer is asked for
        // nothing.
        EXPECT_TRUE(queued.empty());
    }
}

TEST_F(FocusLossTest, WindowActionsQueueOnlyWhatChangesTheWindow) {
    struct Case {
        std::string_view name;
        HideAction action;
        HidePolicyTrigger trigger;
        // Runs after the common reset in the loop and may be null, as in the unfold row, which
        // tests that reset state itself.
        std::function<void(InputRoutingState&)> setup;
        std::vector<Queued> requests;
        std::function<void(const InputRoutingState&)> check;
    };
    // A request is expected only where the flag really changes. Folding a folded window, tucking a
    // tucked one and hiding a hidden one queue nothing, though they may still clear the grace or
    // the peek.
    const std::vector<Case> cases = {
        {"fold",
         HideAction::Collapse,
         HidePolicyTrigger::Poll,
         [](InputRoutingState& r) { r.expand_grace_until = 5; },
         {{kCollapseClipboardRequest}},
         [](const InputRoutingState& r) {
             EXPECT_TRUE(r.clipboard_collapsed);
             // The grace of 5 survives a fold by the periodic check. The next row folds by an
             // outside click and finds it at 0.
             EXPECT_EQ(r.expand_grace_until, 5);
         }},
        {"fold by an outside click drops the grace",
         HideAction::Collapse,
         HidePolicyTrigger::Outside,
         [](InputRoutingState& r) {
             // Already folded, so the list of requests stays empty and the dropped grace is the
             // only effect.
             r.expand_grace_until = 5;
             r.clipboard_collapsed = true;
         },
         {},
         [](const InputRoutingState& r) { EXPECT_EQ(r.expand_grace_until, 0); }},
        {"unfold an unfolded window",
         HideAction::Expand,
         HidePolicyTrigger::Poll,
         nullptr,
         {},
         [](const InputRoutingState& r) { EXPECT_EQ(r.expand_grace_until, 0); }},
        {"tuck",
         HideAction::Edge,
         HidePolicyTrigger::Poll,
         [](InputRoutingState& r) { r.clipboard_edge_peek = true; },
         {{kTuckClipboardToEdgeRequest}},
         [](const InputRoutingState& r) {
             EXPECT_TRUE(r.clipboard_edge_hidden);
             EXPECT_FALSE(r.clipboard_edge_peek);
         }},
        {"tuck a tucked window",
         HideAction::Edge,
         HidePolicyTrigger::Poll,
         [](InputRoutingState& r) {
             // The peek ends even though the tucked flag was already set and no request goes out.
             r.clipboard_edge_hidden = true;
             r.clipboard_edge_peek = true;
         },
         {},
         [](const InputRoutingState& r) { EXPECT_FALSE(r.clipboard_edge_peek); }},
        {"hide a hidden window",
         HideAction::Hide,
         HidePolicyTrigger::User,
         [](InputRoutingState& r) { r.history_window_visible = false; },
         {},
         [](const InputRoutingState& r) { EXPECT_TRUE(r.clipboard_no_focus_session); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        // The list grows over the whole test, so each row starts with an empty one.
        queued.clear();
        with_state([&](HostState& s) {
            // Puts back what the earlier rows changed. The no-focus session flag is not restored:
            // no row really hides the window, and the last one relies on the flag still being set.
            s.input_routing.clipboard_collapsed = false;
            s.input_routing.clipboard_edge_hidden = false;
            s.input_routing.expand_grace_until = 0;
            s.input_routing.history_window_visible = true;
            if (c.setup) {
                c.setup(s.input_routing);
            }
            apply_hide_policy_verdict(t.host, s, verdict_of(c.action, FakeFocusChange::Keep),
                                      c.trigger);
        });
        EXPECT_EQ(queued, c.requests);
        c.check(routing());
    }
}

TEST_F(FocusLossTest, UnfoldStartsTheExpandGrace) {
    with_state([](HostState& s) { s.input_routing.clipboard_collapsed = true; });
    // The clock is read on both sides of the call, so the grace deadline must lie between the two
    // readings, each plus kExpandGraceMs. No fixed clock is needed.
    const std::int64_t before = unix_millis(now_utc());
    with_state([&](HostState& s) {
        apply_hide_policy_verdict(t.host, s, verdict_of(HideAction::Expand, FakeFocusChange::Keep),
                                  HidePolicyTrigger::Poll);
    });
    const std::int64_t after = unix_millis(now_utc());
    const InputRoutingState r = routing();
    EXPECT_FALSE(r.clipboard_collapsed);
    EXPECT_GE(r.expand_grace_until, before + kExpandGraceMs);
    EXPECT_LE(r.expand_grace_until, after + kExpandGraceMs);
    EXPECT_EQ(queued, (std::vector<Queued>{{kExpandClipboardRequest}}));
}

TEST_F(FocusLossTest, HideEndsTheNoFocusSession) {
    // Sets two more flags and an active keyboard session, so the hide has to clear more than the
    // fixture alone had set.
    with_state([&](HostState& s) {
        s.input_routing.clipboard_routing_active = true;
        s.input_routing.clipboard_edge_hidden = true;
        s.keyboard_sessions.no_focus_session = {.active = true, .target_window = kEditor};
        apply_hide_policy_verdict(t.host, s, verdict_of(HideAction::Hide, FakeFocusChange::Clear),
                                  HidePolicyTrigger::User);
    });
    const InputRoutingState r = routing();
    EXPECT_FALSE(r.history_window_visible);
    EXPECT_FALSE(r.clipboard_routing_active);
    EXPECT_FALSE(r.clipboard_edge_hidden);
    EXPECT_FALSE(r.fake_focus);
    EXPECT_FALSE(r.clipboard_shown_without_focus);
    EXPECT_FALSE(r.clipboard_no_focus_session);
    // Read from the state itself, because the keyboard sessions are not part of the routing state
    // that routing() copies.
    EXPECT_FALSE(t.host.state->lock()->keyboard_sessions.no_focus_session.active);
    // Raised so that the change can be noticed, while the session flags themselves are already
    // cleared.
    EXPECT_TRUE(r.no_focus_state_changed);
    EXPECT_EQ(keyboard_resets, 1);
    // The discard names the surface, unlike the one made when only the fake focus is lost.
    EXPECT_EQ(discarded_surfaces, std::vector<std::string>{"clipboard"});
    EXPECT_EQ(queued, (std::vector<Queued>{{kHideClipboardRequest}}));
}

TEST_F(FocusLossTest, PointerTestByDismissBehaviour) {
    // A browser of another application covers the history window's lower right corner.
    desktop().add_window(SimWindow{.handle = kBrowser,
                                   .rect = {250, 250, 400, 400},
                                   .process_id = kOtherProcess,
                                   .thread_id = 21});
    struct Case {
        std::string_view mode;
        std::int32_t x;
        std::int32_t y;
        bool inside;
    };
    // The window spans 100 to 300 and the margin is 8 pixels. On the right 307 is inside and 308
    // is not; at the top 92 is inside and 91 is not. EdgeHide ends at the window's own edge, so
    // 299 is inside and 300 is not.
    for (const Case& c : {
             Case{"Hide", 150, 150, true},      // on the child
             Case{"Hide", 307, 150, true},      // within the margin
             Case{"Hide", 308, 150, false},     // just beyond it
             Case{"Fold", 150, 92, true},       // above the top edge, within the margin
             Case{"Fold", 150, 91, false},      //
             Case{"EdgeHide", 299, 150, true},  // the last column of the window
             Case{"EdgeHide", 300, 150, false},
             Case{"EdgeHide", 307, 150, false},  // the margin does not count
             Case{"EdgeHide", 260, 260, false},  // covered by the browser
             Case{"EdgeHide", 150, 150, true},
         }) {
        SCOPED_TRACE(::testing::Message() << c.mode << " " << c.x << "," << c.y);
        set_mode(c.mode);
        EXPECT_EQ(test_pointer_inside_host(t.host, c.x, c.y), c.inside);
    }

    // Hidden: never inside; no handle: the stored answer.
    with_state([](HostState& s) { s.input_routing.history_window_visible = false; });
    // The point is the one that was inside a moment before; only the visible flag has changed.
    EXPECT_FALSE(test_pointer_inside_host(t.host, 150, 150));
    with_state([](HostState& s) {
        s.input_routing.history_window_visible = true;
        s.history_window = 0;
        s.input_routing.clipboard_pointer_inside = true;
    });
    // Far from everything on the desktop, so the true can only come from the stored flag.
    EXPECT_TRUE(test_pointer_inside_host(t.host, 5000, 5000));
}

TEST_F(FocusLossTest, APopupTheHistoryWindowOwnsIsPartOfIt) {
    constexpr WindowHandle kDropDown = 120;  // opened from the history window
    constexpr WindowHandle kDialog = 130;    // opened from the history window, another process
    constexpr WindowHandle kSubPopup = 140;  // a drop-down of that dialog
    constexpr WindowHandle kStray = 150;     // of this process, opened from nothing
    // The four windows stand side by side at the same height, the first from x = 320, beyond the
    // margin that ends at 308. A hit on one of them can therefore come only from its owner.
    desktop().add_window(SimWindow{.handle = kDropDown,
                                   .rect = {320, 100, 400, 200},
                                   .process_id = SimDesktop::kOwnProcessId,
                                   .thread_id = 1,
                                   .owner = kHistory});
    desktop().add_window(SimWindow{.handle = kDialog,
                                   .rect = {420, 100, 500, 200},
                                   .process_id = kOtherProcess,
                                   .thread_id = 20,
                                   .owner = kHistory});
    desktop().add_window(SimWindow{.handle = kSubPopup,
                                   .rect = {520, 100, 600, 200},
                                   .process_id = kOtherProcess,
                                   .thread_id = 20,
                                   .owner = kDialog});
    // Belonging to the same process is not enough: without an owner this popup is outside in all
    // three modes.
    desktop().add_window(SimWindow{.handle = kStray,
                                   .rect = {620, 100, 700, 200},
                                   .process_id = SimDesktop::kOwnProcessId,
                                   .thread_id = 1});
    struct Case {
        std::string_view name;
        std::int32_t x;
        bool inside_hide_fold;
        bool inside_edge_hide;
    };
    // The drop-down is owned directly and in the same process, so each mode takes it. The dialog
    // fails Hide and Fold by its process; its own drop-down is also two steps from the history
    // window.
    for (const Case& c : {
             Case{"drop-down of the window", 350, true, true},
             // Hide and Fold take only a popup of the window's own process, one step away;
             // EdgeHide follows the owners to the end.
             Case{"dialog of another process", 450, false, true},
             Case{"drop-down of its dialog", 550, false, true},
             Case{"popup owned by nothing", 650, false, false},
         }) {
        SCOPED_TRACE(std::string(c.name));
        // Hide and Fold share one expected value, as they use the same pointer test.
        for (const std::string_view mode : {"Hide", "Fold"}) {
            set_mode(mode);
            EXPECT_EQ(test_pointer_inside_host(t.host, c.x, 150), c.inside_hide_fold) << mode;
        }
        set_mode("EdgeHide");
        EXPECT_EQ(test_pointer_inside_host(t.host, c.x, 150), c.inside_edge_hide);
    }

    // The periodic check keeps the window while the pointer rests on its drop-down.
    set_mode("Hide");
    // Without the fake focus the pointer is what decides, so the verdict below shows that resting
    // on the drop-down counts as being on the window.
    with_state([](HostState& s) { s.input_routing.fake_focus = false; });
    desktop().set_cursor_position(ScreenPoint{350, 150});
    EXPECT_EQ(check_focus_loss(t.host, focus).rule_code(), "hide-engaged");
    EXPECT_TRUE(routing().history_window_visible);
}

TEST_F(FocusLossTest, OwnedWindowsBelongToTheHostWindowTheirOwnersEndAt) {
    // Dialogs of other processes (file pickers, portals) opened from the history window; a chain
    // of dialogs; and owner chains that loop.
    struct Owned {
        WindowHandle handle;
        WindowHandle owner;
    };
    // 131 leads over 130 to the history window, and 132 ends at the editor. 133 and 134 own each
    // other and 135 owns itself: such chains reach no host window and have to end with a no.
    for (const Owned& w : {Owned{130, kHistory}, Owned{131, 130}, Owned{132, kEditor},
                           Owned{133, 134}, Owned{134, 133}, Owned{135, 135}}) {
        // Placed far from the history window and in another process, so neither position nor
        // process can make them belong.
        desktop().add_window(SimWindow{.handle = w.handle,
                                       .rect = {900, 900, 950, 950},
                                       .process_id = kOtherProcess,
                                       .thread_id = 20,
                                       .owner = w.owner});
    }
    struct Case {
        WindowHandle host_window;
        WindowHandle other;
        bool belongs;
    };
    for (const Case& c : {
             Case{kHistory, 130, true},
             Case{kHistory, 131, true},
             Case{kHistoryChild, 131, true},  // the owner chain ends at the child's root
             Case{kHistory, 132, false},
             Case{kHistory, 133, false},
             Case{kHistory, 135, false},
         }) {
        SCOPED_TRACE(::testing::Message() << c.host_window << " " << c.other);
        EXPECT_EQ(hit_test_host_window(t.host, focus, c.host_window, c.other), c.belongs);
    }
}

TEST_F(FocusLossTest, PointerLeavingAndEnteringTheWindow) {
    // Leaving without fake focus during a no-focus session drops the queued keys.
    with_state([](HostState& s) {
        s.input_routing.fake_focus = false;
        s.input_routing.clipboard_pointer_inside = true;
    });
    // The flag was true and false is reported, which makes this a leave. With the fake focus
    // already gone and the session still open, queued keys have no target, so they are dropped
    // once.
    update_pointer_inside(t.host, false);
    EXPECT_EQ(clipboard_discards, 1);
    EXPECT_FALSE(routing().clipboard_pointer_inside);

    // Entering a tucked window reveals it, once.
    with_state([](HostState& s) { s.input_routing.clipboard_edge_hidden = true; });
    update_pointer_inside(t.host, true);
    // The pointer is already inside and the window no longer tucked, so the repeat queues no
    // second request.
    update_pointer_inside(t.host, true);
    EXPECT_FALSE(routing().clipboard_edge_hidden);
    EXPECT_EQ(queued, std::vector<Queued>{{5}});

    // Not while it is being dragged or folded.
    for (const auto& hold : std::vector<std::function<void(InputRoutingState&)>>{
             [](InputRoutingState& r) { r.clipboard_moving = true; },
             [](InputRoutingState& r) { r.clipboard_collapsed = true; },
         }) {
        queued.clear();
        with_state([&](HostState& s) {
            // Starts again from a default routing state, so the hold of the previous round is gone
            // and the pointer counts as outside before it enters.
            s.input_routing = InputRoutingState{};
            s.input_routing.history_window_visible = true;
            s.input_routing.clipboard_edge_hidden = true;
            hold(s.input_routing);
        });
        update_pointer_inside(t.host, true);
        // The window stays tucked although the pointer entered it: a drag or a fold comes first.
        EXPECT_TRUE(routing().clipboard_edge_hidden);
        EXPECT_TRUE(queued.empty());
    }
}

TEST_F(FocusLossTest, OutsideClicks) {
    struct Case {
        std::string_view name;
        std::int32_t x;
        std::int32_t y;
        bool left;
        bool pinned;
        bool visible_after;
        bool fake_focus_after;
    };
    // At (1000, 1000) there is no window at all, which is surely outside. At (500, 500) lies the
    // editor, and with nothing cached about it the press is left without effect; the test of the
    // prepared verdict makes the same press with a cached answer.
    const std::vector<Case> cases = {
        {"left press on the empty desktop hides", 1000, 1000, true, false, false, false},
        {"right press outside leaves it alone", 1000, 1000, false, false, true, true},
        {"right press outside a pinned window lets the keyboard go", 1000, 1000, false, true, true,
         false},
        {"left press on a child keeps the keyboard", 150, 150, true, false, true, true},
        // Another application's window without a prepared verdict cannot be told.
        {"unknown window", 500, 500, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        // Each row sets the showing up anew, because the first one hides the window and ends its
        // session.
        with_state([&](HostState& s) {
            InputRoutingState& r = s.input_routing;
            r.history_window_visible = true;
            r.clipboard_no_focus_session = true;
            r.clipboard_shown_without_focus = true;
            r.fake_focus = true;
            r.clipboard_pinned = c.pinned;
            // Called under the lock with the state passed in, which is why it gets handles from
            // the host and not the host itself.
            raise_outside_click_trigger(hide_policy_handles(t.host), s, c.x, c.y, c.left);
        });
        const InputRoutingState r = routing();
        EXPECT_EQ(r.history_window_visible, c.visible_after);
        EXPECT_EQ(r.fake_focus, c.fake_focus_after);
    }
}

// A menu of the history window opens beside it, over the editor. Its entry's click hides the
// menu before the hooks may come to the press: the window under the press's point is the editor
// by then. The press the menu took is no press outside; another press there is.
TEST_F(FocusLossTest, APressTheHostsMenuTookIsInsideAfterTheMenuWentAway) {
    constexpr WindowHandle kMenu = 120;
    // A press is recognised by its time, so the second row needs only one more, 4243, to be
    // another press at the same place.
    constexpr std::uint32_t kMenuPress = 4242;
    struct Case {
        std::string_view name;
        std::optional<std::uint32_t> taken;  // the press time the menu told
        std::uint32_t judged;                // the press time the hooks judge
        bool visible_after;
    };
    const std::vector<Case> cases = {
        {"the menu's press", kMenuPress, kMenuPress, true},
        {"another press at the menu's place", kMenuPress, kMenuPress + 1, false},
        {"a press no window of the host told", std::nullopt, kMenuPress, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        // The recorded press times are cleared for each row; otherwise the last row, which records
        // none, would still find 4242 from the rows before. The cached verdict makes the editor
        // count as outside, since an unknown window would leave the history window shown in each
        // row.
        with_state([&](HostState& s) {
            InputRoutingState& r = s.input_routing;
            r.history_window_visible = true;
            r.clipboard_shown_without_focus = true;
            r.clipboard_no_focus_session = true;
            r.fake_focus = true;
            r.host_window_press_times.clear();
            // The editor is known for a window outside the host.
            r.hit_verdict_cache = {HitVerdictCacheEntry{
                .stamp = std::chrono::steady_clock::now(),
                .window = kEditor,
                .process_id = kOtherProcess,
                .thread_id = 20,
                .foreground_generation = t.host.foreground->foreground_generation(),
                .verdict = HitVerdict::Outside,
            }};
        });
        // The menu holds the point (50, 50), which lies beyond the history window and its margin,
        // as they start at 100 and 92. With the menu gone, the editor is the window there.
        desktop().add_window(SimWindow{.handle = kMenu,
                                       .rect = {40, 40, 90, 90},
                                       .process_id = SimDesktop::kOwnProcessId,
                                       .thread_id = 1});
        // Told while the menu still exists. From here on the recorded time is the one trace of who
        // took the press.
        if (c.taken)
            record_host_window_press(t.host, *c.taken);
        desktop().remove_window(kMenu);
        with_state([&](HostState& s) {
            raise_outside_click_trigger(hide_policy_handles(t.host), s, 50, 50, true, c.judged);
        });
        const InputRoutingState r = routing();
        EXPECT_EQ(r.history_window_visible, c.visible_after);
        // The keyboard follows the window in these rows: a press from the menu keeps both, an
        // outside press ends both.
        EXPECT_EQ(r.fake_focus, c.visible_after);
    }
}

TEST_F(FocusLossTest, OutsideClickUsesThePreparedVerdict) {
    with_state([&](HostState& s) {
        // The entry carries the editor's process, its thread and the current foreground
        // generation. A cached verdict holds only while these still match, so a stale one would
        // leave the press undecided.
        s.input_routing.hit_verdict_cache.push_back(HitVerdictCacheEntry{
            .stamp = std::chrono::steady_clock::now(),
            .window = kEditor,
            .process_id = kOtherProcess,
            .thread_id = 20,
            .foreground_generation = t.host.foreground->foreground_generation(),
            .verdict = HitVerdict::Outside,
        });
        raise_outside_click_trigger(hide_policy_handles(t.host), s, 500, 500, true);
    });
    EXPECT_FALSE(routing().history_window_visible);
    EXPECT_EQ(queued, std::vector<Queued>{{kHideClipboardRequest}});
}

TEST_F(FocusLossTest, NoClickTriggerWhileMovingOrWithoutSession) {
    // Two ways a drag is noted, and a window without a no-focus session. The same press at (1000,
    // 1000) would hide the window otherwise, as the first row of the test of outside clicks shows.
    for (const auto& hold : std::vector<std::function<void(InputRoutingState&)>>{
             [](InputRoutingState& r) { r.clipboard_moving = true; },
             [](InputRoutingState& r) { r.moving_surface = "clipboard"; },
             [](InputRoutingState& r) { r.clipboard_no_focus_session = false; },
         }) {
        with_state([&](HostState& s) {
            hold(s.input_routing);
            raise_outside_click_trigger(hide_policy_handles(t.host), s, 1000, 1000, true);
            // Undone under the same lock, so the next round starts with one hold and not with two.
            s.input_routing.clipboard_moving = false;
            s.input_routing.moving_surface.reset();
            s.input_routing.clipboard_no_focus_session = true;
        });
        EXPECT_TRUE(routing().history_window_visible);
    }
}

TEST_F(FocusLossTest, ForegroundChangesEvaluateEveryTimeButEmitOncePer120Ms) {
    // The keyboard was taken long ago: a new foreground means the user left.
    with_state([](HostState& s) { s.input_routing.keyboard_target_rebind_until = 0; });
    desktop().add_window(SimWindow{.handle = kBrowser,
                                   .rect = {900, 0, 1200, 300},
                                   .process_id = kOtherProcess,
                                   .thread_id = 21});
    // Moving the foreground on the simulated desktop does not run the handler here; the test calls
    // it, as the host would on the system's notice.
    desktop().set_foreground(kBrowser);
    handle_foreground_change(t.host, focus);
    InputRoutingState r = routing();
    EXPECT_FALSE(r.fake_focus);
    EXPECT_TRUE(r.history_window_visible);  // Hide mode: a foreground change never hides
    EXPECT_EQ(r.current_foreground_window, kBrowser);
    EXPECT_EQ(r.last_external_window, kBrowser);
    // The hint tells whether the foreground belongs to the host, so for the browser it is off. The
    // test after this one finds it on.
    EXPECT_FALSE(r.foreground_is_host_hint);

    // On to a third application at once: evaluated again, but no second event.
    constexpr WindowHandle kMail = 502;
    desktop().add_window(SimWindow{.handle = kMail,
                                   .rect = {0, 700, 300, 900},
                                   .process_id = kOtherProcess + 1,
                                   .thread_id = 22});
    // Set again, so that the second change has something to clear and the test can see that it was
    // evaluated.
    with_state([](HostState& s) { s.input_routing.fake_focus = true; });
    desktop().set_foreground(kMail);
    handle_foreground_change(t.host, focus);
    EXPECT_FALSE(routing().fake_focus);
    // One name for two changes: the calls follow each other at once, well within the 120 ms, so
    // the limit holds back the event but not the evaluation above.
    EXPECT_EQ(event_names(), std::vector<std::string>{"foregroundProcessChanged"});
    // The latest window comes first. The editor is missing, since it was put in front before the
    // handler ran.
    EXPECT_EQ(t.host.foreground->recent_foreground_windows(),
              (std::vector<platform::WindowId>{kMail, kBrowser}));

    // Back to the keyboard target: it did not leave, the fake focus stays.
    with_state([](HostState& s) { s.input_routing.fake_focus = true; });
    // The keyboard target is still the editor, because losing the fake focus did not change it.
    desktop().set_foreground(kEditor);
    handle_foreground_change(t.host, focus);
    EXPECT_TRUE(routing().fake_focus);
}

TEST_F(FocusLossTest, HostAndNoActivationWindowsInFront) {
    // The history window in front: remembered as ours, not as an external window.
    desktop().set_foreground(kHistoryChild);
    handle_foreground_change(t.host, focus);
    InputRoutingState r = routing();
    EXPECT_EQ(r.current_foreground_window, kHistory);
    // Kept as it was, so that leaving the history window still has an application to go back to.
    EXPECT_EQ(r.last_external_window, kEditor);
    EXPECT_TRUE(r.foreground_is_host_hint);
    EXPECT_TRUE(r.fake_focus);
    EXPECT_TRUE(t.host.foreground->recent_foreground_windows().empty());

    // A tool popup that takes no activation is not taken as the foreground.
    desktop().add_window(SimWindow{.handle = kBrowser,
                                   .rect = {900, 0, 1200, 300},
                                   .process_id = kOtherProcess,
                                   .thread_id = 21});
    // Marked before it comes to the front, because the handler asks about it while it runs.
    focus.no_activation.insert(kBrowser);
    desktop().set_foreground(kBrowser);
    handle_foreground_change(t.host, focus);
    // Still the window from the step before; the browser was in front but left no trace.
    EXPECT_EQ(routing().current_foreground_window, kHistory);
}

TEST_F(FocusLossTest, LauncherToolWindowsCountAsTheHost) {
    struct Case {
        std::string_view name;
        std::string process;
        std::optional<std::string> title;
        bool no_activation;
        bool host;
    };
    // A launcher window counts as the host if its process name matches and, besides, it has one of
    // the tool titles or takes no activation. The .EXE ending is dropped in capitals too, but the
    // name itself is compared by case. In the last row title and activation both fit, and the
    // process alone rules it out.
    const std::vector<Case> cases = {
        {"floating button", "Ulvoran", "Ulvoran Floating Button", false, true},
        {"super menu of a .exe name", "Ulvoran.EXE", "Ulvoran Super Menu", false, true},
        {"no-activation popup", "Ulvoran", std::nullopt, true, true},
        {"other launcher window", "Ulvoran", "Settings", false, false},
        {"name in another case", "ulvoran", "Ulvoran Circle Menu", false, false},
        {"another program with the title", "editor", "Ulvoran Circle Menu", true, false},
    };
    desktop().add_window(SimWindow{.handle = kLauncherTool,
                                   .rect = {900, 900, 950, 950},
                                   .process_id = kLauncherProcess,
                                   .thread_id = 30});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        // Process names, titles and activation are replaced in each row, because the same window
        // plays all the parts.
        focus.names = {{kLauncherProcess, c.process}};
        focus.titles.clear();
        if (c.title) {
            // Without an entry the window has no title, so the popup row can pass only by taking
            // no activation.
            focus.titles[kLauncherTool] = *c.title;
        }
        focus.no_activation.clear();
        if (c.no_activation) {
            focus.no_activation.insert(kLauncherTool);
        }
        EXPECT_EQ(
            is_host_or_launcher_window(t.host, focus, kLauncherTool, SimDesktop::kOwnProcessId),
            c.host);
        // The hit test has to agree with the check above, so that a press on a launcher tool is
        // not taken for a press outside.
        EXPECT_EQ(hit_test_host_window(t.host, focus, kHistory, kLauncherTool), c.host);
    }
    // Child and root belong together whichever of the two is asked about; the handle 0 belongs to
    // nothing.
    EXPECT_TRUE(hit_test_host_window(t.host, focus, kHistory, kHistoryChild));
    EXPECT_TRUE(hit_test_host_window(t.host, focus, kHistoryChild, kHistory));
    EXPECT_FALSE(hit_test_host_window(t.host, focus, kHistory, kEditor));
    EXPECT_FALSE(hit_test_host_window(t.host, focus, kHistory, 0));
}

TEST_F(FocusLossTest, PeriodicCheckHidesWhenThePointerLeft) {
    // With the fake focus gone, the pointer's place is what keeps the window open or lets it hide.
    with_state([](HostState& s) { s.input_routing.fake_focus = false; });
    desktop().set_cursor_position(ScreenPoint{150, 150});
    HidePolicyVerdict verdict = check_focus_loss(t.host, focus);
    EXPECT_EQ(verdict.rule_code(), "hide-engaged");
    // The check reads the cursor itself and stores the answer; no pointer event was sent.
    EXPECT_TRUE(routing().clipboard_pointer_inside);

    // On the editor and well beyond the margin, so the same check now finds the pointer gone and
    // hides the window at once.
    desktop().set_cursor_position(ScreenPoint{600, 500});
    verdict = check_focus_loss(t.host, focus);
    EXPECT_EQ(verdict.rule_code(), "hide-hide");
    EXPECT_FALSE(routing().history_window_visible);
    EXPECT_EQ(queued, std::vector<Queued>{{kHideClipboardRequest}});
}

TEST_F(FocusLossTest, PeriodicCheckRunsAPendingForegroundChange) {
    // Pinned, so the Poll itself leaves the window shown.
    with_state([](HostState& s) {
        s.input_routing.keyboard_target_rebind_until = 0;
        s.input_routing.clipboard_pinned = true;
    });
    desktop().add_window(SimWindow{.handle = kBrowser,
                                   .rect = {900, 0, 1200, 300},
                                   .process_id = kOtherProcess,
                                   .thread_id = 21});
    desktop().set_foreground(kBrowser);
    check_focus_loss(t.host, focus);
    // The foreground did move, but the periodic check looks at it only when the change was
    // flagged.
    EXPECT_TRUE(routing().fake_focus);  // nobody raised the flag

    t.host.foreground->mark_foreground_changed();
    const HidePolicyVerdict verdict = check_focus_loss(t.host, focus);
    // The verdict returned is that of the periodic check. What the foreground change did shows
    // only in the state below.
    EXPECT_EQ(verdict.rule_code(), "pinned");
    const InputRoutingState r = routing();
    EXPECT_EQ(r.current_foreground_window, kBrowser);
    EXPECT_FALSE(r.fake_focus);
    EXPECT_TRUE(r.history_window_visible);
}

TEST_F(FocusLossTest, DeactivationRecheck) {
    // Deactivated while shown without focus: the fake focus goes, nothing is re-checked.
    with_state([](HostState& s) { s.input_routing.clipboard_pinned = true; });
    // Pinned, so the periodic checks further down leave the window shown and only the fake focus
    // and the re-check are in question.
    evaluate_deactivated_trigger(t.host);
    EXPECT_FALSE(routing().fake_focus);
    EXPECT_FALSE(routing().deactivation_recheck_pending);

    // Held by an open floating layer: the re-check is armed, and the periodic check lets the
    // fake focus go once the layer closed.
    with_state([](HostState& s) {
        s.input_routing.fake_focus = true;
        s.input_routing.clipboard_spa_overlay_open = true;
    });
    evaluate_deactivated_trigger(t.host);
    EXPECT_TRUE(routing().fake_focus);
    EXPECT_TRUE(routing().deactivation_recheck_pending);
    // While the layer is open the check changes nothing and keeps the re-check armed, so it can be
    // tried again at each later check.
    check_focus_loss(t.host, focus);
    EXPECT_TRUE(routing().fake_focus);
    EXPECT_TRUE(routing().deactivation_recheck_pending);

    with_state([](HostState& s) { s.input_routing.clipboard_spa_overlay_open = false; });
    // The layer has closed, so the armed re-check now does what the deactivation could not, and is
    // used up by it.
    check_focus_loss(t.host, focus);
    EXPECT_FALSE(routing().fake_focus);
    EXPECT_FALSE(routing().deactivation_recheck_pending);

    // The window became active meanwhile: the re-check is dropped.
    with_state([](HostState& s) {
        s.input_routing.fake_focus = true;
        s.input_routing.deactivation_recheck_pending = true;
        s.history_window_active = true;
    });
    check_focus_loss(t.host, focus);
    // An active window has not lost the focus after all, so the re-check goes without taking the
    // fake focus with it.
    EXPECT_FALSE(routing().deactivation_recheck_pending);
    EXPECT_TRUE(routing().fake_focus);
}

// In EdgeHide mode the periodic check never tucks (it stays) and a foreground change hides, and
// neither replaces the edge test the window layer stored: a press beside the window right after
// the check still tucks a window found at an edge.
TEST_F(FocusLossTest, ThePeriodicCheckLeavesTheStoredEdgeTestToThePressAfterIt) {
    desktop().add_window(SimWindow{.handle = kBrowser,
                                   .rect = {900, 0, 1200, 300},
                                   .process_id = kOtherProcess,
                                   .thread_id = 21});
    // The two flags after the trigger are read together: tucked counts as still visible, so a row
    // expects a tuck, a hide or no change.
    struct Case {
        std::string_view name;
        bool dockable;
        std::function<void()> raise;
        bool visible_after;
        bool tucked_after;
    };
    // The pointer has left and nothing holds the window open.
    const auto poll = [this] {
        // Clears the fake focus first, so that neither the keyboard nor the pointer holds the
        // window when the check runs.
        with_state([](HostState& s) { s.input_routing.fake_focus = false; });
        desktop().set_cursor_position(ScreenPoint{600, 500});
        (void)check_focus_loss(t.host, focus);
    };
    // Another application comes to the front while the keyboard is taken for the editor.
    const auto foreground = [this] {
        // The row setup has put the settle deadline at 0, so this switch counts as the user
        // leaving and not as the target settling on another window.
        desktop().set_foreground(kBrowser);
        handle_foreground_change(t.host, focus);
    };
    // The periodic check runs while the pointer is on the window (which holds it open), then a
    // press lands on the empty desktop.
    const auto press_after_poll = [this] {
        desktop().set_cursor_position(ScreenPoint{150, 150});
        // The check has to run and hold the window before the press. If it overwrote the stored
        // edge test, the docked press would hide the window instead of tucking it.
        EXPECT_EQ(check_focus_loss(t.host, focus).rule_code(), "edge-keep");
        with_state([&](HostState& s) {
            raise_outside_click_trigger(hide_policy_handles(t.host), s, 1000, 1000, true);
        });
    };
    // Each trigger runs with both stored values. Only the press gives a different result for them,
    // so only the press uses the edge test.
    const std::vector<Case> cases = {
        {"periodic check, docked", true, poll, true, false},
        {"periodic check, not docked", false, poll, true, false},
        {"foreground change, docked", true, foreground, false, false},
        {"foreground change, not docked", false, foreground, false, false},
        {"press after the periodic check, docked", true, press_after_poll, true, true},
        {"press after the periodic check, not docked", false, press_after_poll, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        queued.clear();
        // The foreground rows leave the browser in front; without this the next row would start
        // from another foreground than its state tells.
        desktop().set_foreground(kEditor);
        with_state([&](HostState& s) {
            s.clip_config.dismiss_behavior = "EdgeHide";
            InputRoutingState& r = s.input_routing;
            r.history_window_visible = true;
            r.clipboard_shown_without_focus = true;
            r.clipboard_no_focus_session = true;
            r.clipboard_edge_hidden = false;
            r.clipboard_pointer_inside = false;
            r.fake_focus = true;
            r.keyboard_target_window = kEditor;
            r.keyboard_target_rebind_until = 0;
            r.current_foreground_window = kEditor;
            // The answer the window layer would have stored for this row.
            r.clipboard_edge_dockable = c.dockable;
        });
        c.raise();
        const InputRoutingState r = routing();
        EXPECT_EQ(r.history_window_visible, c.visible_after);
        EXPECT_EQ(r.clipboard_edge_hidden, c.tucked_after);
        // Compared after each trigger, because the stored answer has to survive for the press that
        // may follow.
        EXPECT_EQ(r.clipboard_edge_dockable, c.dockable);
        // The expected request follows from the flags: tucked means a tuck, not visible a hide,
        // and otherwise the list is empty.
        std::vector<Queued> requests;
        if (c.tucked_after) {
            requests.push_back({kTuckClipboardToEdgeRequest});
        } else if (!c.visible_after) {
            requests.push_back({kHideClipboardRequest});
        }
        EXPECT_EQ(queued, requests);
    }
}

TEST(KeyboardTarget, SettlesOnASwitchRightAfterTheTakeover) {
    const HostWindowHandles handles{.clipboard = kHistory, .panel = kPanel};
    // Without a desktop to ask, the query tells host windows by the two handles alone.
    const HostWindowQuery query{.headless = true};
    InputRoutingState routing;
    routing.last_external_window = kEditor;
    constexpr std::int64_t kTaken = 1'000'000;

    // The history window in front at the takeover: the last external window is the target.
    EXPECT_TRUE(take_keyboard_target(routing, handles, kHistory, query, kTaken));
    EXPECT_EQ(routing.keyboard_target_window, kEditor);
    // Nothing changed the second time, and the return value says whether the target did.
    EXPECT_FALSE(take_keyboard_target(routing, handles, kHistory, query, kTaken));

    struct Case {
        std::string_view name;
        WindowHandle foreground;
        std::int64_t now;
        bool left;
        WindowHandle target_after;
    };
    // The settle time includes its last millisecond: at kTaken + kKeyboardTargetSettleMs the
    // browser becomes the target and nobody has left, one millisecond later it counts as leaving
    // and the editor stays the target.
    for (const Case& c : {
             Case{"target in front", kEditor, kTaken + 900, false, kEditor},
             Case{"host window in front", kPanel, kTaken + 900, false, kEditor},
             Case{"no foreground", 0, kTaken + 900, false, kEditor},
             Case{"switch while settling", kBrowser, kTaken + kKeyboardTargetSettleMs, false,
                  kBrowser},
             Case{"switch after settling", kBrowser, kTaken + kKeyboardTargetSettleMs + 1, true,
                  kEditor},
         }) {
        SCOPED_TRACE(std::string(c.name));
        // The question may itself move the target, as it does in the row of the settling switch,
        // so target and deadline are set again for each row.
        routing.keyboard_target_window = kEditor;
        routing.keyboard_target_rebind_until = kTaken + kKeyboardTargetSettleMs;
        EXPECT_EQ(foreground_left_target(routing, handles, c.foreground, query, c.now), c.left);
        EXPECT_EQ(routing.keyboard_target_window, c.target_after);
    }
}

TEST(KeyboardTarget, OwnedWindowsBelongToTheirOwnersWithinSixteenSteps) {
    platform::SimDesktop desktop;
    desktop.add_window(SimWindow{
        .handle = kHistory, .rect = kHistoryRect, .process_id = SimDesktop::kOwnProcessId});
    // A chain of dialogs 1..20, dialog n owned by n - 1, dialog 1 by the history window.
    for (WindowHandle n = 1; n <= 20; ++n) {
        // The handles run from 1001 to 1020, and the number past 1000 is the count of owner steps
        // to the history window: 1016 is sixteen steps away, 1017 one more.
        desktop.add_window(SimWindow{.handle = 1000 + n,
                                     .rect = {0, 0, 10, 10},
                                     .process_id = kOtherProcess,
                                     .owner = n == 1 ? kHistory : 1000 + n - 1});
    }
    desktop.add_window(
        SimWindow{.handle = 2000, .rect = {0, 0, 10, 10}, .process_id = kOtherProcess});
    // A window that owns itself, and below it two that own each other. The walk along the owners
    // has to end on both.
    desktop.add_window(SimWindow{
        .handle = 2001, .rect = {0, 0, 10, 10}, .process_id = kOtherProcess, .owner = 2001});
    desktop.add_window(SimWindow{
        .handle = 2002, .rect = {0, 0, 10, 10}, .process_id = kOtherProcess, .owner = 2003});
    desktop.add_window(SimWindow{
        .handle = 2003, .rect = {0, 0, 10, 10}, .process_id = kOtherProcess, .owner = 2002});
    const auto platform = desktop.platform();
    // The query holds a bare pointer into platform, so platform has to live as long as the query
    // is used.
    const HostWindowQuery query{.windows = platform->windows.get(),
                                .own_process = SimDesktop::kOwnProcessId};
    struct Case {
        std::string_view name;
        WindowHandle window;
        WindowHandle other;
        bool belongs;
    };
    // The limit counts from the window asked about: sixteen steps still belong, seventeen no
    // longer do. Ownership runs one way, so 1010 belongs to 1005 five steps up, but not the
    // reverse.
    for (const Case& c : {
             Case{"owned directly", kHistory, 1001, true},
             Case{"sixteen steps away", kHistory, 1016, true},
             Case{"seventeen steps away", kHistory, 1017, false},
             Case{"a middle owner", 1005, 1010, true},
             Case{"owned the other way round", 1010, 1005, false},
             Case{"not owned", kHistory, 2000, false},
             Case{"owns itself", 2001, 2001, true},  // the same window
             Case{"owns itself, asked of another", kHistory, 2001, false},
             Case{"an owner loop", kHistory, 2002, false},
         }) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(window_belongs_to(query, c.window, c.other, false), c.belongs);
    }
}

TEST(KeyboardTarget, HitVerdictCacheMatchesWindowProcessAndGeneration) {
    platform::SimDesktop desktop;
    desktop.add_window(SimWindow{.handle = kHistory,
                                 .rect = kHistoryRect,
                                 .process_id = SimDesktop::kOwnProcessId,
                                 .thread_id = 1});
    desktop.add_window(SimWindow{
        .handle = kEditor, .rect = {0, 0, 50, 50}, .process_id = kOtherProcess, .thread_id = 20});
    const auto platform = desktop.platform();
    const HostWindowQuery query{.windows = platform->windows.get(),
                                .own_process = SimDesktop::kOwnProcessId};
    // Read once and used for the entry and for the questions, so the ages compared below are exact
    // and do not depend on how fast the test runs.
    const auto now = std::chrono::steady_clock::now();
    // The verdict says inside, although the editor belongs to another process. An inside answer
    // below can therefore come only from this entry and not from a look at the window.
    const std::vector<HitVerdictCacheEntry> cache = {{
        .stamp = now,
        .window = kEditor,
        .process_id = kOtherProcess,
        .thread_id = 20,
        .foreground_generation = 7,
        .verdict = HitVerdict::Inside,
    }};

    EXPECT_EQ(surface_hit_verdict(cache, query, kHistory, kEditor, 7, now), HitVerdict::Inside);
    // An entry as old as the full lifetime still counts; one millisecond more and it does not.
    EXPECT_EQ(
        surface_hit_verdict(cache, query, kHistory, kEditor, 7, now + kHitVerdictCacheLifetime),
        HitVerdict::Inside);
    EXPECT_EQ(surface_hit_verdict(cache, query, kHistory, kEditor, 7,
                                  now + kHitVerdictCacheLifetime + std::chrono::milliseconds(1)),
              HitVerdict::Unknown);
    // The entry is fresh and the window the same, but the foreground has changed since generation
    // 7, so the old verdict no longer applies.
    EXPECT_EQ(surface_hit_verdict(cache, query, kHistory, kEditor, 8, now), HitVerdict::Unknown);
    // No window under the point needs no cached entry: that is outside at once.
    EXPECT_EQ(surface_hit_verdict(cache, query, kHistory, 0, 7, now), HitVerdict::Outside);
    // Gone windows: unknown on a desktop, outside when headless.
    EXPECT_EQ(surface_hit_verdict(cache, query, kHistory, 999, 7, now), HitVerdict::Unknown);
    HostWindowQuery headless = query;
    // The one difference from the question before, so the changed answer comes from headless mode
    // alone.
    headless.headless = true;
    EXPECT_EQ(surface_hit_verdict(cache, headless, kHistory, 999, 7, now), HitVerdict::Outside);
}

}  // namespace
}  // namespace qm
