#include "core/menu/service/menu_session_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/input/service/route_ownership.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/keyboard_hooks/menu_keyboard_hooks.h"
#include "core/menu/service/menu_keyboard_session.h"
#include "core/menu/super_menu_state_record.h"
#include "tests/core/surface/menu/menu_test_host.h"

namespace qm {
namespace {

using test::kMenuEditor;
using test::kMenuEditorProcess;
using test::kMenuGeneration;
using test::kMenuOtherApp;
using test::kMenuWindow;

class MenuSessionChecks : public ::testing::Test {
protected:
    HostCore& host() { return fixture_.host(); }
    HostState& unlocked_state() { return *host().state->lock(); }

    test::MenuTestHost fixture_;
};

TEST_F(MenuSessionChecks, EveryReasonASessionIsNoLongerLiveEndsItWithOneMessage) {
    struct Case {
        const char* name;
        std::function<void(test::MenuTestHost&, MenuSession&)> arrange;
    };
    const auto other_host = std::make_shared<Guarded<HostState>>();
    const std::vector<Case> cases = {
        {"captured on another host",
         [&](test::MenuTestHost&, MenuSession& s) {
             s.host = std::weak_ptr<const void>(other_host);
         }},
        {"another menu window",
         [](test::MenuTestHost&, MenuSession& s) { s.menu_window = kMenuWindow + 1; }},
        {"no menu window", [](test::MenuTestHost&, MenuSession& s) { s.menu_window = 0; }},
        {"the menu service ended the session",
         [](test::MenuTestHost& t, MenuSession&) { (void)t.sessions->close_menu_session("s1"); }},
        {"the history window is no longer active",
         [](test::MenuTestHost& t, MenuSession&) {
             t.host().state->lock()->history_window_active = false;
         }},
        {"the menu was closed",
         [](test::MenuTestHost& t, MenuSession&) {
             t.host().services->super_menu->lock()->super_menu_open = false;
         }},
        {"the menu shows another session",
         [](test::MenuTestHost& t, MenuSession&) {
             t.sessions->open_session("s2", {.source_window = kMenuEditor});
             t.show_menu("s2", kMenuGeneration);
         }},
        {"the menu was shown anew (new generation)",
         [](test::MenuTestHost& t, MenuSession&) { t.show_menu("s1", kMenuGeneration + 1); }},
        {"the service reports another source window",
         [](test::MenuTestHost& t, MenuSession&) {
             t.sessions->open_session("s1", {.source_window = kMenuOtherApp});
         }},
        {"the service holds no source window any more",
         [](test::MenuTestHost& t, MenuSession&) { t.sessions->open_session("s1", {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MenuTestHost t;
        MenuSession session = t.menu_session();
        ASSERT_TRUE(validate_menu_session(HostSuperMenuCalls(t.host()), session).has_value());
        c.arrange(t, session);

        const auto result = validate_menu_session(HostSuperMenuCalls(t.host()), session);

        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), kMenuSessionEndedText);
        EXPECT_FALSE(menu_session_alive(HostSuperMenuCalls(t.host()), session));
    }
}

TEST_F(MenuSessionChecks, ARegistryEntryWithoutASourceWindowValidatesASessionThatRecordedNone) {
    fixture_.sessions->open_session("s1", {});
    MenuSession session = fixture_.menu_session();
    session.source_window.reset();
    EXPECT_TRUE(validate_menu_session(HostSuperMenuCalls(host()), session).has_value());
}

TEST_F(MenuSessionChecks, CaptureTakesTheSourceWindowAsTheTarget) {
    const auto session = capture_menu_paste_target(HostSuperMenuCalls(host()), "s1",
                                                   kMenuGeneration, kMenuWindow, true);
    ASSERT_TRUE(session.has_value()) << session.error();
    EXPECT_EQ(session->target, (InputTarget{kMenuEditor, kMenuEditorProcess}));
    EXPECT_EQ(session->source_window, kMenuEditor);
    EXPECT_FALSE(session->key_mode.has_value());
    EXPECT_TRUE(menu_session_belongs_to(*session, host().state));
}

TEST_F(MenuSessionChecks, CaptureWithoutASourceWindowFailsOnlyWhenStrict) {
    fixture_.sessions->open_session("s1", {});

    const auto strict = capture_menu_paste_target(HostSuperMenuCalls(host()), "s1", kMenuGeneration,
                                                  kMenuWindow, true);
    ASSERT_FALSE(strict.has_value());
    EXPECT_EQ(strict.error(), kNoInputTargetText);

    const auto lax = capture_menu_paste_target(HostSuperMenuCalls(host()), "s1", kMenuGeneration,
                                               kMenuWindow, false);
    ASSERT_TRUE(lax.has_value()) << lax.error();
    EXPECT_FALSE(lax->target.has_value());
}

// A menu opened by its hotkey records the application it was opened over as the session's
// target and no source; after a category switch the source is the menu's own window. Either
// way the paste goes to the target.
TEST_F(MenuSessionChecks, CaptureTakesTheSessionsTargetWindowBeforeItsSource) {
    for (const std::optional<std::uint64_t> source :
         {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(kMenuWindow)}) {
        SCOPED_TRACE(source ? "own window as the source" : "no source");
        fixture_.sessions->open_session("s1",
                                        {.source_window = source, .target_window = kMenuEditor});
        const auto strict = capture_menu_paste_target(HostSuperMenuCalls(host()), "s1",
                                                      kMenuGeneration, kMenuWindow, true);
        ASSERT_TRUE(strict.has_value()) << strict.error();
        EXPECT_EQ(strict->target, (InputTarget{kMenuEditor, kMenuEditorProcess}));
        EXPECT_EQ(strict->source_window, source);
    }
}

TEST_F(MenuSessionChecks, CaptureOfAnUnknownSessionLeaksTheServicesMessage) {
    const auto session = capture_menu_paste_target(HostSuperMenuCalls(host()), "gone",
                                                   kMenuGeneration, kMenuWindow, false);
    ASSERT_FALSE(session.has_value());
    EXPECT_EQ(session.error(), kMenuSessionNotFoundText);
}

TEST_F(MenuSessionChecks, AStrictCaptureFailsWhenAnotherApplicationIsAlreadyInFront) {
    fixture_.bring_to_front(kMenuOtherApp);
    const auto strict = capture_menu_paste_target(HostSuperMenuCalls(host()), "s1", kMenuGeneration,
                                                  kMenuWindow, true);
    ASSERT_FALSE(strict.has_value());
    EXPECT_EQ(strict.error(), kPasteTargetChangedText);
    EXPECT_TRUE(capture_menu_paste_target(HostSuperMenuCalls(host()), "s1", kMenuGeneration,
                                          kMenuWindow, false));
}

TEST(MenuPasteTarget, TheTargetRule) {
    MenuSession session;
    session.target = InputTarget{kMenuEditor, kMenuEditorProcess};
    session.menu_window = kMenuWindow;
    struct Case {
        WindowHandle foreground;
        std::string_view error;  // empty: ok
    };
    for (const Case& c : std::vector<Case>{{kMenuEditor, {}},
                                           {0, {}},
                                           {kMenuWindow, {}},
                                           {kMenuOtherApp, kPasteTargetChangedText}}) {
        SCOPED_TRACE(c.foreground);
        const auto result = check_menu_paste_target(session, c.foreground);
        if (c.error.empty()) {
            EXPECT_TRUE(result.has_value()) << result.error();
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), c.error);
        }
    }
    session.target.reset();
    const auto without = check_menu_paste_target(session, kMenuEditor);
    ASSERT_FALSE(without.has_value());
    EXPECT_EQ(without.error(), kNoInputTargetText);
}

// A key captured by the menu keyboard: its session carries the keyboard part it came from.
MenuSession keyboard_session(test::MenuTestHost& t) {
    const MenuSession session = t.menu_session();
    EXPECT_TRUE(
        arm_menu_keyboard_session(HostSuperMenuCalls(t.host()), session, MenuKeyMode::vertical()));
    auto state = t.host().state->lock();
    EXPECT_EQ(
        capture_menu_key_down(menu_keyboard_handles(t.host()), *state,
                              LowLevelKeyEvent{.virtual_key = kMenuVkDown}, kMenuEditor, false),
        MenuKeyCapture::Swallow);
    return t.host().services->super_menu->lock()->menu_keyboard.queue.back().session;
}

TEST_F(MenuSessionChecks, AKeyboardCapturedSessionEndsWhenAnythingElseTakesTheKeys) {
    struct Case {
        const char* name;
        std::function<void(test::MenuTestHost&)> arrange;
    };
    const std::vector<Case> cases = {
        {"quick paste opens",
         [](test::MenuTestHost& t) { t.host().quick_paste->lock()->visible = true; }},
        {"a drop is routed",
         [](test::MenuTestHost& t) {
             t.host().state->lock()->input_routing.native_drop_route = "clipboard";
         }},
        {"the quick-paste overlay stands confirmed",
         [](test::MenuTestHost& t) {
             t.host().state->lock()->input_routing.quick_paste_overlay.visible = true;
         }},
        {"another surface takes the keyboard route",
         [](test::MenuTestHost& t) {
             t.host().panel->lock()->window_visible = true;
             ASSERT_TRUE(set_input_route_owner(t.host(), 9, kPanelSurface));
         }},
        {"the route changed hands and came back",
         [](test::MenuTestHost& t) {
             auto state = t.host().state->lock();
             ++state->input_routing.input_route_token;
         }},
        {"the foreground moved away and back",
         [](test::MenuTestHost& t) {
             t.bring_to_front(kMenuOtherApp);
             t.bring_to_front(kMenuEditor);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MenuTestHost t;
        const MenuSession session = keyboard_session(t);
        ASSERT_TRUE(validate_menu_session(HostSuperMenuCalls(t.host()), session).has_value());
        c.arrange(t);

        const auto result = validate_menu_session(HostSuperMenuCalls(t.host()), session);

        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), kMenuSessionEndedText);
    }
}

TEST_F(MenuSessionChecks, ARequestIsCheckedWithoutItsKeyboardPart) {
    const MenuSession session = keyboard_session(fixture_);
    reset_menu_keyboard(host().services->super_menu->lock()->menu_keyboard);

    EXPECT_FALSE(validate_menu_session(HostSuperMenuCalls(host()), session).has_value());
    EXPECT_TRUE(validate_menu_request(HostSuperMenuCalls(host()), session));

    fixture_.show_menu("s1", kMenuGeneration + 1);
    EXPECT_FALSE(validate_menu_request(HostSuperMenuCalls(host()), session));
}

TEST_F(MenuSessionChecks, TakingTheRouteDropsTheKeyboardPartAndItsKeys) {
    (void)keyboard_session(fixture_);
    const std::uint64_t generation = host().services->super_menu->lock()->menu_keyboard.generation;
    host().panel->lock()->window_visible = true;

    ASSERT_TRUE(set_input_route_owner(host(), 9, kPanelSurface));

    const SuperMenuAccess menu_state = host().services->super_menu->lock();
    EXPECT_FALSE(menu_state->menu_keyboard.keyboard.has_value());
    EXPECT_TRUE(menu_state->menu_keyboard.queue.empty());
    EXPECT_EQ(menu_state->menu_keyboard.generation, generation + 1);
    EXPECT_TRUE(menu_state->menu_keyboard.armed.has_value());
}

TEST_F(MenuSessionChecks, TheOneShotChecksReleaseTheirContext) {
    MenuActionContext context =
        share_menu_action_context(share_host_super_menu_calls(host()), fixture_.menu_session());
    const std::weak_ptr<const MenuActionContextData> watched = context;

    EXPECT_TRUE(run_menu_target_check_once(std::move(context)).has_value());
    EXPECT_TRUE(watched.expired());

    fixture_.bring_to_front(kMenuOtherApp);
    const auto moved = run_menu_target_check_once(
        share_menu_action_context(share_host_super_menu_calls(host()), fixture_.menu_session()));
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error(), kPasteTargetChangedText);
    EXPECT_TRUE(run_menu_session_check_once(
        share_menu_action_context(share_host_super_menu_calls(host()), fixture_.menu_session())));
}

TEST_F(MenuSessionChecks, ANodeIsCopiedOutOfTheService) {
    fixture_.sessions->set_node("s1", "n1", {.title = "Docs", .role = "folder"});
    const auto node = copy_menu_session_node(HostSuperMenuCalls(host()), "s1", "n1");
    ASSERT_TRUE(node.has_value()) << node.error();
    EXPECT_EQ(node->title, "Docs");
    EXPECT_EQ(copy_menu_session_node(HostSuperMenuCalls(host()), "s1", "n2").error(),
              kMenuNodeNotFoundText);
    EXPECT_EQ(copy_menu_session_node(HostSuperMenuCalls(host()), "s9", "n1").error(),
              kMenuSessionNotFoundText);
}

TEST(UnavailableMenuSessionsTest, LookupsFindNothingAndActionsAreNotAvailable) {
    const UnavailableMenuSessions sessions;
    EXPECT_EQ(sessions.menu_session_source_window("s1").error(), kMenuSessionNotFoundText);
    EXPECT_EQ(sessions.find_menu_session_node("s1", "n").error(), kMenuSessionNotFoundText);
    EXPECT_EQ(sessions.menu_session_open_folders("s1"), MenuOpenFolders{});
    EXPECT_EQ(sessions.expand_menu_node("s1", "root").error(),
              "Loading a menu's nodes is not available in this process.");
    EXPECT_EQ(sessions.set_menu_node_value("s1", "n", 1.0).error(),
              "Setting a menu node's value is not available in this process.");
    EXPECT_EQ(sessions.set_menu_node_checked("s1", "n", true).error(),
              "Checking a menu node is not available in this process.");
    EXPECT_EQ(sessions.window_thumbnail_jpeg(1, 360), std::nullopt);
}

}  // namespace
}  // namespace qm
