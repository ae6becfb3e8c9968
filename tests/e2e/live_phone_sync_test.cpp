// A real instance and a stand-in phone on a LAN of their own (tests/e2e/live_lan_fixture.h).
// The phone is a Python program of this test, speaking the phone-sync endpoints over TLS and
// trusting the desktop only by the certificate fingerprint of the invitation: it pairs with the
// invitation's code, receives a copy made on the desktop through its long poll, uploads a text
// and a PNG that land in the history and on the desktop clipboard, has a reused event id
// refused, and is refused everywhere once the desktop forgets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/util/hash.h"
#include "core/util/json.h"
#include "tests/e2e/live_capture_fixture.h"
#include "tests/e2e/live_lan_fixture.h"
#include "tests/e2e/program_process.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Child;
using test::lan::LanInstance;

// The stand-in phone: phone.py BASE FINGERPRINT DEVICE TOKEN COMMAND [ARGS]. Each run makes one
// exchange and prints {"status": the last reply's status, "body": its JSON (or text)}; a
// certificate whose SHA-256 is not the pinned one ends it before any request ("pin").
constexpr std::string_view kPhone = R"(
import hashlib, http.client, json, ssl, sys, urllib.parse
base, pin, device, token, command = sys.argv[1:6]
args = sys.argv[6:]
url = urllib.parse.urlsplit(base)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE

def exchange(method, path, body=None, content_type="application/json"):
    connection = http.client.HTTPSConnection(url.hostname, url.port, context=context, timeout=60)
    connection.connect()
    if hashlib.sha256(connection.sock.getpeercert(True)).hexdigest() != pin:
        print(json.dumps({"status": -1, "body": "pin"}), flush=True)
        sys.exit(3)
    headers = {"X-Wyndlace-Device": device, "Authorization": "Bearer " + token}
    if body is not None:
        headers["Content-Type"] = content_type
    connection.request(method, url.path + path, body=body, headers=headers)
    reply = connection.getresponse()
    text = reply.read().decode("utf-8", "replace")
    try:
        parsed = json.loads(text)
    except ValueError:
        parsed = text
    return reply.status, parsed

def event(event_id, seq, kind, sha, **rest):
    record = {"type": "clipboard", "version": 1, "eventId": event_id, "originDeviceId": device,
              "originSeq": int(seq), "kind": kind, "sha256": sha}
    record.update(rest)
    return record

if command == "pair":
    status, body = exchange("POST", "/pair", json.dumps(
        {"version": 1, "deviceId": device, "pairCode": args[0], "deviceName": "Stand-in"}))
elif command == "poll":
    status, body = exchange("GET", "/events?after=" + args[0] + "&waitMs=25000")
elif command == "text":
    text = args[2]
    sha = hashlib.sha256(text.encode("utf-8")).hexdigest()
    status, body = exchange("POST", "/events", json.dumps(event(args[0], args[1], "text", sha, text=text)))
elif command == "image":
    data = open(args[2], "rb").read()
    sha = hashlib.sha256(data).hexdigest()
    image = {"mimeType": "image/png", "sizeBytes": len(data), "width": 1, "height": 1}
    status, body = exchange("POST", "/events", json.dumps(event(args[0], args[1], "image", sha, image=image)))
    if status == 200 and isinstance(body, dict) and body.get("status") == "pendingMedia":
        status, body = exchange("PUT", "/events/" + args[0] + "/media", data, "image/png")
else:
    status, body = 0, "unknown command"
print(json.dumps({"status": status, "body": body}), flush=True)
)";

class LivePhoneSync : public test::lan::LiveLanFixture {
protected:
    // One exchange of the phone; {"status", "body"}.
    Json phone(std::vector<std::string> args) {
        Child run(phone_command(std::move(args)));
        const std::string out = run.finished_out();
        try {
            return Json::parse(out);
        } catch (const Json::exception&) {
            ADD_FAILURE() << "the phone answered " << out << run.err();
            return Json();
        }
    }
    std::vector<std::string> phone_command(std::vector<std::string> args) {
        std::vector<std::string> command = {
            "python3", "-c", std::string(kPhone), base_url_, fingerprint_, "phone-1", token_};
        command.insert(command.end(), args.begin(), args.end());
        return phone_->inside(std::move(command));
    }

    // The desktop's history rows, newest first.
    std::vector<Json> history(LanInstance& desk) {
        if (session_.empty()) {
            session_ = desk.ok("clip.webSession.create").value("sessionId", "");
        }
        const Json found = desk.ok("clip.items.search", {{"webSessionId", session_}});
        return found.contains("items") ? found.at("items").get<std::vector<Json>>()
                                       : std::vector<Json>();
    }
    bool history_has_text(LanInstance& desk, std::string_view text) {
        const std::vector<Json> rows = history(desk);
        return std::ranges::any_of(
            rows, [&](const Json& row) { return row.value("displayText", "") == text; });
    }

    LanInstance* phone_ = nullptr;
    std::string base_url_;
    std::string fingerprint_;
    std::string token_ = "none";
    std::string session_;
};

TEST_F(LivePhoneSync, APhonePairsReceivesCopiesUploadsAndIsRefusedOnceForgotten) {
    LanInstance& desk = start("Desk");
    phone_ = &start("Phone", false);
    ASSERT_TRUE(desk.ready());
    ASSERT_TRUE(phone_->wired());

    // Switching phone sync on switches LAN sharing on.
    EXPECT_EQ(desk.ok("mobileSync.config.update", {{"enabled", true}}).value("enabled", false),
              true);
    ASSERT_TRUE(test::poll_until([&] { return desk.ok("lan.status.get").value("running", false); },
                                 20000ms));

    const Json invitation = desk.ok("mobileSync.invitation.get");
    for (const Json& url : invitation.value("httpsUrls", Json::array())) {
        if (url.get<std::string>().starts_with("https://" + desk.address() + ":")) {
            base_url_ = url.get<std::string>();
        }
    }
    ASSERT_EQ(base_url_, "https://" + desk.address() + ":29766/wyndlace/sync/v1")
        << invitation.dump();
    fingerprint_ = invitation.value("certificateSha256", "");
    const std::string code = invitation.value("pairCode", "");

    // A wrong pin stops the phone before it says anything.
    {
        const std::string kept = fingerprint_;
        fingerprint_ = std::string(64, '0');
        EXPECT_EQ(phone({"pair", code}).value("status", 0), -1);
        fingerprint_ = kept;
    }
    const Json paired = phone({"pair", code});
    ASSERT_EQ(paired.value("status", 0), 200) << paired.dump();
    token_ = paired.at("body").value("token", "");
    const std::uint64_t cursor = paired.at("body").value("cursor", std::uint64_t{0});
    const Json clients = desk.ok("mobileSync.status.get").value("clients", Json::array());
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0].value("id", ""), "phone-1");
    EXPECT_EQ(clients[0].value("name", ""), "Stand-in");
    // The code paired this phone only.
    EXPECT_EQ(phone({"pair", code}).value("status", 0), 403);

    // A copy on the desktop answers the phone's long poll.
    Child poll(phone_command({"poll", std::to_string(cursor)}));
    const fs::path copied = folder_.path() / "copied.txt";
    test::write_file(copied, "from the desk");
    test::xclip_copy(copied);
    const std::string polled_text = poll.finished_out();
    const Json polled = Json::parse(polled_text, nullptr, false);
    ASSERT_EQ(polled.value("status", 0), 200) << polled_text << poll.err();
    const Json events = polled.at("body").value("events", Json::array());
    ASSERT_FALSE(events.empty()) << polled_text;
    EXPECT_EQ(events.back().value("text", ""), "from the desk");
    EXPECT_EQ(events.back().value("kind", ""), "text");
    EXPECT_EQ(events.back().value("sha256", ""), sha256_hex("from the desk"));
    EXPECT_GT(polled.at("body").value("cursor", std::uint64_t{0}), cursor);

    // A text from the phone lands in the history and on the desktop clipboard.
    const Json text = phone({"text", "evt-text-1", "1", "from the phone"});
    ASSERT_EQ(text.value("status", 0), 200) << text.dump();
    EXPECT_EQ(text.at("body").value("status", ""), "applied") << text.dump();
    EXPECT_TRUE(
        test::poll_until([&] { return history_has_text(desk, "from the phone"); }, 20000ms));
    EXPECT_TRUE(test::poll_until(
        [&] {
            Child out({"xclip", "-selection", "clipboard", "-o"});
            return out.finished_out() == "from the phone";
        },
        20000ms));

    // A PNG in two uploads: the event, then its bytes.
    const fs::path png = folder_.path() / "phone.png";
    test::write_file(png, test::one_pixel_png());
    const Json image = phone({"image", "evt-image-1", "2", png.string()});
    ASSERT_EQ(image.value("status", 0), 200) << image.dump();
    EXPECT_EQ(image.at("body").value("status", ""), "applied") << image.dump();
    EXPECT_TRUE(test::poll_until(
        [&] {
            Child out({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"});
            return out.finished_out().starts_with("\x89PNG\r\n\x1a\n");
        },
        20000ms));
    EXPECT_TRUE(test::poll_until(
        [&] {
            const std::vector<Json> rows = history(desk);
            return !rows.empty() && rows.front().value("kind", "") == "ImageClipItem";
        },
        20000ms))
        << dump_json_compact(Json(history(desk)));

    // The same event again gets the first answer; its id with another payload is refused, and
    // an event older than the last one is superseded without touching the clipboard.
    EXPECT_EQ(phone({"text", "evt-text-1", "1", "from the phone"}).at("body").value("status", ""),
              "applied");
    const Json reused = phone({"text", "evt-text-1", "1", "something else"});
    EXPECT_EQ(reused.value("status", 0), 409);
    EXPECT_EQ(reused.at("body").value("error", ""),
              "Sync event identity was reused for a different payload.");
    const Json older = phone({"text", "evt-text-0", "1", "an older copy"});
    EXPECT_EQ(older.at("body").value("status", ""), "superseded") << older.dump();
    EXPECT_FALSE(history_has_text(desk, "something else"));
    EXPECT_FALSE(history_has_text(desk, "an older copy"));

    // Forgotten on the desktop, the phone is refused at once.
    EXPECT_EQ(desk.ok("mobileSync.client.forget", {{"deviceId", "phone-1"}}), Json({{"ok", true}}));
    const Json refused = phone({"text", "evt-text-2", "3", "after forgetting"});
    EXPECT_EQ(refused.value("status", 0), 401);
    // The request layer refuses it before reading the body, with its problem document.
    EXPECT_EQ(refused.at("body").value("detail", ""), "Sync client is not paired.")
        << refused.dump();
    EXPECT_EQ(phone({"poll", "0"}).value("status", 0), 401);
    EXPECT_TRUE(desk.ok("mobileSync.status.get").value("clients", Json::array()).empty());
}

}  // namespace
}  // namespace qm
