/*
 * Runs the phone-sync endpoints behind a LAN connection server and checks the replies that come
 * back over client connections. A request passes the credential check of `TestSyncState`, then the
 * endpoint's own checks, then the state's event, media or pairing calls, each of which answers by
 * fixed rules and records what it was given. The fixture also holds the event feed that polls
 * read, the table of images awaiting their bytes, a clock that moves when a test sets it, and a
 * count of poll waits. Tests compare the reply first and then read the records under the state's
 * mutex. Tests of waiting polls must see the wait begin before they append an event, or the poll
 * could find the event without waiting.
 */
#include "http/lan/sync/endpoints/mobile_sync_endpoints.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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
// ("Bearer two") are paired; the event "refused" is refused, "again" answered at once, "final"
// finished by the history step, "broken" fails it.
class TestSyncState final : public ClipboardSyncCalls {
public:
    // The checks run in a fixed order, so the error text tells which one failed: no device header,
    // a device without a token, then a wrong authorization. The id returned on success is the one
    // the caller sent.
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
        // A missing authorization header is an empty optional, which is unequal to any string, so
        // it ends here as invalid credentials. The whole value is compared, with the "Bearer "
        // prefix: "Bearer two" fails for phone-1 although it is right for phone-2.
        if (authorization != "Bearer " + found->second) {
            return std::unexpected(std::string("Invalid sync credentials."));
        }
        return std::string(*device);
    }
    // Keeps order and repeats, so a test can tell how many requests got past the credential check.
    void touch_client(std::string_view device_id) override {
        std::lock_guard lock(mutex);
        touched.emplace_back(device_id);
    }
    Expected<Json, std::string> pair_client(Json request, std::string) override {
        std::lock_guard lock(mutex);
        // Recorded before the code is checked, so `pair_requests` counts refused attempts too; a
        // request that the endpoint turns down itself is missing from it.
        pair_requests.push_back(request);
        if (request.value("pairCode", "") != "123456") {
            return std::unexpected(std::string("Pair code is invalid, expired, or exhausted."));
        }
        return Json{{"version", 1}, {"desktopId", "desk"}, {"token", "tok"}};
    }
    // Three outcomes steer the endpoint: an error refuses the upload, an acknowledgement is sent
    // as the final reply, and an `AcceptedSyncEvent` lets the event go on to `apply_event`, or to
    // the wait for its bytes when it is an image.
    Expected<SyncAcceptAnswer, std::string> accept_event(std::optional<std::string_view>,
                                                         std::optional<std::string_view>,
                                                         SyncEvent event) override {
        std::lock_guard lock(mutex);
        // The id is noted before the outcome is chosen, so "refused" appears in `accepted` as
        // well.
        accepted.push_back(event.event_id);
        if (event.event_id == "refused") {
            return std::unexpected(std::string("Too many pending clipboard events."));
        }
        if (event.event_id == "again") {
            return build_sync_ack(event.event_id, SyncAckStatus::kAccepted);
        }
        return AcceptedSyncEvent{.event_id = event.event_id, .kind = event.kind};
    }
    // The history step. Its `final` flag decides what follows: when true the acknowledgement goes
    // out unchanged, when false the endpoint goes on to `apply_event_to_clipboard`, or to
    // `supersede_event` for a replay.
    Expected<SyncApplyAnswer, std::string> apply_event(
        std::string_view event_id, std::optional<std::string> image_bytes) override {
        std::lock_guard lock(mutex);
        // Absent bytes are written as "-", so a text event leaves "t1=-" and an image
        // "i1=PNGBYTES". The entry is made before the "broken" failure, which therefore shows up
        // here too.
        applied.push_back(std::string(event_id) + "=" + image_bytes.value_or("-"));
        if (event_id == "broken") {
            return std::unexpected(std::string("Image metadata or hash mismatch."));
        }
        return SyncApplyAnswer{.ack = build_sync_ack(event_id, SyncAckStatus::kAccepted),
                               .final = event_id == "final"};
    }
    // Reached for events that are not replays; its kApplied status is what the phone sees as
    // "applied".
    Expected<SyncAck, std::string> apply_event_to_clipboard(std::string_view event_id) override {
        std::lock_guard lock(mutex);
        written.emplace_back(event_id);
        return build_sync_ack(event_id, SyncAckStatus::kApplied);
    }
    // Takes the place of the clipboard write for a replay: the event has been through the history
    // step, but the clipboard is left alone.
    Expected<SyncAck, std::string> supersede_event(std::string_view event_id) override {
        std::lock_guard lock(mutex);
        superseded.emplace_back(event_id);
        return build_sync_ack(event_id, SyncAckStatus::kSuperseded);
    }
    Expected<std::filesystem::path, std::string> find_media(std::string_view key) override {
        std::lock_guard lock(mutex);
        const auto found = media.find(std::string(key));
        if (found == media.end()) {
            // The error depends on the key's length alone: an unknown key of 64 characters is "not
            // found", any other length is "Invalid SHA-256.".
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

    // Guards the members below, which tests read and change directly. The methods above take it as
    // well and it is not recursive, so a test must release it before it sends a request:
    // `verify_client` would block on it and the reply would never come.
    std::mutex mutex;
    std::map<std::string, std::string> tokens{{"phone-1", "one"}, {"phone-2", "two"}};
    // Blob key to file path. The files belong to the test, which has to keep them in place while
    // they are requested.
    std::map<std::string, std::filesystem::path> media;
    bool sending = true;
    std::vector<std::string> touched;
    std::vector<Json> pair_requests;
    std::vector<std::string> accepted;
    std::vector<std::string> applied;
    std::vector<std::string> written;
    std::vector<std::string> superseded;
};

// An upload body: a well-formed event from `origin` (the SHA-256 is not checked here),
// with `extra` members inside the object.
std::string upload(std::string_view id, std::string_view origin, std::string_view kind = "text",
                   std::string_view extra = "") {
    // Each raw piece ends with the opening quote of a value and the next begins with its closing
    // quote. Values go in unescaped, so an id or origin must not contain a quote or backslash.
    std::string body = R"({"type":"clipboard","version":1,"eventId":")" + std::string(id) +
                       R"(","originDeviceId":")" + std::string(origin) +
                       R"(","originSeq":1,"kind":")" + std::string(kind) + R"(","sha256":")" +
                       std::string(64, 'a') + '"';
    // A kind other than "text" and "image", such as "Text", gets neither content member.
    body += kind == "text" ? R"(,"text":"hi")" : "";
    body += kind == "image"
                ? R"(,"image":{"mimeType":"image/png","sizeBytes":3,"width":1,"height":1})"
                : "";
    // The comma is added only together with `extra`; a trailing comma before the closing brace
    // would make the body invalid JSON.
    if (!extra.empty()) {
        body += "," + std::string(extra);
    }
    return body + "}";
}

// An event as the desktop would publish it. `origin_seq` is 1 for each of them, so the cursors
// that polls report come from the feed's own numbering: two such events give cursor 2.
SyncEvent desktop_event(std::string id) {
    return SyncEvent{.type = "clipboard",
                     .version = 1,
                     .event_id = std::move(id),
                     .origin_device_id = "desk",
                     .origin_seq = 1,
                     .kind = SyncEventKind::kText,
                     .sha256 = std::string(64, 'b'),
                     .text = "copied",
                     .image = std::nullopt};
}

// Builds the raw request text. An empty device or token leaves its header out instead of sending
// it empty, which is how the tests reach "Sync device header missing.".
std::string request(std::string_view method, std::string_view target, std::string_view device,
                    std::string_view token, std::string_view body = "") {
    std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
    if (!device.empty()) {
        text += "X-Wyndlace-Device: " + std::string(device) + "\r\n";
    }
    if (!token.empty()) {
        text += "Authorization: Bearer " + std::string(token) + "\r\n";
    }
    // The length is sent even when it is 0, so the server knows where the request ends on a
    // connection that stays open.
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
    return text;
}

class MobileSyncEndpointsTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, not as listed here, so the state,
    // feed, uploads, clock and wait counter exist before the endpoints receive them. The two
    // callbacks capture `this` and use `now_` and the wait counter, so those have to outlive the
    // endpoints.
    MobileSyncEndpointsTest()
        : runtime_(std::move(runtime::AsyncRuntime::start().value())),
          endpoints_(std::make_shared<MobileSyncEndpoints>(
              MobileSyncContext{.runtime = *runtime_,
                                .state = state_,
                                .feed = feed_,
                                .uploads = uploads_,
                                .now = [this] { return now_.load(); },
                                .poll_waits = [this] { poll_waiting(); }})),
          server_(LanContext(), endpoints_, LanConnectionOptions{}) {}

    // A snapshot for tests that can't know how many waits came before; they add to it and pass the
    // sum to `wait_for_poll_waits`.
    int poll_waits_seen() {
        std::lock_guard lock(wait_mutex_);
        return waits_;
    }
    // Waits until `count` waits of polls have begun in all.
    void wait_for_poll_waits(int count) {
        std::unique_lock lock(wait_mutex_);
        // The condition looks at the running count, so a wait that began before this call is
        // noticed too and no notification can be missed.
        wait_seen_.wait(lock, [&] { return waits_ >= count; });
    }

    // One request on a connection of its own: the status and the body as JSON (the text for a
    // body that is not JSON).
    std::pair<std::string, Json> send(const std::string& text) {
        LanTestClient client(server_.port());
        client.send(text);
        const auto reply = client.reply();
        // An EXPECT, because an ASSERT can't be used in a function that returns a value. The empty
        // pair returned below then fails the caller's comparison as well.
        EXPECT_TRUE(reply.has_value());
        if (!reply) {
            return {};
        }
        auto parsed = parse_json(reply->body, DuplicateKeys::Reject);
        // Text that does not parse becomes a JSON string, so it compares unequal to an expected
        // object and the failure message shows what arrived.
        return {reply->status_line(), parsed ? *parsed : Json(reply->body)};
    }
    std::pair<std::string, Json> phone1(std::string_view method, std::string_view target,
                                        std::string_view body = "") {
        return send(request(method, target, "phone-1", "one", body));
    }

    // Called by the endpoints, through the `poll_waits` callback, when a poll begins to wait. A
    // poll that wakes, finds nothing and waits again is counted twice.
    void poll_waiting() {
        {
            std::lock_guard lock(wait_mutex_);
            ++waits_;
        }
        // Notified after the lock is released, so the woken test thread does not run straight into
        // a held mutex.
        wait_seen_.notify_all();
    }

    // Declared first and so destroyed last: the server goes before the endpoints, and both go
    // before the counter, clock, feed and state they use, with the runtime at the end.
    std::unique_ptr<runtime::AsyncRuntime> runtime_;
    std::shared_ptr<TestSyncState> state_ = std::make_shared<TestSyncState>();
    std::shared_ptr<SyncEventFeed> feed_ = std::make_shared<SyncEventFeed>(LanContext());
    std::shared_ptr<Guarded<PendingImageUploads>> uploads_ =
        std::make_shared<Guarded<PendingImageUploads>>();
    // Atomic because the test sets it while the endpoints may read it from another thread. It
    // stands still between assignments, so an upload's age is exact: adding 120 s makes it 120 s
    // old, however long the test takes.
    std::atomic<Clock::time_point> now_{Clock::now()};
    std::mutex wait_mutex_;
    std::condition_variable wait_seen_;
    int waits_ = 0;
    std::shared_ptr<MobileSyncEndpoints> endpoints_;
    test::LanConnectionServer server_;
};

// An object with this one member, so comparing with it also fails when a reply carries anything
// more.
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
    // The two entries are the GET and the DELETE that ended in "Unknown clipboard sync endpoint.":
    // a phone is touched once its credentials pass, even if the path leads nowhere. The two 401
    // replies left nothing.
    EXPECT_EQ(state_->touched, (std::vector<std::string>{"phone-1", "phone-1"}));
}

TEST_F(MobileSyncEndpointsTest, PairingRepliesCarryTheFeedsCursor) {
    // Two events before the pairing put the feed's cursor at 2. The new phone gets that number in
    // its reply, so it can start polling after them.
    append_sync_feed_event(*feed_, desktop_event("before-1"));
    append_sync_feed_event(*feed_, desktop_event("before-2"));
    const auto [status, body] = send(
        request("POST", "/wyndlace/sync/v1/pair", "", "",
                R"({"version":1,"deviceId":"phone-3","pairCode":"123456","deviceName":"Pixel"})"));
    EXPECT_EQ(status, "HTTP/1.1 200 OK");
    // Comparing the text pins the order of the members too: the state's answer as it stands, with
    // `cursor` added at the end.
    EXPECT_EQ(dump_json_compact(body),
              R"({"version":1,"desktopId":"desk","token":"tok","cursor":2})");
    const auto refused = send(request("POST", "/wyndlace/sync/v1/pair", "", "",
                                      R"({"version":1,"deviceId":"phone-3","pairCode":"9"})"));
    EXPECT_EQ(refused, std::pair(std::string("HTTP/1.1 403 Forbidden"),
                                 error_of("Pair code is invalid, expired, or exhausted.")));
    // The version is the text "1", not the number. The endpoint refuses it before the state is
    // asked, which is why two pair requests are recorded below and not three.
    EXPECT_EQ(
        send(request("POST", "/wyndlace/sync/v1/pair", "", "", R"({"version":"1"})")),
        std::pair(std::string("HTTP/1.1 400 Bad Request"), error_of("Unsupported sync version.")));
    std::lock_guard lock(state_->mutex);
    ASSERT_EQ(state_->pair_requests.size(), 2u);
    // The phone sends `deviceName`, but the state receives it as `name`.
    EXPECT_EQ(state_->pair_requests[0]["name"], "Pixel");
    EXPECT_TRUE(state_->touched.empty());
}

TEST_F(MobileSyncEndpointsTest, TextEventsAreAppliedAtOnceAndReplaysSuperseded) {
    const auto post = [this](std::string_view id, std::string_view extra = "") {
        return phone1("POST", "/wyndlace/sync/v1/events", upload(id, "phone-1", "text", extra));
    };
    // "applied" can only come from the clipboard step, since the history step of the test state
    // answers "accepted".
    EXPECT_EQ(dump_json_compact(post("t1").second),
              R"({"type":"ack","version":1,"eventId":"t1","status":"applied"})");
    EXPECT_EQ(post("t2", R"("replay":true)").second["status"], "superseded");
    // A replay flag that is not the boolean true is no replay.
    EXPECT_EQ(post("t3", R"("replay":"true")").second["status"], "applied");
    // A final answer of the history step is sent as it is.
    EXPECT_EQ(post("final").second["status"], "accepted");
    // An event answered at once never reaches the apply step.
    EXPECT_EQ(post("again").second["status"], "accepted");
    std::lock_guard lock(state_->mutex);
    // Read together, the three lists show each path: t1 and t3 went to history and clipboard, t2
    // to history and then superseded, "final" stopped after history, and "again" is in none of
    // them.
    EXPECT_EQ(state_->applied, (std::vector<std::string>{"t1=-", "t2=-", "t3=-", "final=-"}));
    EXPECT_EQ(state_->written, (std::vector<std::string>{"t1", "t3"}));
    EXPECT_EQ(state_->superseded, (std::vector<std::string>{"t2"}));
}

TEST_F(MobileSyncEndpointsTest, RefusedUploadsGetTheirStatusesAndChangeNothing) {
    // The rows follow the path of an upload: unreadable or incomplete bodies, an unknown kind (the
    // match is case-sensitive), a foreign origin (also case-sensitive), then refusals by the
    // accept step and by the history step.
    const struct {
        std::string body;
        std::string status;
        std::string error;  // empty: any error text
    } cases[] = {
        {"{", "HTTP/1.1 400 Bad Request", ""},
        {R"({"eventId":"x","originDeviceId":"phone-1"})", "HTTP/1.1 400 Bad Request", ""},
        {upload("x", "phone-1", "Text"), "HTTP/1.1 400 Bad Request", ""},
        {upload("x", "phone-2"), "HTTP/1.1 403 Forbidden",
         "Event origin does not match paired device."},
        {upload("x", "PHONE-1"), "HTTP/1.1 403 Forbidden",
         "Event origin does not match paired device."},
        {upload("refused", "phone-1"), "HTTP/1.1 409 Internal Server Error",
         "Too many pending clipboard events."},
        {upload("broken", "phone-1"), "HTTP/1.1 422 Internal Server Error",
         "Image metadata or hash mismatch."},
    };
    for (const auto& c : cases) {
        const auto [status, body] = phone1("POST", "/wyndlace/sync/v1/events", c.body);
        EXPECT_EQ(status, c.status) << c.body;
        // An ASSERT, because `body` is const and looking up a missing member in it below would be
        // undefined behaviour.
        ASSERT_TRUE(body.is_object() && body.contains("error") && body.size() == 1) << c.body;
        if (!c.error.empty()) {
            EXPECT_EQ(body["error"], c.error) << c.body;
        }
    }
    std::lock_guard lock(state_->mutex);
    // Only the events read whole and from their own phone reach the state.
    EXPECT_EQ(state_->accepted, (std::vector<std::string>{"refused", "broken"}));
    // "refused" stopped at the accept step; "broken" got one step further and failed there, after
    // it had been recorded.
    EXPECT_EQ(state_->applied, (std::vector<std::string>{"broken=-"}));
    EXPECT_TRUE(state_->written.empty());
}

TEST_F(MobileSyncEndpointsTest, ImageEventsWaitForTheirBytesFromTheirOwnPhone) {
    // The event is accepted but its history step is put off: the phone is told "pendingMedia" and
    // the upload is held until a PUT brings the bytes.
    EXPECT_EQ(dump_json_compact(phone1("POST", "/wyndlace/sync/v1/events",
                                       upload("i1", "phone-1", "image", R"("replay":true)"))
                                    .second),
              R"({"eventId":"i1","status":"pendingMedia"})");
    // An id that is well formed but not held gives 404, and a held one from the wrong phone 403.
    // Ids with a dot, an encoded slash or no characters give 400, so they are told apart from ids
    // that are merely unknown.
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
        {"phone-1", "one", "/wyndlace/sync/v1/events/..%2Fx/media", "HTTP/1.1 400 Bad Request",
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
    // 120 s after the event was taken its upload has expired.
    now_ = now_.load() + std::chrono::seconds(120);
    // Exactly 120 s already counts as expired. The entry is still held at this point, hence 410;
    // once a later image upload has purged it, the same request gives 404, as the next test shows.
    EXPECT_EQ(phone1("PUT", "/wyndlace/sync/v1/events/i1/media", "LATE"),
              std::pair(std::string("HTTP/1.1 410 Internal Server Error"),
                        error_of("Image upload expired.")));
    std::lock_guard lock(state_->mutex);
    // "MORE" went through the history step again because a finished upload keeps its entry. The
    // bytes of the refused requests and "LATE" never got there.
    EXPECT_EQ(state_->applied, (std::vector<std::string>{"i1=PNGBYTES", "i1=MORE"}));
    EXPECT_TRUE(state_->written.empty());
}

TEST_F(MobileSyncEndpointsTest, TheThirtyThirdPendingImageIsRefusedUntilOneExpires) {
    const auto post = [this](const std::string& id) {
        return phone1("POST", "/wyndlace/sync/v1/events", upload(id, "phone-1", "image"));
    };
    const Clock::time_point start = now_.load();
    for (int i = 0; i < 32; ++i) {
        // The images are taken one second apart, p0 at 0 s and p31 at 31 s, so that they expire
        // one at a time.
        now_ = start + std::chrono::seconds(i);
        ASSERT_EQ(post("p" + std::to_string(i)).first, "HTTP/1.1 200 OK") << i;
    }
    EXPECT_EQ(post("p32"), std::pair(std::string("HTTP/1.1 429 Internal Server Error"),
                                     error_of("Too many pending image uploads.")));
    // p7 is pending already, so posting it again needs no new place and succeeds although the
    // table is full.
    EXPECT_EQ(post("p7").second["status"], "pendingMedia");
    // The refused event left no entry behind, so its bytes have nowhere to go.
    EXPECT_EQ(phone1("PUT", "/wyndlace/sync/v1/events/p32/media", "x").first,
              "HTTP/1.1 404 Not Found");
    // p0 expires 120 s after it was taken; the next image upload purges it and is held.
    now_ = start + std::chrono::seconds(120);
    // At 120 s only p0 has reached its limit; p1, taken at 1 s, has one second left. The purge
    // frees one place, 31 stay held and p32 becomes the 32nd.
    EXPECT_EQ(post("p32").second["status"], "pendingMedia");
    EXPECT_EQ(phone1("PUT", "/wyndlace/sync/v1/events/p0/media", "x").first,
              "HTTP/1.1 404 Not Found");
}

TEST_F(MobileSyncEndpointsTest, BlobsAreServedAsFilesByTheirKind) {
    // Must live until the last file has been served, as the state holds nothing but paths into it.
    test::TempFolder folder;
    const auto jpeg = folder.path() / "a.jpg";
    const auto png = folder.path() / "b.png";
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a request can read it. They are not images, so the content type expected below has to come
    // from the file's name.
    std::ofstream(jpeg, std::ios::binary) << "JPEGDATA";
    std::ofstream(png, std::ios::binary) << "PNGDATA";
    {
        // The lock gets a block of its own because the requests that follow need the same mutex.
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
    // Sent on the same connection, which must therefore survive a file reply. It comes from the
    // other phone: a blob is not tied to one device.
    client.send(
        request("GET", "/wyndlace/sync/v1/blobs/" + std::string(64, 'b'), "phone-2", "two"));
    reply = client.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header("Content-Type"), "image/png");
    EXPECT_EQ(reply->body, "PNGDATA");
    // An empty key is passed on to the state, whose error is sent with status 404, the same as for
    // a blob that does not exist.
    EXPECT_EQ(phone1("GET", "/wyndlace/sync/v1/blobs/"),
              std::pair(std::string("HTTP/1.1 404 Not Found"), error_of("Invalid SHA-256.")));
}

TEST_F(MobileSyncEndpointsTest, AcknowledgementsAreAnsweredAndChangeNothing) {
    EXPECT_EQ(phone1("POST", "/wyndlace/sync/v1/acks", R"({"eventId":"e1","status":"applied"})"),
              std::pair(std::string("HTTP/1.1 200 OK"), Json{{"ok", true}}));
    // Status names are matched with their case, so "Applied" is not "applied".
    EXPECT_EQ(phone1("POST", "/wyndlace/sync/v1/acks", R"({"eventId":"e1","status":"Applied"})"),
              std::pair(std::string("HTTP/1.1 400 Bad Request"),
                        error_of("Invalid acknowledgement status.")));
    std::lock_guard lock(state_->mutex);
    EXPECT_TRUE(state_->applied.empty());
}

// The members of a poll reply, its events as "id:replay" texts.
struct PollReply {
    std::uint64_t cursor = 0;
    std::vector<std::string> events;
    bool reset = false;
    bool gap = false;
    // Lets tests compare whole replies. Members left out of an expected value stand for 0, empty
    // or false, so `{.cursor = 2, .reset = true}` also demands no events and no gap.
    bool operator==(const PollReply&) const = default;
};

PollReply poll_reply(const Json& body) {
    PollReply out;
    EXPECT_TRUE(body.is_object()) << dump_json_compact(body);
    // Leaves early because reading members of something that is not an object would throw; the
    // failure has been reported above.
    if (!body.is_object()) {
        return out;
    }
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) {
        keys.push_back(key);
    }
    // Compares names and order, so an added, missing or moved member fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"cursor", "events", "reset", "gap"}));
    out.cursor = body["cursor"].get<std::uint64_t>();
    for (const Json& event : body["events"]) {
        out.events.push_back(event["eventId"].get<std::string>() + ":" +
                             (event["replay"].get<bool>() ? "r" : "-"));
        // The entry's event as the feed wrote it, `replay` added last.
        EXPECT_EQ(event.begin().key(), "type");
        // `end()` is past the last member, so it is stepped back by one to reach it.
        EXPECT_EQ((--event.end()).key(), "replay");
    }
    out.reset = body["reset"].get<bool>();
    out.gap = body["gap"].get<bool>();
    return out;
}

TEST_F(MobileSyncEndpointsTest, PollsWithoutWaitAnswerAtOnce) {
    append_sync_feed_event(*feed_, desktop_event("e1"));
    append_sync_feed_event(*feed_, desktop_event("e2"));
    const auto poll = [this](std::string_view query) {
        return poll_reply(phone1("GET", "/wyndlace/sync/v1/events" + std::string(query)).second);
    };
    // Without `after` the poll starts at the beginning of the feed, and without `resuming` the
    // events are not marked as replays.
    EXPECT_EQ(poll("?waitMs=0"), (PollReply{.cursor = 2, .events = {"e1:-", "e2:-"}}));
    // `after=1` leaves out e1, the first event. `resuming=1` marks as replays those that were
    // already in the feed, which the helper shows as "e2:r".
    EXPECT_EQ(poll("?after=1&resuming=1&waitMs=0"), (PollReply{.cursor = 2, .events = {"e2:r"}}));
    // A phone ahead of the feed is told at once, even with the longest wait.
    EXPECT_EQ(poll("?after=50"), (PollReply{.cursor = 2, .reset = true}));
    // Digits are required: an exponent is refused instead of being read as 1000.
    EXPECT_EQ(phone1("GET", "/wyndlace/sync/v1/events?waitMs=1e3"),
              std::pair(std::string("HTTP/1.1 400 Bad Request"), error_of("Invalid waitMs.")));
    EXPECT_EQ(phone1("GET", "/wyndlace/sync/v1/events?after=abc"),
              std::pair(std::string("HTTP/1.1 400 Bad Request"), error_of("Invalid cursor.")));
    // The numbers are read as they stand in the target: a "+" is the number's sign, a
    // percent-encoded digit is no digit.
    EXPECT_EQ(poll("?after=+1&waitMs=0"), (PollReply{.cursor = 2, .events = {"e2:-"}}));
    EXPECT_EQ(phone1("GET", "/wyndlace/sync/v1/events?after=%31"),
              std::pair(std::string("HTTP/1.1 400 Bad Request"), error_of("Invalid cursor.")));
    {
        // Released before the next poll, whose credential check and `sending_enabled` call both
        // lock this mutex.
        std::lock_guard lock(state_->mutex);
        state_->sending = false;
    }
    // Sending off: the events are counted, not sent.
    EXPECT_EQ(poll("?waitMs=0"), (PollReply{.cursor = 2}));
}

TEST_F(MobileSyncEndpointsTest, APollWhoseWaitEndsAnswersEmptyAndTheNextOneStillWakes) {
    // The deadline ends the first wait: nothing new, the cursor where it was.
    EXPECT_EQ(poll_reply(phone1("GET", "/wyndlace/sync/v1/events?waitMs=1").second), PollReply{});
    // (Whether that poll got to wait at all depends on the clock; count from here.)
    const int waited = poll_waits_seen();
    // The wake-up the first poll left behind reaches nobody; the next poll is answered.
    LanTestClient client(server_.port());
    // No `waitMs` here, so the poll takes the default wait and stays open until the event below.
    client.send(request("GET", "/wyndlace/sync/v1/events", "phone-1", "one"));
    // If the first poll did wait, `waited` is 1 and this waits for 2; if its time was up before it
    // could, this waits for 1. Either way the second poll is waiting when the event is appended.
    wait_for_poll_waits(waited + 1);
    append_sync_feed_event(*feed_, desktop_event("e1"));
    const auto reply = client.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(poll_reply(parse_json(reply->body, DuplicateKeys::Reject).value()),
              (PollReply{.cursor = 1, .events = {"e1:-"}}));
}

TEST_F(MobileSyncEndpointsTest, AWaitingPollIsAnsweredByTheNextEventOnly) {
    // Takes number 1, so the poll with `after=1` has nothing to fetch and must wait.
    append_sync_feed_event(*feed_, desktop_event("old"));
    LanTestClient client(server_.port());
    client.send(request("GET", "/wyndlace/sync/v1/events?after=1&resuming=1", "phone-1", "one"));
    wait_for_poll_waits(1);
    // A lag notice wakes the poll, which finds nothing to send and waits again.
    skip_sync_feed_events(*feed_, 3);
    // The second wait proves that the poll woke for the notice and went back to waiting. Without
    // this step the event could be appended before the poll had looked, and the test would not
    // show the second wait.
    wait_for_poll_waits(2);
    // "old" was number 1 and the skip used up 2 to 4, so this event is number 5, the cursor
    // expected below.
    append_sync_feed_event(*feed_, desktop_event("new"));
    const auto reply = client.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status_line(), "HTTP/1.1 200 OK");
    // The event came while the poll waited: no replay, even for a resuming poll.
    EXPECT_EQ(poll_reply(parse_json(reply->body, DuplicateKeys::Reject).value()),
              (PollReply{.cursor = 5, .events = {"new:-"}}));
}

TEST_F(MobileSyncEndpointsTest, ManyWaitingPollsAreAllAnsweredByOneEvent) {
    // Keeps the twenty connections open together until their replies have been read.
    std::vector<std::unique_ptr<LanTestClient>> clients;
    for (int i = 0; i < 20; ++i) {
        clients.push_back(std::make_unique<LanTestClient>(server_.port()));
        clients.back()->send(request("GET", "/wyndlace/sync/v1/events", "phone-2", "two"));
    }
    // With fewer polls waiting, a late one could find the event already in the feed, and the test
    // would not show that one event wakes them all.
    wait_for_poll_waits(20);
    append_sync_feed_event(*feed_, desktop_event("e1"));
    for (auto& client : clients) {
        const auto reply = client->reply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(poll_reply(parse_json(reply->body, DuplicateKeys::Reject).value()),
                  (PollReply{.cursor = 1, .events = {"e1:-"}}));
    }
}

TEST_F(MobileSyncEndpointsTest, APhoneForgottenWhileItsPollWaitsGetsUnauthorized) {
    LanTestClient client(server_.port());
    client.send(request("GET", "/wyndlace/sync/v1/events", "phone-1", "one"));
    wait_for_poll_waits(1);
    // The poll passed its credential check before it began to wait. Forgetting the phone removes
    // its token but wakes nobody; the event appended next does that, and the credentials are then
    // checked a second time.
    state_->forget("phone-1");
    append_sync_feed_event(*feed_, desktop_event("e1"));
    const auto reply = client.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status_line(), "HTTP/1.1 401 Unauthorized");
    // The text is the one for a device without a token, and the event that woke the poll is not in
    // the reply.
    EXPECT_EQ(reply->body, R"({"error":"Sync client is not paired."})");
}

}  // namespace
}  // namespace qm::http
