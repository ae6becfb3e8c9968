/*
 * Checks how text is turned into new history clips: splitting into lines, reading the request,
 * storing the batch and the effects that follow. The tests send a request to the host, then
 * compare the reply, the stored clips, the queued events and the retention flag. The last tests
 * arm a sequential paste first, to show when a new clip ends it. A fresh host per test or case
 * keeps the queue and the flag free of earlier requests.
 */
#include "core/history/service/clip_text_items.h"
#include "core/history/sequential_paste/sequential_paste_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

// The shared host with the views of the history these tests compare.
struct TextItemsHost : test::ClipItemTestHost {
    // Refers to the base class member, which is already constructed when this member is
    // initialised, so the tests and the helpers work on one host.
    HostCore& host = core;

    std::vector<std::string> history_texts() {
        std::vector<std::string> texts;
        for (const ClipRecord& record : history()) {
            texts.push_back(record.body_text.value_or("<none>"));
        }
        return texts;
    }
    std::vector<HostEvent> events() { return take_events(); }
    bool retention_due() const { return host.state->lock()->retention_cleanup_due; }
};

std::vector<std::string> created_ids(const Json& reply) {
    std::vector<std::string> ids;
    // at() throws when the reply has no such member, so a reply of the wrong shape fails the test
    // instead of passing as an empty list.
    for (const Json& id : reply.at("createdIds")) {
        ids.push_back(id.get<std::string>());
    }
    return ids;
}

bool is_uuid_v4_hex(const std::string& id) {
    if (id.size() != 32) {
        return false;
    }
    for (const char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    // In the 32 digits without hyphens, index 12 holds the version digit, which must be 4, and
    // index 16 holds the variant, whose two top bits are 10: that leaves 8, 9, a or b.
    return id[12] == '4' && std::string("89ab").find(id[16]) != std::string::npos;
}

TEST(TextLinePieces, SplitAtEveryBreakAndLeaveOutEmptyLines) {
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    // In the first case CR LF ends "a", the next CR LF ends an empty line that is left out, CR
    // alone ends "b" and LF ends "c". The final break adds no empty piece after it. Texts made of
    // breaks alone give no pieces.
    const Case cases[] = {
        {"a\r\n\r\nb\rc\n", {"a", "b", "c"}},
        {"\r\n\n", {}},
        {"\r\r\n\n\r", {}},
        {"", {}},
        {"abc", {"abc"}},
        // LF CR is two breaks; CR LF is one.
        {"a\n\rb", {"a", "b"}},
        // Lines are kept exactly, white space included.
        {"  \n\t x \r\n", {"  ", "\t x "}},
        {"\n\nlast", {"last"}},
        {"中文\r\n第二行", {"中文", "第二行"}},
        // Other line separators do not break.
        {"a\u2028b\vc", {"a\u2028b\vc"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split_text_line_pieces(c.text), c.pieces) << c.text;
    }
}

TEST(AddTextItems, AddsTheWholeTextAsOneManualTextItem) {
    TextItemsHost fixture;
    const auto reply = add_clip_text_items(fixture.host, Json{{"text", " x\ny "}});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    const std::vector<std::string> ids = created_ids(*reply);
    ASSERT_EQ(ids.size(), 1u);
    // Comparing the dumped text pins the order of the members as well as their values; the id is
    // random, so it is put in from the reply.
    EXPECT_EQ(reply->dump(), R"({"ok":true,"count":1,"createdIds":[")" + ids[0] + R"("]})");
    EXPECT_TRUE(is_uuid_v4_hex(ids[0])) << ids[0];

    const std::vector<ClipRecord> history = fixture.history();
    ASSERT_EQ(history.size(), 1u);
    const ClipRecord& item = history[0];
    EXPECT_EQ(item.id, ids[0]);
    EXPECT_EQ(item.kind, ClipKind::TextClipItem);
    EXPECT_EQ(item.body_text, " x\ny ");  // never trimmed
    EXPECT_EQ(item.source_process_name, "manual");
    // The hash is taken over the text with its outer spaces, the same text that is stored.
    EXPECT_EQ(item.content_hash, text_content_hash(" x\ny "));
    EXPECT_FALSE(item.is_top);
    EXPECT_FALSE(item.title.has_value());
    EXPECT_TRUE(item.file_paths.empty());
    EXPECT_FALSE(item.image_path || item.html_data || item.html_source_url || item.qq_rich_text);
    EXPECT_EQ(item.usage_count, 0);
    EXPECT_FALSE(item.last_access.has_value());
    EXPECT_EQ(item.create_time, item.update_time);
    EXPECT_EQ(item.sub_index, 0);
    // The added clip may push the history over its limits, so a cleanup must be marked as due.
    EXPECT_TRUE(fixture.retention_due());

    const std::vector<HostEvent> events = fixture.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "clipChanged");
    EXPECT_EQ(events[0].payload.at("op"), "delta");
    ASSERT_EQ(events[0].payload.at("items").size(), 1u);
    EXPECT_EQ(events[0].payload.at("items")[0].at("id"), ids[0]);
    // The delta carries the new clip under "items"; "ids" stays empty.
    EXPECT_TRUE(events[0].payload.at("ids").empty());
}

TEST(AddTextItems, OnlyJsonTrueSplitsIntoLines) {
    struct Case {
        Json params;
        std::vector<std::string> history;  // top first
    };
    // The text "true" and the number 1 do not count as true, so those requests store the whole
    // text as one clip. In the last case lineByLine is present and false, so LineByLine is not
    // looked at even though it is true.
    const Case cases[] = {
        {Json{{"text", "a\n\nb"}, {"lineByLine", true}}, {"a", "b"}},
        {Json{{"text", "a\n\nb"}, {"lineByLine", false}}, {"a\n\nb"}},
        {Json{{"text", "a\n\nb"}, {"lineByLine", "true"}}, {"a\n\nb"}},
        {Json{{"text", "a\n\nb"}, {"lineByLine", 1}}, {"a\n\nb"}},
        {Json{{"text", "a\n\nb"}}, {"a\n\nb"}},
        // The capitalised spellings count only when the camel-case member is absent.
        {Json{{"Text", "c\rd"}, {"LineByLine", true}}, {"c", "d"}},
        {Json{{"text", "c\rd"}, {"lineByLine", false}, {"LineByLine", true}}, {"c\rd"}},
    };
    for (const Case& c : cases) {
        TextItemsHost fixture;
        const auto reply = add_clip_text_items(fixture.host, c.params);
        ASSERT_TRUE(reply.has_value()) << reply.error().message;
        // The count must equal the number of clips stored, which is 2 for "a\n\nb" split into
        // lines, since the empty line is left out.
        EXPECT_EQ(reply->at("count"), c.history.size()) << c.params.dump();
        EXPECT_EQ(fixture.history_texts(), c.history) << c.params.dump();
    }
}

TEST(AddTextItems, LinesKeepTheirOrderThroughOneBatch) {
    TextItemsHost fixture;
    const auto reply = add_clip_text_items(
        fixture.host, Json{{"text", "one\ntwo\r\nthree"}, {"lineByLine", true}});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    const std::vector<std::string> ids = created_ids(*reply);
    ASSERT_EQ(ids.size(), 3u);

    const std::vector<ClipRecord> history = fixture.history();
    ASSERT_EQ(history.size(), 3u);
    for (std::size_t i = 0; i < history.size(); ++i) {
        EXPECT_EQ(history[i].id, ids[i]);
        // All the clips of a batch share one time, so time cannot order them. The sub index 0, 1,
        // 2 breaks the tie and keeps the first line on top.
        EXPECT_EQ(history[i].sub_index, static_cast<std::int32_t>(i));
        EXPECT_EQ(history[i].create_time, history[0].create_time);
        EXPECT_EQ(history[i].update_time, history[0].create_time);
    }
    EXPECT_EQ(fixture.history_texts(), (std::vector<std::string>{"one", "two", "three"}));

    // One event carries the whole batch.
    const std::vector<HostEvent> events = fixture.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload.at("items").size(), 3u);
}

TEST(AddTextItems, BadTextAnswersNotOkAndTouchesNothing) {
    // The requests cover values that are not objects, a missing text, an empty text and a text of
    // the wrong type. "TEXT" is not one of the accepted spellings, so it counts as missing.
    const Json requests[] = {
        Json(nullptr),
        Json::array({"text"}),
        Json("x"),
        Json::object(),
        Json{{"text", ""}},
        Json{{"text", 5}},
        Json{{"text", nullptr}, {"Text", "x"}},  // present but not a string: no fallback
        Json{{"TEXT", "x"}},
    };
    for (const Json& request : requests) {
        TextItemsHost fixture;
        const auto reply = add_clip_text_items(fixture.host, request);
        // Bad input is answered with a normal reply whose "ok" is false, not with an error; the
        // error path is left to failures such as those of the store.
        ASSERT_TRUE(reply.has_value()) << request.dump();
        EXPECT_EQ(reply->dump(), R"({"ok":false,"count":0,"createdIds":[]})") << request.dump();
        EXPECT_TRUE(fixture.history().empty());
        EXPECT_TRUE(fixture.events().empty());
        // A refused request must not ask for a cleanup either, unlike a valid text that merely
        // yields no lines.
        EXPECT_FALSE(fixture.retention_due()) << request.dump();
    }
}

TEST(AddTextItems, OnlyLineBreaksCreateNothingButStillRequestRetention) {
    TextItemsHost fixture;
    const auto reply =
        add_clip_text_items(fixture.host, Json{{"text", "\r\n\n"}, {"lineByLine", true}});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->dump(), R"({"ok":false,"count":0,"createdIds":[]})");
    // The text itself is valid, so the request goes past the input check and marks the cleanup as
    // due, although splitting leaves nothing to store.
    EXPECT_TRUE(fixture.retention_due());
    EXPECT_TRUE(fixture.history().empty());
    EXPECT_TRUE(fixture.events().empty());
}

TEST(AddTextItems, SameTextTwiceMakesTwoItems) {
    TextItemsHost fixture;
    ASSERT_TRUE(add_clip_text_items(fixture.host, Json{{"text", "same"}}).has_value());
    ASSERT_TRUE(add_clip_text_items(fixture.host, Json{{"text", "same"}}).has_value());
    const std::vector<ClipRecord> history = fixture.history();
    ASSERT_EQ(history.size(), 2u);
    // Equal hashes do not merge clips that are added this way: each request makes a new id.
    EXPECT_NE(history[0].id, history[1].id);
    EXPECT_EQ(history[0].content_hash, history[1].content_hash);
}

TEST(AddTextItems, StoreFailureAnswersItsTextAndStoresNothing) {
    TextItemsHost fixture;
    // The second insert of the batch is refused, after the first went through.
    fixture.run_sql(
        "CREATE TRIGGER refuse BEFORE INSERT ON clip_item WHEN new.body_text = 'b' "
        "BEGIN SELECT RAISE(ABORT, 'insert refused'); END;");
    const auto reply =
        add_clip_text_items(fixture.host, Json{{"text", "a\nb"}, {"lineByLine", true}});
    ASSERT_FALSE(reply.has_value());
    // The text given to RAISE in the trigger reaches the caller behind the "sqlite: " prefix.
    EXPECT_EQ(reply.error(), OperationError::failed("sqlite: insert refused"));
    // The row for "a" had gone in before "b" was refused, so an empty history proves that the
    // whole batch was rolled back. Events and the cleanup flag must follow only a batch that was
    // stored.
    EXPECT_TRUE(fixture.history().empty());
    EXPECT_TRUE(fixture.events().empty());
    EXPECT_FALSE(fixture.retention_due());
}

TEST(NewClipRecords, AnEmptyBatchDoesNothing) {
    TextItemsHost fixture;
    // With no records there is nothing to announce, so the call succeeds with no ids and leaves
    // the queue and the flag alone.
    const auto ids = insert_new_clip_records(fixture.host, {});
    ASSERT_TRUE(ids.has_value());
    EXPECT_TRUE(ids->empty());
    EXPECT_TRUE(fixture.events().empty());
    EXPECT_FALSE(fixture.retention_due());
}

TEST(NewClipRecords, ABatchIsStoredWhollyOrNotAtAll) {
    TextItemsHost fixture;
    ClipRecord first = new_text_clip("first", "manual");
    ClipRecord clash = new_text_clip("second", "manual");
    // Two records with one id in the same batch make the second insert fail, and the first must
    // disappear with it.
    clash.id = first.id;
    const auto failed = insert_new_clip_records(fixture.host, {first, clash});
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().message.starts_with("sqlite: ")) << failed.error().message;
    EXPECT_TRUE(fixture.history().empty());
    EXPECT_TRUE(fixture.events().empty());

    // The stamps replace what the records carried.
    ClipRecord old = new_text_clip("old", "manual");
    old.create_time = Instant{1'000, 0};
    old.sub_index = 9;
    const auto stored = insert_new_clip_records(fixture.host, {old});
    ASSERT_TRUE(stored.has_value()) << stored.error().message;
    ASSERT_EQ(*stored, std::vector<std::string>{old.id});
    const std::vector<ClipRecord> history = fixture.history();
    ASSERT_EQ(history.size(), 1u);
    // The record carried second 1000 and sub index 9. Storing gives it the current time and its
    // place in the batch, 0, while its id is kept.
    EXPECT_GT(history[0].create_time, (Instant{1'000, 0}));
    EXPECT_EQ(history[0].sub_index, 0);
}

// A sequential paste session armed with two ids at generation 5.
void arm_session(const HostCore& host, std::int32_t commits_in_flight) {
    // The lock is held for the whole setup, so the session is never seen half armed.
    const auto sequential_paste = host.services->sequential_paste->session->lock();
    sequential_paste->queue = std::vector<std::string>{"q1", "q2"};
    sequential_paste->generation = 5;
    sequential_paste->total_count = 2;
    sequential_paste->armed_at = std::chrono::steady_clock::now();
    // A count above zero stands for a paste that is running, which keeps a new clip from ending
    // the session.
    sequential_paste->paste_commits_in_flight = commits_in_flight;
}

std::vector<HostEvent> toasts(const std::vector<HostEvent>& events) {
    std::vector<HostEvent> found;
    // An added clip also queues its clipChanged event, so the toasts have to be picked out before
    // they are counted.
    for (const HostEvent& event : events) {
        if (event.name == "toast") {
            found.push_back(event);
        }
    }
    return found;
}

TEST(AddTextItems, ANewItemEndsAnArmedSequentialPaste) {
    TextItemsHost fixture;
    arm_session(fixture.host, 0);
    ASSERT_TRUE(add_clip_text_items(fixture.host, Json{{"text", "new"}}).has_value());
    {
        // The guard lives in a block of its own, so the session is unlocked again before the
        // events are taken.
        const auto sequential_paste = fixture.host.services->sequential_paste->session->lock();
        EXPECT_FALSE(sequential_paste->queue.has_value());
        // Ending the session moves the generation from 5 to 6, so work that remembers generation 5
        // can tell that its session is over.
        EXPECT_EQ(sequential_paste->generation, 6u);
        EXPECT_EQ(sequential_paste->total_count, 0u);
    }
    const std::vector<HostEvent> shown = toasts(fixture.events());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].payload.at("message"),
              "Sequential paste cancelled (something new was copied)");
}

TEST(AddTextItems, SequentialPasteStaysWhileAPasteRunsOrNothingWasAdded) {
    struct Case {
        std::int32_t commits_in_flight;
        Json params;
    };
    // In the first case a clip is added while one paste is in flight. In the second no paste runs,
    // but the text holds only breaks and no clip is added. Either condition alone must keep the
    // session.
    const Case cases[] = {
        {1, Json{{"text", "new"}}},
        {0, Json{{"text", "\n\n"}, {"lineByLine", true}}},
    };
    for (const Case& c : cases) {
        TextItemsHost fixture;
        arm_session(fixture.host, c.commits_in_flight);
        ASSERT_TRUE(add_clip_text_items(fixture.host, c.params).has_value());
        const auto sequential_paste = fixture.host.services->sequential_paste->session->lock();
        EXPECT_TRUE(sequential_paste->queue.has_value()) << c.params.dump();
        // An unchanged generation shows that the session was left alone, not ended and armed
        // again.
        EXPECT_EQ(sequential_paste->generation, 5u) << c.params.dump();
    }
}

}  // namespace
}  // namespace qm
