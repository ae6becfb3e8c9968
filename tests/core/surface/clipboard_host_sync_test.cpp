// The host side of the history window's synchronisation pass: which queued request the pass
// gets next, where and how large the window is shown, and when an edge slide may start or go
// on.

#include "core/surface/service/host_sync/clipboard_host_sync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/host/host_core.h"
#include "core/surface/service/surface_queue_service.h"
#include "tests/core/surface/surface_test_host.h"

namespace qm::test {
namespace {

using K = SurfaceRequestKind;
using ::testing::ElementsAre;

// Both fields set here are needed by the tests below, which treat the window as registered and
// shown from the start. Each helper takes the state lock for itself and lets it go on return, so a
// test can switch freely between editing the state and calling the functions under test, which are
// given only the host.
struct SyncHost {
    SyncHost() {
        auto state = t.host.state->lock();
        state->history_window = kHistoryWindow;
        state->input_routing.history_window_visible = true;
    }
    template <typename F>
    void change(F&& f) {
        // The callback runs with the state lock held, so it should do no more than edit the state
        // it is handed.
        auto state = t.host.state->lock();
        f(*state);
    }
    void queue(SurfaceRequestKind kind, Json payload = Json()) {
        auto state = t.host.state->lock();
        // The push takes the already locked state as an argument, so the lock has to be held
        // across this call, unlike the calls to next_surface_request, which get the host alone.
        push_surface_request(t.host, *state, request_of(kind, std::move(payload)), false);
    }
    std::vector<std::uint8_t> drain() {
        std::vector<std::uint8_t> kinds;
        // An empty result ends the loop. A request dropped as stale is passed over inside the
        // call, so it leaves no entry in the list and does not end the drain early.
        while (auto envelope = next_surface_request(t.host)) {
            kinds.push_back(envelope->request.kind);
        }
        return kinds;
    }
    InputTestHost t;
};

// Each request is judged against the state at the time it is fetched. Of the six queued here the
// first and the fifth no longer apply, so four come out, in the order they were queued. The last
// one follows a stale one, which shows that a drop does not hide what stands behind it.
TEST(ClipboardHostSync, StaleRequestsWithAPreconditionAreDroppedOnTheWay) {
    SyncHost s;
    s.queue(K::HideClipboard);  // the window is shown: stale
    s.queue(K::ShowClipboard);
    s.queue(K::RefreshHostState);
    s.queue(K::HideQuickPaste);  // no session is shown: applies
    s.queue(K::ShowSuperMenu);   // no menu is open: stale
    s.queue(K::RoutedTab);
    EXPECT_THAT(s.drain(), ElementsAre(k(K::ShowClipboard), k(K::RefreshHostState),
                                       k(K::HideQuickPaste), k(K::RoutedTab)));
    // Four delivered requests do not prove that the two stale ones are gone. The empty queue does:
    // they were removed, so they cannot turn up in a later pass when the state might suit them
    // again.
    EXPECT_TRUE(s.t.host.state->lock()->surface_bookkeeping.surface_queue.empty());
}

TEST(ClipboardHostSync, RoutedRequestsCarryTheirSurfaceGeneration) {
    SyncHost s;
    s.change([](HostState& state) {
        // The two generations share no number, so a request stamped with the wrong surface's
        // generation, or with the halves swapped, fails the comparison.
        state.surface_bookkeeping.clipboard_generation = {4, 9};
        state.surface_bookkeeping.panel_generation = {2, 3};
    });
    s.queue(K::RoutedDigit, Json{{"digit", 1}});
    s.queue(K::PanelRoutedKey, Json{{"key", "a"}});
    // This surface name matches neither of the two with a generation. The request is still
    // delivered, but with no generation, which a reader can tell apart from a generation of zeros.
    s.queue(K::SurfaceRoutingActivated, Json{{"surface", "elsewhere"}});
    const auto digit = next_surface_request(s.t.host);
    const auto panel = next_surface_request(s.t.host);
    const auto unknown = next_surface_request(s.t.host);
    // All three are checked at once because the comparisons below dereference them.
    ASSERT_TRUE(digit && panel && unknown);
    EXPECT_EQ(digit->generation, (SurfaceGeneration{4, 9}));
    EXPECT_EQ(panel->generation, (SurfaceGeneration{2, 3}));
    EXPECT_EQ(unknown->generation, std::nullopt);
}

TEST(ClipboardHostSync, WindowSizeAndShowLocation) {
    SyncHost s;
    s.change([](HostState& state) {
        state.initial_history_window_width = 420;
        state.initial_history_window_height = 760;
    });
    // No normal size has been stored yet, so the initial width and height are used.
    EXPECT_EQ(history_window_size(s.t.host, false), (LogicalSize{420, 760}));
    s.change([](HostState& state) { state.clipboard_normal_size = LogicalSize{500, 640}; });
    // With the stored size 500 x 640 and the collapsed flag set, the width stays 500 and the
    // height gives way to the fixed collapsed height. The stored size also outranks the initial
    // 420 x 760.
    EXPECT_EQ(history_window_size(s.t.host, true), (LogicalSize{500, kCollapsedClipboardHeight}));

    struct Case {
        std::optional<std::string> pending;
        std::string configured;
        std::optional<WindowLocation> expected;
    };
    // An unknown text is treated differently by its source: "nowhere" as the configured value
    // falls back to the mouse position, while as the pending value it gives no location. "NA"
    // gives none from either source.
    const Case cases[] = {
        {std::nullopt, "TopLeft", WindowLocation::TopLeft},
        {std::nullopt, "nowhere", WindowLocation::MouseRightBottom},
        {std::nullopt, "NA", std::nullopt},
        {"c", "TopLeft", WindowLocation::CenterScreen},
        {"nowhere", "TopLeft", std::nullopt},  // the pending text wins even when it says nothing
        {"NA", "TopLeft", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pending.value_or("-") + " / " + c.configured);
        // Both texts are written anew for each case, since one host serves the whole table and a
        // take clears the pending text.
        s.change([&](HostState& state) {
            state.pending_clipboard_location = c.pending;
            state.clip_config.show_window_location = c.configured;
        });
        EXPECT_EQ(take_clipboard_show_location(s.t.host), c.expected);
        // The pending text is used up by the take even when it led to no location. If it stayed,
        // the next show would follow a request that was meant for this one.
        EXPECT_EQ(s.t.host.state->lock()->pending_clipboard_location, std::nullopt);
    }
}

// An empty result means that nothing changed, and a value is the state to apply. The two must stay
// apart, because false is itself a change to apply.
TEST(ClipboardHostSync, NoActivateChangeIsTakenOnce) {
    SyncHost s;
    EXPECT_EQ(take_noactivate_change(s.t.host), std::nullopt);
    s.change([](HostState& state) {
        state.input_routing.clipboard_no_focus_session = true;
        state.input_routing.no_focus_state_changed = true;
    });
    EXPECT_EQ(take_noactivate_change(s.t.host), true);
    // The first take cleared the change mark, so the same session is not reported twice.
    EXPECT_EQ(take_noactivate_change(s.t.host), std::nullopt);
    s.change([](HostState& state) {
        state.input_routing.history_window_visible = false;
        state.input_routing.no_focus_state_changed = true;
    });
    // The no-focus session set above is still on, yet the answer is false because the window is
    // now hidden. The value depends on both, not on the session flag alone.
    EXPECT_EQ(take_noactivate_change(s.t.host), false);
}

TEST(ClipboardHostSync, EdgeSlideStartsOnlyWhileNothingMovesTheWindow) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because none of the setup lambdas captures anything.
        void (*setup)(HostState&);
        bool starts;
    };
    const Case cases[] = {
        {"tucked and still", [](HostState&) {}, true},
        {"folded", [](HostState& s) { s.input_routing.clipboard_collapsed = true; }, false},
        {"hidden", [](HostState& s) { s.input_routing.history_window_visible = false; }, false},
        {"user move", [](HostState& s) { s.input_routing.clipboard_moving = true; }, false},
        {"system move", [](HostState& s) { s.input_routing.clipboard_system_moving = true; },
         false},
        {"title drag", [](HostState& s) { s.input_routing.moving_surface = "clipboard"; }, false},
        {"owns the route", [](HostState& s) { s.input_routing.route_owner_surface = "clipboard"; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh host for each case keeps the obstacle set by one case, and the generation moved
        // by a started slide, out of the next.
        SyncHost s;
        s.change([&](HostState& state) {
            // The window is tucked before the setup runs, so in the failing cases the added
            // obstacle is the one reason for the refusal. The first case adds nothing and proves
            // that the base state does allow a slide.
            state.input_routing.clipboard_edge_hidden = true;
            c.setup(state);
        });
        const auto generation = try_begin_edge_animation(s.t.host, true);
        EXPECT_EQ(generation.has_value(), c.starts);
        // The tuck mark must equal the slide's target.
        EXPECT_EQ(try_begin_edge_animation(s.t.host, false), std::nullopt);
    }
}

TEST(ClipboardHostSync, SlideStopsWhenTheGenerationMovesOnOrTheWindowMoves) {
    SyncHost s;
    s.change([](HostState& state) { state.input_routing.clipboard_edge_hidden = true; });
    // The second argument is the tuck state the slide leads to. It has to match the mark set just
    // before, or no slide would begin.
    const auto first = try_begin_edge_animation(s.t.host, true);
    ASSERT_TRUE(first);
    EXPECT_TRUE(edge_animation_current(s.t.host, *first, true));

    // A newer slide takes over: the older one stops, the newer one goes on.
    const auto second = try_begin_edge_animation(s.t.host, true);
    ASSERT_TRUE(second);
    // Starting the second slide is enough to outdate the first, so nobody has to find and cancel
    // the older one. It learns of it at its own next check.
    EXPECT_FALSE(edge_animation_current(s.t.host, *first, true));
    EXPECT_TRUE(edge_animation_current(s.t.host, *second, true));

    // The user grabs the window: the slide stops, the tuck is cleared, the generation moves.
    s.change([](HostState& state) { state.input_routing.clipboard_moving = true; });
    // This check does more than answer. Finding the window in motion, it also clears the tuck mark
    // and advances the generation, as the lines below confirm, so it must not be treated as a
    // plain read.
    EXPECT_FALSE(edge_animation_current(s.t.host, *second, true));
    // The routing state is copied out under the lock, so both expectations look at the same
    // moment.
    const InputRoutingState r = s.t.host.state->lock()->input_routing;
    EXPECT_FALSE(r.clipboard_edge_hidden);
    // The number has moved one past the second slide's, so that slide stays outdated even after
    // the move flag is cleared again.
    EXPECT_EQ(r.clipboard_edge_animation_generation, *second + 1);
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// The expected flag is the real focus, or else fake focus together with a visible window. Fake
// focus on a hidden window counts for nothing, and real focus counts even when the window is not
// marked visible.
TEST(ClipboardHostSync, TheWindowHoldsTheKeyboardWithTheFocusOrItsFakeFocusWhileShown) {
    struct Case {
        bool window_has_focus;
        bool visible;
        bool fake_focus;
        bool focused;
    };
    const Case cases[] = {
        {true, true, false, true},   {true, false, false, true},  {false, true, true, true},
        {false, false, true, false}, {false, true, false, false},
    };
    for (const Case& c : cases) {
        SyncHost s;
        s.change([&](HostState& state) {
            // The flag starts as the opposite of the expected value, so a call that wrote nothing
            // would fail in each case.
            state.history_window_focused = !c.focused;
            state.input_routing.history_window_visible = c.visible;
            state.input_routing.fake_focus = c.fake_focus;
        });
        record_clipboard_keyboard_focus(s.t.host, c.window_has_focus);
        EXPECT_EQ(s.t.host.state->lock()->history_window_focused, c.focused)
            << c.window_has_focus << c.visible << c.fake_focus;
    }
}

}  // namespace
}  // namespace qm::test
