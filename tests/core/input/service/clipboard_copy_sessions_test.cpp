// The history window's copy session over the host state. The window is live as the host records
// it under X11: shown, attached and active, and the foreground window in the host's record
// (the host's own focus flag stays clear there). Each change the user can make between the
// click and the action's steps must end the session; changes that leave the user at the window
// must not.

#include "core/input/service/paste_session/clipboard_copy_sessions.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/commands/service/surface/surface_show.h"
#include "core/commands/service/window_state/window_state_commands.h"
#include "core/config/window_state_files.h"
#include "core/history/service/sequential_paste.h"
#include "core/host/process_mode.h"
#include "core/input/service/focus_loss.h"
#include "core/surface/service/history_item_actions/history_item_actions.h"
#include "core/surface/service/host_sync/clipboard_host_sync.h"
#include "core/surface/service/queued_surface_requests.h"
#include "core/surface/service/surface_queue_service.h"
#include "core/util/uuid.h"
#include "platform/api/clipboard.h"
#include "platform/x11/x11_platform.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/input/service/input_test_host.h"
#include "tests/core/input/service/x11_desktop_host.h"
#include "tests/core/surface/surface_test_host.h"
#include "tests/support/x11_witness_checks.h"

// Named so that the unity build's batches keep these helpers apart from other files' ones.
namespace qm::test::copy_sessions {
namespace {

using K = SurfaceRequestKind;

const std::string kStale(kCopySessionStaleText);

// The history window shown over the editor the user came from, as the host holds it.
void show_history_window(HostState& s) {
    s.history_window = kHistoryWindow;
    s.history_window_active = true;
    s.history_surface_live = true;
    s.clipboard_input_revision = 3;
    s.clipboard_presentation_revision = 5;
    s.clipboard_show_token = new_uuid_v4_bytes();
    s.surface_bookkeeping.clipboard_generation =
        SurfaceGeneration{.surface_gen = 7, .routed_gen = 9};
    InputRoutingState& r = s.input_routing;
    r.history_window_visible = true;
    r.clipboard_page_ready = true;
    r.window_runtime_ready = true;
    r.current_foreground_window = kHistoryWindow;
    r.last_external_window = kEditor;
}

struct LiveWindowHost {
    LiveWindowHost() {
        add_editor_browser_and_history_window(t.desktop);
        t.desktop.set_foreground(kHistoryWindow);
        change(show_history_window);
    }

    template <typename F>
    void change(F&& f) {
        auto state = t.host.state->lock();
        f(*state);
    }

    Expected<ClipboardSessionSnapshot, std::string> capture(
        std::optional<SurfaceRequest> request = std::nullopt) {
        return sessions.snapshot_clipboard_session(t.host, request);
    }

    ClipboardSessionSnapshot captured(std::optional<SurfaceRequest> request = std::nullopt) {
        auto snapshot = capture(std::move(request));
        EXPECT_TRUE(snapshot) << snapshot.error();
        return snapshot.value_or(ClipboardSessionSnapshot{});
    }

    Expected<void, std::string> check(const ClipboardSessionSnapshot& snapshot) {
        const auto state = t.host.state->lock();
        return sessions.check_clipboard_copy_session(t.host, *state, snapshot);
    }

    InputTestHost t;
    HostClipboardSessions sessions;
};

class ClipboardCopySessions : public ::testing::Test, protected LiveWindowHost {};

TEST_F(ClipboardCopySessions, TheSnapshotRecordsTheWindowsShowing) {
    const SurfaceRequest request = request_of(K::RoutedKey, Json{{"key", "Enter"}});
    const ClipboardSessionSnapshot snapshot = captured(request);
    const auto state = t.host.state->lock();
    EXPECT_EQ(snapshot.host, t.host.state.get());
    EXPECT_EQ(snapshot.history_window, kHistoryWindow);
    EXPECT_EQ(snapshot.session_token, uuid_to_hex(state->clipboard_show_token));
    EXPECT_EQ(snapshot.window_input_generation, 3u);
    EXPECT_EQ(snapshot.input_generation, 9u);
    EXPECT_EQ(snapshot.presentation_generation, 5u);
    ASSERT_TRUE(snapshot.request);
    EXPECT_EQ(snapshot.request->kind, request.kind);
    EXPECT_EQ(snapshot.request->payload, request.payload);
}

TEST_F(ClipboardCopySessions, AnyChangeTheUserMakesAtTheWindowEndsTheSession) {
    struct Case {
        const char* what;
        std::function<void(const HostCore&, HostState&)> set;
        // Whether the window is still one a new session may start in (a new showing or moved
        // counters end the old session only).
        bool new_session = false;
    };
    const std::vector<Case> cases = {
        {"another window registered", [](auto&, HostState& s) { s.history_window = 0x101; }},
        {"window gone", [](auto&, HostState& s) { s.history_window = 0; }},
        {"shown again (new token)",
         [](auto&, HostState& s) { s.clipboard_show_token = new_uuid_v4_bytes(); }, true},
        {"input revision", [](auto&, HostState& s) { ++s.clipboard_input_revision; }, true},
        {"presentation revision", [](auto&, HostState& s) { ++s.clipboard_presentation_revision; },
         true},
        {"its routed keys dropped",
         [](const HostCore& h, HostState& s) { discard_history_surface_requests(h, s); }, true},
        {"hidden", [](auto&, HostState& s) { s.input_routing.history_window_visible = false; }},
        {"view detached", [](auto&, HostState& s) { s.history_surface_live = false; }},
        {"inactive", [](auto&, HostState& s) { s.history_window_active = false; }},
        {"another application in front",
         [](auto&, HostState& s) { s.input_routing.current_foreground_window = kEditor; }},
        {"folded", [](auto&, HostState& s) { s.input_routing.clipboard_collapsed = true; }},
        {"tucked at an edge",
         [](auto&, HostState& s) { s.input_routing.clipboard_edge_hidden = true; }},
        {"modal dialog",
         [](auto&, HostState& s) { s.input_routing.clipboard_spa_modal_open = true; }},
        {"modal hold", [](auto&, HostState& s) { s.input_routing.clipboard_modal_hold = true; }},
        {"modal layer", [](auto&, HostState& s) { s.input_routing.modal_layer_count = 1; }},
        {"editing", [](auto&, HostState& s) { s.input_routing.clipboard_editing = true; }},
        {"keyboard hold",
         [](auto&, HostState& s) { s.input_routing.clipboard_keyboard_hold = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveWindowHost h;
        const ClipboardSessionSnapshot snapshot = h.captured();
        ASSERT_TRUE(h.check(snapshot));
        h.change([&](HostState& s) { c.set(h.t.host, s); });
        const auto checked = h.check(snapshot);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error(), kStale);
        EXPECT_EQ(h.capture().has_value(), c.new_session);
    }
}

TEST_F(ClipboardCopySessions, ChangesThatLeaveTheUserAtTheWindowKeepTheSession) {
    struct Case {
        const char* what;
        std::function<void(HostState&)> set;
    };
    const std::vector<Case> cases = {
        // The window's own context menu holds the keyboard route while the choice runs.
        {"route owned by the window",
         [](HostState& s) { s.input_routing.route_owner_surface = "clipboard"; }},
        {"pointer left the window",
         [](HostState& s) { s.input_routing.clipboard_pointer_inside = false; }},
        // An input reset (a hook that found the host busy) purges the queued requests; it says
        // nothing about the window's session.
        {"requests purged by an input reset",
         [](HostState& s) { ++s.surface_bookkeeping.clipboard_generation.surface_gen; }},
        {"focus reported by the host's flag",
         [](HostState& s) {
             s.history_window_focused = true;
             s.input_routing.current_foreground_window = kEditor;
         }},
        {"another surface's requests dropped",
         [](HostState& s) { ++s.surface_bookkeeping.panel_generation.routed_gen; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveWindowHost h;
        const ClipboardSessionSnapshot snapshot = h.captured();
        h.change(c.set);
        EXPECT_TRUE(h.check(snapshot));
    }
}

TEST_F(ClipboardCopySessions, ASnapshotOfAnotherHostStateIsNeverLive) {
    LiveWindowHost other;
    // The same window, token and counters in both hosts: only the identity tells them apart.
    // One host's state lock at a time: the lock order allows no second one inside it.
    const auto token = t.host.state->lock()->clipboard_show_token;
    other.change([&](HostState& s) { s.clipboard_show_token = token; });
    const ClipboardSessionSnapshot mine = captured();
    ASSERT_TRUE(check(mine));
    const auto checked = other.check(mine);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), kStale);

    ClipboardSessionSnapshot forged = mine;
    forged.host = nullptr;
    EXPECT_FALSE(check(forged));
}

TEST_F(ClipboardCopySessions, OnlyTheWindowsOwnRequestsStartASession) {
    struct Case {
        SurfaceRequest request;
        bool counts;
    };
    const std::vector<Case> cases = {
        {request_of(K::RoutedDigit, Json{{"digit", 1}}), true},
        {request_of(K::RoutedKey, Json{{"key", "Enter"}}), true},
        {request_of(K::RoutedTab, Json{{"shift", false}}), true},
        {request_of(K::RoutedBackspace), true},
        {request_of(K::ClipboardRoutingActivated, Json{{"surface", "clipboard"}}), true},
        {request_of(K::RoutedFocusSearch), true},
        {request_of(K::RoutedChar, Json{{"character", "a"}}), true},
        {request_of(K::RoutedEscape), true},
        {request_of(K::SurfaceRoutingActivated, Json{{"surface", "clipboard"}}), true},
        {request_of(K::SurfaceRoutingActivated, Json{{"surface", "panel"}}), false},
        {request_of(K::SurfaceRoutingActivated), false},
        {request_of(K::PanelRoutedKey, Json{{"key", "Enter"}}), false},
        // A press the window takes through its own key handling (its copy shortcut).
        {request_of(K::RoutedKeystroke, Json{{"key", "c"}}), true},
        {request_of(K::ShowClipboard), false},
        {request_of(K::HideClipboard), false},
        {SurfaceRequest{.kind = kSurfaceRequestKindCount}, false},
    };
    const ClipboardSessionSnapshot plain = captured();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.request.kind));
        const auto taken = capture(c.request);
        EXPECT_EQ(taken.has_value(), c.counts);
        if (!taken) {
            EXPECT_EQ(taken.error(), kStale);
        }
        // A snapshot given the request afterwards is judged the same way.
        ClipboardSessionSnapshot carried = plain;
        carried.request = c.request;
        EXPECT_EQ(check(carried).has_value(), c.counts);
    }
}

TEST_F(ClipboardCopySessions, TheRequestMustStillReachTheWindow) {
    struct Case {
        const char* what;
        std::function<void(LiveWindowHost&)> set;
    };
    const std::vector<Case> cases = {
        {"page not ready",
         [](LiveWindowHost& h) {
             h.change([](HostState& s) { s.input_routing.clipboard_page_ready = false; });
         }},
        {"overlay open",
         [](LiveWindowHost& h) {
             h.change([](HostState& s) { s.input_routing.clipboard_spa_overlay_open = true; });
         }},
        {"being moved",
         [](LiveWindowHost& h) {
             h.change([](HostState& s) { s.input_routing.moving_surface = "clipboard"; });
         }},
        {"input reset pending", [](LiveWindowHost& h) { h.t.host.input_busy->store(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveWindowHost h;
        const ClipboardSessionSnapshot keyed = h.captured(request_of(K::RoutedKey));
        const ClipboardSessionSnapshot clicked = h.captured();
        c.set(h);
        EXPECT_FALSE(h.check(keyed));
        EXPECT_FALSE(h.capture(request_of(K::RoutedKey)));
        // A session the user started with the pointer has no request to be refused for.
        EXPECT_TRUE(h.check(clicked));
    }
}

TEST_F(ClipboardCopySessions, NoSessionIsCapturedWhileTheWindowIsNotLive) {
    struct Case {
        const char* what;
        std::function<void(HostState&)> set;
    };
    const std::vector<Case> cases = {
        {"no window registered", [](HostState& s) { s.history_window = 0; }},
        {"hidden", [](HostState& s) { s.input_routing.history_window_visible = false; }},
        {"never attached", [](HostState& s) { s.history_surface_live = false; }},
        {"not in front",
         [](HostState& s) { s.input_routing.current_foreground_window = kBrowser; }},
        {"folded", [](HostState& s) { s.input_routing.clipboard_collapsed = true; }},
        {"dialog open", [](HostState& s) { s.input_routing.clipboard_spa_modal_open = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveWindowHost h;
        h.change(c.set);
        const auto snapshot = h.capture();
        ASSERT_FALSE(snapshot);
        EXPECT_EQ(snapshot.error(), kStale);
    }
    // A host without the window at all (as headless) has nothing to capture.
    InputTestHost bare;
    const auto snapshot = sessions.snapshot_clipboard_session(bare.host, std::nullopt);
    ASSERT_FALSE(snapshot);
    EXPECT_EQ(snapshot.error(), kStale);
}

// The host's own steps around the window over the in-memory desktop, in the order the window's
// synchronisation makes them under X11: the show through remember_paste_target, the window's
// view attached, the window manager's active window recorded as the foreground, then the
// window's own state commands. Copies go through copy_items_in_session with the real service.
struct HostFlow : ClipItemTestHost {
    static constexpr WindowHandle kHistory = 0x100;
    static constexpr WindowHandle kApp = 0x200;

    HostFlow() {
        core.process_mode = std::make_shared<ProcessMode>(nullptr);
        auto services = std::make_shared<HostServices>(*core.services);
        services->clipboard_sessions = std::make_shared<const HostClipboardSessions>();
        services->surfaces = std::make_shared<const QueuedSurfaceRequests>(core, services);
        core.services = services;
        desktop.add_window({.handle = kApp, .rect = {0, 0, 800, 600}, .process_id = 4242});
        desktop.add_window({.handle = kHistory,
                            .rect = {900, 0, 1300, 600},
                            .process_id = platform::SimDesktop::kOwnProcessId});
        desktop.clipboard().copy_from(
            7, {{std::string(platform::kUnicodeTextFormat), wide_nul("before")}});
        core.state->lock()->history_window = kHistory;
        insert(text_clip("a", "first"));
        insert(text_clip("b", "second"));
    }

    static ClipRecord text_clip(std::string id, std::string body) {
        ClipRecord record = test_clip(std::move(id), ClipKind::TextClipItem);
        record.body_text = std::move(body);
        return record;
    }

    // The user in the application presses the hotkey; the window appears and takes the focus.
    void show() {
        desktop.set_foreground(kApp);
        handle_foreground_change(core, focus);
        ASSERT_TRUE(remember_paste_target(core, focus, false, false, 0));
        attach_history_surface(core);
        desktop.set_foreground(kHistory);
        handle_foreground_change(core, focus);
    }

    void window_command(std::string_view command, bool value) {
        (void)handle_window_state_command(core, window_states, command, value, "clipboard");
    }

    Expected<ClipboardSessionSnapshot, std::string> capture() {
        return core.services->clipboard_sessions->snapshot_clipboard_session(core, std::nullopt);
    }

    Expected<Json, std::string> copy(const ClipboardSessionSnapshot& snapshot, std::string id) {
        return copy_items_in_session(core, Json{{"ids", {std::move(id)}}}, snapshot);
    }

    std::string clipboard_text() { return read_clipboard_unicode_text(desktop.clipboard(), false); }

    UnavailableFocusDesktop focus;
    WindowStateStore window_states;
};

class ClipboardCopySessionFlow : public ::testing::Test, protected HostFlow {};

TEST_F(ClipboardCopySessionFlow, ALiveWindowCopiesAndAReShownWindowRefusesTheOldSession) {
    show();
    const auto clicked = capture();
    ASSERT_TRUE(clicked) << clicked.error();
    const auto copied = copy(*clicked, "a");
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(clipboard_text(), "first");

    ASSERT_TRUE(hide_history_window(core));
    const auto while_hidden = copy(*clicked, "b");
    ASSERT_FALSE(while_hidden);
    EXPECT_EQ(while_hidden.error(), kStale);

    show();
    const auto after_reshow = copy(*clicked, "b");
    ASSERT_FALSE(after_reshow);
    EXPECT_EQ(after_reshow.error(), kStale);
    EXPECT_EQ(clipboard_text(), "first");

    const auto again = capture();
    ASSERT_TRUE(again) << again.error();
    ASSERT_TRUE(copy(*again, "b"));
    EXPECT_EQ(clipboard_text(), "second");
}

TEST_F(ClipboardCopySessionFlow, TheWindowsOwnReportsEndTheSession) {
    struct Case {
        const char* what;
        std::function<void(HostFlow&)> act;
    };
    const std::vector<Case> cases = {
        {"folded", [](HostFlow& h) { h.window_command("setCollapsed", true); }},
        {"dialog opened", [](HostFlow& h) { h.window_command("setSpaModalOpen", true); }},
        {"dialog opened and closed",
         [](HostFlow& h) {
             h.window_command("setSpaModalOpen", true);
             h.window_command("setSpaModalOpen", false);
         }},
        {"another application in front",
         [](HostFlow& h) {
             h.desktop.set_foreground(kApp);
             handle_foreground_change(h.core, h.focus);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostFlow h;
        h.show();
        const auto clicked = h.capture();
        ASSERT_TRUE(clicked) << clicked.error();
        c.act(h);
        const auto copied = h.copy(*clicked, "a");
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error(), kStale);
        EXPECT_EQ(h.clipboard_text(), "before");
    }
}

// A window of this process standing in for the history window: a plain top-level window that
// the window manager frames and activates like any other.
class OwnTopLevelWindow {
public:
    OwnTopLevelWindow() : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
        xcb_connection_t* c = connection_.get();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window_ = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, 700, 100, 300, 400, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const std::string title = "QmCopySessionHistory";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        xcb_map_window(c, window_);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    WindowHandle window() const { return window_; }
    std::string text() const { return std::to_string(window_); }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    xcb_window_t window_ = 0;
};

// The host over the X11 desktop (scripts/with-xvfb): an xterm is the application the user works
// in, and xdotool plays the user showing the history window, right-clicking in it, hiding it and
// going back to the terminal. The host's steps are those the window's synchronisation makes.
class CopySessionDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open_x11_host(sim_, desktop_, host_));
        auto services = std::make_shared<HostServices>(*host_.services);
        services->clipboard_sessions = std::make_shared<const HostClipboardSessions>();
        services->surfaces = std::make_shared<const QueuedSurfaceRequests>(host_, services);
        host_.services = services;
        host_.state->lock()->history_window = history_.window();
        xterm_ = std::make_unique<CheckedXterm>(XtermOptions{.klass = "QmCopySession"});
        ASSERT_TRUE(xterm_->ready());
        ASSERT_TRUE(poll_until([&] { return foreground() == xterm_->window(); }));
        handle_foreground_change(host_, focus_);
    }

    WindowHandle foreground() const { return desktop_.windows->foreground_window(); }

    // The window manager's active window became `window`; the next pass records it.
    void wait_in_front(WindowHandle window) {
        ASSERT_TRUE(poll_until([&] { return foreground() == window; }));
        handle_foreground_change(host_, focus_);
    }

    // The hotkey in the terminal: the host shows the window, which maps and takes the focus.
    void show_history() {
        ASSERT_TRUE(remember_paste_target(host_, focus_, false, false, 0));
        run("xdotool windowmap --sync " + history_.text());
        run("xdotool windowactivate --sync " + history_.text());
        attach_history_surface(host_);
        ASSERT_NO_FATAL_FAILURE(wait_in_front(history_.window()));
    }

    void right_click_in_history() {
        run("xdotool mousemove --window " + history_.text() + " 40 60 click 3");
        handle_foreground_change(host_, focus_);
    }

    Expected<ClipboardSessionSnapshot, std::string> capture() {
        return host_.services->clipboard_sessions->snapshot_clipboard_session(host_, std::nullopt);
    }
    Expected<void, std::string> check(const ClipboardSessionSnapshot& snapshot) {
        const auto state = host_.state->lock();
        return host_.services->clipboard_sessions->check_clipboard_copy_session(host_, *state,
                                                                                snapshot);
    }

    platform::SimDesktop sim_;
    platform::x11::X11Desktop desktop_;
    HostCore host_;
    UnavailableFocusDesktop focus_;
    OwnTopLevelWindow history_;
    std::unique_ptr<CheckedXterm> xterm_;
};

TEST_F(CopySessionDesktop, TheWindowTheUserRightClickedInIsLiveUntilItIsHidden) {
    ASSERT_NO_FATAL_FAILURE(show_history());
    right_click_in_history();
    const auto clicked = capture();
    ASSERT_TRUE(clicked) << clicked.error();
    EXPECT_TRUE(check(*clicked));

    ASSERT_TRUE(hide_history_window(host_));
    run("xdotool windowunmap --sync " + history_.text());
    ASSERT_NO_FATAL_FAILURE(wait_in_front(xterm_->window()));
    EXPECT_FALSE(check(*clicked));

    ASSERT_NO_FATAL_FAILURE(show_history());
    right_click_in_history();
    EXPECT_FALSE(check(*clicked));
    const auto again = capture();
    ASSERT_TRUE(again) << again.error();

    // Back in the terminal: the window stays shown behind it, but the user has left it.
    run("xdotool windowactivate --sync " + xterm_->window_text());
    ASSERT_NO_FATAL_FAILURE(wait_in_front(xterm_->window()));
    const auto left = check(*again);
    ASSERT_FALSE(left);
    EXPECT_EQ(left.error(), kStale);
}

}  // namespace
}  // namespace qm::test::copy_sessions
