#include "core/surface/service/text_actions/surface_text_actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/process_mode.h"
#include "core/input/service/desktop_paste_input.h"
#include "core/input/simulated/simulated_input.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/menu_session_checks.h"
#include "core/menu/super_menu_state_record.h"
#include "core/surface/service/text_actions/text_action_steps.h"
#include "platform/api/clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/commands/service/text_action_desktop.h"
#include "tests/support/fake_menu_sessions.h"
#include "tests/support/host_fakes.h"

namespace qm {
namespace {

using platform::KeyboardInputEvent;
using test::send_action;

constexpr platform::WindowId kSuperMenuWindow = 102;
constexpr std::uint32_t kGeneration = 3;

// The selection's desktop with the super menu open over the editor. The menu service is a fake
// that knows the one session; the connected launcher answers as `on_invoke`.
class SurfaceTextActions : public test::TextActionDesktop {
public:
    SurfaceTextActions()
        : TextActionDesktop(
              {editor_window(), own_window(kHistoryWindow), own_window(kSuperMenuWindow)}) {
        menus_->open_session("s1", {.source_window = kEditor, .nodes = {}, .open_folders = {}});
        test::replace_service(host_, &HostServices::menu_sessions,
                              std::shared_ptr<const MenuSessions>(menus_));
        link_->on_call_launcher_method =
            [this](std::string_view, std::string_view, const Json& payload,
                   std::chrono::milliseconds) -> Expected<Json, std::string> {
            if (on_invoke) {
                on_invoke(payload.at("UlvoranInParams").get<std::string>());
            }
            return Json();
        };
        {
            auto state = host_.state->lock();
            state->overlay_window = kSuperMenuWindow;
            state->history_window_active = true;
            const SuperMenuAccess menu_state = host_.services->super_menu->lock();
            menu_state->super_menu_open = true;
            menu_state->super_menu_session_id = "s1";
            menu_state->super_menu.generation = kGeneration;
        }
    }

    Expected<MenuActionResult, std::string> run(std::string_view id) {
        auto session = capture_menu_paste_target(HostSuperMenuCalls(host_), "s1", kGeneration,
                                                 kSuperMenuWindow, true);
        if (!session) {
            return std::unexpected(session.error());
        }
        return run_surface_text_action(host_, Json{{"actionId", id}}, *session);
    }

    std::shared_ptr<test::FakeMenuSessions> menus_ = std::make_shared<test::FakeMenuSessions>();
    std::function<void(std::string_view input)> on_invoke;
};

TEST_F(SurfaceTextActions, TheIndexNamesTheAction) {
    set_actions({send_action("first"), send_action("second"), send_action("third")});
    const auto found = run("+2");
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(*found, kClosed);
    EXPECT_EQ(clipboard_text(), "third");
    for (const std::string id : {"-1", "2.0", "", "3"}) {
        SCOPED_TRACE(id);
        const auto result = run(id);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), kTextActionNotFoundText);
    }
}

TEST_F(SurfaceTextActions, SendPastesWithoutCopyingTheSelection) {
    set_actions({send_action("hello")});
    const auto result = run("0");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(sent(), std::vector<std::string>{"paste"});
    EXPECT_EQ(clipboard_text(), "hello");
}

TEST_F(SurfaceTextActions, PairWritesTheTransformedSelectionBack) {
    set_actions({Json{{"Type", "Pair"}, {"Data", {{"Prefix", "["}, {"Suffix", "]"}}}}});
    const auto result = run("0");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(sent(), (std::vector<std::string>{"copy", "paste"}));
    EXPECT_EQ(clipboard_text(), "[selected]");
}

TEST_F(SurfaceTextActions, AClipboardChangedAfterTheCopyIsNeverOverwritten) {
    std::string handed;
    on_invoke = [&](std::string_view input) {
        handed = std::string(input);
        clipboard().copy_from(kOtherProgram, text_content("user copy"));
    };
    set_actions({Json{{"Type", "UlvoranAction"}, {"Data", {{"Id", "act"}}}}});
    const auto result = run("0");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), kSelectionChangedText);
    EXPECT_EQ(handed, "selected");
    EXPECT_EQ(sent(), std::vector<std::string>{"copy"});
    EXPECT_EQ(clipboard_text(), "user copy");
}

TEST_F(SurfaceTextActions, AnEmptyResultClosesWithoutPasting) {
    on_copy = [this] { clipboard().copy_from(kEditorProcess, text_content("\r\n\n")); };
    set_actions({Json{{"Type", "Internal"}, {"Data", {{"Type", "RemoveEmptyLine"}}}}});
    const auto result = run("0");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, kClosed);
    EXPECT_EQ(sent(), std::vector<std::string>{"copy"});
}

TEST_F(SurfaceTextActions, NoCopyWithinTheWaitIsToldAndClosesTheMenu) {
    on_copy = nullptr;
    set_actions({Json{{"Type", "Pair"}, {"Data", {{"Prefix", "["}}}}});
    const auto result = run("0");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, kClosed);
    EXPECT_EQ(sent(), std::vector<std::string>{"copy"});
    const auto shown = toasts();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].at("message"), kSelectionTextMissingText);
    EXPECT_EQ(shown[0].at("kind"), "warning");
    EXPECT_EQ(clipboard_text(), "before");
}

TEST_F(SurfaceTextActions, AnEndedSessionStopsBeforeAnyInput) {
    set_actions({send_action("hello")});
    auto session = capture_menu_paste_target(HostSuperMenuCalls(host_), "s1", kGeneration,
                                             kSuperMenuWindow, true);
    ASSERT_TRUE(session.has_value()) << session.error();
    ASSERT_TRUE(menus_->close_menu_session("s1"));
    const auto result = run_surface_text_action(host_, Json{{"actionId", "0"}}, *session);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Menu session has ended.");
    EXPECT_TRUE(desktop_.sent_input().empty());
}

TEST_F(SurfaceTextActions, SimulateTypesLineBreaksAsReturn) {
    on_copy = [this] { clipboard().copy_from(kEditorProcess, text_content("a\r\nb")); };
    set_actions({Json{{"Type", "Pair"}, {"Data", Json::object()}, {"Simulate", true}}});
    const auto result = run("0");
    ASSERT_TRUE(result.has_value()) << result.error();
    const std::vector<std::string> chords = sent();
    ASSERT_EQ(chords.front(), "copy");
    // What was typed after the copy, batch by batch: Return as a line feed, else the unit.
    std::string typed;
    const auto& batches = desktop_.sent_input();
    for (std::size_t b = 1; b < batches.size(); ++b) {
        const KeyboardInputEvent& first = batches[b].events.front();
        typed += first.virtual_key == vk::kReturn ? '\n' : static_cast<char>(first.scan_code);
    }
    EXPECT_EQ(typed, "a\nb");
    EXPECT_EQ(clipboard_text(), "a\r\nb");
}

TEST_F(SurfaceTextActions, HeadlessFindsNoSelectionAndSendsNothing) {
    host_.process_mode->set_headless();
    set_actions({Json{{"Type", "Pair"}, {"Data", {{"Prefix", "["}}}}});
    const auto result = run("0");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, kClosed);
    EXPECT_TRUE(desktop_.sent_input().empty());
    const auto shown = toasts();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].at("message"), kSelectionTextMissingText);
}

}  // namespace
}  // namespace qm
