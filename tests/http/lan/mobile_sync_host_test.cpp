// The phone-sync endpoints on a host with its clipboard-sync state, history store and a paired
// phone, over a connection: uploads become history items once, images wait for their bytes and
// are served back by their digest, and the desktop's events reach a waiting poll.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "core/lan/sync/checks/sync_event_checks.h"
#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/util/hash.h"
#include "core/util/json.h"
#include "http/lan/sync/endpoints/mobile_sync_endpoints.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "tests/core/lan/sync/sync_test_images.h"
#include "tests/http/lan/lan_connection_fixture.h"

namespace qm::http {
namespace {

using test::LanTestClient;

const std::string kPhoneToken = std::string(43, 'A') + "=";

std::string text_upload(std::string_view id, std::uint64_t seq, std::string_view text,
                        std::string_view origin = "phone_1") {
    return dump_json_compact(write_sync_event(
        new_text_sync_event(std::string(id), std::string(origin), seq, std::string(text))));
}

class MobileSyncHostTest : public test::LanHostFixture {
protected:
    MobileSyncHostTest() {
        lan_.clipboard_sync = load_clipboard_sync_state(
            "desktop_1", clipboard_sync_state_path(layout_), sync_media_folder(layout_));
        lan_.sync_apply_lock = std::make_shared<std::mutex>();
        reinstall_lan_context();
        {
            auto fields = lan_.clipboard_sync->fields.lock();
            fields->durable.enabled = true;
            fields->durable.clients["phone_1"] = SyncClient{
                .device_id = "phone_1", .name = "Pixel", .token_hash = sha256_hex(kPhoneToken)};
        }
        lan_.clipboard_sync->sync_active = true;
        runtime_ = std::move(runtime::AsyncRuntime::start().value());
        endpoints_ = start_mobile_sync_endpoints(lan_, *runtime_);
        server_.emplace(lan_, endpoints_, LanConnectionOptions{});
    }
    ~MobileSyncHostTest() override {
        server_.reset();
        endpoints_.reset();
        runtime_->shutdown();
    }

    std::string request(std::string_view method, std::string_view target,
                        std::string_view body = "") const {
        return std::string(method) + " " + std::string(target) +
               " HTTP/1.1\r\nX-Wyndlace-Device: phone_1\r\nAuthorization: Bearer " + kPhoneToken +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               std::string(body);
    }
    // The status line and the body of one request on a connection of its own.
    std::pair<std::string, std::string> send(const std::string& text) {
        LanTestClient client(server_->port());
        client.send(text);
        const auto reply = client.reply();
        EXPECT_TRUE(reply.has_value());
        return reply ? std::pair(reply->status_line(), reply->body)
                     : std::pair<std::string, std::string>();
    }
    std::vector<ClipRecord> history() {
        auto connection = host_.store->lock();
        return select_all_clip_items(*connection).value_or(std::vector<ClipRecord>());
    }

    std::unique_ptr<runtime::AsyncRuntime> runtime_;
    std::shared_ptr<MobileSyncEndpoints> endpoints_;
    std::optional<test::LanConnectionServer> server_;
};

TEST_F(MobileSyncHostTest, ATextUploadBecomesOneHistoryItemAndItsRepeatChangesNothing) {
    const auto first =
        send(request("POST", "/wyndlace/sync/v1/events", text_upload("e1", 1, "hi")));
    EXPECT_EQ(first.first, "HTTP/1.1 200 OK") << first.second;
    const Json ack = parse_json(first.second, DuplicateKeys::Reject).value_or(Json());
    EXPECT_EQ(ack["type"], "ack");
    EXPECT_EQ(ack["eventId"], "e1");
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(history()[0].body_text, "hi");

    // The same event again: answered, nothing added.
    const auto again =
        send(request("POST", "/wyndlace/sync/v1/events", text_upload("e1", 1, "hi")));
    // (The clipboard of this host takes no write, so the event's last word is a failure; the
    // repeat is answered with that same receipt.)
    EXPECT_EQ(again, first);
    EXPECT_EQ(history().size(), 1u);
    // The same identity for another text is refused.
    const auto reused =
        send(request("POST", "/wyndlace/sync/v1/events", text_upload("e1", 1, "other")));
    EXPECT_EQ(
        reused,
        std::pair(
            std::string("HTTP/1.1 409 Internal Server Error"),
            std::string(R"({"error":"Sync event identity was reused for a different payload."})")));
    // Another phone's origin in this phone's upload.
    const auto foreign =
        send(request("POST", "/wyndlace/sync/v1/events", text_upload("e2", 2, "x", "phone_2")));
    EXPECT_EQ(foreign.first, "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(history().size(), 1u);
}

TEST_F(MobileSyncHostTest, AnImageWaitsForItsBytesAndIsServedBackByItsDigest) {
    const std::string png = test::real_png(3, 2);
    SyncEvent event = new_text_sync_event("i1", "phone_1", 1, "");
    event.kind = SyncEventKind::kImage;
    event.text.reset();
    event.sha256 = sha256_hex(png);
    event.image =
        SyncImage{.mime_type = "image/png", .size_bytes = png.size(), .width = 3, .height = 2};
    EXPECT_EQ(send(request("POST", "/wyndlace/sync/v1/events",
                           dump_json_compact(write_sync_event(event)))),
              std::pair(std::string("HTTP/1.1 200 OK"),
                        std::string(R"({"eventId":"i1","status":"pendingMedia"})")));
    EXPECT_TRUE(history().empty());
    // Bytes that are not the event's are refused by the state.
    EXPECT_EQ(send(request("PUT", "/wyndlace/sync/v1/events/i1/media", "not a png")).first,
              "HTTP/1.1 422 Internal Server Error");
    const auto uploaded = send(request("PUT", "/wyndlace/sync/v1/events/i1/media", png));
    EXPECT_EQ(uploaded.first, "HTTP/1.1 200 OK") << uploaded.second;
    EXPECT_EQ(parse_json(uploaded.second, DuplicateKeys::Reject).value_or(Json())["eventId"], "i1");
    EXPECT_EQ(history().size(), 1u);

    LanTestClient client(server_->port());
    client.send(request("GET", "/wyndlace/sync/v1/blobs/" + sha256_hex(png)));
    const auto blob = client.reply();
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->status_line(), "HTTP/1.1 200 OK");
    EXPECT_EQ(blob->header("Content-Type"), "image/png");
    EXPECT_EQ(blob->body, png);
    EXPECT_EQ(send(request("GET", "/wyndlace/sync/v1/blobs/..%2F..%2Fstate.json")),
              std::pair(std::string("HTTP/1.1 404 Not Found"),
                        std::string(R"({"error":"Invalid SHA-256."})")));
}

TEST_F(MobileSyncHostTest, ADesktopEventAnswersAWaitingPoll) {
    LanTestClient client(server_->port());
    client.send(request("GET", "/wyndlace/sync/v1/events"));
    // Published by the desktop's capture: the run's feed task numbers it and wakes the poll,
    // whether the poll waits already or looks at the feed after it.
    (void)lan_.clipboard_sync->event_channel.send(
        new_text_sync_event("d1", "desktop_1", 1, "copied"));
    const auto reply = client.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status_line(), "HTTP/1.1 200 OK");
    const Json body = parse_json(reply->body, DuplicateKeys::Reject).value_or(Json());
    EXPECT_EQ(body["cursor"], 1);
    ASSERT_EQ(body["events"].size(), 1u);
    EXPECT_EQ(body["events"][0]["eventId"], "d1");
    EXPECT_EQ(body["events"][0]["text"], "copied");
    EXPECT_EQ(body["events"][0]["replay"], false);
}

}  // namespace
}  // namespace qm::http
