#include "core/history/service/paste/history_paste.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/history/items/item_requests.h"
#include "core/host/process_mode.h"
#include "core/input/service/desktop_paste_input.h"
#include "core/input/simulated/simulated_input.h"
#include "core/model/tables/usage_records.h"
#include "platform/api/clipboard.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/input/target/input_test_desktop.h"

namespace qm {
namespace {

using test::wide_nul;

constexpr platform::WindowId kEditor = 0x200;
constexpr platform::WindowId kBrowser = 0x300;
constexpr platform::WindowId kHistoryWindow = 0x100;
constexpr platform::ProcessId kEditorProcess = 4242;
constexpr platform::ProcessId kOtherProgram = 7;

ClipRecord clip(std::string id, std::string body, std::int64_t minute, std::int32_t sub_index = 0) {
    ClipRecord record = test::test_clip(std::move(id), ClipKind::TextClipItem);
    record.body_text = std::move(body);
    record.create_time = Instant{1714550400 + minute * 60, 0};
    record.update_time = record.create_time;
    record.sub_index = sub_index;
    return record;
}

std::vector<std::string> ids_of(const std::vector<ClipRecord>& records) {
    std::vector<std::string> ids;
    for (const ClipRecord& record : records) {
        ids.push_back(record.id);
    }
    return ids;
}

TEST(OrderClipRecordsByMode, TimeOrdersAndTheRequestsOrder) {
    // Created at 10:00, 10:05, 10:01; "b1" and "b2" at the same minute differ by sub-index.
    const std::vector<ClipRecord> records = {clip("a", "", 0), clip("c", "", 5),
                                             clip("b2", "", 1, 2), clip("b1", "", 1, 1)};
    const std::vector<std::string> ids = {"b1", "a", "c", "b2"};
    struct Case {
        std::string mode;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {"ascending", {"a", "b1", "b2", "c"}},  {"ASCENDING", {"a", "b1", "b2", "c"}},
        {"descending", {"c", "b2", "b1", "a"}}, {"DeScEnDiNg", {"c", "b2", "b1", "a"}},
        {"selection", {"b1", "a", "c", "b2"}},  {"", {"b1", "a", "c", "b2"}},
        {"newest", {"b1", "a", "c", "b2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(ids_of(order_clip_records_by_mode(records, ids, c.mode)), c.order);
    }
}

// The history window shown and focused in front of the editor the user came from, a browser
// behind; the store holds three clips; the real paste input sends the keys on a test clock.
struct HistoryPasteHost {
    HistoryPasteHost() {
        fixture_.desktop.add_window(
            {.handle = kBrowser, .rect = {0, 0, 800, 600}, .process_id = kEditorProcess + 1});
        fixture_.desktop.add_window(
            {.handle = kEditor, .rect = {0, 0, 800, 600}, .process_id = kEditorProcess});
        fixture_.desktop.add_window({.handle = kHistoryWindow,
                                     .rect = {900, 0, 1300, 600},
                                     .process_id = platform::SimDesktop::kOwnProcessId});
        fixture_.desktop.set_foreground(kHistoryWindow);
        clipboard().copy_from(kOtherProgram, {{"CF_UNICODETEXT", wide_nul("before")}});

        auto platform = std::make_shared<platform::Platform>(*fixture_.desktop.platform());
        windows_ = std::make_shared<test::AlteredWindowSystem>(platform->windows);
        platform->windows = windows_;
        host_.platform = platform;
        host_.process_mode = std::make_shared<ProcessMode>(nullptr);
        host_.foreground->remember_foreground_window(kEditor);
        test::replace_service(
            host_, &HostServices::paste_input,
            std::make_shared<const DesktopPasteInput>(
                std::make_shared<const test::FakeWindowFacts>("editor"), nullptr, clock_));
        test::replace_service(host_, &HostServices::clipboard_paste,
                              std::make_shared<const HostClipboardPaste>());
        {
            auto state = host_.state->lock();
            state->history_window = kHistoryWindow;
            state->history_window_active = true;
            state->history_window_focused = true;
            state->input_routing.history_window_visible = true;
            state->input_routing.clipboard_page_ready = true;
            state->input_routing.current_foreground_window = kEditor;
            state->input_routing.last_external_window = kEditor;
            state->input_routing.clipboard_pinned = true;  // the window stays after the paste
        }
        fixture_.insert(clip("a", "one", 0));
        fixture_.insert(clip("b", "two", 5));
        fixture_.insert(clip("c", "three", 1));
    }

    platform::SimClipboard& clipboard() { return fixture_.desktop.clipboard(); }
    std::string clipboard_text() { return read_clipboard_unicode_text(clipboard(), false); }

    ClipboardPasteSession session() {
        auto resolved = resolve_clipboard_paste_target(host_, std::nullopt);
        EXPECT_TRUE(resolved.has_value()) << resolved.error();
        return resolved.value_or(ClipboardPasteSession{});
    }

    // How many Ctrl+V chords went out.
    std::size_t chords() {
        std::size_t count = 0;
        for (const auto& batch : fixture_.desktop.sent_input()) {
            count += std::ranges::any_of(batch.events, [](const auto& event) {
                return event.virtual_key == vk::kV && (event.flags & platform::kKeyEventKeyUp) == 0;
            });
        }
        return count;
    }
    std::int32_t uses(std::string_view id) {
        const auto usage =
            select_usage_info(*fixture_.store->lock(), "clip_item_" + std::string(id));
        return usage ? usage->usage_count : 0;
    }

    test::ClipItemTestHost fixture_;
    HostCore& host_ = fixture_.core;
    std::shared_ptr<test::ManualInputClock> clock_ = std::make_shared<test::ManualInputClock>();
    std::shared_ptr<test::AlteredWindowSystem> windows_;
};

class HistoryPaste : public ::testing::Test, public HistoryPasteHost {};

TEST_F(HistoryPaste, PastesTheStoredClipsInTheAskedOrderIntoTheTarget) {
    struct Case {
        Json params;
        bool merge;
        std::string text;
    };
    const std::vector<Case> cases = {
        // "gone" was deleted: the others are pasted, in the order of the ids.
        {Json{{"ids", {"c", "gone", "a"}}}, false, "three\none"},
        {Json{{"ids", {"c", "a", "b"}}, {"mode", "Descending"}}, false, "two\nthree\none"},
        {Json{{"ids", {"b", "a"}}, {"mode", 3}}, false, "two\none"},
        {Json{{"ids", {"b", "gone", "c"}}}, true, "two\nthree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.dump() + (c.merge ? " merged" : ""));
        fixture_.desktop.set_foreground(kHistoryWindow);
        const std::size_t before = chords();
        const std::int32_t uses_of_c = uses("c");

        const auto reply = paste_history_items(host_, c.params, session(), c.merge);

        ASSERT_TRUE(reply.has_value()) << reply.error();
        EXPECT_EQ(dump_json_compact(*reply), R"({"ok":true})");
        EXPECT_EQ(clipboard_text(), c.text);
        EXPECT_EQ(chords(), before + 1);
        EXPECT_EQ(windows_->foreground_window(), kEditor);
        const bool has_c =
            std::ranges::find(c.params.at("ids"), Json("c")) != c.params.at("ids").end();
        EXPECT_EQ(uses("c"), uses_of_c + (has_c ? 1 : 0));
    }
}

TEST_F(HistoryPaste, NothingToPasteSendsNothing) {
    ClipRecord image = test::test_clip("img", ClipKind::ImageClipItem);
    fixture_.insert(image);
    struct Case {
        Json params;
        bool merge;
        std::string error;
    };
    const std::vector<Case> cases = {
        {Json{{"ids", {"gone", "lost"}}}, false, "Operation failed."},
        {Json{{"ids", {"gone"}}}, true, "Operation failed."},
        {Json{{"ids", {"img"}}}, true, "Operation failed."},
        {Json{{"ids", Json::array()}}, false, "ids is empty."},
        {Json::object(), true, "ids is empty."},
        {Json(), false, "Request body is required."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.dump());
        const auto reply = paste_history_items(host_, c.params, session(), c.merge);
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error(), c.error);
    }
    EXPECT_EQ(chords(), 0U);
    EXPECT_EQ(clipboard_text(), "before");
}

// The session is checked before the store is read and again after it: whatever changes right
// after the first look stops the paste before anything is written.
TEST_F(HistoryPaste, ASessionThatEndsAroundTheStoreReadStopsThePaste) {
    struct Case {
        const char* name;
        std::function<void(HistoryPasteHost&)> change;
        std::string_view error;
    };
    const std::vector<Case> cases = {
        {"a third application comes to the front",
         [](HistoryPasteHost& t) { t.fixture_.desktop.set_foreground(kBrowser); },
         kPasteTargetMovedText},
        {"the history window is shown anew",
         [](HistoryPasteHost& t) { ++t.host_.state->lock()->clipboard_presentation_revision; },
         kPasteSessionStaleText},
    };
    for (const Case& c : cases) {
        for (const bool merge : {false, true}) {
            for (const bool before_first_check : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + (merge ? " merged" : "") +
                             (before_first_check ? " before" : " after the first check"));
                HistoryPasteHost& t = *this;
                t.fixture_.desktop.set_foreground(kHistoryWindow);
                const ClipboardPasteSession session = t.session();
                if (before_first_check) {
                    c.change(t);
                } else {
                    t.windows_->after_foreground_read = [&t, &c](platform::WindowId) {
                        t.windows_->after_foreground_read = nullptr;
                        c.change(t);
                    };
                }

                const auto reply =
                    paste_history_items(t.host_, Json{{"ids", {"a", "b"}}}, session, merge);

                ASSERT_FALSE(reply.has_value());
                EXPECT_EQ(reply.error(), c.error);
                EXPECT_EQ(t.clipboard_text(), "before");
                EXPECT_TRUE(t.fixture_.desktop.sent_input().empty());
                EXPECT_EQ(t.uses("a"), 0);
            }
        }
    }
}

TEST_F(HistoryPaste, TheChordWaitsAtLeastFiftyMilliseconds) {
    struct Case {
        std::int32_t setting;
        std::chrono::milliseconds wait;
    };
    for (const Case& c :
         {Case{0, std::chrono::milliseconds(50)}, Case{30, std::chrono::milliseconds(50)},
          Case{120, std::chrono::milliseconds(120)}}) {
        for (const bool merge : {false, true}) {
            SCOPED_TRACE(std::to_string(c.setting) + (merge ? " merged" : ""));
            host_.state->lock()->clip_config.default_paste_delay = c.setting;
            fixture_.desktop.set_foreground(kHistoryWindow);
            clock_->pauses.clear();
            ASSERT_TRUE(paste_history_items(host_, Json{{"ids", {"a"}}}, session(), merge));
            EXPECT_NE(std::ranges::find(clock_->pauses, c.wait), clock_->pauses.end());
            EXPECT_EQ(
                std::ranges::count_if(clock_->pauses, [&](auto pause) { return pause > c.wait; }),
                0);
        }
    }
}

TEST(PasteTextToTarget, NeedsATarget) {
    HostCore host = assemble_host_core(HostState{}, 0);
    const auto pasted = paste_text_to_target(host, PasteOptions{}, "x");
    ASSERT_FALSE(pasted.has_value());
    EXPECT_EQ(pasted.error(), "Missing paste target.");
}

}  // namespace
}  // namespace qm
