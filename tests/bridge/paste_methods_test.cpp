#include "bridge/paste_methods.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/clipboard/write/item_payloads.h"
#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/input/service/desktop_paste_input.h"
#include "core/input/simulated/simulated_input.h"
#include "platform/api/clipboard.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/input/target/input_test_desktop.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using platform::KeyboardInputEvent;
using test::wide_nul;

constexpr platform::ProcessId kEditorProcess = 4242;
constexpr platform::WindowId kEditor = 500;
constexpr platform::WindowId kTerminal = 510;
constexpr platform::WindowId kHistoryWindow = 101;

// The executable names of the test's programs.
std::string program_of(platform::ProcessId process) {
    return process == kEditorProcess ? std::string("gedit") : std::string("xterm");
}

// The paste methods over the in-memory desktop with the real paste input: an editor in front,
// a terminal behind it, the history window of the program registered.
class PasteMethods : public ::testing::Test {
protected:
    PasteMethods() {
        auto& sim = fixture_.desktop;
        sim.add_window({.handle = kTerminal, .rect = {0, 0, 10, 10}, .process_id = 4343});
        sim.add_window({.handle = kEditor, .rect = {0, 0, 10, 10}, .process_id = kEditorProcess});
        sim.add_window({.handle = kHistoryWindow,
                        .rect = {0, 0, 10, 10},
                        .process_id = platform::SimDesktop::kOwnProcessId});
        sim.set_foreground(kEditor);
        fixture_.core.state->lock()->history_window = kHistoryWindow;
        fixture_.core.foreground->remember_foreground_window(kTerminal);
        test::replace_service(fixture_.core, &HostServices::paste_input,
                              std::make_shared<const DesktopPasteInput>(
                                  std::make_shared<const test::FakeWindowFacts>(program_of),
                                  [this](const HostCore&) { ++settled_; }, clock_));
        test::replace_service(fixture_.core, &HostServices::clipboard_paste,
                              std::make_shared<const HostClipboardPaste>());
        // The chord goes out after its wait: the test plays another program copying meanwhile.
        clock_->on_pause = [this](std::chrono::milliseconds) {
            if (copy_during_wait_) {
                fixture_.desktop.clipboard().copy_from(7, {{"CF_UNICODETEXT", wide_nul("other")}});
            }
        };
    }

    void store_text(const std::string& id, const std::string& text, std::int64_t seconds,
                    std::int32_t sub_index = 0) {
        ClipRecord record = test::test_clip(id, ClipKind::TextClipItem);
        record.body_text = text;
        record.create_time = Instant{seconds, 0};
        record.sub_index = sub_index;
        fixture_.insert(record);
    }

    std::string clipboard_text() {
        const auto bytes =
            fixture_.desktop.clipboard().read_format(std::string(platform::kUnicodeTextFormat));
        return bytes.value().value_or("");
    }

    // The key chords sent so far, as their non-modifier keys.
    std::vector<std::vector<KeyboardInputEvent>> batches() {
        std::vector<std::vector<KeyboardInputEvent>> out;
        for (const auto& batch : fixture_.desktop.sent_input()) {
            out.push_back(batch.events);
        }
        return out;
    }

    std::int64_t usage(const std::string& id) { return fixture_.read(id).usage_count; }

    static std::vector<KeyboardInputEvent> ctrl_v() {
        const auto key = [](std::uint32_t vk, bool up) {
            return KeyboardInputEvent{.virtual_key = vk,
                                      .flags = up ? platform::kKeyEventKeyUp : 0u,
                                      .extra_info = kInjectedInputMarker};
        };
        return {key(vk::kControl, false), key(vk::kV, false), key(vk::kV, true),
                key(vk::kControl, true)};
    }

    test::ClipItemTestHost fixture_;
    std::shared_ptr<test::ManualInputClock> clock_ = std::make_shared<test::ManualInputClock>();
    bool copy_during_wait_ = false;
    int settled_ = 0;
};

TEST_F(PasteMethods, ARequestFromTheHistoryWindowPastesWhereTheUserCameFrom) {
    store_text("a", "alpha", 100);
    // No source named: the history window asked.
    const auto pasted = paste_clip_item(fixture_.core, Json{{"id", "a"}});
    ASSERT_TRUE(pasted.has_value()) << pasted.error().message;
    EXPECT_EQ(*pasted, (Json{{"ok", true}}));
    EXPECT_EQ(fixture_.desktop.platform()->windows->foreground_window(), kTerminal);
    EXPECT_EQ(settled_, 1);
    EXPECT_EQ(clipboard_text(), wide_nul("alpha"));
    // The terminal takes Shift+Insert.
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(batches()[0][1].virtual_key, vk::kInsert);
    EXPECT_EQ(usage("a"), 1);
}

TEST_F(PasteMethods, ARequestFromAnotherWindowPastesIntoTheForegroundWindow) {
    store_text("a", "alpha", 100);
    const auto pasted = paste_clip_item(fixture_.core, Json{{"id", "a"}, {"sourceHandle", "+77"}});
    ASSERT_TRUE(pasted.has_value()) << pasted.error().message;
    EXPECT_EQ(fixture_.desktop.platform()->windows->foreground_window(), kEditor);
    EXPECT_EQ(settled_, 0);
    EXPECT_EQ(batches(), (std::vector<std::vector<KeyboardInputEvent>>{ctrl_v()}));
    EXPECT_EQ(clock_->pauses, (std::vector{std::chrono::milliseconds(50)}));
}

TEST_F(PasteMethods, WhileTheProgramIsInFrontAnyRequestGoesWhereTheUserCameFrom) {
    store_text("a", "alpha", 100);
    fixture_.desktop.set_foreground(kHistoryWindow);
    const auto pasted = paste_clip_item(fixture_.core, Json{{"id", "a"}, {"sourceHandle", 77}});
    ASSERT_TRUE(pasted.has_value()) << pasted.error().message;
    EXPECT_EQ(fixture_.desktop.platform()->windows->foreground_window(), kTerminal);
    // Only a request from the history window settles it.
    EXPECT_EQ(settled_, 0);
}

TEST_F(PasteMethods, FailuresLeaveTheUseCountAlone) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    store_text("a", "alpha", 100);
    struct Case {
        const char* name;
        Json params;
        std::function<void()> arrange;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no id", Json::object(), [] {}, "id is required."},
        {"unknown id", Json{{"id", "missing"}}, [] {}, "找不到该条目。"},
        {"nobody to paste into", Json{{"id", "a"}},
         [&] {
             fixture_.desktop.remove_window(kTerminal);
             fixture_.core.foreground = std::make_shared<ForegroundTracker>();
         },
         "找不到可接收输入的目标窗口。"},
        {"another program copies during the wait", Json{{"id", "a"}, {"sourceHandle", 0}},
         [&] { copy_during_wait_ = true; }, "操作失败。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const auto pasted = paste_clip_item(fixture_.core, c.params);
        ASSERT_FALSE(pasted.has_value());
        EXPECT_EQ(pasted.error().message, c.error);
    }
    EXPECT_TRUE(batches().empty());
    EXPECT_EQ(usage("a"), 0);
}

TEST_F(PasteMethods, BatchOrderFollowsTheMode) {
    store_text("old", "old", 100, 0);
    store_text("new", "new", 200, 0);
    store_text("new2", "new-second", 200, 1);
    struct Case {
        std::string mode;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"ascending", "old\nnew\nnew-second"},
        {"DESCENDING", "new-second\nnew\nold"},
        {"selection", "new\nold\nnew-second"},
        {"whatever", "new\nold\nnew-second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const Json params = {
            {"ids", {"new", "old", "new2"}}, {"mode", c.mode}, {"sourceHandle", 0}};
        ASSERT_TRUE(paste_clip_items_batch(fixture_.core, params).has_value());
        EXPECT_EQ(clipboard_text(), wide_nul(c.text));
    }
}

TEST_F(PasteMethods, PlainTextPastesTheMergedTextOnly) {
    store_text("a", "alpha", 100);
    ClipRecord html = test::test_clip("h", ClipKind::HtmlClipItem);
    html.body_text = "bold";
    html.html_data = "<b>bold</b>";
    fixture_.insert(html);
    const Json params = {{"ids", {"h", "a"}}, {"sourceHandle", 0}};
    ASSERT_TRUE(paste_clip_items_plain_text(fixture_.core, params).has_value());
    EXPECT_EQ(fixture_.desktop.clipboard().available_formats().value(),
              (std::vector<std::string>{std::string(platform::kUnicodeTextFormat)}));
    EXPECT_EQ(clipboard_text(), wide_nul("bold\nalpha"));
    EXPECT_EQ(batches(), (std::vector<std::vector<KeyboardInputEvent>>{ctrl_v()}));
    EXPECT_EQ(usage("a"), 1);
    EXPECT_EQ(usage("h"), 1);

    ClipRecord files = test::test_clip("f", ClipKind::FileClipItem);
    files.file_paths = {"/nowhere/x.txt"};
    fixture_.insert(files);
    const auto refused = paste_clip_items_plain_text(fixture_.core, Json{{"ids", {"f"}}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "Operation failed.");
    EXPECT_EQ(batches().size(), 1u);
}

}  // namespace
}  // namespace qm
