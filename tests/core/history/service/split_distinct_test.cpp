#include "core/history/service/split_distinct.h"
#include "core/history/sequential_paste/sequential_paste_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

// A host on a native store in the test's own folder, with helpers to fill the history.
class BulkItems : public ::testing::Test {
protected:
    // Stores the record with the id, its creation time in seconds and its pin state.
    void add(ClipRecord record, std::string id, std::int64_t created, bool pinned = false) {
        record.id = std::move(id);
        record.create_time = Instant{created, 0};
        record.update_time = record.create_time;
        record.is_top = pinned;
        fixture_.insert(record);
    }
    void add_text(std::string id, std::string text, std::int64_t created, bool pinned = false) {
        add(new_text_clip(std::move(text), "editor"), std::move(id), created, pinned);
    }
    void add_files(std::string id, std::vector<std::string> paths, std::int64_t created = 100) {
        ClipRecord record;
        record.kind = ClipKind::FileClipItem;
        record.content_hash = file_list_content_hash(paths);
        record.file_paths = std::move(paths);
        record.source_process_name = "files";
        add(std::move(record), std::move(id), created);
    }
    std::vector<ClipRecord> history() { return fixture_.history(); }
    std::vector<std::string> history_ids() { return fixture_.history_ids(); }
    void run_sql(std::string_view sql) { fixture_.run_sql(sql); }
    std::vector<HostEvent> events() { return fixture_.take_events(); }

    test::ClipItemTestHost fixture_;
    HostCore& host_ = fixture_.core;
};

using SplitFiles = BulkItems;

TEST_F(SplitFiles, AddsOneFileItemPerNonBlankPathAndKeepsTheSplitItem) {
    const std::vector<std::string> paths = {"/home/u/a.txt", "  ", " /home/u/b c.txt "};
    add_files("multi", paths);
    events();

    const auto reply = split_clip_item_files(host_, Json{{"id", "multi"}});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(reply->dump(), R"({"ok":true,"count":2})");

    const std::vector<ClipRecord> items = history();
    ASSERT_EQ(items.size(), 3u);
    // The new items are newer than the split item, the first path on top.
    const ClipRecord& first = items[0];
    const ClipRecord& second = items[1];
    EXPECT_EQ(items[2].id, "multi");
    EXPECT_EQ(items[2].file_paths, paths);
    for (const auto& [item, path, sub_index] :
         {std::tuple{first, paths[0], 0}, std::tuple{second, paths[2], 1}}) {
        EXPECT_EQ(item.kind, ClipKind::FileClipItem);
        EXPECT_EQ(item.file_paths, std::vector<std::string>{path});  // exactly as stored
        EXPECT_EQ(item.content_hash, file_list_content_hash({path}));
        EXPECT_EQ(item.source_process_name, "split");
        EXPECT_EQ(item.sub_index, sub_index);
        EXPECT_EQ(item.id.size(), 32u);
        EXPECT_FALSE(item.is_top);
        EXPECT_FALSE(item.body_text || item.title || item.image_path || item.html_data);
        EXPECT_EQ(item.create_time, first.create_time);
        EXPECT_EQ(item.update_time, first.create_time);
    }
    EXPECT_NE(first.id, second.id);

    const std::vector<HostEvent> changed = events();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].name, "clipChanged");
    EXPECT_EQ(changed[0].payload.at("items").size(), 2u);
}

TEST_F(SplitFiles, TwoStoredPathsAreEnoughEvenWhenOneIsBlank) {
    add_files("pair", {"", "/only/real.txt"});
    const auto reply = split_clip_item_files(host_, Json{{"itemId", "pair"}});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(reply->at("count"), 1);
    EXPECT_EQ(history().size(), 2u);
}

TEST_F(SplitFiles, RefusesWithOneMessage) {
    add_files("one", {"/a"});
    add_files("blank", {" ", "\t"});
    add_text("text", "/a\n/b", 100);
    for (const char* id : {"one", "blank", "text", "missing"}) {
        const auto refused = split_clip_item_files(host_, Json{{"id", id}});
        ASSERT_FALSE(refused.has_value()) << id;
        EXPECT_EQ(refused.error(), OperationError::failed("Split files failed.")) << id;
    }
    const auto no_id = split_clip_item_files(host_, Json{{"id", 4}});
    ASSERT_FALSE(no_id.has_value());
    EXPECT_EQ(no_id.error(), OperationError::invalid_params("endId is required."));
    EXPECT_EQ(history().size(), 3u);
}

TEST_F(SplitFiles, SplittingTwiceAddsTheItemsTwice) {
    add_files("multi", {"/a", "/b"});
    ASSERT_TRUE(split_clip_item_files(host_, Json{{"id", "multi"}}).has_value());
    ASSERT_TRUE(split_clip_item_files(host_, Json{{"id", "multi"}}).has_value());
    EXPECT_EQ(history().size(), 5u);
}

TEST_F(SplitFiles, AStoreFailureAddsNothing) {
    add_files("multi", {"/a", "/b"});
    run_sql(
        "CREATE TRIGGER refuse BEFORE INSERT ON clip_item WHEN new.file_paths LIKE '%/b%' "
        "BEGIN SELECT RAISE(ABORT, 'insert refused'); END;");
    events();
    const auto refused = split_clip_item_files(host_, Json{{"id", "multi"}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), OperationError::failed("sqlite: insert refused"));
    EXPECT_EQ(history_ids(), std::vector<std::string>{"multi"});
    EXPECT_TRUE(events().empty());
}

TEST_F(SplitFiles, OnlyAStoredSplitMarksRetentionDueAndEndsTheSequentialPaste) {
    add_files("one", {"/a"});
    add_files("multi", {"/a", "/b"});
    {
        const auto sequential_paste = host_.services->sequential_paste->session->lock();
        sequential_paste->queue = std::vector<std::string>{"q"};
        sequential_paste->generation = 3;
        sequential_paste->total_count = 1;
        sequential_paste->armed_at = std::chrono::steady_clock::now();
    }
    const auto retention_due = [&] { return host_.state->lock()->retention_cleanup_due; };
    const auto armed = [&] {
        return host_.services->sequential_paste->session->lock()->queue.has_value();
    };

    // A refusal and a failed store add nothing: neither flag nor session moves.
    ASSERT_FALSE(split_clip_item_files(host_, Json{{"id", "one"}}).has_value());
    EXPECT_FALSE(retention_due());
    EXPECT_TRUE(armed());
    run_sql(
        "CREATE TRIGGER refuse BEFORE INSERT ON clip_item "
        "BEGIN SELECT RAISE(ABORT, 'insert refused'); END;");
    ASSERT_FALSE(split_clip_item_files(host_, Json{{"id", "multi"}}).has_value());
    EXPECT_FALSE(retention_due());
    EXPECT_TRUE(armed());

    run_sql("DROP TRIGGER refuse");
    ASSERT_TRUE(split_clip_item_files(host_, Json{{"id", "multi"}}).has_value());
    EXPECT_TRUE(retention_due());
    EXPECT_FALSE(armed());
    EXPECT_EQ(host_.services->sequential_paste->session->lock()->generation, 4u);
}

using Distinct = BulkItems;

TEST_F(Distinct, TheWholeHistoryKeepsThePinnedThenTheNewestOfEachGroup) {
    add_text("old-pinned", "same", 100, true);
    add_text("newer", "same", 300);
    add_text("newest", "same", 400);
    add_text("x-old", "other", 100);
    add_text("x-new", "other", 200);
    add_text("single", "alone", 250);
    events();

    const auto reply = remove_duplicate_clip_items(host_, Json::object());
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(reply->dump(), R"({"ok":true,"count":3})");
    EXPECT_EQ(history_ids(), (std::vector<std::string>{"old-pinned", "single", "x-new"}));

    const std::vector<HostEvent> changed = events();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_TRUE(changed[0].payload.at("items").empty());
    EXPECT_EQ(changed[0].payload.at("ids"), Json::array({"newest", "newer", "x-old"}));
}

TEST_F(Distinct, ASelectionKeepsTheItemListedFirst) {
    add_text("a", "same", 400);
    add_text("b", "same", 100);
    add_text("c", "same", 300);  // not selected: stays
    const auto reply = remove_duplicate_clip_items(
        host_, Json{{"scope", "Selected"}, {"ids", {" b ", "a", "gone"}}});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(reply->at("count"), 1);
    EXPECT_EQ(history_ids(), (std::vector<std::string>{"c", "b"}));
}

TEST_F(Distinct, ScopeDecidesBetweenSelectionAndWholeHistory) {
    struct Case {
        Json params;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        // "selected" without a usable id works on the whole history.
        {Json{{"scope", "selected"}, {"ids", Json::array()}}, {"c", "a"}},
        {Json{{"scope", "selected"}, {"ids", {" ", 7}}}, {"c", "a"}},
        // Any other scope is the whole history, ids or not.
        {Json{{"scope", "all"}, {"ids", {"b", "c"}}}, {"c", "a"}},
        {Json{{"ids", {"b", "c"}}}, {"c", "a"}},
        {Json{{"scope", " selected"}, {"ids", {"b", "c"}}}, {"c", "a"}},
        {Json{{"scope", "SELECTED"}, {"ids", {"b", "c"}}}, {"b", "a"}},
    };
    for (const Case& c : cases) {
        add_text("a", "one", 100);
        add_text("b", "two", 200);
        add_text("c", "two", 300);
        ASSERT_TRUE(remove_duplicate_clip_items(host_, c.params).has_value());
        EXPECT_EQ(history_ids(), c.left) << c.params.dump();
        run_sql("DELETE FROM clip_item");
    }
}

TEST_F(Distinct, TextsAreComparedWithUnifiedBreaksAndTrimmedEnds) {
    add_text("plain", "hello\nworld", 500);
    add_text("crlf", "hello\r\nworld\r\n", 400);
    add_text("spaces", "  hello\rworld", 300);
    add_text("upper", "Hello\nworld", 200);
    const auto reply = remove_duplicate_clip_items(host_, Json::object());
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(reply->at("count"), 2);
    EXPECT_EQ(history_ids(), (std::vector<std::string>{"plain", "upper"}));
}

TEST_F(Distinct, AnItemListedTwiceIsNotADuplicateOfItself) {
    add_text("a", "same", 300);
    add_text("b", "same", 200);
    add_text("solo", "alone", 100);
    const auto reply = remove_duplicate_clip_items(
        host_, Json{{"scope", "selected"}, {"ids", {"a", "a", "solo", "solo"}}});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(reply->at("count"), 0);
    EXPECT_EQ(history_ids(), (std::vector<std::string>{"a", "b", "solo"}));

    const auto second = remove_duplicate_clip_items(
        host_, Json{{"scope", "selected"}, {"ids", {"b", "a", "b", "a"}}});
    ASSERT_TRUE(second.has_value()) << second.error().message;
    EXPECT_EQ(second->at("count"), 1);
    EXPECT_EQ(history_ids(), (std::vector<std::string>{"b", "solo"}));
}

TEST_F(Distinct, NothingToRemoveQueuesNoEvent) {
    const auto empty = remove_duplicate_clip_items(host_, Json::object());
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->dump(), R"({"ok":true,"count":0})");
    add_text("a", "one", 100);
    add_text("b", "two", 200);
    events();
    const auto distinct = remove_duplicate_clip_items(host_, Json(nullptr));
    ASSERT_TRUE(distinct.has_value());
    EXPECT_EQ(distinct->at("count"), 0);
    EXPECT_TRUE(events().empty());
}

TEST_F(Distinct, AFailedDeletionRemovesNothing) {
    add_text("a", "same", 300);
    add_text("b", "same", 200);
    add_text("c", "same", 100);
    run_sql(
        "CREATE TRIGGER refuse BEFORE DELETE ON clip_item WHEN old.id = 'c' "
        "BEGIN SELECT RAISE(ABORT, 'delete refused'); END;");
    events();
    const auto refused = remove_duplicate_clip_items(host_, Json::object());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), OperationError::failed("sqlite: delete refused"));
    EXPECT_EQ(history_ids(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace qm
