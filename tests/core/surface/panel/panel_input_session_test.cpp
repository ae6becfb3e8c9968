// The favorite panel's input session over the simulated desktop: the host state changes between
// the capture and the check, as the user (or another surface) changes it between the click on a
// tile and the paste.

#include "core/favorites/panel/service/panel_input_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "core/host/host_core.h"
#include "core/input/target/paste_target.h"
#include "core/menu/super_menu_state_record.h"
#include "core/surface/service/surface_queue_service.h"
#include "tests/core/surface/panel/panel_test_host.h"
#include "tests/support/scoped_ui_language.h"

namespace qm::test {
namespace {

using K = SurfaceRequestKind;

const std::string kMoved = "粘贴目标已变化，已停止输入。";

class PanelInputSessionTest : public ::testing::Test, protected PanelTestHost {};

// Changes the panel's state as the host does: inside the HostState lock.
template <typename F>
void change_panel(PanelTestHost& h, F&& f) {
    h.change([&](HostState&) { f(*h.t.host.panel->lock()); });
}

TEST_F(PanelInputSessionTest, AStrictCaptureFallsBackFromTheRecentWindowsToTheRememberedTarget) {
    // The panel in front: the newest external window of the recent list.
    t.host.foreground->remember_foreground_window(kBrowser);
    t.host.foreground->remember_foreground_window(kEditor);
    PanelInputSession session = capture(true);
    EXPECT_EQ(session.target, (InputTarget{kEditor, kOtherProcess}));
    EXPECT_EQ(session.panel_window, kPanelWindow);
    EXPECT_EQ(session.folder_id, std::optional<std::string>("folder-a"));
    EXPECT_EQ(session.active_input_surface, std::optional<std::string>("panel"));
    EXPECT_TRUE(session.fake_focus);

    // An external window in front is the target itself.
    t.desktop.set_foreground(kBrowser);
    EXPECT_EQ(capture(true).target, (InputTarget{kBrowser, kOtherProcess + 1}));
}

TEST_F(PanelInputSessionTest, WithoutRecentWindowsTheRememberedTargetOrNothing) {
    change([](HostState& s) { s.input_routing.last_external_window = kBrowser; });
    EXPECT_EQ(capture(true).target, (InputTarget{kBrowser, kOtherProcess + 1}));

    change([](HostState& s) { s.input_routing.last_external_window = 0; });
    const auto strict = resolve_panel_paste_target(t.host, std::nullopt, true);
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error(), kNoInputTargetText);
    const PanelInputSession loose = capture(false);
    EXPECT_FALSE(loose.target);
    EXPECT_TRUE(check_panel_input_session(t.host, loose));

    // A remembered window that is gone: the strict capture fails with the capture's text, the
    // loose one has no target.
    change([](HostState& s) { s.input_routing.last_external_window = 0x999; });
    EXPECT_FALSE(resolve_panel_paste_target(t.host, std::nullopt, true));
    EXPECT_FALSE(capture(false).target);
}

TEST_F(PanelInputSessionTest, HeadlessTakesTheRememberedTargetWhateverIsInFront) {
    t.host.process_mode->set_headless();
    t.host.foreground->remember_foreground_window(kEditor);
    t.desktop.set_foreground(kEditor);
    change([](HostState& s) { s.input_routing.last_external_window = kBrowser; });
    const PanelInputSession session = capture(true);
    EXPECT_EQ(session.target->window, kBrowser);
    EXPECT_EQ(panel_foreground_window(t.host), 0u);
}

TEST_F(PanelInputSessionTest, TheTargetRulePassesTheTargetThePanelAndNothing) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    t.host.foreground->remember_foreground_window(kEditor);
    const PanelInputSession session = capture(true);
    EXPECT_TRUE(check_panel_paste_target(session, kEditor));
    EXPECT_TRUE(check_panel_paste_target(session, kPanelWindow));
    EXPECT_TRUE(check_panel_paste_target(session, 0));
    const auto moved = check_panel_paste_target(session, kBrowser);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), kMoved);
    const auto none = check_panel_paste_target(PanelInputSession{}, kEditor);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), kNoInputTargetText);
}

TEST_F(PanelInputSessionTest, AStrictCaptureWithAnotherOfOurWindowsInFrontStops) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // The history window in front: the target comes from the recent list, and the window in
    // front is neither the target nor the panel.
    t.host.foreground->remember_foreground_window(kEditor);
    t.desktop.set_foreground(kHistoryWindow);
    const auto strict = resolve_panel_paste_target(t.host, std::nullopt, true);
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error(), kMoved);
    // A tile click does not need the target yet.
    EXPECT_EQ(capture(false).target, (InputTarget{kEditor, kOtherProcess}));
}

TEST_F(PanelInputSessionTest, EveryChangeOfThePanelsShowingEndsTheSession) {
    struct Case {
        const char* what;
        std::function<void(PanelTestHost&)> act;
    };
    const Case cases[] = {
        {"panel hidden", [](PanelTestHost& h) { set_panel_visible_flag(h.t.host, false); }},
        {"panel re-shown",
         [](PanelTestHost& h) {
             set_panel_visible_flag(h.t.host, false);
             set_panel_visible_flag(h.t.host, true);
         }},
        {"panel no longer visible",
         [](PanelTestHost& h) {
             change_panel(h, [](PanelState& p) { p.window_visible = false; });
         }},
        {"moved to another folder",
         [](PanelTestHost& h) {
             ASSERT_TRUE(record_panel_navigation(h.t.host, h.presentation(), kPanelWindow, true,
                                                 " folder-b "));
         }},
        {"another surface took the keyboard",
         [](PanelTestHost& h) {
             h.change([](HostState& s) { s.input_routing.keyboard_focus_surface = "clipboard"; });
         }},
        {"fake focus lost",
         [](PanelTestHost& h) { change_panel(h, [](PanelState& p) { p.fake_focus = false; }); }},
        {"shown without focus",
         [](PanelTestHost& h) {
             change_panel(h, [](PanelState& p) { p.shown_without_focus = true; });
         }},
        {"routed keys purged",
         [](PanelTestHost& h) {
             h.change([](HostState& s) { discard_panel_surface_requests(s); });
         }},
        {"panel overlay opened",
         [](PanelTestHost& h) {
             change_panel(h, [](PanelState& p) { p.spa_overlay_open = true; });
         }},
        {"panel owns the key route",
         [](PanelTestHost& h) {
             h.change([](HostState& s) { s.input_routing.route_owner_surface = "panel"; });
         }},
        {"super menu opened",
         [](PanelTestHost& h) { h.t.host.services->super_menu->lock()->super_menu_open = true; }},
        {"quick paste opened",
         [](PanelTestHost& h) { h.t.host.quick_paste->lock()->visible = true; }},
        {"history window inactive",
         [](PanelTestHost& h) {
             h.change([](HostState& s) { s.history_window_active = false; });
         }},
        {"panel window re-registered",
         [](PanelTestHost& h) { h.change([](HostState& s) { s.panel_window = 0x411; }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelTestHost fresh;
        fresh.t.host.foreground->remember_foreground_window(kEditor);
        const PanelInputSession session = fresh.capture(true);
        ASSERT_TRUE(check_panel_input_session(fresh.t.host, session));
        c.act(fresh);
        const auto checked = check_panel_input_session(fresh.t.host, session);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error(), panel_session_stale_text());
    }
}

TEST_F(PanelInputSessionTest, SomeChangesLeaveTheSessionLive) {
    t.host.foreground->remember_foreground_window(kEditor);
    const PanelInputSession session = capture(true);
    // A report of the same folder, of the pseudo folder and of a blank one.
    EXPECT_TRUE(record_panel_navigation(t.host, presentation(), kPanelWindow, true, "folder-a"));
    EXPECT_TRUE(record_panel_navigation(t.host, presentation(), kPanelWindow, false,
                                        "__oru:detached-orphans"));
    EXPECT_TRUE(record_panel_navigation(t.host, presentation(), kPanelWindow, false, "  "));
    // A no-focus session of the history window while the panel has the fake focus.
    change([](HostState& s) {
        s.input_routing.history_window_visible = true;
        s.input_routing.clipboard_no_focus_session = true;
    });
    EXPECT_TRUE(check_panel_input_session(t.host, session));
    // Without the fake focus it ends the session.
    change_panel(*this, [](PanelState& p) { p.fake_focus = false; });
    PanelInputSession unfocused = session;
    unfocused.fake_focus = false;
    EXPECT_FALSE(check_panel_input_session(t.host, unfocused));
}

TEST_F(PanelInputSessionTest, ASessionOfAnotherHostNeverPasses) {
    t.host.foreground->remember_foreground_window(kEditor);
    const PanelInputSession session = capture(true);
    PanelTestHost other;
    const auto checked = check_panel_input_session(other.t.host, session);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), panel_session_stale_text());
}

TEST_F(PanelInputSessionTest, OnlyAPanelRequestStillAcceptedStartsASession) {
    t.host.foreground->remember_foreground_window(kEditor);
    // The panel takes routed keys while it is shown without focus and holds the fake focus.
    change_panel(*this, [](PanelState& p) { p.shown_without_focus = true; });
    const SurfaceRequestEnvelope panel_key = take(K::PanelRoutedKey, Json{{"key", "Enter"}});
    const auto session = resolve_panel_paste_target(t.host, panel_key, true);
    ASSERT_TRUE(session) << session.error();

    const SurfaceRequestEnvelope activation =
        take(K::SurfaceRoutingActivated, Json{{"surface", "panel"}});
    EXPECT_TRUE(resolve_panel_paste_target(t.host, activation, true));

    for (const SurfaceRequestEnvelope& foreign :
         {take(K::RoutedKey, Json{{"key", "Enter"}}),
          take(K::SurfaceRoutingActivated, Json{{"surface", "main"}})}) {
        const auto refused = resolve_panel_paste_target(t.host, foreign, false);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), panel_session_stale_text());
    }

    // The panel moves to another folder: the request it acted on goes stale with the session.
    ASSERT_TRUE(record_panel_navigation(t.host, presentation(), kPanelWindow, false, "folder-b"));
    const auto checked = check_panel_input_session(t.host, *session);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), panel_session_stale_text());
}

TEST_F(PanelInputSessionTest, NavigationReportsOfAnotherShowingOrWindowAreIgnored) {
    const std::uint64_t generation = presentation();
    EXPECT_FALSE(record_panel_navigation(t.host, generation + 1, kPanelWindow, true, "folder-b"));
    EXPECT_FALSE(record_panel_navigation(t.host, generation, 0x411, true, "folder-b"));
    EXPECT_FALSE(record_panel_navigation(t.host, generation, 0, true, "folder-b"));
    change([](HostState& s) { s.surface_bookkeeping.panel_window_open = false; });
    EXPECT_FALSE(record_panel_navigation(t.host, generation, kPanelWindow, true, "folder-b"));
    const auto state = t.host.state->lock();
    const auto panel = t.host.panel->lock();
    EXPECT_EQ(panel->folder_id, std::optional<std::string>("folder-a"));
    EXPECT_FALSE(panel->can_go_back);
}

TEST_F(PanelInputSessionTest, ANewFolderDropsTheQueuedPanelRequestsTheSameFolderKeepsThem) {
    const auto queue_panel_key = [&] {
        auto state = t.host.state->lock();
        push_surface_request(
            t.host, *state,
            SurfaceRequest{.kind = kind_byte(K::PanelRoutedKey), .payload = Json{{"key", "Enter"}}},
            false);
    };
    queue_panel_key();
    ASSERT_TRUE(record_panel_navigation(t.host, presentation(), kPanelWindow, true,
                                        "__oru:detached-orphans"));
    ASSERT_TRUE(record_panel_navigation(t.host, presentation(), kPanelWindow, true, "folder-a"));
    EXPECT_EQ(queued_kinds(*t.host.state->lock()),
              std::vector<std::uint8_t>{kind_byte(K::PanelRoutedKey)});
    ASSERT_TRUE(record_panel_navigation(t.host, presentation(), kPanelWindow, false, "folder-b"));
    const auto state = t.host.state->lock();
    EXPECT_TRUE(queued_kinds(*state).empty());
    const auto panel = t.host.panel->lock();
    EXPECT_EQ(panel->folder_id, std::optional<std::string>("folder-b"));
    EXPECT_FALSE(panel->can_go_back);
}

TEST_F(PanelInputSessionTest, TheStateReportKeepsItsKeysInOrder) {
    change_panel(*this, [](PanelState& p) { p.presentation_generation = 7; });
    change([](HostState& s) {
        s.surface_bookkeeping.panel_generation = {.surface_gen = 3, .routed_gen = 4};
    });
    EXPECT_EQ(panel_state_json(t.host).dump(),
              R"({"visible":true,"noFocus":false,"fakeFocus":true,"hwnd":1024,)"
              R"("folderId":"folder-a","presentationGeneration":7,"windowInputGeneration":3,)"
              R"("inputGeneration":4})");

    PanelTestHost bare;
    bare.change([&](HostState& s) {
        s.panel_window = 0;
        bare.t.host.panel->lock()->folder_id.reset();
    });
    const Json empty = panel_state_json(bare.t.host);
    EXPECT_EQ(empty["hwnd"], 0);
    EXPECT_TRUE(empty["folderId"].is_null());
}

}  // namespace
}  // namespace qm::test
