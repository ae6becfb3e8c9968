// The history window's paste session over the simulated desktop: the host state is changed
// between resolving the session and checking it again, as the user would between the click and
// the input.

#include "core/input/service/paste_session/clipboard_paste_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/config/ui_language/unavailable.h"
#include "core/input/target/paste_target.h"
#include "core/surface/service/surface_queue_service.h"
#include "tests/core/input/service/input_test_host.h"
#include "tests/core/surface/surface_test_host.h"

namespace qm::test {
namespace {

using K = SurfaceRequestKind;

const std::string kStale(kPasteSessionStaleText);

// The history window shown, active and focused in front of an editor the user came from.
struct PasteSessionHost {
    // The fake's callbacks capture this, so a host must stay where it was built and must not be
    // copied or moved. The editor is noted as the foreground first and the history window is then
    // put in front, as when the user opens it from the editor.
    PasteSessionHost() {
        add_editor_browser_and_history_window(t.desktop);
        t.host.foreground->remember_foreground_window(kEditor);
        t.desktop.set_foreground(kHistoryWindow);

        // The clipboard service's session record and check, as a test sets them.
        sessions->on_snapshot_clipboard_session =
            [this](const HostCore&, const std::optional<SurfaceRequest>& request)
            -> Expected<ClipboardSessionSnapshot, std::string> {
            // Read at each call, not when the callback is set, so a test can set or clear the
            // error after construction.
            if (snapshot_error) {
                return std::unexpected(*snapshot_error);
            }
            // Hands back the request it was asked with and a fixed token, by which a test can tell
            // that the record came from here.
            return ClipboardSessionSnapshot{.request = request, .session_token = "token"};
        };
        sessions->on_check_clipboard_copy_session =
            [this](const HostCore&, const HostState&,
                   const ClipboardSessionSnapshot&) -> Expected<void, std::string> {
            if (check_error) {
                return std::unexpected(*check_error);
            }
            return {};
        };
        // The bundle is copied, changed and swapped in whole; the other services in it stay the
        // ones the host was built with.
        auto services = std::make_shared<HostServices>(*t.host.services);
        services->clipboard_sessions = sessions;
        t.host.services = services;

        // Held to the end of the constructor. The state now meets the conditions that the
        // staleness cases later break one by one, so a session resolved from an untouched host
        // passes its check.
        auto state = t.host.state->lock();
        state->history_window = kHistoryWindow;
        state->history_window_active = true;
        state->history_window_focused = true;
        // The two revisions start at different values, so a session that noted one for the other
        // would show in the comparison with 3.
        state->clipboard_input_revision = 3;
        state->clipboard_presentation_revision = 5;
        // Only the first byte is set. The show token case changes byte 15 instead, so that session
        // goes stale only if the comparison runs over the whole token.
        state->clipboard_show_token[0] = 0x42;
        InputRoutingState& r = state->input_routing;
        r.history_window_visible = true;
        r.clipboard_page_ready = true;
        r.current_foreground_window = kEditor;
        r.last_external_window = kEditor;
    }

    // The lock ends with the call, so the check that follows finds the state free.
    template <typename F>
    void change(F&& f) {
        auto state = t.host.state->lock();
        f(*state);
    }

    // Puts a request through the host's queue and takes it out again, so the envelope carries
    // whatever the queue gave it on the way. An empty queue yields a default envelope.
    SurfaceRequestEnvelope take(SurfaceRequestKind kind, Json payload = Json()) {
        {
            // The inner block gives the lock back before the take, which is handed the host alone.
            auto state = t.host.state->lock();
            push_surface_request(
                t.host, *state, SurfaceRequest{.kind = kind_byte(kind), .payload = payload}, false);
        }
        return take_next_surface_request(t.host).value_or(SurfaceRequestEnvelope{});
    }

    // A failure to resolve is recorded and the test goes on with an empty session. The macro
    // evaluates the streamed part only on failure, so error() is not asked of a result that holds
    // a session.
    ClipboardPasteSession resolved() {
        auto session = resolve_clipboard_paste_target(t.host, std::nullopt);
        EXPECT_TRUE(session) << session.error();
        return session.value_or(ClipboardPasteSession{});
    }

    // Locks the state for this one expression, so it is called with the state unlocked.
    std::uint64_t operations() { return t.host.state->lock()->clipboard_operations_in_progress; }

    InputTestHost t;
    std::shared_ptr<FakeClipboardSessions> sessions = std::make_shared<FakeClipboardSessions>();
    // While set, taking the session record fails with this text; empty lets it succeed.
    std::optional<std::string> snapshot_error;
    // The same for the check that the session still holds. It can be set and cleared between two
    // calls in one test.
    std::optional<std::string> check_error;
};

// GoogleTest builds a new fixture, and with it a new host, for every test, so no revision or flag
// carries over. A test that needs a second host makes a PasteSessionHost of its own.
class ClipboardPasteSessionTest : public ::testing::Test, protected PasteSessionHost {};

TEST_F(ClipboardPasteSessionTest, AResolvedSessionTargetsTheWindowTheUserCameFrom) {
    const ClipboardPasteSession session = resolved();
    // The target pairs the handle with its process, which later tells a reused handle from the
    // same window.
    EXPECT_EQ(session.target, (InputTarget{kEditor, kOtherProcess}));
    EXPECT_EQ(session.history_window, kHistoryWindow);
    EXPECT_EQ(session.clipboard_input_revision, 3u);
    EXPECT_EQ(session.current_foreground_window, kEditor);

    // The window itself or the target in front is fine; a third application is not.
    EXPECT_TRUE(verify_paste_session(t.host, session, kHistoryWindow));
    EXPECT_TRUE(verify_paste_session(t.host, session, kEditor));
    // No window in front, given as 0, is accepted as well.
    EXPECT_TRUE(verify_paste_session(t.host, session, 0));
    const auto moved = verify_paste_session(t.host, session, kBrowser);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), kPasteTargetMovedText);
}

TEST_F(ClipboardPasteSessionTest, ASessionGoesStaleWithAnyChangeOfTheWindowsShowing) {
    // The first setter is called for each row. The other two stay null unless the change lies in
    // the state of the panel or of the quick paste, which have locks apart from the host state.
    struct Case {
        const char* what;
        std::function<void(HostState&)> set;
        std::function<void(PanelState&)> set_panel = nullptr;
        std::function<void(QuickPasteSession&)> set_quick_paste = nullptr;
    };
    // A row breaks one condition and leaves the rest as the host was built, so a row that still
    // passed would point at the one condition that is not compared.
    const Case cases[] = {
        {"re-registered window", [](HostState& s) { s.history_window = 0x101; }},
        {"input revision", [](HostState& s) { ++s.clipboard_input_revision; }},
        {"presentation revision", [](HostState& s) { ++s.clipboard_presentation_revision; }},
        {"show token", [](HostState& s) { s.clipboard_show_token[15] = 1; }},
        {"foreground", [](HostState& s) { s.input_routing.current_foreground_window = kBrowser; }},
        {"hidden", [](HostState& s) { s.input_routing.history_window_visible = false; }},
        {"inactive", [](HostState& s) { s.history_window_active = false; }},
        {"unfocused", [](HostState& s) { s.history_window_focused = false; }},
        {"folded", [](HostState& s) { s.input_routing.clipboard_collapsed = true; }},
        {"tucked", [](HostState& s) { s.input_routing.clipboard_edge_hidden = true; }},
        {"dialog", [](HostState& s) { s.input_routing.clipboard_spa_modal_open = true; }},
        {"overlay", [](HostState& s) { s.input_routing.clipboard_spa_overlay_open = true; }},
        {"route owner", [](HostState& s) { s.input_routing.route_owner_surface = "clipboard"; }},
        {"editing", [](HostState& s) { s.input_routing.clipboard_editing = true; }},
        {"panel in front", [](HostState&) {},
         [](PanelState& p) {
             // Both flags are needed: a panel that is visible but not in front leaves the session
             // valid, as the next test shows.
             p.window_visible = true;
             p.front_surface = true;
         }},
        {"quick paste", [](HostState&) {}, nullptr, [](QuickPasteSession& q) { q.visible = true; }},
    };
    for (const Case& c : cases) {
        // A new host for each row, since the change of one row would make the next row's session
        // stale before its own change.
        PasteSessionHost fresh;
        const ClipboardPasteSession session = fresh.resolved();
        // Passing here first ties the refusal below to the change made in between.
        ASSERT_TRUE(verify_paste_session(fresh.t.host, session, 0)) << c.what;
        fresh.change(c.set);
        if (c.set_panel) {
            c.set_panel(*fresh.t.host.panel->lock());
        }
        if (c.set_quick_paste) {
            c.set_quick_paste(*fresh.t.host.quick_paste->lock());
        }
        // The editor is the target and so an accepted foreground; the refusal therefore has to be
        // the stale one and not the one for a moved target.
        const auto checked = verify_paste_session(fresh.t.host, session, kEditor);
        ASSERT_FALSE(checked) << c.what;
        EXPECT_EQ(checked.error(), kStale) << c.what;
    }
}

TEST_F(ClipboardPasteSessionTest, ThePanelMerelyShownOrASessionOfAnotherHostAreToldApart) {
    const ClipboardPasteSession session = resolved();
    t.host.panel->lock()->window_visible = true;
    EXPECT_TRUE(verify_paste_session(t.host, session, 0));

    // Built with the same handles, revisions and token as the first host, so equal values alone do
    // not make a session valid here.
    PasteSessionHost other;
    const auto foreign = verify_paste_session(other.t.host, session, 0);
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error(), kStale);
}

TEST_F(ClipboardPasteSessionTest, TheAskingRequestMustBeTheHistoryWindowsAndStillAccepted) {
    // The queue accepted this request, but its kind does not count as the history window asking.
    const SurfaceRequestEnvelope show = take(K::ShowClipboard);
    const auto refused = resolve_clipboard_paste_target(t.host, show);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kStale);
    // The right kind, but routed for the panel: the surface named in the payload decides.
    const SurfaceRequestEnvelope panel =
        take(K::SurfaceRoutingActivated, Json{{"surface", "panel"}});
    EXPECT_FALSE(resolve_clipboard_paste_target(t.host, panel));

    const SurfaceRequestEnvelope activation =
        take(K::SurfaceRoutingActivated, Json{{"surface", "clipboard"}});
    const auto session = resolve_clipboard_paste_target(t.host, activation);
    ASSERT_TRUE(session) << session.error();
    EXPECT_TRUE(verify_paste_session(t.host, *session, 0));

    // The window's routed requests were purged (it was hidden and shown again) meanwhile.
    change([this](HostState& s) { discard_surface_requests(t.host, s, "clipboard"); });
    // The purge is the only step since the check that passed, so a session made for a request
    // lasts only while that request is still accepted.
    const auto stale = verify_paste_session(t.host, *session, 0);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error(), kStale);
}

TEST_F(ClipboardPasteSessionTest, HeadlessTheLastExternalWindowIsTakenUnchecked) {
    t.host.process_mode->set_headless();
    // No window with this handle is added to the desktop. The target is made from it all the same,
    // with process 0.
    change([](HostState& s) { s.input_routing.last_external_window = 0x999; });
    const ClipboardPasteSession session = resolved();
    EXPECT_EQ(session.target, (InputTarget{0x999, 0}));
    // Headless mode does not lift the staleness conditions altogether: an open quick paste still
    // refuses the session.
    t.host.quick_paste->lock()->visible = true;
    EXPECT_FALSE(verify_paste_session(t.host, session, 0));
}

TEST_F(ClipboardPasteSessionTest, WithoutATargetWindowNoSessionIsMade) {
    t.desktop.remove_window(kEditor);
    // Both the window and the stored handle have to go, since the constructor made the editor
    // known in both places.
    change([](HostState& s) { s.input_routing.last_external_window = 0; });
    const auto session = resolve_clipboard_paste_target(t.host, std::nullopt);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(), kNoInputTargetText);
}

TEST_F(ClipboardPasteSessionTest, ARememberedTargetHoldsAnOperationUntilItIsDropped) {
    {
        const auto context = remember_surface_paste_target(t.host, std::nullopt);
        ASSERT_TRUE(context) << context.error();
        EXPECT_EQ(context->target, (InputTarget{kEditor, kOtherProcess}));
        EXPECT_EQ(context->session.session_token, "token");
        EXPECT_EQ(operations(), 1u);
        // The copy lives as long as the original, so the count below is 0 only once both have let
        // the operation go.
        const SurfacePasteContext copy = *context;
        EXPECT_TRUE(verify_clipboard_session_target(t.host, copy));
    }
    EXPECT_EQ(operations(), 0u);
}

TEST_F(ClipboardPasteSessionTest, ARememberedTargetFailsWithTheFirstFailingCheck) {
    // The clipboard service's refusal comes back word for word, and the failed attempt leaves no
    // operation counted.
    check_error = "剪贴板操作会话已失效，已停止复制。";
    const auto checked = remember_surface_paste_target(t.host, std::nullopt);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), *check_error);
    EXPECT_EQ(operations(), 0u);

    check_error.reset();
    const auto context = remember_surface_paste_target(t.host, std::nullopt);
    ASSERT_TRUE(context);
    // The editor closed and another process's window took its handle.
    t.desktop.remove_window(kEditor);
    // The handle alone would still match; only the process id, kOtherProcess + 7, tells that this
    // is not the remembered window.
    t.desktop.add_window(
        {.handle = kEditor, .rect = {0, 0, 800, 600}, .process_id = kOtherProcess + 7});
    const auto gone = verify_clipboard_session_target(t.host, *context);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), kTargetChangedText);
}

TEST_F(ClipboardPasteSessionTest, WithoutTheClipboardServiceNothingIsRemembered) {
    auto services = std::make_shared<HostServices>(*t.host.services);
    // Takes the place of the fake that the constructor put into the bundle, again by swapping in a
    // changed copy.
    services->clipboard_sessions = std::make_shared<const UnavailableClipboardSessions>();
    t.host.services = services;
    const auto context = remember_surface_paste_target(t.host, std::nullopt);
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error(), operation_unavailable_message("The history window's session check"));
    EXPECT_EQ(operations(), 0u);
}

}  // namespace
}  // namespace qm::test
