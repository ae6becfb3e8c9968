// The history window's session record for the flows it starts and the check against the live
// host state: what the record keeps, and each change of the window between the start of a flow
// and its next step that ends the flow. Also the keyboard-focus flag that the window's pass
// writes for the paste checks.

#include "core/surface/service/clipboard_rows/clipboard_session_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/surface/service/host_sync/clipboard_host_sync.h"
#include "tests/core/surface/surface_test_host.h"

namespace qm::test {
namespace {

using K = SurfaceRequestKind;

// The history window shown, attached and active, in its first session.
struct SessionHost {
    SessionHost() {
        auto state = t.host.state->lock();
        state->clipboard_window = kClipboardWindow;
        state->clipboard_window_active = true;
        state->clipboard_surface_live = true;
        state->clipboard_input_revision = 3;
        state->clipboard_presentation_revision = 5;
        // Only the first byte of the token is set, which makes its place visible in the text form:
        // the record's token must begin with 42.
        state->clipboard_show_token[0] = 0x42;
        state->surface_bookkeeping.clipboard_generation.surface_gen = 7;
        state->input_routing.clipboard_window_visible = true;
    }
    template <typename F>
    void change(F&& f) {
        auto state = t.host.state->lock();
        f(*state);
    }
    // The check wants the state already locked, so it judges one consistent moment. The lock is
    // let go on return, so a test can change the window between two checks.
    Expected<void, std::string> check(const ClipboardSessionSnapshot& snapshot) {
        auto state = t.host.state->lock();
        return sessions.check_clipboard_copy_session(t.host, *state, snapshot);
    }
    InputTestHost t;
    HostClipboardSessions sessions;
};

const std::string kExpired = "剪贴板操作会话已失效，已停止复制。";

TEST(ClipboardSessionChecks, TheRecordKeepsTheWindowsSessionAndPassesWhileItLasts) {
    SessionHost s;
    // Without a request there is no kind to judge, so only the state of the window decides whether
    // a record is made.
    const auto snapshot = s.sessions.snapshot_clipboard_session(s.t.host, std::nullopt);
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error();
    EXPECT_EQ(snapshot->clipboard_window, kClipboardWindow);
    EXPECT_EQ(snapshot->window_input_generation, 3u);
    EXPECT_EQ(snapshot->presentation_generation, 5u);
    EXPECT_EQ(snapshot->input_generation, 7u);
    // The token becomes hex text, two digits a byte and the first byte first: 0x42 followed by
    // fifteen zero bytes gives 32 digits.
    EXPECT_EQ(snapshot->session_token, "42000000000000000000000000000000");
    // The record also remembers which host it was taken from, by the address of its state.
    EXPECT_EQ(snapshot->host, s.t.host.state.get());
    EXPECT_TRUE(s.check(*snapshot).has_value());
}

TEST(ClipboardSessionChecks, EveryChangeOfTheWindowEndsTheSession) {
    // `usable`: the window can start a new flow in its new state (a new session), else it
    // refuses that too.
    struct Case {
        const char* name;
        std::function<void(HostState&)> change;
        bool usable;
    };
    // The first five changes leave a window that is fit for use but no longer the one recorded, so
    // only the old record fails. The others leave a window that may not start a flow at all, so a
    // new record is refused as well.
    const std::vector<Case> cases = {
        {"another window registered", [](HostState& s) { s.clipboard_window = 0x999; }, true},
        {"input revision", [](HostState& s) { ++s.clipboard_input_revision; }, true},
        {"presentation revision", [](HostState& s) { ++s.clipboard_presentation_revision; }, true},
        {"shown again (new token)", [](HostState& s) { s.clipboard_show_token[1] = 1; }, true},
        {"session generation",
         [](HostState& s) { ++s.surface_bookkeeping.clipboard_generation.surface_gen; }, true},
        {"hidden", [](HostState& s) { s.input_routing.clipboard_window_visible = false; }, false},
        {"no window", [](HostState& s) { s.clipboard_window = 0; }, false},
        {"not active", [](HostState& s) { s.clipboard_window_active = false; }, false},
        {"view detached", [](HostState& s) { s.clipboard_surface_live = false; }, false},
        {"folded", [](HostState& s) { s.input_routing.clipboard_collapsed = true; }, false},
        {"tucked", [](HostState& s) { s.input_routing.clipboard_edge_hidden = true; }, false},
        {"editing", [](HostState& s) { s.input_routing.clipboard_editing = true; }, false},
        {"modal dialog", [](HostState& s) { s.input_routing.clipboard_spa_modal_open = true; },
         false},
        {"keyboard hold", [](HostState& s) { s.input_routing.clipboard_keyboard_hold = true; },
         false},
        {"floating layer", [](HostState& s) { s.input_routing.clipboard_modal_hold = true; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each change is applied to a new host, so it is the only difference between taking the
        // record and checking it.
        SessionHost s;
        const auto snapshot = s.sessions.snapshot_clipboard_session(s.t.host, std::nullopt);
        ASSERT_TRUE(snapshot.has_value());
        s.change(c.change);
        const auto checked = s.check(*snapshot);
        ASSERT_FALSE(checked.has_value());
        // The user gets the same text whatever ended the session, so the cause cannot be read from
        // the error.
        EXPECT_EQ(checked.error(), kExpired);
        // A second record taken after the change separates the two groups: it succeeds when the
        // window merely has a new session and fails when the window itself is unfit.
        const auto fresh = s.sessions.snapshot_clipboard_session(s.t.host, std::nullopt);
        EXPECT_EQ(fresh.has_value(), c.usable);
    }
}

TEST(ClipboardSessionChecks, ARecordOfAnotherHostNeverPasses) {
    SessionHost s;
    // Both hosts are built with the same window, revisions, generation and token, so the record
    // matches in all of them. What is left to tell the hosts apart is the state's address, and
    // without that comparison the record would pass.
    SessionHost other;
    const auto snapshot = other.sessions.snapshot_clipboard_session(other.t.host, std::nullopt);
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_FALSE(s.check(*snapshot).has_value());
}

// A flow that began with a request is accepted by the kind of that request. For
// SurfaceRoutingActivated the kind is not enough and the "surface" in the payload decides:
// "clipboard" passes and "panel" does not. The window's state is good throughout, so a refusal
// comes from the request alone.
TEST(ClipboardSessionChecks, OnlyTheWindowsOwnRequestsMayStartAFlow) {
    SessionHost s;
    struct Case {
        SurfaceRequest request;
        bool passes;
    };
    const std::vector<Case> cases = {
        {request_of(K::RoutedKey), true},
        {request_of(K::RoutedDigit), true},
        {request_of(K::ClipboardRoutingActivated), true},
        {request_of(K::RoutedEscape), true},
        {request_of(K::SurfaceRoutingActivated, Json{{"surface", "clipboard"}}), true},
        {request_of(K::SurfaceRoutingActivated, Json{{"surface", "panel"}}), false},
        {request_of(K::ShowClipboard), false},
        {request_of(K::PanelRoutedKey), false},
    };
    for (const Case& c : cases) {
        const auto snapshot = s.sessions.snapshot_clipboard_session(s.t.host, c.request);
        // The kind is printed as a number on failure, since the cases have no names.
        EXPECT_EQ(snapshot.has_value(), c.passes) << static_cast<int>(c.request.kind);
    }
}

TEST(ClipboardKeyboardFocus, TheWindowHoldsTheKeyboardWithTheFocusOrItsFakeFocusWhileShown) {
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
        SessionHost s;
        s.change([&](HostState& state) {
            // Starting from the wrong value forces the call to write the flag, both when it should
            // be set and when it should be cleared.
            state.clipboard_window_focused = !c.focused;
            state.input_routing.clipboard_window_visible = c.visible;
            state.input_routing.fake_focus = c.fake_focus;
        });
        // The call locks the state itself, which works because the change above has already let go
        // of its lock.
        record_clipboard_keyboard_focus(s.t.host, c.window_has_focus);
        EXPECT_EQ(s.t.host.state->lock()->clipboard_window_focused, c.focused)
            << c.window_has_focus << c.visible << c.fake_focus;
    }
}

}  // namespace
}  // namespace qm::test
