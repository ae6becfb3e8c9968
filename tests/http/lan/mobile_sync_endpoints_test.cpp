#include "http/lan/sync/endpoints/mobile_sync_endpoints.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/host/host_handle.h"
#include "core/util/json.h"
#include "tests/http/lan/lan_connection_fixture.h"
#include "tests/support/temp_folder.h"

namespace qm::http {
namespace {

using test::LanTestClient;
using test::WireReply;
using Clock = std::chrono::steady_clock;

// The clipboard-sync state of these tests: phones "phone-1" ("Bearer one") and "phone-2"
// ("Bearer two") are paired; an upload is an object with "eventId", "originDeviceId" and
// "kind", and "answer" when the state answers it at once with that status.
class TestSyncState final : public ClipboardSyncCalls {
public:
    Expected<std::string, std::string> verify_client(
        std::optional<std::string_view> device,
        std::optional<std::string_view> authorization) override {
        std::lock_guard lock(mutex);
        if (!device) {
            return std::unexpected(std::string("Sync device header missing."));
        }
        const auto found = tokens.find(std::string(*device));
        if (found == tokens.end()) {
            return std::unexpected(std::string("Sync client is not paired."));
        }
        if (authorization != "Bearer " + found->second) {
            return std::unexpected(std::string("Invalid sync credentials."));
        }
        return std::string(*device);
    }
    void touch_client(std::string_view device_id) override {
        std::lock_guard lock(mutex);
        touched.emplace_back(device_id);
    }
    Expected<Json, std::string> pair_client(Json request) override {
        std::lock_guard lock(mutex);
        pair_requests.push_back(request);
        if (request.value("pairCode", "") != "123456") {
            return std::unexpected(std::string("Pair code is invalid, expired, or exhausted."));
        }
        return Json{{"version", 1}, {"desktopId", "desk"}, {"token", "tok"}};
    }
    Expected<SyncAcceptAnswer, SyncFailure> accept_event(std::optional<std::string_view>,
                                                         std::optional<std::string_view>,
                                                         std::string_view device_id,
                                                         Json upload) override {
        if (!upload.is_object() || !upload.contains("eventId")) {
            return std::unexpected(
                SyncFailure{.status = 400, .message = "missing field `eventId`"});
        }
        if (auto origin = check_sync_event_origin(upload.value("originDeviceId", ""), device_id);
            !origin) {
            return std::unexpected(origin.error());
        }
        std::lock_guard lock(mutex);
        const std::string id = upload["eventId"];
        if (id == "refused") {
            return std::unexpected(
                SyncFailure{.status = 409, .message = "Too many pending clipboard events."});
        }
        if (upload.contains("answer")) {
            return SyncAck{.event_id = id, .status = SyncAckStatus::kAccepted, .error = {}};
        }
        return AcceptedSyncEvent{.event_id = id,
                                 .kind = upload.value("kind", "") == "image"
                                             ? SyncEventKind::kImage
                                             : SyncEventKind::kText};
    }
    Expected<SyncApplyAnswer, std::string> apply_event(
        std::string_view event_id, std::optional<std::string> image_bytes) override {
        std::lock_guard lock(mutex);
        applied.push_back(std::string(event_id) + "=" + image_bytes.value_or("-"));
        if (event_id == "broken") {
            return std::unexpected(std::string("Image metadata or hash mismatch."));
        }
        return SyncApplyAnswer{.ack = SyncAck{.event_id = std::string(event_id),
                                              .status = SyncAckStatus::kAccepted,
                                              .error = {}},
                               .final = event_id == "final"};
    }
    Expected<SyncAck, std::string> apply_event_to_clipboard(std::string_view event_id) override {
        std::lock_guard lock(mutex);
        written.emplace_back(event_id);
        return SyncAck{
            .event_id = std::string(event_id), .status = SyncAckStatus::kApplied, .error = {}};
    }
    Expected<SyncAck, std::string> supersede_event(std::string_view event_id) override {
        std::lock_guard lock(mutex);
        superseded.emplace_back(event_id);
        return SyncAck{
            .event_id = std::string(event_id), .status = SyncAckStatus::kSuperseded, .error = {}};
    }
    Expected<std::filesystem::path, std::string> find_media(std::string_view key) override {
        std::lock_guard lock(mutex);
        const auto found = media.find(std::string(key));
        if (found == media.end()) {
            return std::unexpected(
                std::string(key.size() == 64 ? "Sync media not found." : "Invalid SHA-256."));
        }
        return found->second;
    }
    Expected<bool, std::string> sending_enabled() override {
        std::lock_guard lock(mutex);
        return sending;
    }

    // Forgets a phone, as the desktop does.
    void forget(const std::string& device) {
        std::lock_guard lock(mutex);
        tokens.erase(device);
    }

    std::mutex mutex;
    std::map<std::string, std::string> tokens{{"phone-1", "one"}, {"phone-2", "two"}};
    std::map<std::string, std::filesystem::path> media;
    bool sending = true;
    std::vector<std::string> touched;
    std::vector<Json> pair_requests;
    std::vector<std::string> applied;
    std::vector<std::string> written;
    std::vector<std::string> superseded;
};

// The run's feed for these tests: entries appended by the test, each append waking the polls;
// `first_idle_look` is set when a poll found nothing and is about to wait.
class TestFeed final : public SyncFeedView {
public:
    struct Entry {
        Json event;
        std::uint64_t seq = 0;
    };

    std::uint64_t last_seq() override {
        std::lock_guard lock(mutex_);
        return last_seq_;
    }
    SyncPollLook look(const SyncPollQuery& query, std::uint64_t start_cursor) override {
        std::lock_guard lock(mutex_);
        SyncPollLook look = look_at_sync_feed(entries_, last_seq_, query, start_cursor);
        if (!sync_poll_look_answers(look) && !idle_told_) {
            idle_told_ = true;
            idle_.set_value();
        }
        return look;
    }
    bool hold_pending_upload(const std::string& event_id, std::string_view device_id, bool replay,
                             Clock::time_point now) override {
        std::lock_guard lock(mutex_);
        return hold_pending_image_upload(uploads_, event_id, device_id, replay, now);
    }
    std::optional<PendingImageUpload> pending_upload(const std::string& event_id) override {
        std::lock_guard lock(mutex_);
        const auto found = uploads_.find(event_id);
        return found == uploads_.end() ? std::nullopt : std::optional(found->second);
    }
    SyncWakeSignal& wake_signal() override { return wake_; }

    void append(std::string event_id) {
        {
            std::lock_guard lock(mutex_);
            ++last_seq_;
            entries_.push_back(
                Entry{.event = Json{{"eventId", std::move(event_id)}}, .seq = last_seq_});
        }
        wake_.notify_all();
    }
    void lag(std::uint64_t missed) {
        {
            std::lock_guard lock(mutex_);
            last_seq_ += missed;
        }
        wake_.notify_all();
    }
    // Waits until a poll found nothing and waits (or is about to).
    void wait_for_idle_poll() { idle_future_.wait(); }

private:
    std::mutex mutex_;
    std::deque<Entry> entries_;
    std::uint64_t last_seq_ = 0;
    PendingImageUploads uploads_;
    SyncWakeSignal wake_;
    bool idle_told_ = false;
    std::promise<void> idle_;
    std::shared_future<void> idle_future_ = idle_.get_future().share();
};

std::string request(std::string_view method, std::string_view target, std::string_view device,
                    std::string_view token, std::string_view body = "") {
    std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
    if (!device.empty()) {
        text += "X-Wyndlace-Device: " + std::string(device) + "\r\n";
    }
    if (!token.empty()) {
        text += "Authorization: Bearer " + std::string(token) + "\r\n";
    }
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
    return text;
}

class MobileSyncEndpointsTest : public ::testing::Test {
protected:
    MobileSyncEndpointsTest()
        : runtime_(std::move(runtime::AsyncRuntime::start().value())),
          endpoints_(std::make_shared<MobileSyncEndpoints>(*runtime_, state_, feed_)),
          server_(HostCore(), endpoints_, LanConnectionOptions{}) {}

    // One request on a connection of its own: the status and the body as JSON (the text for a
    // body that is not JSON).
    std::pair<std::string, Json> send(const std::string& text) {
        LanTestClient client(server_.port());
        client.send(text);
        const auto reply = client.reply();
        EXPECT_TRUE(reply.has_value());
        if (!reply) {
            return {};
        }
        auto parsed = parse_json(reply->body, DuplicateKeys::Reject);
        return {reply->status_line(), parsed ? *parsed : Json(reply->body)};
    }
    std::pair<std::string, Json> phone1(std::string_view method, std::string_view target,
                                        std::string_view body = "") {
        return send(request(method, target, "phone-1", "one", body));
    }

    std::unique_ptr<runtime::AsyncRuntime> runtime_;
    std::shared_ptr<TestSyncState> state_ = std::make_shared<TestSyncState>();
    std::shared_ptr<TestFeed> feed_ = std::make_shared<TestFeed>();
    std::shared_ptr<MobileSyncEndpoints> endpoints_;
    test::LanConnectionServer server_;
};

Json error_of(std::string_view text) {
    return Json{{"error", std::string(text)}};
}

TEST_F(MobileSyncEndpointsTest, EveryPathButPairingNeedsCredentialsCheckedAgain) {
    // The request layer lets the pairing path through with any method; here a GET of it is
    // checked like any other request.
    EXPECT_EQ(send(request("GET", "/wyndlace/sync/v1/pair", "", "")),
              std::pair(std::string("HTTP/1.1 401 Unauthorized"),
                        error_of("Sync device header missing.")));
    EXPECT_EQ(phone1("GET", "/wyndlace/sync/v1/pair"),
              std::pair(std::string("HTTP/1.1 404 Not Found"),
                        error_of("Unknown clipboard sync endpoint.")));
    EXPECT_EQ(phone1("DELETE", "/wyndlace/sync/v1/events").second,
              error_of("Unknown clipboard sync endpoint."));
    // Wrong token for a paired phone: the request layer refuses it before its body.
    EXPECT_EQ(send(request("POST", "/wyndlace/sync/v1/acks", "phone-1", "two", "{}")).first,
              "HTTP/1.1 401 Unauthorized");
    std::lock_guard lock(state_->mutex);
    EXPECT_EQ(state_->touched, (std::vector<std::string>{"phone-1", "phone-1"}));
}

TEST_F(MobileSyncEndpointsTest, PairingRepliesCarryTheFeedsCursor) {
    feed_->append("before-1");
    feed_->append("before-2");
    const auto [status, body] = send(
        request("POST", "/wyndlace/sync/v1/pair", "", "",
                R"({"version":1,"deviceId":"phone-3","pairCode":"123456","deviceName":"Pixel"})"));
    EXPECT_EQ(status, "HTTP/1.1 200 OK");
    EXPECT_EQ(dump_json_compact(body),
              R"({"version":1,"desktopId":"desk","token":"tok","cursor":2})");
    const auto refused = send(request("POST", "/wyndlace/sync/v1/pair", "", "",
                                      R"({"version":1,"deviceId":"phone-3","pairCode":"9"})"));
    EXPECT_EQ(refused, std::pair(std::string("HTTP/1.1 403 Forbidden"),
                                 error_of("Pair code is invalid, expired, or exhausted.")));
    EXPECT_EQ(
        send(request("POST", "/wyndlace/sync/v1/pair", "", "", R"({"version":"1"})")),
        std::pair(std::string("HTTP/1.1 400 Bad Request"), error_of("Unsupported sync version.")));
    std::lock_guard lock(state_->mutex);
    ASSERT_EQ(state_->pair_requests.size(), 2u);
    EXPECT_EQ(state_->pair_requests[0]["name"], "Pixel");
    EXPECT_TRUE(state_->touched.empty());
}

TEST_F(MobileSyncEndpointsTest, TextEventsAreAppliedAtOnceAndReplaysSuperseded) {
    EXPECT_EQ(
        dump_json_compact(phone1("POST", "/wyndlace/sync/v1/events",
                                 R"({"eventId":"t1","originDeviceId":"phone-1","kind":"text"})")
                              .second),
        R"({"type":"ack","version":1,"eventId":"t1","status":"applied"})");
    EXPECT_EQ(phone1("POST", "/wyndlace/sync/v1/events",
                     R"({"eventId":"t2","originDeviceId":"phone-1","replay":true})")
                  .second["status"],
              "superseded");
    // A replay flag that is not the boolean true is no replay.
    EXPECT_EQ(phone1("POST", "/wyndlace/sync/v1/events",
                     R"({"eventId":"t3","originDeviceId":"phone-1","replay":"true"})")
                  .second["status"],
              "applied");
    // A final answer of the history step is sent as it is.
    EXPECT_EQ(phone1("POST", "/wyndlace/sync/v1/events",
                     R"({"eventId":"final","originDeviceId":"phone-1"})")
                  .second["status"],
              "accepted");
    // An event answered at once never reaches the apply step.
    EXPECT_EQ(phone1("POST", "/wyndlace/sync/v1/events",
                     R"({"eventId":"again","originDeviceId":"phone-1","answer":1})")
                  .second["status"],
              "accepted");
    std::lock_guard lock(state_->mutex);
    EXPECT_EQ(state_->applied, (std::vector<std::string>{"t1=-", "t2=-", "t3=-", "final=-"}));
    EXPECT_EQ(state_->written, (std::vector<std::string>{"t1", "t3"}));
    EXPECT_EQ(state_->superseded, (std::vector<std::string>{"t2"}));
}

TEST_F(MobileSyncEndpointsTest, RefusedUploadsGetTheirStatusesAndChangeNothing) {
    const struct {
        std::string body;
        std::string status;
        Json error;
    } cases[] = {
        {"{", "HTTP/1.1 400 Bad Request", Json()},
        {R"({"originDeviceId":"phone-1"})", "HTTP/1.1 400 Bad Request",
         error_of("missing field `eventId`")},
        {R"({"eventId":"x","originDeviceId":"phone-2"})", "HTTP/1.1 403 Forbidden",
         error_of("Event origin does not match paired device.")},
        {R"({"eventId":"refused","originDeviceId":"phone-1"})",
         "HTTP/1.1 409 Internal Server Error", error_of("Too many pending clipboard events.")},
        {R"({"eventId":"broken","originDeviceId":"phone-1"})", "HTTP/1.1 422 Internal Server Error",
         error_of("Image metadata or hash mismatch.")},
    };
    for (const auto& c : cases) {
        const auto [status, body] = phone1("POST", "/wyndlace/sync/v1/events", c.body);
        EXPECT_EQ(status, c.status) << c.body;
        if (!c.error.is_null()) {
            EXPECT_EQ(body, c.error) << c.body;
        } else {
            EXPECT_TRUE(body.contains("error")) << c.body;
        }
    }
    std::lock_guard lock(state_->mutex);
    EXPECT_EQ(state_->applied, (std::vector<std::string>{"broken=-"}));
    EXPECT_TRUE(state_->written.empty());
}

TEST_F(MobileSyncEndpointsTest, ImageEventsWaitForTheirBytesFromTheirOwnPhone) {
    EXPECT_EQ(dump_json_compact(phone1("POST", "/wyndlace/sync/v1/events",
                                       R"({"eventId":"i1","originDeviceId":"phone-1",)"
                                       R"("kind":"image","replay":true})")
                                    .second),
              R"({"eventId":"i1","status":"pendingMedia"})");
    const struct {
        std::string device;
        std::string token;
        std::string target;
        std::string status;
        Json error;
    } refusals[] = {
        {"phone-1", "one", "/wyndlace/sync/v1/events/nope/media", "HTTP/1.1 404 Not Found",
         error_of("Unknown image upload.")},
        {"phone-2", "two", "/wyndlace/sync/v1/events/i1/media", "HTTP/1.1 403 Forbidden",
         error_of("Image upload belongs to another device.")},
        {"phone-1", "one", "/wyndlace/sync/v1/events/a.b/media", "HTTP/1.1 400 Bad Request",
         error_of("Invalid sync identifier.")},
        {"phone-1", "one", "/wyndlace/sync/v1/events//media", "HTTP/1.1 400 Bad Request",
         error_of("Invalid sync identifier.")},
    };
    for (const auto& c : refusals) {
        EXPECT_EQ(send(request("PUT", c.target, c.device, c.token, "PNG")),
                  std::pair(c.status, c.error))
            << c.target;
    }
    // The bytes go to the history; the replay mark of the event keeps the clipboard alone.
    EXPECT_EQ(phone1("PUT", "/wyndlace/sync/v1/events/i1/media/media", "PNGBYTES").second["status"],
              "superseded");
    // The entry stays for a second upload.
    EXPECT_EQ(phone1("PUT", "/wyndlace/sync/v1/events/i1/media", "MORE").first, "HTTP/1.1 200 OK");
    std::lock_guard lock(state_->mutex);
    EXPECT_EQ(state_->applied, (std::vector<std::string>{"i1=PNGBYTES", "i1=MORE"}));
    EXPECT_TRUE(state_->written.empty());
}

TEST_F(MobileSyncEndpointsTest, TheThirtyThirdPendingImageIsRefused) {
    const auto upload = [this](const std::string& id) {
        return phone1("POST", "/wyndlace/sync/v1/events",
                      R"({"eventId":")" + id + R"(","originDeviceId":"phone-1","kind":"image"})");
    };
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(upload("p" + std::to_string(i)).first, "HTTP/1.1 200 OK") << i;
    }
    EXPECT_EQ(upload("p32"), std::pair(std::string("HTTP/1.1 429 Internal Server Error"),
                                       error_of("Too many pending image uploads.")));
    EXPECT_EQ(upload("p7").second["status"], "pendingMedia");
    EXPECT_EQ(phone1("PUT", "/wyndlace/sync/v1/events/p32/media", "x").first,
              "HTTP/1.1 404 Not Found");
}

TEST_F(MobileSyncEndpointsTest, BlobsAreServedAsFilesByTheirKind) {
    test::TempFolder folder;
    const auto jpeg = folder.path() / "a.jpg";
    const auto png = folder.path() / "b.png";
    std::ofstream(jpeg, std::ios::binary) << "JPEGDATA";
    std::ofstream(png, std::ios::binary) << "PNGDATA";
    {
        std::lock_guard lock(state_->mutex);
        state_->media[std::string(64, 'a')] = jpeg;
        state_->media[std::string(64, 'b')] = png;
    }
    LanTestClient client(server_.port());
    client.send(
        request("GET", "/wyndlace/sync/v1/blobs/" + std::string(64, 'a'), "phone-1", "one"));
    auto reply = client.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header("Content-Type"), "image/jpeg");
    EXPECT_EQ(reply->body, "JPEGDATA");
    client.send(
        request("GET", "/wyndlace/sync/v1/blobs/" + std::string(64, 'b'), "phone-2", "two"));
    reply = client.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header("Content-Type"), "image/png");
    EXPECT_EQ(reply->body, "PNGDATA");
    EXPECT_EQ(phone1("GET", "/wyndlace/sync/v1/blobs/"),
              std::pair(std::string("HTTP/1.1 404 Not Found"), error_of("Invalid SHA-256.")));
}

TEST_F(MobileSyncEndpointsTest, AcknowledgementsAreAnsweredAndChangeNothing) {
    EXPECT_EQ(phone1("POST", "/wyndlace/sync/v1/acks", R"({"eventId":"e1","status":"applied"})"),
              std::pair(std::string("HTTP/1.1 200 OK"), Json{{"ok", true}}));
    EXPECT_EQ(phone1("POST", "/wyndlace/sync/v1/acks", R"({"eventId":"e1","status":"Applied"})"),
              std::pair(std::string("HTTP/1.1 400 Bad Request"),
                        error_of("Invalid acknowledgement status.")));
    std::lock_guard lock(state_->mutex);
    EXPECT_TRUE(state_->applied.empty());
}

TEST_F(MobileSyncEndpointsTest, PollsWithoutWaitAnswerAtOnce) {
    feed_->append("e1");
    feed_->append("e2");
    EXPECT_EQ(dump_json_compact(phone1("GET", "/wyndlace/sync/v1/events?waitMs=0").second),
              R"({"cursor":2,"events":[{"eventId":"e1","replay":false},)"
              R"({"eventId":"e2","replay":false}],"reset":false,"gap":false})");
    EXPECT_EQ(
        dump_json_compact(
            phone1("GET", "/wyndlace/sync/v1/events?after=1&resuming=1&waitMs=0").second),
        R"({"cursor":2,"events":[{"eventId":"e2","replay":true}],"reset":false,"gap":false})");
    // A phone ahead of the feed is told at once, even with the longest wait.
    EXPECT_EQ(dump_json_compact(phone1("GET", "/wyndlace/sync/v1/events?after=50").second),
              R"({"cursor":2,"events":[],"reset":true,"gap":false})");
    EXPECT_EQ(phone1("GET", "/wyndlace/sync/v1/events?waitMs=1e3"),
              std::pair(std::string("HTTP/1.1 400 Bad Request"), error_of("Invalid waitMs.")));
    {
        std::lock_guard lock(state_->mutex);
        state_->sending = false;
    }
    EXPECT_EQ(dump_json_compact(phone1("GET", "/wyndlace/sync/v1/events?waitMs=0").second),
              R"({"cursor":2,"events":[],"reset":false,"gap":false})");
}

TEST_F(MobileSyncEndpointsTest, AWaitingPollIsAnsweredByTheNextEvent) {
    feed_->append("old");
    LanTestClient client(server_.port());
    client.send(request("GET", "/wyndlace/sync/v1/events?after=1&resuming=1", "phone-1", "one"));
    feed_->wait_for_idle_poll();
    // A lag notice that only moves the cursor does not answer it.
    feed_->lag(3);
    feed_->append("new");
    const auto reply = client.reply();
    ASSERT_TRUE(reply);
    // The event came while the poll waited: no replay, even for a resuming poll.
    EXPECT_EQ(reply->body, R"({"cursor":5,"events":[{"eventId":"new","replay":false}],)"
                           R"("reset":false,"gap":false})");
}

TEST_F(MobileSyncEndpointsTest, APhoneForgottenWhileItsPollWaitsGetsUnauthorized) {
    LanTestClient client(server_.port());
    client.send(request("GET", "/wyndlace/sync/v1/events", "phone-1", "one"));
    feed_->wait_for_idle_poll();
    state_->forget("phone-1");
    feed_->append("e1");
    const auto reply = client.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status_line(), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(reply->body, R"({"error":"Sync client is not paired."})");
}

}  // namespace
}  // namespace qm::http
