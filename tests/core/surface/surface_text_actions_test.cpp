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
#include "core/surface/service/menu/menu_session_checks.h"
#include "core/surface/service/text_actions/text_action_steps.h"
#include "platform/api/clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/input/target/input_test_desktop.h"
#include "tests/support/fake_menu_sessions.h"
#include "tests/support/host_fakes.h"

namespace qm {
namespace {

using platform::ClipboardEntry;
using platform::KeyboardInputEvent;
using test::wide_nul;

constexpr platform::ProcessId kEditorProcess = 4242;
constexpr platform::ProcessId kOtherProgram = 7;
constexpr platform::WindowId kEditor = 500;
constexpr platform::WindowId kHistoryWindow = 101;
constexpr platform::WindowId kMenuWindow = 102;
constexpr std::uint32_t kGeneration = 3;

const Json kClosed = Json::parse(R"({"closeMenu":true,"refresh":"None","patchedItem":null,
                                     "message":""})");

// A host on the in-memory desktop with the super menu open over an editor whose "application"
// answers the program's Ctrl+C by copying its selection (what `on_copy` puts there). The menu
// service is a fake that knows the one session; a connected launcher answers as `on_invoke`.
class SurfaceTextActions : public ::testing::Test {
public:
    SurfaceTextActions() {
        desktop_.add_window(
            {.handle = kEditor, .rect = {0, 0, 10, 10}, .process_id = kEditorProcess});
        desktop_.add_window({.handle = kHistoryWindow,
                             .rect = {0, 0, 10, 10},
                             .process_id = platform::SimDesktop::kOwnProcessId});
        desktop_.add_window({.handle = kMenuWindow,
                             .rect = {0, 0, 10, 10},
                             .process_id = platform::SimDesktop::kOwnProcessId});
        desktop_.set_foreground(kEditor);
        clipboard().copy_from(kOtherProgram, text_content("before"));

        host_ = assemble_host_core(HostState{}, 0);
        host_.platform = desktop_.platform();
        host_.process_mode = std::make_shared<ProcessMode>(nullptr);
        test::replace_service(
            host_, &HostServices::paste_input,
            std::make_shared<const DesktopPasteInput>(
                std::make_shared<const test::NamedProcessWindowFacts>("editor"), nullptr, clock_));
        menus_->open_session("s1", {.source_window = kEditor, .nodes = {}, .open_folders = {}});
        test::replace_service(host_, &HostServices::menu_sessions,
                              std::shared_ptr<const MenuSessions>(menus_));
        link_->on_pick_launcher_session = [](const HostCore&) {
            return std::optional<std::string>("test-pipe");
        };
        link_->on_call_launcher_method =
            [this](std::string_view, std::string_view, const Json& payload,
                   std::chrono::milliseconds) -> Expected<Json, std::string> {
            if (on_invoke) {
                on_invoke(payload.at("UlvoranInParams").get<std::string>());
            }
            return Json();
        };
        test::replace_service(host_, &HostServices::launcher_sessions,
                              std::shared_ptr<const LauncherSessions>(link_));
        {
            auto state = host_.state->lock();
            state->clipboard_window = kHistoryWindow;
            state->overlay_window = kMenuWindow;
            state->clipboard_window_active = true;
            state->input_routing.super_menu_open = true;
            state->input_routing.super_menu_session_id = "s1";
            state->input_routing.super_menu.generation = kGeneration;
        }
        hook_ =
            desktop_.platform()
                ->input_hooks
                ->install_keyboard_hook([this](const platform::KeyEvent& event) {
                    if (event.injected && event.down && event.virtual_key == vk::kC && on_copy) {
                        on_copy();
                    }
                    return platform::HookVerdict::Pass;
                })
                .value();
        on_copy = [this] { clipboard().copy_from(kEditorProcess, text_content("selected")); };
    }

    platform::SimClipboard& clipboard() { return desktop_.clipboard(); }
    static std::vector<ClipboardEntry> text_content(std::string_view text) {
        return {{std::string(platform::kUnicodeTextFormat), wide_nul(text)}};
    }
    std::string clipboard_text() { return read_clipboard_unicode_text(clipboard(), false); }

    void set_actions(std::vector<Json> actions) {
        host_.state->lock()->text_actions = std::move(actions);
    }
    Expected<MenuActionResult, std::string> run(std::string_view id) {
        auto session = capture_menu_paste_target(host_, "s1", kGeneration, kMenuWindow, true);
        if (!session) {
            return std::unexpected(session.error());
        }
        return run_surface_text_action(host_, Json{{"actionId", id}}, *session);
    }

    // Which chords the program sent, in order: "copy", "paste", or "typed" for anything else.
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : desktop_.sent_input()) {
            const auto is_key = [&](std::uint32_t key) {
                for (const KeyboardInputEvent& event : batch.events) {
                    if (event.virtual_key == key) {
                        return true;
                    }
                }
                return false;
            };
            out.push_back(is_key(vk::kC) ? "copy" : is_key(vk::kV) ? "paste" : "typed");
        }
        return out;
    }

    std::vector<Json> toasts() {
        std::vector<Json> found;
        for (auto& event : drain_host_events(*host_.state->lock())) {
            if (event.name == "toast") {
                found.push_back(std::move(event.payload));
            }
        }
        return found;
    }

    platform::SimDesktop desktop_;
    std::shared_ptr<test::ManualInputClock> clock_ = std::make_shared<test::ManualInputClock>();
    std::shared_ptr<test::FakeMenuSessions> menus_ = std::make_shared<test::FakeMenuSessions>();
    std::shared_ptr<test::FakeLauncherSessions> link_ =
        std::make_shared<test::FakeLauncherSessions>();
    std::function<void(std::string_view input)> on_invoke;
    HostCore host_;
    platform::HookHandle hook_;
    std::function<void()> on_copy;
};

Json send_action(std::string_view text) {
    return Json{{"Type", "Send"}, {"Data", {{"ObjType", 7}, {"Text", text}}}};
}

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
    auto session = capture_menu_paste_target(host_, "s1", kGeneration, kMenuWindow, true);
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
