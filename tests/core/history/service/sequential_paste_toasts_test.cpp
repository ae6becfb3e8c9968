#include "core/history/service/sequential_paste_toasts.h"
#include "core/history/sequential_paste/sequential_paste_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/host/service/ui_language_service.h"
#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

Instant at(std::int64_t whole_seconds, std::int32_t nanos = 0) {
    return Instant{whole_seconds, nanos};
}

SequentialPasteCandidateRow row(std::string id, Instant created, bool pinned = false) {
    return SequentialPasteCandidateRow{std::move(id), created, 0, pinned};
}

// 10:00:00 of some day, as seconds since the epoch.
constexpr std::int64_t kTen = 1'700'000'000;

TEST(SequentialPasteItemsAfter, TakesTheBurstEndingAtTheAnchorOldestFirst) {
    const std::vector<SequentialPasteCandidateRow> rows = {
        row("a", at(kTen + 9)),
        row("b", at(kTen + 5)),
        row("c", at(kTen + 4)),
        row("d", at(kTen - 60)),
    };
    EXPECT_EQ(sequential_paste_items_after(rows, "a", 5, 10, true), (std::vector<std::string>{"c", "b", "a"}));
    // The anchor need not be the newest row; rows before it are never taken.
    EXPECT_EQ(sequential_paste_items_after(rows, "b", 5, 10, true), (std::vector<std::string>{"c", "b"}));
    // The gap is measured from the last row taken, so a chain of short gaps keeps going.
    EXPECT_EQ(sequential_paste_items_after(rows, "a", 64, 10, true),
              (std::vector<std::string>{"d", "c", "b", "a"}));
}

TEST(SequentialPasteItemsAfter, PinnedRowsArePassedOverOnlyWhenAsked) {
    const std::vector<SequentialPasteCandidateRow> rows = {
        row("a", at(kTen + 9)),
        // Pinned long ago: it would end the burst if it counted.
        row("pin", at(kTen - 3600), true),
        row("b", at(kTen + 5)),
    };
    EXPECT_EQ(sequential_paste_items_after(rows, "a", 5, 10, true), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(sequential_paste_items_after(rows, "a", 5, 10, false), (std::vector<std::string>{"a"}));
    // Without skipping, a pinned row inside the gap joins the burst like any other.
    const std::vector<SequentialPasteCandidateRow> close = {row("a", at(kTen + 9)),
                                                 row("pin", at(kTen + 8), true)};
    EXPECT_EQ(sequential_paste_items_after(close, "a", 5, 10, false), (std::vector<std::string>{"pin", "a"}));
}

TEST(SequentialPasteItemsAfter, LimitsAndUnknownAnchors) {
    std::vector<SequentialPasteCandidateRow> rows;
    for (int i = 0; i < 80; ++i) {
        rows.push_back(row("r" + std::to_string(i), at(kTen - i)));
    }
    struct Case {
        std::string anchor;
        std::int32_t limit;
        std::size_t expected_count;
    };
    const Case cases[] = {
        {"r0", 1, 1},   {"r0", 0, 1},    {"r0", -3, 1},    {"r0", 2, 2},
        {"r0", 12, 12}, {"r0", 200, 50}, {"r70", 200, 10}, {"nope", 10, 0},
    };
    for (const Case& c : cases) {
        const auto ids = sequential_paste_items_after(rows, c.anchor, 1, c.limit, true);
        EXPECT_EQ(ids.size(), c.expected_count) << c.anchor << " limit " << c.limit;
        if (!ids.empty()) {
            EXPECT_EQ(ids.back(), c.anchor);
        }
    }
    EXPECT_TRUE(sequential_paste_items_after({}, "r0", 1, 10, true).empty());
}

TEST(SequentialPasteItemsAfter, AnExactGapIsInsideAndOneNanosecondMoreEndsTheBurst) {
    const std::vector<SequentialPasteCandidateRow> exact = {row("a", at(kTen + 5, 250)),
                                                 row("b", at(kTen, 250))};
    EXPECT_EQ(sequential_paste_items_after(exact, "a", 5, 10, true), (std::vector<std::string>{"b", "a"}));
    const std::vector<SequentialPasteCandidateRow> beyond = {row("a", at(kTen + 5, 250)),
                                                  row("b", at(kTen, 249))};
    EXPECT_EQ(sequential_paste_items_after(beyond, "a", 5, 10, true), (std::vector<std::string>{"a"}));
    // Nanoseconds that borrow a second: 4.9 s apart is inside a 5 s gap.
    const std::vector<SequentialPasteCandidateRow> borrow = {row("a", at(kTen + 10, 100'000'000)),
                                                  row("b", at(kTen + 5, 200'000'000))};
    EXPECT_EQ(sequential_paste_items_after(borrow, "a", 5, 10, true), (std::vector<std::string>{"b", "a"}));
    // A zero gap keeps only copies made at the same instant.
    const std::vector<SequentialPasteCandidateRow> same = {row("a", at(kTen)), row("b", at(kTen)),
                                                row("c", at(kTen - 1, 999'999'999))};
    EXPECT_EQ(sequential_paste_items_after(same, "a", 0, 10, true), (std::vector<std::string>{"b", "a"}));
}

TEST(SequentialPasteItemsAfter, ExtremeInstantsDoNotOverflowTheGap) {
    const std::vector<SequentialPasteCandidateRow> rows = {row("a", max_instant()), row("b", min_instant())};
    EXPECT_EQ(sequential_paste_items_after(rows, "a", 45, 10, true), (std::vector<std::string>{"a"}));
}

TEST(ShortItemSummary, TakesTheFirstTextThatIsNotBlankOnOneLine) {
    EXPECT_EQ(short_item_summary(" \r\n", "one\r\ntwo", "title"), "one  two");
    EXPECT_EQ(short_item_summary("\u3000", "", " title\n"), "title");
    EXPECT_EQ(short_item_summary("  first  ", "second", "third"), "first");
    EXPECT_EQ(short_item_summary("", "\r\n\r\n", " \t"), std::nullopt);
}

TEST(ShortItemSummary, CutsAfterThirtySixCharacters) {
    const std::string forty(40, 'x');
    EXPECT_EQ(short_item_summary(forty, "", ""), std::string(36, 'x') + "\u2026");
    const std::string thirty_six(36, 'y');
    EXPECT_EQ(short_item_summary(thirty_six, "", ""), thirty_six);
    // Characters, not bytes: 37 CJK characters (111 bytes) are cut after the 36th.
    std::string cjk;
    for (int i = 0; i < 37; ++i) {
        cjk += "字";
    }
    const auto summary = short_item_summary(cjk, "", "");
    ASSERT_TRUE(summary);
    EXPECT_EQ(*summary, cjk.substr(0, 36 * 3) + "\u2026");
    // Blanks at the cut are kept as they are; only the ends of the line were trimmed.
    EXPECT_EQ(short_item_summary(std::string(35, 'z') + "\n\nend", "", ""),
              std::string(35, 'z') + " \u2026");
}

TEST(SequentialPasteIdleSeconds, HeldToTenThroughSixHundred) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {-5, 10}, {0, 10}, {10, 10}, {11, 11}, {12, 12}, {600, 600}, {601, 600}, {1 << 30, 600},
    };
    for (const auto& [configured, expected] : cases) {
        EXPECT_EQ(sequential_paste_idle_seconds(configured), expected) << configured;
    }
}

TEST(FormatQuickPasteHint, WritesPositionSummaryAndHotkeyInEitherLanguage) {
    EXPECT_EQ(format_quick_paste_hint(3, 5, "hello", " Ctrl+Q ", false),
              "3/5 · Next: hello · Ctrl+Q to paste · Esc to cancel");
    EXPECT_EQ(format_quick_paste_hint(3, 5, "你好", "Ctrl+Q", true),
              "3/5 · 下一项：你好 · Ctrl+Q 粘贴 · Esc 取消");
    EXPECT_EQ(format_quick_paste_hint(1, 12, "x", " ", false),
              "1/12 · Next: x · Alt+` to paste · Esc to cancel");
}

// The history tests' host, in English, with a few text items.
struct ToastHost : test::ClipItemTestHost {
    HostCore& host = core;

    ToastHost() { set_process_ui_language(UiLanguageCode::English); }
    ~ToastHost() { set_process_ui_language(UiLanguageCode::System); }

    std::string add_text(std::string text) {
        const ClipRecord record = new_text_clip(std::move(text), std::string("editor"));
        insert(record);
        return record.id;
    }
    void set_session(std::vector<std::string> queue, std::uint32_t total) {
        const auto sequential_paste = host.services->sequential_paste->session->lock();
        sequential_paste->queue = std::move(queue);
        sequential_paste->total_count = total;
        sequential_paste->generation += 1;
    }
    std::vector<Json> toasts() {
        std::vector<Json> payloads;
        for (HostEvent& event : take_events()) {
            if (event.name == "toast") {
                payloads.push_back(std::move(event.payload));
            }
        }
        return payloads;
    }
    // Shows the session's toast and answers it (null when not exactly one was shown).
    Json show_toast() {
        show_sequential_paste_toast(host);
        const std::vector<Json> shown = toasts();
        EXPECT_EQ(shown.size(), 1u);
        return shown.size() == 1 ? shown[0] : Json();
    }
    // Shows the session's toast on another thread while the store is held, so that the toast
    // is still reading the head item when `change` edits the session.
    template <typename Change>
    void show_toast_while(Change change) {
        std::thread toast;
        {
            auto connection = store->lock();
            toast = std::thread([&] { show_sequential_paste_toast(host); });
            std::this_thread::yield();
            auto state = host.state->lock();
            change(*host.services->sequential_paste->session->lock());
        }
        toast.join();
    }
};

TEST(SequentialPasteToast, AnnouncesTheHeadItemWithItsPosition) {
    ToastHost t;
    const std::string third = t.add_text("third\r\nline");
    const std::string fourth = t.add_text("fourth");
    const std::string fifth = t.add_text("fifth");
    t.set_session({third, fourth, fifth}, 5);

    EXPECT_EQ(dump_json_compact(t.show_toast()),
              R"({"kind":"info","placement":"bottom-center",)"
              R"("message":"3/5 · Next: third  line · Alt+` to paste · Esc to cancel",)"
              R"("title":"Sequential paste","durationMs":15000,"series":"sequential-paste"})");
}

TEST(SequentialPasteToast, ChineseTextAndFallbackSummaryForAMissingItem) {
    ToastHost t;
    set_process_ui_language(UiLanguageCode::Chinese);
    t.set_session({"no-such-item"}, 1);
    Json toast = t.show_toast();
    EXPECT_EQ(toast["message"], "1/1 · 下一项：下一项 · Alt+` 粘贴 · Esc 取消");
    EXPECT_EQ(toast["title"], "连续粘贴");

    set_process_ui_language(UiLanguageCode::English);
    EXPECT_EQ(t.show_toast()["message"], "1/1 · Next: Next item · Alt+` to paste · Esc to cancel");
}

TEST(SequentialPasteToast, DurationFollowsTheSessionIdleTime) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 10000}, {10, 10000}, {12, 12000}, {600, 15000}};
    ToastHost t;
    const std::string id = t.add_text("x");
    for (const auto& [idle_seconds, duration] : cases) {
        t.host.state->lock()->quick_paste_config.session_idle_seconds = idle_seconds;
        t.set_session({id}, 1);
        EXPECT_EQ(t.show_toast()["durationMs"], duration) << idle_seconds;
    }
}

TEST(SequentialPasteToast, ShowsTheQuickPasteHotkeyAsTheUserSeesIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"Ctrl+Shift+Oem3", "Ctrl+Shift+`"},
        {"Alt+Nope", "Alt+`"},  // does not parse
        {"", "Alt+`"},          // switched off
    };
    ToastHost t;
    const std::string id = t.add_text("x");
    for (const auto& [hotkey, label] : cases) {
        t.host.state->lock()->global_hotkeys.hotkey_quick_paste = hotkey;
        t.set_session({id}, 1);
        EXPECT_EQ(t.show_toast()["message"],
                  "1/1 · Next: x · " + label + " to paste · Esc to cancel")
            << hotkey;
    }
}

TEST(SequentialPasteToast, NothingWithoutAnArmedQueue) {
    ToastHost t;
    show_sequential_paste_toast(t.host);  // idle
    t.set_session({}, 3);                 // an empty queue
    show_sequential_paste_toast(t.host);
    t.set_session({t.add_text("x")}, 0);  // no total
    show_sequential_paste_toast(t.host);
    EXPECT_TRUE(t.toasts().empty());
}

TEST(SequentialPasteToast, AQueueLongerThanItsTotalCountsFromOne) {
    ToastHost t;
    t.set_session({t.add_text("a"), t.add_text("b"), t.add_text("c")}, 2);
    EXPECT_EQ(t.show_toast()["message"], "1/2 · Next: a · Alt+` to paste · Esc to cancel");
}

// The session is cancelled while the toast reads the head item (the store is held so that
// the toast cannot finish first): whichever side gets the session first, no progress toast
// for the cancelled queue is shown.
TEST(SequentialPasteToast, ACancelWhileTheItemIsReadShowsNoToast) {
    ToastHost t;
    const std::string id = t.add_text("x");
    for (int round = 0; round < 50; ++round) {
        t.set_session({id}, 1);
        t.show_toast_while([](SequentialPasteSession& session) {
            session.queue.reset();
            session.total_count = 0;
            session.generation += 1;
        });
        EXPECT_TRUE(t.toasts().empty()) << "round " << round;
    }
}

// Advanced while read: the queue lost its head, the session generation stayed.
TEST(SequentialPasteToast, AnAdvanceWhileTheItemIsReadShowsOnlyTheNewerToast) {
    ToastHost t;
    const std::string a = t.add_text("a");
    const std::string b = t.add_text("b");
    for (int round = 0; round < 50; ++round) {
        t.set_session({a, b}, 2);
        t.show_toast_while(
            [](SequentialPasteSession& session) { session.queue->erase(session.queue->begin()); });
        // Either the toast read the advanced queue (and announced b), or it saw the queue
        // change under it and stayed silent: never a late toast for a.
        for (const Json& payload : t.toasts()) {
            EXPECT_EQ(payload["message"], "2/2 · Next: b · Alt+` to paste · Esc to cancel");
        }
    }
}

TEST(SequentialPasteDoneToast, ShowsTheCompletionInTheUiLanguage) {
    ToastHost t;
    show_sequential_paste_done_toast(t.host);
    set_process_ui_language(UiLanguageCode::Chinese);
    show_sequential_paste_done_toast(t.host);
    const auto toasts = t.toasts();
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(dump_json_compact(toasts[0]),
              R"({"kind":"success","placement":"bottom-center",)"
              R"("message":"Sequential paste completed","title":"Sequential paste",)"
              R"("durationMs":1800,"series":"sequential-paste"})");
    EXPECT_EQ(dump_json_compact(toasts[1]),
              R"({"kind":"success","placement":"bottom-center","message":"连续粘贴完成",)"
              R"("title":"连续粘贴","durationMs":1800,"series":"sequential-paste"})");
}

}  // namespace
}  // namespace qm
