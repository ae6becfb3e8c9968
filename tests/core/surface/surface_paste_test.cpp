#include "core/surface/service/surface_paste.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/clipboard/write/item_payloads.h"
#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/host/host_core.h"
#include "core/input/simulated/simulated_input.h"
#include "core/input/service/desktop_paste_input.h"
#include "core/surface/surface_guard.h"
#include "platform/api/input_sender.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/input/target/input_test_desktop.h"
#include "tests/core/surface/surface_test_host.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using test::kBrowser;
using test::kHistoryWindow;
using test::kEditor;
using test::kOtherProcess;

// ---- the name and chord rules ----

TEST(SurfacePasteRules, TrimExeSuffix) {
    struct Case {
        std::string name;
        std::string trimmed;
    };
    const std::vector<Case> cases = {
        {"WeChat.exe", "WeChat"},
        {"  wechat.EXE\t", "wechat"},
        {"WeChat.Exe", "WeChat.Exe"},  // a mixed-case suffix stays
        {"app.exe.exe", "app"},        // every trailing ".exe"
        {"app.EXE.EXE", "app"},
        {"app.EXE.exe", "app"},          // ".exe" first, then ".EXE"
        {"app.exe.EXE", "app.exe"},      // ... so an ".exe" before an ".EXE" stays
        {"\u3000cmd.exe\u3000", "cmd"},  // Unicode white space
        {".exe", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trim_exe_suffix(c.name), c.trimmed);
    }
}

TEST(SurfacePasteRules, SplitNameList) {
    struct Case {
        std::string list;
        std::vector<std::string_view> entries;
    };
    const std::vector<Case> cases = {
        {"notepad；code,  mintty.exe", {"notepad", "code", "  mintty.exe"}},
        {"a，b;c", {"a", "b", "c"}},
        {",;，；", {}},
        {"", {}},
        {"one\ntwo", {"one\ntwo"}},  // a line break is no separator
        {" a , ", {" a ", " "}},     // nothing is trimmed here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(split_name_list(c.list), c.entries);
    }
}

TEST(SurfacePasteRules, UseShiftInsert) {
    struct Case {
        std::string process;
        std::string window_class;
        std::string list;
        bool shift_insert;
    };
    const std::string list = "notepad；code,  mintty.exe";
    const std::vector<Case> cases = {
        {"", "XTerm", list, false},  // an unknown process pastes with Ctrl+V
        {"notepad.exe", "", list, true},
        {"Code", "", list, true},
        {"mintty", "", list, true},
        {"gedit", "", list, false},
        {"cmd.exe", "", "", true},
        {"CMD", "", "", true},
        {"xterm", "", "", true},           // the console-style terminal of X11
        {"launcher", "UXTerm", "", true},  // ... also by its window class
        {"gnome-terminal-server", "", "", false},
        {"NOTEPAD.Exe", "", list, false},  // the mixed-case suffix stays, so no match
        {"x", "", ",;，；", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.process + " / " + c.window_class + " / " + c.list);
        EXPECT_EQ(use_shift_insert(c.process, c.window_class, c.list), c.shift_insert);
    }
}

TEST(SurfacePasteRules, PasteDelayForProcess) {
    struct Case {
        std::int32_t base;
        std::string process;
        std::uint32_t delay;
    };
    const std::vector<Case> cases = {
        {-1, "gedit", 50},       {0, "gedit", 0},     {20, "WeChat", 100},
        {250, "WeChat", 250},    {-1, "wechat", 100}, {20, " WeChat.exe ", 100},
        {20, "wechat.EXE", 100}, {20, "WECHAT", 100}, {20, "WeChat.Exe", 20},
        {20, "wechat2", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.process + " " + std::to_string(c.base));
        EXPECT_EQ(paste_delay_for_process(c.base, c.process), c.delay);
    }
}

TEST(SurfacePasteRules, ReadPasteOptions) {
    ClipConfigDto config;
    config.default_paste_delay = 30;
    config.use_shift_insert_to_paste_proc = "code";
    config.plain_text_paste_by_default = true;
    config.paste_with_new_line = true;
    const PasteOptions low = read_paste_options(config);
    EXPECT_EQ(low.paste_delay_ms, 50);
    EXPECT_EQ(low.use_shift_insert_to_paste_proc, "code");
    EXPECT_FALSE(low.target);
    EXPECT_FALSE(low.expected_clipboard_sequence);
    EXPECT_TRUE(low.text_options.plain_text);
    EXPECT_TRUE(low.text_options.paste_with_new_line);
    EXPECT_FALSE(low.text_options.standard_paste);
    config.default_paste_delay = 120;
    EXPECT_EQ(read_paste_options(config).paste_delay_ms, 120);
}

// ---- the target rule ----

TEST(SurfaceTargetRule, ChoosesBetweenTheStopMessages) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const InputTarget editor{kEditor, kOtherProcess};
    struct Case {
        const char* name;
        std::optional<InputTarget> target;
        platform::WindowId foreground;
        std::optional<std::string_view> failure;
    };
    const std::vector<Case> cases = {
        {"no target", std::nullopt, kEditor, "找不到可接收输入的目标窗口。"},
        {"no target, nothing in front", std::nullopt, 0, "找不到可接收输入的目标窗口。"},
        {"target in front", editor, kEditor, std::nullopt},
        {"nothing in front", editor, 0, std::nullopt},
        {"own window in front", editor, kHistoryWindow, std::nullopt},
        {"another application", editor, kBrowser, "粘贴目标已变化，已停止输入。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_surface_target(
            SurfaceTarget{.paste_target = c.target, .own_window = kHistoryWindow}, c.foreground);
        if (c.failure) {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), *c.failure);
        } else {
            EXPECT_TRUE(checked) << checked.error();
        }
    }
}

// ---- pasting on the in-memory desktop ----

// The virtual keys of the key presses sent, in order.
std::vector<std::uint32_t> pressed_keys(const platform::SimDesktop& desktop) {
    std::vector<std::uint32_t> keys;
    for (const auto& batch : desktop.sent_input()) {
        for (std::uint32_t i = 0; i < batch.accepted; ++i) {
            const auto& event = batch.events[i];
            if ((event.flags & platform::kKeyEventKeyUp) == 0) {
                keys.push_back(event.virtual_key);
            }
        }
    }
    return keys;
}

const std::vector<std::uint32_t> kCtrlV{vk::kControl, vk::kV};
const std::vector<std::uint32_t> kShiftInsert{vk::kShift, vk::kInsert};

// A host over the in-memory desktop: an editor in front, the history window beside it, input
// routing's paste step with the editor's process named `editor_name` and a clock the test
// drives (each pause advances it and lets the test act).
class SurfacePaste : public ::testing::Test {
protected:
    SurfacePaste() {
        test::add_editor_browser_and_history_window(desktop());
        desktop().set_foreground(kEditor);
        host().paste_lock = std::make_shared<std::mutex>();
        use_editor_named("gedit");
        desktop().clipboard().copy_from(kOtherProcess,
                                        {{"CF_UNICODETEXT", test::wide_nul("before")}});
    }

    void use_editor_named(std::string name) {
        test::replace_service(
            host(), &HostServices::paste_input,
            std::make_shared<const DesktopPasteInput>(
                std::make_shared<const test::FakeWindowFacts>(std::move(name)), nullptr, clock_));
        test::replace_service(host(), &HostServices::clipboard_paste,
                              std::make_shared<const HostClipboardPaste>());
    }

    platform::SimDesktop& desktop() { return fixture_.desktop; }
    HostCore& host() { return fixture_.host; }
    std::uint32_t sequence() { return desktop().clipboard().sequence_number(); }
    std::string clipboard_text() {
        return desktop().clipboard().read_format("CF_UNICODETEXT").value().value_or("");
    }

    PasteRequest request_to_editor() {
        PasteRequest request;
        request.target = InputTarget{kEditor, kOtherProcess};
        request.base_delay_ms = 20;
        request.sequence_check = true;
        request.expected_sequence = sequence();
        return request;
    }

    test::InputTestHost fixture_;
    std::shared_ptr<test::ManualInputClock> clock_ = std::make_shared<test::ManualInputClock>();
};

TEST_F(SurfacePaste, PastesAfterTheDelayWithTheApplicationsChord) {
    auto pasted = paste_into_target(host(), request_to_editor());
    ASSERT_TRUE(pasted) << pasted.error();
    EXPECT_EQ(pressed_keys(desktop()), kCtrlV);
    EXPECT_EQ(clock_->pauses,
              std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(20)});

    use_editor_named("mintty.exe");
    // A Shift+Insert paste makes its write the PRIMARY selection too, so it needs one of ours.
    const std::vector<platform::ClipboardEntry> written{{"CF_UNICODETEXT", test::wide_nul("clip")}};
    ASSERT_TRUE(desktop().clipboard().write(written, std::nullopt));
    PasteRequest listed = request_to_editor();
    listed.shift_insert_processes = "notepad；mintty";
    listed.base_delay_ms = 0;  // no pause at all
    clock_->pauses.clear();
    ASSERT_TRUE(paste_into_target(host(), listed));
    EXPECT_TRUE(clock_->pauses.empty());
    std::vector<std::uint32_t> both = kCtrlV;
    both.insert(both.end(), kShiftInsert.begin(), kShiftInsert.end());
    EXPECT_EQ(pressed_keys(desktop()), both);
    EXPECT_EQ(desktop().clipboard().primary_entries(), written);
}

TEST_F(SurfacePaste, WithoutATargetTheForegroundWindowReceivesIt) {
    PasteRequest request = request_to_editor();
    request.target.reset();
    ASSERT_TRUE(paste_into_target(host(), request));
    EXPECT_EQ(pressed_keys(desktop()), kCtrlV);

    // The program's own window in front is no target.
    desktop().set_foreground(kHistoryWindow);
    EXPECT_FALSE(paste_into_target(host(), request));
    EXPECT_EQ(pressed_keys(desktop()), kCtrlV);
}

TEST_F(SurfacePaste, EachFailedCheckSendsNothing) {
    struct Case {
        const char* name;
        std::function<void(PasteRequest&)> arrange;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"guard fails at once",
         [](PasteRequest& request) {
             request.guard = [] { return Expected<void, std::string>(std::unexpected("ended")); };
         },
         "ended"},
        {"guard fails after the delay",
         [this](PasteRequest& request) {
             request.guard = [this]() -> Expected<void, std::string> {
                 if (clock_->elapsed().count() > 0) {
                     return std::unexpected(std::string("ended later"));
                 }
                 return {};
             };
         },
         "ended later"},
        {"clipboard moved before the paste",
         [](PasteRequest& request) { request.expected_sequence -= 1; },
         std::string(kClipboardChangedText)},
        {"clipboard moved during the delay",
         [this](PasteRequest&) {
             clock_->on_pause = [this](std::chrono::milliseconds) {
                 desktop().clipboard().copy_from(kOtherProcess,
                                                 {{"CF_UNICODETEXT", test::wide_nul("other")}});
             };
         },
         std::string(kClipboardChangedText)},
        {"focus lost during the delay",
         [this](PasteRequest&) {
             clock_->on_pause = [this](std::chrono::milliseconds) {
                 desktop().set_foreground(kBrowser);
             };
         },
         std::string(kTargetNotFocusedText)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop().set_foreground(kEditor);
        clock_->on_pause = nullptr;
        PasteRequest request = request_to_editor();
        c.arrange(request);
        const auto pasted = paste_into_target(host(), request);
        ASSERT_FALSE(pasted);
        EXPECT_EQ(pasted.error(), c.failure);
        EXPECT_TRUE(desktop().sent_input().empty());
    }
}

TEST_F(SurfacePaste, WithoutTheSequenceCheckAChangedClipboardStillPastes) {
    PasteRequest request = request_to_editor();
    request.sequence_check = false;
    request.expected_sequence -= 1;
    EXPECT_TRUE(paste_into_target(host(), request));
    EXPECT_EQ(pressed_keys(desktop()), kCtrlV);
}

TEST_F(SurfacePaste, HeadlessSucceedsAfterTheGuardAndSendsNothing) {
    host().process_mode->set_headless();
    int guard_calls = 0;
    PasteRequest request = request_to_editor();
    request.target.reset();
    request.guard = [&]() -> Expected<void, std::string> {
        ++guard_calls;
        return {};
    };
    EXPECT_TRUE(paste_into_target(host(), request));
    EXPECT_EQ(guard_calls, 1);
    EXPECT_TRUE(desktop().sent_input().empty());

    request.guard = [] { return Expected<void, std::string>(std::unexpected("ended")); };
    EXPECT_EQ(paste_into_target(host(), request).error(), "ended");
}

TEST_F(SurfacePaste, TextIsWrittenThenPasted) {
    const PasteOptions options = read_paste_options(host().state->lock()->clip_config);
    auto pasted =
        paste_text_into_target(host(), options, kEditor, kOtherProcess, nullptr, "hello", false, 0);
    ASSERT_TRUE(pasted) << pasted.error();
    EXPECT_EQ(clipboard_text(), test::wide_nul("hello"));
    EXPECT_EQ(pressed_keys(desktop()), kCtrlV);
}

TEST_F(SurfacePaste, TextPasteStopsAtTheFirstFailedStep) {
    const PasteOptions options = read_paste_options(host().state->lock()->clip_config);
    const std::string before = clipboard_text();

    // The selection the text replaces was copied at an older clipboard state.
    auto stale = paste_text_into_target(host(), options, kEditor, kOtherProcess, nullptr, "new",
                                        true, sequence() - 1);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error(), "选区复制后剪贴板已变化，已取消本次文本回贴。");
    EXPECT_EQ(clipboard_text(), before);

    // Someone copies during the paste delay: the text stays on the clipboard, no key goes out.
    clock_->on_pause = [this](std::chrono::milliseconds) {
        desktop().clipboard().copy_from(kOtherProcess,
                                        {{"CF_UNICODETEXT", test::wide_nul("theirs")}});
    };
    auto moved =
        paste_text_into_target(host(), options, kEditor, kOtherProcess, nullptr, "new", false, 0);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), std::string(kClipboardChangedText));
    EXPECT_TRUE(desktop().sent_input().empty());

    // A target of the wrong process is never activated or written for.
    clock_->on_pause = nullptr;
    const std::string now = clipboard_text();
    EXPECT_FALSE(paste_text_into_target(host(), options, kEditor, kOtherProcess + 7, nullptr, "new",
                                        false, 0));
    EXPECT_EQ(clipboard_text(), now);
    EXPECT_TRUE(desktop().sent_input().empty());
}

TEST_F(SurfacePaste, TextPasteGoesThroughTheActionsHooks) {
    std::vector<std::string> steps;
    const auto recording = [&steps](std::string name) {
        return std::make_shared<const OperationHook>(
            [&steps, name](const OneShotOperation& operation) -> Expected<void, std::string> {
                steps.push_back(name);
                return operation();
            });
    };
    const HostCore action = host_for_action(
        host(), ActionHooks{.clipboard_write = recording("write"), .input = recording("input")});
    const PasteOptions options = read_paste_options(host().state->lock()->clip_config);
    ASSERT_TRUE(paste_text_into_target(action, options, kEditor, kOtherProcess, nullptr, "hooked",
                                       false, 0));
    EXPECT_EQ(steps, (std::vector<std::string>{"input", "write", "input"}));
    EXPECT_EQ(clipboard_text(), test::wide_nul("hooked"));
    EXPECT_EQ(pressed_keys(desktop()), kCtrlV);

    // The shared host holds no hook, so a paste through it runs none.
    EXPECT_EQ(host().operation_hooks.hooks().input, nullptr);
    EXPECT_EQ(host().operation_hooks.hooks().clipboard_write, nullptr);
    steps.clear();
    ASSERT_TRUE(paste_text_into_target(host(), options, kEditor, kOtherProcess, nullptr, "plain",
                                       false, 0));
    EXPECT_TRUE(steps.empty());

    // A hook that refuses the write ends the paste with its text: nothing written, nothing sent.
    const HostCore refusing = host_for_action(
        host(), ActionHooks{.clipboard_write = std::make_shared<const OperationHook>(
                                [](const OneShotOperation&) -> Expected<void, std::string> {
                                    return std::unexpected(std::string("Menu session has ended."));
                                })});
    const std::size_t batches = desktop().sent_input().size();
    auto refused = paste_text_into_target(refusing, options, kEditor, kOtherProcess, nullptr,
                                          "refused", false, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Menu session has ended.");
    EXPECT_EQ(clipboard_text(), test::wide_nul("plain"));
    EXPECT_EQ(desktop().sent_input().size(), batches);
}

TEST_F(SurfacePaste, HeadlessTextPasteWritesAndSendsNothing) {
    host().process_mode->set_headless();
    const std::string before = clipboard_text();
    const PasteOptions options = read_paste_options(host().state->lock()->clip_config);
    EXPECT_TRUE(
        paste_text_into_target(host(), options, kEditor, kOtherProcess, nullptr, "x", false, 0));
    EXPECT_EQ(clipboard_text(), before);
    EXPECT_TRUE(desktop().sent_input().empty());
}

// A headless process has no input routing at all: the pastes that write nothing there still
// succeed after their guard without asking it.
TEST_F(SurfacePaste, HeadlessPastesAskNoInputRouting) {
    host().process_mode->set_headless();
    test::replace_service(host(), &HostServices::paste_input,
                          std::make_shared<const UnavailablePasteInput>());
    const std::string before = clipboard_text();
    PasteOptions options = read_paste_options(host().state->lock()->clip_config);
    const InputTarget editor{kEditor, kOtherProcess};

    const auto text =
        paste_text_into_target(host(), options, kEditor, kOtherProcess, nullptr, "x", false, 0);
    EXPECT_TRUE(text) << text.error();
    const auto built = write_and_paste_into_target(
        host(), [] { return build_text_clipboard_payload("y", true); }, options, editor, nullptr);
    EXPECT_TRUE(built) << built.error();
    options.target = editor;
    const auto written_back = write_back_selection_text(host(), options, "z", std::nullopt);
    EXPECT_TRUE(written_back) << written_back.error();

    EXPECT_EQ(clipboard_text(), before);
    EXPECT_TRUE(desktop().sent_input().empty());
}

TEST_F(SurfacePaste, FocusGuardChecksTheGuardThenTheFocus) {
    bool ended = false;
    const SurfaceGuard guard = check_target_focus_after_guard(
        host(),
        [&]() -> Expected<void, std::string> {
            if (ended) {
                return std::unexpected(std::string("ended"));
            }
            return {};
        },
        InputTarget{kEditor, kOtherProcess});
    EXPECT_TRUE(guard());
    desktop().set_foreground(kBrowser);
    EXPECT_EQ(guard().error(), kTargetNotFocusedText);
    ended = true;
    EXPECT_EQ(guard().error(), "ended");
}

TEST_F(SurfacePaste, TargetRuleReadsTheForegroundNow) {
    const SurfaceTarget target{.paste_target = InputTarget{kEditor, kOtherProcess},
                               .own_window = kHistoryWindow};
    EXPECT_TRUE(check_surface_target_now(host(), target));
    desktop().set_foreground(kBrowser);
    EXPECT_EQ(check_surface_target_now(host(), target).error(), kPasteTargetChangedText);
    // Headless the foreground counts as none.
    host().process_mode->set_headless();
    EXPECT_TRUE(check_surface_target_now(host(), target));
}

}  // namespace
}  // namespace qm
