// The history window's chrome record built from a host state table, its edge-tuck flag, its
// identity, and the host-state document it reads at start.
#include "ui/app/window_hosts/core_history_window_host.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/commands/service/window_state/window_state_commands.h"
#include "core/host/host_core.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/tracked_window_registry.h"
#include "ui/native/native_host.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm {
namespace {

// Just a non-null value to store, compare and track; no test here creates a window for it.
constexpr WindowHandle kChromeHostWindow = 0x4200001;

// Each call assembles a fresh host from a default state, so table cases cannot affect one another.
// Tests of activation and moves pass their own registry and keep a pointer to it, to drive the
// tracker behind the host.
HostCore make_host(std::shared_ptr<TrackedWindowRegistry> registry = nullptr) {
    HostCore host = assemble_host_core(HostState{}, 0);
    host.low_level_hooks = std::make_shared<LowLevelHooks>(std::move(registry));
    return host;
}

// Holds the state lock while the record is built and returns the record by value. Callers let go
// of their own lock first, which is why they change the state in an inner block or a single
// statement.
HostChromeState chrome_of(const HostCore& host, bool edge_tucked) {
    const auto state = host.state->lock();
    return build_host_chrome_state(host, *state, edge_tucked);
}

// The configured text is matched without regard to case, and empty or unknown text such as "slide
// away" falls back to EdgeHide. Only in that mode does the edge_tucked argument reach the record;
// Hide and Fold turn a true argument into false.
TEST(HostChromeTest, DismissBehaviourDecidesWhetherTheEdgeTuckCounts) {
    struct Case {
        const char* text;
        DismissBehavior mode;
        bool tucked;
    };
    const Case cases[] = {
        {"edgehide", DismissBehavior::EdgeHide, true},
        {"EDGEHIDE", DismissBehavior::EdgeHide, true},
        {"EdgeHide", DismissBehavior::EdgeHide, true},
        {"", DismissBehavior::EdgeHide, true},
        {"slide away", DismissBehavior::EdgeHide, true},
        {"hide", DismissBehavior::Hide, false},
        {"Fold", DismissBehavior::Fold, false},
    };
    for (const Case& c : cases) {
        const HostCore host = make_host();
        host.state->lock()->clip_config.dismiss_behavior = c.text;
        const HostChromeState chrome = chrome_of(host, true);
        EXPECT_EQ(chrome.dismiss_behavior, c.mode) << c.text;
        EXPECT_EQ(chrome.edge_tucked, c.tucked) << c.text;
        // The mode can only suppress a tuck, not create one: with a false argument the result is
        // false even for EdgeHide.
        EXPECT_FALSE(chrome_of(host, false).edge_tucked) << c.text;
    }
}

// The two results are separate: routed_here is the narrower one. A modal hold alone, or a route
// owner with a token, engages the input without routing it here, and a route owned by the panel
// does neither.
TEST(HostChromeTest, RoutingAndLayerFlagsCombineAsTheChromeReadsThem) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(InputRoutingState&);
        bool routed_here;
        bool input_engaged;
    };
    const Case cases[] = {
        {"nothing", [](InputRoutingState&) {}, false, false},
        {"modal", [](InputRoutingState& r) { r.clipboard_spa_modal_open = true; }, true, true},
        {"overlay", [](InputRoutingState& r) { r.clipboard_spa_overlay_open = true; }, true, true},
        {"modal hold only", [](InputRoutingState& r) { r.clipboard_modal_hold = true; }, false,
         true},
        {"route owner without id",
         [](InputRoutingState& r) { r.route_owner_surface = std::string(kHistorySurface); }, true,
         true},
        {"route owner with id",
         [](InputRoutingState& r) {
             // Same owner as in the row before; the token 5 alone turns routed_here from true to
             // false while input_engaged stays true.
             r.route_owner_surface = std::string(kHistorySurface);
             r.route_owner_token = 5;
         },
         false, true},
        {"panel owns the route",
         [](InputRoutingState& r) { r.route_owner_surface = std::string(kPanelSurface); }, false,
         false},
    };
    for (const Case& c : cases) {
        const HostCore host = make_host();
        // The temporary lock lives until the end of this statement, so the setter runs under it
        // and it is released before chrome_of locks again.
        c.set(host.state->lock()->input_routing);
        const HostChromeState chrome = chrome_of(host, false);
        EXPECT_EQ(chrome.routed_here, c.routed_here) << c.name;
        EXPECT_EQ(chrome.input_engaged, c.input_engaged) << c.name;
    }
}

TEST(HostChromeTest, PlainFlagsAreCopiedUnchanged) {
    const HostCore host = make_host();
    {
        auto state = host.state->lock();
        InputRoutingState& r = state->input_routing;
        // The two revisions get different values, so a record that swapped them would fail below.
        state->clipboard_input_revision = 11;
        state->clipboard_presentation_revision = 12;
        r.history_window_visible = true;
        r.clipboard_pinned = true;
        r.fake_focus = true;
        r.clipboard_no_focus_session = true;
        r.clipboard_collapsed = true;
        r.clipboard_pointer_inside = true;
        r.ignore_expand_latch = true;
        r.clipboard_shown_without_focus = true;
        r.clipboard_page_ready = true;
        r.clipboard_edge_peek = true;
    }
    const HostChromeState chrome = chrome_of(host, false);
    EXPECT_EQ(chrome.input_revision, 11u);
    EXPECT_EQ(chrome.presentation_revision, 12u);
    EXPECT_TRUE(chrome.shown && chrome.visibility_record && chrome.pinned &&
                chrome.has_fake_focus && chrome.no_focus_session_active && chrome.collapsed &&
                chrome.pointer_entered && chrome.collapse_marker && chrome.shown_without_focus &&
                chrome.page_ready && chrome.edge_peek);
    // These three depend on state left at its default here, so none of the flags set above may
    // switch them on.
    EXPECT_FALSE(chrome.in_move || chrome.foreground || chrome.routed_here);
}

// Visibility is decided first, then the tracker's answer if it tracks the window, and the stored
// flag only as a fallback. The stored flag stays true throughout, so each change in the result
// comes from the other two.
TEST(HostChromeTest, ActivationComesFromTheTrackerAndIsFalseWhileHidden) {
    auto registry = std::make_shared<TrackedWindowRegistry>();
    const HostCore host = make_host(registry);
    {
        auto state = host.state->lock();
        state->history_window = kChromeHostWindow;
        state->history_window_active = true;
    }
    // Hidden: never active, whatever is stored.
    EXPECT_FALSE(chrome_of(host, false).active);

    host.state->lock()->input_routing.history_window_visible = true;
    // Not tracked: the stored flag.
    EXPECT_TRUE(chrome_of(host, false).active);
    // Tracked and inactive: the tracker wins over the stored flag.
    registry->track_window_moves(kChromeHostWindow);
    EXPECT_FALSE(chrome_of(host, false).active);
    // The tracker can also report the window active, so being tracked does not by itself mean
    // inactive.
    registry->set_window_active(kChromeHostWindow, true);
    EXPECT_TRUE(chrome_of(host, false).active);
}

// Three sources are tried in turn: the tracker's size-move loop, the name of the moving surface,
// and the system move flag. Each is seen to switch in_move on while the others are off.
TEST(HostChromeTest, MovesCountFromEveryMoveFlagAndTheMoveLoop) {
    auto registry = std::make_shared<TrackedWindowRegistry>();
    const HostCore host = make_host(registry);
    host.state->lock()->history_window = kChromeHostWindow;
    registry->track_window_moves(kChromeHostWindow);
    EXPECT_FALSE(chrome_of(host, false).in_move);

    // The returned value identifies this loop and is handed back to exit_size_move to end it.
    const auto loop = registry->enter_size_move(kChromeHostWindow);
    EXPECT_TRUE(chrome_of(host, false).in_move);
    registry->exit_size_move(kChromeHostWindow, loop);
    EXPECT_FALSE(chrome_of(host, false).in_move);

    host.state->lock()->input_routing.moving_surface = std::string(kHistorySurface);
    EXPECT_TRUE(chrome_of(host, false).in_move);
    // A move of another surface does not count, although moving_surface is not empty.
    host.state->lock()->input_routing.moving_surface = std::string(kPanelSurface);
    EXPECT_FALSE(chrome_of(host, false).in_move);
    // moving_surface still names the panel here, so the system flag is enough without a matching
    // surface.
    host.state->lock()->input_routing.clipboard_system_moving = true;
    EXPECT_TRUE(chrome_of(host, false).in_move);
}

TEST(HostChromeTest, ForegroundNeedsTheFocusFlagOrAMatchingNonNullWindow) {
    const HostCore host = make_host();
    // No history window and no recorded foreground: 0 == 0 must not count.
    EXPECT_FALSE(chrome_of(host, false).foreground);

    {
        auto state = host.state->lock();
        state->history_window = kChromeHostWindow;
        // A foreground window that is non-null but different, so the comparison has to be for
        // equality and not just for presence.
        state->input_routing.current_foreground_window = kChromeHostWindow + 1;
    }
    EXPECT_FALSE(chrome_of(host, false).foreground);
    host.state->lock()->input_routing.current_foreground_window = kChromeHostWindow;
    EXPECT_TRUE(chrome_of(host, false).foreground);

    {
        auto state = host.state->lock();
        // With the recorded foreground back at 0 the handles cannot match, which leaves the focus
        // flag as the only reason for the true result.
        state->input_routing.current_foreground_window = 0;
        state->history_window_focused = true;
    }
    EXPECT_TRUE(chrome_of(host, false).foreground);
}

// The identity is made of the window handle, the two generation counters and the show state. A
// host without a window gives the default identity.
TEST(HostChromeTest, IdentityChangesWithTheCountersAndTheShowState) {
    const HostCore host = make_host();
    const HistoryWindowIdentity empty = core_history_window_operations(host)->window_identity();
    EXPECT_EQ(empty, HistoryWindowIdentity{});

    {
        auto state = host.state->lock();
        state->history_window = kChromeHostWindow;
        // Different numbers for the two counters, so that the expected {3, 4} also fixes their
        // order.
        state->surface_bookkeeping.clipboard_generation = {.surface_gen = 3, .routed_gen = 4};
        state->input_routing.history_window_visible = true;
    }
    const HistoryWindowIdentity shown = core_history_window_operations(host)->window_identity();
    EXPECT_EQ(shown, (HistoryWindowIdentity{kChromeHostWindow, 3, 4, kHistoryWindowShown}));
    // Reading again without a change gives an equal identity, even from a newly made operations
    // object, so asking does not advance a counter.
    EXPECT_EQ(core_history_window_operations(host)->window_identity(), shown);

    // Only routed_gen moves, from 4 to 5; that alone must make the identity differ from the one
    // kept in `shown`.
    host.state->lock()->surface_bookkeeping.clipboard_generation.routed_gen = 5;
    EXPECT_NE(core_history_window_operations(host)->window_identity(), shown);

    // The visible flag is still set, so this shows that the state without focus takes precedence
    // over the plain shown state.
    host.state->lock()->input_routing.clipboard_shown_without_focus = true;
    EXPECT_EQ(core_history_window_operations(host)->window_identity().show_state,
              kHistoryWindowShownWithoutFocus);
}

// The expected keys are not in alphabetical order, so the test also relies on Json iterating in
// the order of insertion.
TEST(HostChromeTest, HostStateDocumentHasItsKeysInOrder) {
    const HostCore host = make_host();
    {
        auto state = host.state->lock();
        state->clip_config.clip_monitor_on = true;
        state->input_routing.clipboard_pinned = true;
    }
    const Json document = clipboard_host_state_json(host);
    std::vector<std::string> keys;
    for (const auto& item : document.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"host", "isPinned", "isCollapsed", "isMonitorPaused",
                                              "closeBehavior", "showTrayIcon", "isClipboardEditing",
                                              "escapeToken", "panelVisible"}));
    EXPECT_EQ(document["host"], "clipboard");
    EXPECT_EQ(document["isPinned"], true);
    // The document holds the inverse of the stored flag: clip_monitor_on is true, so paused is
    // false.
    EXPECT_EQ(document["isMonitorPaused"], false);
    const std::string token = document["escapeToken"].get<std::string>();
    EXPECT_EQ(token.size(), 32u);
    // npos means that no character lies outside the lowercase hex digits. Only the form of the
    // token is checked, not its value.
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;

    host.state->lock()->clip_config.clip_monitor_on = false;
    // The document is built anew here, because the earlier one is a snapshot that does not follow
    // the state.
    EXPECT_EQ(clipboard_host_state_json(host)["isMonitorPaused"], true);
}

// The smallest root view that lets a real window open; the test needs the window, not its content.
struct Blank {
    uikit::AnyElement render(uikit::Window&, uikit::Context<Blank>&) {
        return uikit::div().id("blank");
    }
};

// The opened window is never the one registered in the host state, so update_edge_tuck has to
// return the stored flag and leave it as it was.
TEST(HostChromeTest, EdgeTuckFlagIsKeptWithoutTheHostsHistoryWindow) {
    uikit::App app;
    uikit::WindowOptions options;
    options.centered_size = {320, 240};
    options.show = false;
    options.focus = false;
    auto opened = app.open_window<Blank>(options, [](uikit::Window&, uikit::App& owner) {
        return owner.make<Blank>([](uikit::Context<Blank>&) { return Blank{}; });
    });
    // An ASSERT, because everything below dereferences `opened`.
    ASSERT_TRUE(opened.has_value()) << opened.error();

    const HostCore host = make_host();
    host.state->lock()->input_routing.clipboard_edge_dockable = true;
    // The call needs a uikit::Window&, which is handed out only inside an update, so the result
    // travels back through the update's return value.
    auto flag = [&] {
        return opened->any()
            .update(app,
                    [&](uikit::Window& window, uikit::App&) {
                        return core_history_window_operations(host)->update_edge_tuck(window);
                    })
            .value();
    };
    // No history window registered: the stored flag stays.
    EXPECT_TRUE(flag());
    EXPECT_TRUE(host.state->lock()->input_routing.clipboard_edge_dockable);
    // Another window is the registered one: still kept.
    host.state->lock()->history_window = kChromeHostWindow;
    // The registered handle is non-null now but belongs to a different window, so the flag is kept
    // on a mismatch as well as on a missing handle.
    EXPECT_TRUE(flag());

    // With the stored flag cleared, chrome_state must report no tuck for this unregistered window
    // too.
    host.state->lock()->input_routing.clipboard_edge_dockable = false;
    const HostChromeState chrome =
        opened->any()
            .update(app,
                    [&](uikit::Window& window, uikit::App&) {
                        return core_history_window_operations(host)->chrome_state(window);
                    })
            .value();
    EXPECT_FALSE(chrome.edge_tucked);
}

}  // namespace
}  // namespace qm
