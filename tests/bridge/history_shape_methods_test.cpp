#include "bridge/history_shape_methods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/history/service/history_clear.h"
#include "core/history/service/sequential_paste.h"
#include "core/host/service/ui_language_service.h"
#include "core/util/time.h"
#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

using Strings = std::vector<std::string>;

class HistoryShape : public ::testing::Test {
protected:
    HistoryShape() { set_process_ui_language(UiLanguageCode::English); }
    ~HistoryShape() override { set_process_ui_language(UiLanguageCode::System); }

    ClipRecord add(std::string id, ClipKind kind, std::optional<std::string> body,
                   Instant created = Instant{1000, 0}, bool pinned = false,
                   std::int32_t sub_index = 0) {
        ClipRecord record = test::test_clip(std::move(id), kind);
        record.body_text = std::move(body);
        record.create_time = created;
        record.update_time = created;
        record.is_top = pinned;
        record.sub_index = sub_index;
        fixture_.insert(record);
        return record;
    }
    ClipRecord add_text(std::string id, Instant created = Instant{1000, 0}, bool pinned = false) {
        return add(std::move(id), ClipKind::TextClipItem, "text", created, pinned);
    }
    std::vector<HostEvent> events() { return fixture_.take_events(); }
    // The toasts queued since the last call, as [kind, message] pairs (other events dropped).
    std::vector<std::pair<std::string, std::string>> toasts() {
        std::vector<std::pair<std::string, std::string>> shown;
        for (const HostEvent& event : events()) {
            if (event.name == "toast") {
                shown.emplace_back(event.payload.at("kind").get<std::string>(),
                                   event.payload.at("message").get<std::string>());
            }
        }
        return shown;
    }
    std::optional<PendingHistoryClear> pending() {
        return host_.state->lock()->pending_history_clear;
    }
    static Strings ids_of(const Json& rows) {
        Strings ids;
        for (const Json& row : rows) {
            ids.push_back(row.at("id").get<std::string>());
        }
        return ids;
    }
    void set_burst(std::int32_t gap_seconds, std::int32_t max_length) {
        auto state = host_.state->lock();
        state->quick_paste_config.burst_gap_seconds = gap_seconds;
        state->quick_paste_config.max_queue_length = max_length;
    }

    test::ClipItemTestHost fixture_;
    HostCore& host_ = fixture_.core;
};

// --- clip.items.splitLines ---

using SplitLines = HistoryShape;

TEST_F(SplitLines, MakesOneItemPerNonBlankLineKeepingItsBlanks) {
    for (const std::string_view separator : {"\r\n", "\n"}) {
        SCOPED_TRACE(separator.size());
        test::ClipItemTestHost fixture;
        ClipRecord source = test::test_clip("src", ClipKind::TextClipItem);
        source.body_text =
            "a" + std::string(separator) + std::string(separator) + " b " + std::string(separator);
        fixture.insert(source);
        const std::string source_row = fixture.raw_row("src");
        fixture.take_events();

        const auto reply = split_clip_item_lines(fixture.core, Json{{"id", "src"}});
        ASSERT_TRUE(reply.has_value()) << reply.error().message;
        EXPECT_EQ(dump_json_compact(*reply), R"({"ok":true,"count":2})");

        const std::vector<ClipRecord> items = fixture.history();
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[2].id, "src");
        EXPECT_EQ(fixture.raw_row("src"), source_row);
        for (const auto& [item, text, sub_index] :
             {std::tuple{items[0], "a", 0}, std::tuple{items[1], " b ", 1}}) {
            EXPECT_EQ(item.kind, ClipKind::TextClipItem);
            EXPECT_EQ(item.body_text, text);
            EXPECT_EQ(item.source_process_name, "split");
            EXPECT_EQ(item.sub_index, sub_index);
            EXPECT_FALSE(item.is_top);
            EXPECT_EQ(item.id.size(), 32u);
            EXPECT_EQ(item.create_time, items[0].create_time);
            EXPECT_EQ(item.update_time, items[0].create_time);
        }
        const std::vector<HostEvent> events = fixture.take_events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, "clipChanged");
        EXPECT_EQ(events[0].payload.at("items").size(), 2u);
        EXPECT_TRUE(fixture.core.state->lock()->retention_cleanup_due);
    }
}

TEST_F(SplitLines, SplitsHtmlAndMessengerItemsByTheirBodyText) {
    add("html", ClipKind::HtmlClipItem, "one\rtwo");
    add("qq", ClipKind::QQRichTextItem, "three\nfour\nfive");
    EXPECT_EQ(split_clip_item_lines(host_, Json{{"itemId", "html"}}),
              Json::parse(R"({"ok":true,"count":2})"));
    EXPECT_EQ(split_clip_item_lines(host_, Json{{"endId", "qq"}}),
              Json::parse(R"({"ok":true,"count":3})"));
    EXPECT_EQ(fixture_.history().size(), 7u);
}

TEST_F(SplitLines, RefusesWhatCannotBeSplitAndStoresNothing) {
    add("image", ClipKind::ImageClipItem, "a\nb");
    add("files", ClipKind::FileClipItem, "a\nb");
    add("blank", ClipKind::TextClipItem, " \r\n\t\n\u3000");
    add("bodiless", ClipKind::TextClipItem, std::nullopt);
    events();
    struct Case {
        Json params;
        OperationError error;
    };
    const OperationError no_id = OperationError::invalid_params("endId is required.");
    const OperationError not_split = OperationError::failed("Split lines failed.");
    const Case cases[] = {
        {Json(nullptr), no_id},
        {Json{{"id", 3}}, no_id},
        {Json{{"id", "missing"}}, not_split},
        {Json{{"id", "image"}}, not_split},
        {Json{{"id", "files"}}, not_split},
        {Json{{"id", "blank"}}, not_split},
        {Json{{"id", "bodiless"}}, not_split},
    };
    for (const Case& c : cases) {
        const auto reply = split_clip_item_lines(host_, c.params);
        ASSERT_FALSE(reply.has_value()) << c.params.dump();
        EXPECT_EQ(reply.error(), c.error) << c.params.dump();
    }
    EXPECT_EQ(fixture_.history().size(), 4u);
    EXPECT_TRUE(events().empty());
}

TEST_F(SplitLines, AFailedInsertAnswersTheStoreErrorAndStoresNothing) {
    add("src", ClipKind::TextClipItem, "a\nb");
    events();
    fixture_.run_sql(
        "CREATE TRIGGER refuse BEFORE INSERT ON clip_item "
        "BEGIN SELECT RAISE(ABORT, 'insert refused'); END;");
    const auto reply = split_clip_item_lines(host_, Json{{"id", "src"}});
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), OperationError::failed("sqlite: insert refused"));
    EXPECT_EQ(fixture_.history_ids(), Strings{"src"});
    EXPECT_TRUE(events().empty());
}

TEST_F(SplitLines, EndsAnArmedSequentialPasteAsANewCopyDoes) {
    add("src", ClipKind::TextClipItem, "a\nb");
    arm_sequential_paste_queue(host_, {"src"});
    toasts();
    ASSERT_TRUE(split_clip_item_lines(host_, Json{{"id", "src"}}).has_value());
    EXPECT_FALSE(host_.services->sequential_paste->session->lock()->queue.has_value());
    EXPECT_EQ(toasts(), (std::vector<std::pair<std::string, std::string>>{
                            {"warning", "Sequential paste cancelled (something new was copied)"}}));
}

// A quick-paste commit under way puts the new lines there itself: the sequential paste it
// serves stays armed.
TEST_F(SplitLines, KeepsTheSequentialPasteWhileAQuickPasteCommitIsPasting) {
    add("src", ClipKind::TextClipItem, "a\nb");
    arm_sequential_paste_queue(host_, {"src"});
    const std::uint64_t generation = host_.services->sequential_paste->session->lock()->generation;
    host_.services->sequential_paste->session->lock()->paste_commits_in_flight = 1;
    toasts();
    const auto reply = split_clip_item_lines(host_, Json{{"id", "src"}});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(reply->at("count"), 2);
    {
        const auto sequential_paste = host_.services->sequential_paste->session->lock();
        EXPECT_EQ(sequential_paste->queue, std::optional<Strings>(Strings{"src"}));
        EXPECT_EQ(sequential_paste->generation, generation);
    }
    EXPECT_TRUE(toasts().empty());
}

// --- clip.items.clear.all / clip.items.clear.nonTop ---

using StartClear = HistoryShape;

bool is_lower_hex_id(const std::string& id) {
    return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
           });
}

TEST_F(StartClear, HidesEveryItemAsOnePendingClearAndDeletesNothing) {
    add_text("old", Instant{100, 0});
    add_text("new", Instant{300, 0});
    add_text("pin", Instant{200, 0}, true);
    events();

    const std::int64_t before = unix_millis(now_utc());
    const auto reply = start_clip_clear(host_, false);
    const std::int64_t after = unix_millis(now_utc());
    ASSERT_TRUE(reply.has_value()) << reply.error().message;

    Strings keys;
    for (const auto& [key, value] : reply->items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (Strings{"clearId", "mode", "itemCount", "delayMs", "expiresAtUnixMs"}));
    const std::string clear_id = reply->at("clearId").get<std::string>();
    EXPECT_TRUE(is_lower_hex_id(clear_id)) << clear_id;
    EXPECT_EQ(reply->at("mode"), "all");
    EXPECT_EQ(reply->at("itemCount"), 3);
    EXPECT_EQ(reply->at("delayMs"), 5000);
    EXPECT_GE(reply->at("expiresAtUnixMs").get<std::int64_t>(), before + 5000);
    EXPECT_LE(reply->at("expiresAtUnixMs").get<std::int64_t>(), after + 5000);

    const auto clear = pending();
    ASSERT_TRUE(clear.has_value());
    EXPECT_EQ(clear->clear_id, clear_id);
    EXPECT_FALSE(clear->non_top);
    EXPECT_EQ(clear->ids, (Strings{"pin", "new", "old"}));  // the history's order
    EXPECT_EQ(*reply, pending_clear_json(*clear));
    EXPECT_EQ(fixture_.history().size(), 3u);

    const std::vector<HostEvent> queued = events();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].name, "clipChanged");
    ASSERT_EQ(queued[0].payload.size(), 1u);
    EXPECT_GE(queued[0].payload.at("ts").get<std::int64_t>(), before);
}

TEST_F(StartClear, NonTopSparesPinnedItems) {
    add_text("a", Instant{100, 0});
    add_text("pin", Instant{200, 0}, true);
    const auto reply = start_clip_clear(host_, true);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->at("mode"), "nonTop");
    EXPECT_EQ(reply->at("itemCount"), 1);
    ASSERT_TRUE(pending().has_value());
    EXPECT_TRUE(pending()->non_top);
    EXPECT_EQ(pending()->ids, Strings{"a"});
}

TEST_F(StartClear, ASecondClearReplacesTheFirst) {
    add_text("a");
    const auto first = start_clip_clear(host_, false);
    add_text("b", Instant{2000, 0});
    const auto second = start_clip_clear(host_, false);
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_NE(first->at("clearId"), second->at("clearId"));
    ASSERT_TRUE(pending().has_value());
    EXPECT_EQ(pending()->clear_id, second->at("clearId").get<std::string>());
    EXPECT_EQ(pending()->ids, (Strings{"b", "a"}));
    EXPECT_EQ(second->at("itemCount"), 2);
}

TEST_F(StartClear, NothingToClearDropsTheEarlierPendingClear) {
    add_text("a");
    add_text("pin", Instant{2000, 0}, true);
    ASSERT_TRUE(start_clip_clear(host_, false).has_value());
    events();

    const std::int64_t before = unix_millis(now_utc());
    fixture_.run_sql("DELETE FROM clip_item WHERE id = 'a'");
    const auto reply = start_clip_clear(host_, true);
    const std::int64_t after = unix_millis(now_utc());
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->at("clearId"), "");
    EXPECT_EQ(reply->at("mode"), "nonTop");
    EXPECT_EQ(reply->at("itemCount"), 0);
    EXPECT_EQ(reply->at("delayMs"), 5000);
    EXPECT_GE(reply->at("expiresAtUnixMs").get<std::int64_t>(), before);  // no delay added
    EXPECT_LE(reply->at("expiresAtUnixMs").get<std::int64_t>(), after);
    EXPECT_FALSE(pending().has_value());
    const std::vector<HostEvent> queued = events();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].name, "clipChanged");

    // With no pending clear to drop there is nothing to announce.
    ASSERT_TRUE(start_clip_clear(host_, true).has_value());
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(fixture_.history_ids(), Strings{"pin"});
}

TEST_F(StartClear, AStoreReadFailureMakesNoPendingClear) {
    add_text("a");
    fixture_.run_sql("DROP TABLE clip_item");
    const auto reply = start_clip_clear(host_, false);
    ASSERT_FALSE(reply.has_value());
    EXPECT_TRUE(reply.error().message.starts_with("sqlite: ")) << reply.error().message;
    EXPECT_FALSE(pending().has_value());
    EXPECT_TRUE(events().empty());
}

// --- clip.fifo.preview ---

using SequentialPastePreview = HistoryShape;

TEST_F(SequentialPastePreview, GivenIdsAreListedOldestFirstWhateverTheirOrder) {
    add_text("a", Instant{300, 0});
    add_text("b", Instant{100, 0}, true);
    add("c", ClipKind::TextClipItem, "c", Instant{300, 0}, false, -1);
    const auto rows =
        preview_sequential_paste_items(host_, Json{{"ids", {"a", " missing ", "c", "b"}}, {"endId", "a"}});
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(ids_of(*rows), (Strings{"b", "c", "a"}));
    EXPECT_FALSE(host_.services->sequential_paste->session->lock()->queue.has_value());
}

TEST_F(SequentialPastePreview, FromAnEndIdTakesTheBurstSkippingPinnedItems) {
    set_burst(2, 12);
    add_text("x", Instant{1000, 0});
    add_text("y", Instant{999, 500'000'000}, true);
    add_text("z", Instant{999, 0});
    add_text("w", Instant{996, 0});
    const auto rows =
        preview_sequential_paste_items(host_, Json{{"endId", " x "}, {"visibleIds", {"x", "y", "z", "w", ""}}});
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(ids_of(*rows), (Strings{"z", "x"}));
}

TEST_F(SequentialPastePreview, FromAnEndIdNeverListsMoreThanFifty) {
    set_burst(10, 500);
    Json visible = Json::array();
    Json given = Json::array();
    for (int i = 0; i < 60; ++i) {
        const std::string id = "item" + std::to_string(100 + i);
        add_text(id, Instant{5000 - i, 0});
        visible.push_back(id);
        given.push_back(id);
    }
    const auto burst =
        preview_sequential_paste_items(host_, Json{{"endId", "item100"}, {"visibleIds", visible}});
    ASSERT_TRUE(burst.has_value());
    ASSERT_EQ(burst->size(), 50u);
    EXPECT_EQ(burst->front().at("id"), "item149");
    EXPECT_EQ(burst->back().at("id"), "item100");

    const auto listed = preview_sequential_paste_items(host_, Json{{"ids", given}});
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->size(), 60u);
}

TEST_F(SequentialPastePreview, SettingsBelowTheirFloorsCountAsZeroGapAndOneItem) {
    add_text("x", Instant{1000, 0});
    add_text("same", Instant{1000, 0});
    add_text("older", Instant{999, 0});
    const Json params = Json{{"endId", "x"}, {"visibleIds", {"x", "same", "older"}}};
    set_burst(-5, 12);
    EXPECT_EQ(ids_of(preview_sequential_paste_items(host_, params).value()), (Strings{"same", "x"}));
    set_burst(60, 0);
    EXPECT_EQ(ids_of(preview_sequential_paste_items(host_, params).value()), Strings{"x"});
}

TEST_F(SequentialPastePreview, TheEndIdComesFromEndIdThenTheOneGivenIdThenTheItemId) {
    set_burst(60, 12);
    add_text("a", Instant{1000, 0});
    add_text("b", Instant{990, 0});
    struct Case {
        Json params;
        Strings ids;
    };
    const Case cases[] = {
        // One given id and no visible list: the given id alone.
        {Json{{"ids", {"b"}}}, {"b"}},
        {Json{{"ids", {" a "}}, {"visibleIds", {"a", "b"}}}, {"b", "a"}},
        // The item id when neither endId nor one id is given (untrimmed).
        {Json{{"id", "a"}, {"visibleIds", {"a", "b"}}}, {"b", "a"}},
        {Json{{"itemId", "a"}}, {"a"}},
        // endId wins over the one given id; the visible list is that id.
        {Json{{"ids", {"b"}}, {"endId", "a"}}, {}},
        // An end id missing from the visible ids yields nothing.
        {Json{{"endId", "a"}, {"visibleIds", {"b"}}}, {}},
        {Json{{"endId", "missing"}}, {}},
    };
    for (const Case& c : cases) {
        const auto rows = preview_sequential_paste_items(host_, c.params);
        ASSERT_TRUE(rows.has_value()) << c.params.dump();
        EXPECT_EQ(ids_of(*rows), c.ids) << c.params.dump();
    }
}

TEST_F(SequentialPastePreview, WithoutAUsableEndIdTheReplyIsEmpty) {
    add_text("a");
    for (const Json& params :
         {Json(nullptr), Json::object(), Json("a"), Json{{"endId", "  "}}, Json{{"id", " "}},
          Json{{"endId", 7}}, Json{{"visibleIds", {"a"}}}}) {
        const auto rows = preview_sequential_paste_items(host_, params);
        ASSERT_TRUE(rows.has_value()) << params.dump();
        EXPECT_EQ(*rows, Json::array()) << params.dump();
    }
}

// --- clip.fifo.cancel ---

using SequentialPasteCancel = HistoryShape;

TEST_F(SequentialPasteCancel, WithNothingArmedAnswersTheIdleStatusWithoutAToast) {
    const auto status = cancel_sequential_paste_request(host_);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(dump_json_compact(*status),
              R"({"armed":false,"ids":[],"remainingIds":[],"remainingCount":0,"totalCount":0,)"
              R"("nextId":null,"nextSummary":null})");
    EXPECT_TRUE(toasts().empty());
}

TEST_F(SequentialPasteCancel, EndsAnArmedQueueWhateverItsGeneration) {
    add_text("a");
    arm_sequential_paste_queue(host_, {"a"});
    const std::uint64_t generation = host_.services->sequential_paste->session->lock()->generation;
    toasts();
    const auto status = cancel_sequential_paste_request(host_);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->at("armed"), false);
    EXPECT_GT(host_.services->sequential_paste->session->lock()->generation, generation);
    EXPECT_EQ(toasts(), (std::vector<std::pair<std::string, std::string>>{
                            {"warning", "Sequential paste cancelled"}}));
}

}  // namespace
}  // namespace qm
