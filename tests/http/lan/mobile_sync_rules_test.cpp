#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "http/lan/sync/endpoints/pending_image_uploads.h"
#include "http/lan/sync/endpoints/sync_poll_look.h"
#include "http/lan/sync/endpoints/sync_request_rules.h"

namespace qm::http {
namespace {

using Clock = std::chrono::steady_clock;

Json parsed(std::string_view text) {
    return parse_json(text, DuplicateKeys::Reject).value();
}

TEST(MobileSyncRules, RoutesFollowMethodAndPathExactly) {
    const struct {
        std::string_view method;
        std::string_view path;
        SyncRoute route;
    } cases[] = {
        {"POST", "/wyndlace/sync/v1/pair", SyncRoute::kPair},
        // Pairing is a POST of exactly that path.
        {"GET", "/wyndlace/sync/v1/pair", SyncRoute::kUnknown},
        {"POST", "/wyndlace/sync/v1/pair/", SyncRoute::kUnknown},
        {"GET", "/wyndlace/sync/v1/events", SyncRoute::kPollEvents},
        {"POST", "/wyndlace/sync/v1/events", SyncRoute::kEventUpload},
        {"PUT", "/wyndlace/sync/v1/events", SyncRoute::kUnknown},
        {"GET", "/wyndlace/sync/v1/events/", SyncRoute::kUnknown},
        {"get", "/wyndlace/sync/v1/events", SyncRoute::kUnknown},
        {"GET", "/wyndlace/sync/v1/blobs/", SyncRoute::kBlob},
        {"GET", "/wyndlace/sync/v1/blobs/abc", SyncRoute::kBlob},
        {"GET", "/wyndlace/sync/v1/blobs", SyncRoute::kUnknown},
        {"PUT", "/wyndlace/sync/v1/events/a1/media", SyncRoute::kMediaUpload},
        {"PUT", "/wyndlace/sync/v1/events/media", SyncRoute::kMediaUpload},
        {"PUT", "/wyndlace/sync/v1/events/a1/medias", SyncRoute::kUnknown},
        {"POST", "/wyndlace/sync/v1/events/a1/media", SyncRoute::kUnknown},
        {"POST", "/wyndlace/sync/v1/acks", SyncRoute::kAck},
        {"GET", "/wyndlace/sync/v1/acks", SyncRoute::kUnknown},
        {"POST", "/wyndlace/sync/v1", SyncRoute::kUnknown},
        {"GET", "/wyndlace/sync/v1/nothing", SyncRoute::kUnknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sync_request_route(c.method, c.path), c.route) << c.method << ' ' << c.path;
    }
}

TEST(MobileSyncRules, MediaEventIdsAndBlobKeysLoseEveryRepeatOfTheirFrame) {
    const struct {
        std::string_view remainder;
        std::string_view event_id;
    } media[] = {{"/events/a1/media", "a1"},
                 {"/events/a1/media/media", "a1"},
                 {"/events/events/a1/media", "events/a1"},
                 {"/events//events/a1/media", "a1"},
                 {"/events/media", "media"},
                 {"/events/a/b/media", "a/b"}};
    for (const auto& c : media) {
        EXPECT_EQ(media_upload_event_id(c.remainder), c.event_id) << c.remainder;
    }
    EXPECT_EQ(blob_download_key("/blobs/"), "");
    EXPECT_EQ(blob_download_key("/blobs//blobs/ab"), "ab");
    EXPECT_EQ(blob_download_key("/blobs/blobs/ab"), "blobs/ab");
    EXPECT_EQ(blob_download_key("/blobs/ab/blobs/"), "ab/blobs/");
    EXPECT_EQ(blob_content_type("/m/x.jpg"), "image/jpeg");
    EXPECT_EQ(blob_content_type("/m/x.JPG"), "image/png");
    EXPECT_EQ(blob_content_type("/m/x.jpeg"), "image/png");
    EXPECT_EQ(blob_content_type("/m/x.png"), "image/png");
}

TEST(MobileSyncRules, IdentifiersAreOneTo128SafeBytes) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {{"a", true},
                 {"A-z_09", true},
                 {std::string(128, 'x'), true},
                 {std::string(129, 'x'), false},
                 {"", false},
                 {"a/b", false},
                 {"a.b", false},
                 {"..", false},
                 {"a b", false},
                 {"a%2F", false},
                 {"é", false},
                 {std::string("a\0b", 3), false}};
    for (const auto& c : cases) {
        const auto checked = validate_sync_identifier(c.text);
        EXPECT_EQ(checked.has_value(), c.valid) << c.text;
        if (!checked) {
            EXPECT_EQ(checked.error(), "Invalid sync identifier.");
        }
    }
}

TEST(MobileSyncRules, PairingNeedsVersionOneAndTakesTheDeviceNameAsName) {
    const struct {
        std::string_view body;
        std::optional<std::string_view> request;  // none: refused with `error`
        std::string_view error;
    } cases[] = {
        {R"({"version":1,"deviceName":"Pixel"})",
         R"({"version":1,"deviceName":"Pixel","name":"Pixel"})", ""},
        {R"({"version":1})", R"({"version":1,"name":null})", ""},
        {R"({"version":1,"name":null,"deviceName":"P"})",
         R"({"version":1,"name":null,"deviceName":"P"})", ""},
        {R"({"name":"N","version":1})", R"({"name":"N","version":1})", ""},
        {R"({"version":1.0})", std::nullopt, "Unsupported sync version."},
        {R"({"version":"1"})", std::nullopt, "Unsupported sync version."},
        {R"({"version":2})", std::nullopt, "Unsupported sync version."},
        {R"({"version":-1})", std::nullopt, "Unsupported sync version."},
        {R"({})", std::nullopt, "Unsupported sync version."},
        {R"([1])", std::nullopt, "Unsupported sync version."},
        {R"(1)", std::nullopt, "Unsupported sync version."},
    };
    for (const auto& c : cases) {
        const auto request = read_pairing_request(c.body);
        if (c.request) {
            ASSERT_TRUE(request.has_value()) << c.body;
            EXPECT_EQ(dump_json_compact(*request), *c.request);
        } else {
            ASSERT_FALSE(request.has_value()) << c.body;
            EXPECT_EQ(request.error().status, 400);
            EXPECT_EQ(request.error().message, c.error);
        }
    }
    // Text that is not JSON carries the reader's own text.
    const auto broken = read_pairing_request("{");
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().status, 400);
    EXPECT_NE(broken.error().message.find("line 1"), std::string::npos) << broken.error().message;
}

TEST(MobileSyncRules, AcknowledgementBodiesNeedAValidEventIdAndOneOfFourStatuses) {
    const struct {
        std::string_view body;
        std::string_view error;  // empty: accepted
    } cases[] = {
        {R"({"eventId":"e1","status":"applied"})", ""},
        {R"({"eventId":"e1","status":"failed","other":[1]})", ""},
        {R"({"status":"applied"})", "eventId missing."},
        {R"({"eventId":7,"status":"applied"})", "eventId missing."},
        {R"([])", "eventId missing."},
        {R"({"eventId":"../x","status":"applied"})", "Invalid sync identifier."},
        {R"({"eventId":"","status":"applied"})", "Invalid sync identifier."},
        {R"({"eventId":"e1","status":"Applied"})", "Invalid acknowledgement status."},
        {R"({"eventId":"e1"})", "Invalid acknowledgement status."},
        {R"({"eventId":"e1","status":1})", "Invalid acknowledgement status."},
    };
    for (const auto& c : cases) {
        const auto checked = check_sync_ack_request(c.body);
        if (c.error.empty()) {
            EXPECT_TRUE(checked.has_value()) << c.body;
        } else {
            ASSERT_FALSE(checked.has_value()) << c.body;
            EXPECT_EQ(checked.error().status, 400);
            EXPECT_EQ(checked.error().message, c.error) << c.body;
        }
    }
}

TEST(MobileSyncRules, OnlyTheBooleanTrueMarksAReplay) {
    EXPECT_TRUE(is_replay_upload(parsed(R"({"replay":true})")));
    EXPECT_FALSE(is_replay_upload(parsed(R"({"replay":"true"})")));
    EXPECT_FALSE(is_replay_upload(parsed(R"({"replay":1})")));
    EXPECT_FALSE(is_replay_upload(parsed(R"({"replay":false})")));
    EXPECT_FALSE(is_replay_upload(parsed(R"([true])")));
}

TEST(MobileSyncRules, PollQueriesReadTheirOwnNamesOnly) {
    const struct {
        std::string_view query;
        std::optional<SyncPollQuery> read;
        std::string_view error;
    } cases[] = {
        {"", SyncPollQuery{.after = 0, .wait_ms = 25000, .resuming = false}, ""},
        {"after=+5&waitMs=0", SyncPollQuery{.after = 5, .wait_ms = 0, .resuming = false}, ""},
        {"waitMs=600000", SyncPollQuery{.after = 0, .wait_ms = 25000, .resuming = false}, ""},
        {"After=9&resuming=1", SyncPollQuery{.after = 0, .wait_ms = 25000, .resuming = true}, ""},
        {"resuming=true", SyncPollQuery{.after = 0, .wait_ms = 25000, .resuming = false}, ""},
        {"after&after=3", SyncPollQuery{.after = 3, .wait_ms = 25000, .resuming = false}, ""},
        {"after=18446744073709551615",
         SyncPollQuery{.after = std::numeric_limits<std::uint64_t>::max(),
                       .wait_ms = 25000,
                       .resuming = false},
         ""},
        {"after=abc", std::nullopt, "Invalid cursor."},
        {"after=18446744073709551616", std::nullopt, "Invalid cursor."},
        {"after=%35", std::nullopt, "Invalid cursor."},
        {"after=", std::nullopt, "Invalid cursor."},
        {"waitMs=-1", std::nullopt, "Invalid waitMs."},
        {"waitMs=", std::nullopt, "Invalid waitMs."},
        {"waitMs=1e3", std::nullopt, "Invalid waitMs."},
    };
    for (const auto& c : cases) {
        const auto read = read_sync_poll_query(c.query);
        if (c.read) {
            ASSERT_TRUE(read.has_value()) << c.query;
            EXPECT_EQ(*read, *c.read) << c.query;
        } else {
            ASSERT_FALSE(read.has_value()) << c.query;
            EXPECT_EQ(read.error().status, 400);
            EXPECT_EQ(read.error().message, c.error) << c.query;
        }
    }
}

TEST(MobileSyncRules, PendingUploadsHoldThirtyTwoAndPurgeTheExpiredFirst) {
    const Clock::time_point t0 = Clock::now();
    PendingImageUploads uploads;
    for (int i = 0; i < 32; ++i) {
        EXPECT_TRUE(hold_pending_image_upload(uploads, "e" + std::to_string(i), "phone", i == 3,
                                              t0 + std::chrono::seconds(i)));
    }
    // The 33rd is refused and changes nothing.
    EXPECT_FALSE(
        hold_pending_image_upload(uploads, "e32", "phone", false, t0 + std::chrono::seconds(40)));
    EXPECT_EQ(uploads.size(), 32u);
    EXPECT_FALSE(uploads.contains("e32"));
    // Held again: its life starts again and a replay mark stays.
    EXPECT_TRUE(
        hold_pending_image_upload(uploads, "e3", "phone", false, t0 + std::chrono::seconds(50)));
    EXPECT_EQ(uploads.at("e3").expires_at, t0 + std::chrono::seconds(170));
    EXPECT_TRUE(uploads.at("e3").replay);
    EXPECT_TRUE(
        hold_pending_image_upload(uploads, "e4", "phone", true, t0 + std::chrono::seconds(50)));
    EXPECT_TRUE(uploads.at("e4").replay);
    // At 120 s after e0 was taken it has expired and makes room.
    EXPECT_TRUE(
        hold_pending_image_upload(uploads, "e32", "phone", false, t0 + std::chrono::seconds(120)));
    EXPECT_FALSE(uploads.contains("e0"));
    EXPECT_TRUE(uploads.contains("e1"));
    EXPECT_EQ(uploads.size(), 32u);
}

TEST(MobileSyncRules, MediaUploadChecksRunUnknownThenOwnerThenExpiry) {
    const Clock::time_point t0 = Clock::now();
    const PendingImageUpload held{
        .device_id = "phone", .expires_at = t0 + std::chrono::seconds(120), .replay = true};
    const struct {
        std::optional<PendingImageUpload> entry;
        std::string_view device;
        Clock::duration at;
        std::uint16_t status;  // 0: allowed
    } cases[] = {
        {std::nullopt, "phone", {}, 404},
        {held, "other", std::chrono::seconds(1), 403},
        // Expired and another phone's: the owner check comes first.
        {held, "other", std::chrono::seconds(500), 403},
        {held, "phone", std::chrono::seconds(120), 410},
        {held, "phone", std::chrono::seconds(119), 0},
    };
    for (const auto& c : cases) {
        const auto checked = check_media_upload(c.entry, c.device, t0 + c.at);
        if (c.status == 0) {
            ASSERT_TRUE(checked.has_value());
            EXPECT_TRUE(checked->replay);
        } else {
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error().status, c.status);
        }
    }
    EXPECT_EQ(check_media_upload(std::nullopt, "p", t0).error().message, "Unknown image upload.");
    EXPECT_EQ(check_media_upload(held, "p", t0).error().message,
              "Image upload belongs to another device.");
    EXPECT_EQ(check_media_upload(held, "phone", t0 + std::chrono::hours(1)).error().message,
              "Image upload expired.");
}

struct Entry {
    Json event;
    std::uint64_t seq = 0;
};

std::deque<Entry> entries_numbered(std::initializer_list<std::uint64_t> numbers) {
    std::deque<Entry> out;
    for (const std::uint64_t seq : numbers) {
        out.push_back(Entry{.event = Json{{"eventId", "e" + std::to_string(seq)}}, .seq = seq});
    }
    return out;
}

// The events of a look as "id:replay" texts.
std::vector<std::string> marks(const SyncPollLook& look) {
    std::vector<std::string> out;
    for (const Json& event : look.events) {
        out.push_back(event["eventId"].get<std::string>() + ":" +
                      (event["replay"].get<bool>() ? "r" : "-"));
    }
    return out;
}

TEST(MobileSyncRules, PollLooksMarkReplaysAfterAGapOrForWhatAResumingPollFound) {
    const struct {
        std::string_view name;
        std::deque<Entry> entries;
        std::uint64_t last_seq;
        SyncPollQuery query;
        std::uint64_t start_cursor;
        std::vector<std::string> events;
        bool gap;
        bool reset;
    } cases[] = {
        {"fresh feed", {}, 0, {}, 0, {}, false, false},
        {"after the cursor only",
         entries_numbered({1, 2, 3}),
         3,
         {.after = 1},
         3,
         {"e2:-", "e3:-"},
         false,
         false},
        {"resuming marks what was there at the start",
         entries_numbered({1, 2, 3}),
         3,
         {.after = 0, .resuming = true},
         2,
         {"e1:r", "e2:r", "e3:-"},
         false,
         false},
        {"gap marks everything",
         entries_numbered({10, 11}),
         11,
         {.after = 3},
         11,
         {"e10:r", "e11:r"},
         true,
         false},
        {"no gap just before the oldest",
         entries_numbered({10, 11}),
         11,
         {.after = 9},
         11,
         {"e10:-", "e11:-"},
         false,
         false},
        {"everything trimmed: no gap, nothing", {}, 40, {.after = 3}, 40, {}, false, false},
        {"phone ahead of the feed", entries_numbered({7}), 7, {.after = 50}, 7, {}, false, true},
        {"largest cursor",
         entries_numbered({7}),
         7,
         {.after = std::numeric_limits<std::uint64_t>::max()},
         7,
         {},
         false,
         true},
        {"a lag leaves a gap",
         entries_numbered({5, 9}),
         9,
         {.after = 5},
         9,
         {"e9:-"},
         false,
         false},
    };
    for (const auto& c : cases) {
        const SyncPollLook look = look_at_sync_feed(c.entries, c.last_seq, c.query, c.start_cursor);
        EXPECT_EQ(look.cursor, c.last_seq) << c.name;
        EXPECT_EQ(marks(look), c.events) << c.name;
        EXPECT_EQ(look.gap, c.gap) << c.name;
        EXPECT_EQ(look.reset, c.reset) << c.name;
        EXPECT_EQ(sync_poll_look_answers(look), !c.events.empty() || c.reset) << c.name;
    }
}

TEST(MobileSyncRules, PollRepliesKeepTheirOrderAndDropEventsWhileSendingIsOff) {
    SyncPollLook look{.cursor = 4,
                      .events = {Json{{"eventId", "e4"}, {"replay", false}}},
                      .reset = false,
                      .gap = true};
    EXPECT_EQ(
        dump_json_compact(sync_poll_reply_json(look, true)),
        R"({"cursor":4,"events":[{"eventId":"e4","replay":false}],"reset":false,"gap":true})");
    EXPECT_EQ(dump_json_compact(sync_poll_reply_json(look, false)),
              R"({"cursor":4,"events":[],"reset":false,"gap":true})");
    EXPECT_EQ(dump_json_compact(sync_poll_reply_json(SyncPollLook{}, true)),
              R"({"cursor":0,"events":[],"reset":false,"gap":false})");
}

}  // namespace
}  // namespace qm::http
