#include "http/lan/peer/peer_request_router.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/lan/identity/lan_identity.h"
#include "core/lan/pairing/pairing_srp.h"
#include "core/lan/pairing/peer_pairing_endpoints.h"
#include "core/lan/peers/receive_sessions.h"
#include "core/lan/protocol/lan_pairing_code.h"
#include "core/lan/protocol/lan_pairing_sessions.h"
#include "core/util/hash.h"
#include "core/util/hex.h"
#include "core/util/json.h"
#include "core/util/time.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "tests/support/temp_folder.h"

namespace qm::http {
namespace {

constexpr std::string_view kSender = "peer-1";
constexpr std::string_view kToken = "tok-1";

class PeerRequestRouter : public test::LanHostFixture {
protected:
    PeerRequestRouter() {
        add_peer(test::make_paired_test_peer(std::string(kSender), "Laptop", now_utc(),
                                             lan_sha256_hex(kToken)));
    }

    // A request of the paired sender (or of nobody, without `signed_in`).
    static LanHttpRequest request(std::string method, std::string path, std::string body = {},
                                  bool signed_in = true) {
        LanHttpRequest r;
        r.method = std::move(method);
        r.path = std::move(path);
        r.body = std::move(body);
        r.declared_length = r.body.size();
        r.body_complete = true;
        r.keep_alive = true;
        if (signed_in) {
            r.headers = {{"X-Wyndlace-Device", std::string(kSender)},
                         {"Authorization", "Bearer " + std::string(kToken)}};
        }
        return r;
    }

    LanHttpResponse route(const LanHttpRequest& r) {
        return route_lan_peer_request(lan_, r, std::string_view("192.168.9.9"));
    }

    static Json message(std::string id, Json attachments = Json::array()) {
        return {{"id", std::move(id)},
                {"senderDeviceId", kSender},
                {"senderAlias", "Laptop"},
                {"targetKind", "direct"},
                {"text", "hello there"},
                {"createdAtUtc", format_rfc3339_utc(now_utc())},
                {"attachments", std::move(attachments)}};
    }
    static Json attachment(std::string id, std::string_view content) {
        return {{"id", std::move(id)},
                {"name", "a.txt"},
                {"mimeType", "text/plain"},
                {"sizeBytes", content.size()},
                {"sha256", sha256_hex(content)}};
    }
    // Prepares message `id` with one attachment "a1" holding "data", through the router.
    void prepare_with_one_file(std::string id) {
        const auto prepared =
            route(request("POST", "/wyndlace/v1/messages/prepare",
                          dump_json_compact(message(id, Json::array({attachment("a1", "data")})))));
        ASSERT_EQ(prepared.status, 200) << prepared.body;
    }
};

void expect_problem(const LanHttpResponse& reply, std::uint16_t status, std::string_view detail) {
    EXPECT_EQ(reply.status, status) << reply.body;
    EXPECT_EQ(reply.content_type, "application/json; charset=utf-8");
    EXPECT_EQ(reply.body, lan_error_body_json(status, detail));
}

TEST_F(PeerRequestRouter, InfoNeedsNoIdentityButItsNeighboursDo) {
    const LanHttpResponse info = route(request("GET", "/wyndlace/v1/info", {}, false));
    EXPECT_EQ(info, lan_json_response(handle_peer_info(*lan_.state)));
    expect_problem(route(request("GET", "/wyndlace/v1/info/", {}, false)), 401, "缺少设备身份。");
    expect_problem(route(request("GET", "/wyndlace/v1/info/")), 404, "接口不存在。");
    expect_problem(route(request("POST", "/wyndlace/v1/info")), 404, "接口不存在。");
    expect_problem(route(request("GET", "/nothing", {}, false)), 401, "缺少设备身份。");
    expect_problem(route(request("GET", "/nothing")), 404, "接口不存在。");
}

TEST_F(PeerRequestRouter, TheOlderPairingRequestIsRefusedAsOutdated) {
    const Json old_request = {{"deviceId", "requester-1"},
                              {"alias", "Desk"},
                              {"baseUrl", "https://192.168.9.9:29767"},
                              {"certificateFingerprint", test::kFingerprintB},
                              {"tokenForReceiver", new_pairing_token()},
                              {"pairingCode", "123456"}};
    const LanHttpResponse refused =
        route(request("POST", "/wyndlace/v1/pair", dump_json_compact(old_request), false));
    expect_problem(refused, 426, "对方设备的版本过旧，无法安全配对，请先更新。");
    EXPECT_NE(refused.body.find("\"title\":\"Upgrade Required\""), std::string::npos);
    EXPECT_TRUE(lan_.state->lock()->peers.count("requester-1") == 0);
    EXPECT_EQ(lan_.state->lock()->pairing_code.attempts_remaining, kPairingCodeAttempts);
}

TEST_F(PeerRequestRouter, PairingStepBodiesAreBounded) {
    for (const std::string path : {"/wyndlace/v1/pair/start", "/wyndlace/v1/pair/finish"}) {
        SCOPED_TRACE(path);
        expect_problem(route(request("POST", path, {}, false)), 400, "请求正文为空。");
        expect_problem(route(request("POST", path, std::string(65537, ' '), false)), 400,
                       "请求正文过大。");
        // Exactly the limit is parsed: the step itself refuses the empty object.
        const LanHttpResponse at_limit =
            route(request("POST", path, "{}" + std::string(65534, ' '), false));
        EXPECT_EQ(at_limit.status, 400);
        EXPECT_EQ(at_limit.body.find("请求正文过大。"), std::string::npos) << at_limit.body;
        const LanHttpResponse not_json = route(request("POST", path, "{\"a\":", false));
        EXPECT_EQ(not_json.status, 400);
        EXPECT_NE(not_json.body.find("line 1"), std::string::npos) << not_json.body;
    }
}

// Both steps through the router: a wrong confirmation is forbidden, a right one pairs, and the
// spent code is announced so that the page shows the new one.
TEST_F(PeerRequestRouter, PairingStepsAreServedOpenAndTheSpentCodeIsAnnounced) {
    const std::string own_fingerprint = lan_.state->lock()->identity.fingerprint;
    const std::string own_id = lan_.state->lock()->identity.device_id;
    const auto run = [&](std::string_view code) {
        const SrpClientSecret client = srp_client_begin();
        const Json start = {{"deviceId", "requester-1"},
                            {"alias", "Laptop"},
                            {"baseUrl", "https://192.168.9.9:29767"},
                            {"certificateFingerprint", test::kFingerprintB},
                            {"srpA", hex_lower(client.public_value)}};
        const LanHttpResponse started =
            route(request("POST", "/wyndlace/v1/pair/start", dump_json_compact(start), false));
        EXPECT_EQ(started.status, 200) << started.body;
        const Json answer = parse_json(started.body, DuplicateKeys::Reject).value();
        const std::string salt =
            pairing_bytes_from_hex(answer.at("salt").get<std::string>(), 384, 0).value();
        const std::string server_public =
            pairing_bytes_from_hex(answer.at("srpB").get<std::string>(), 384, 384).value();
        const std::string key = srp_client_key(own_id, code, client, salt, server_public).value();
        const std::string token = new_pairing_token();
        const std::string proof = pairing_client_proof(
            key, PairingProofFields{.client_public = client.public_value,
                                    .server_public = server_public,
                                    .salt = salt,
                                    .requester_id = "requester-1",
                                    .requester_fingerprint = test::kFingerprintB,
                                    .receiver_id = own_id,
                                    .receiver_fingerprint = own_fingerprint,
                                    .token_for_receiver = token});
        const Json finish = {{"sessionId", answer.at("sessionId")},
                             {"proof", hex_lower(proof)},
                             {"tokenForReceiver", token}};
        return route(request("POST", "/wyndlace/v1/pair/finish", dump_json_compact(finish), false));
    };
    const LanHttpResponse refused = run("654321");
    expect_problem(refused, 403, "配对码无效或已过期。");
    EXPECT_NE(refused.body.find("\"title\":\"Forbidden\""), std::string::npos);
    EXPECT_EQ(lan_.state->lock()->pairing_code.wrong_by_source.at("192.168.9.9").wrong, 1);
    (void)events();

    const std::string code = lan_.state->lock()->pairing_code.code;
    const LanHttpResponse paired = run(code);
    EXPECT_EQ(paired.status, 200) << paired.body;
    EXPECT_TRUE(lan_.state->lock()->peers.at("requester-1").paired);
    EXPECT_NE(lan_.state->lock()->pairing_code.code, code);
    std::vector<Json> announced;
    for (const HostEvent& event : events()) {
        if (event.name == "lan.peers.changed") {
            announced.push_back(event.payload);
        }
    }
    const std::vector<Json> expected = {Json{{"reason", "pairingCode"}}};
    EXPECT_EQ(announced, expected);
}

// The refusals of a start or a finish that are not a wrong code, with the status each is
// answered with: a closed code is forbidden, an address that starts too often must wait, a
// finish of a session that is gone is lost.
TEST_F(PeerRequestRouter, PairingRefusalsOtherThanAWrongCodeHaveTheirOwnStatusAndText) {
    const auto start_body = [] {
        return dump_json_compact(Json{{"deviceId", "requester-1"},
                                      {"alias", "Laptop"},
                                      {"baseUrl", "https://192.168.9.9:29767"},
                                      {"certificateFingerprint", test::kFingerprintB},
                                      {"srpA", hex_lower(srp_client_begin().public_value)}});
    };
    const auto start = [&] {
        return route(request("POST", "/wyndlace/v1/pair/start", start_body(), false));
    };
    for (int i = 0; i < kPairingStartBurst; ++i) {
        EXPECT_EQ(start().status, 200) << i;
    }
    expect_problem(start(), 429, kLanPairingTooFastText);

    const Json lost = {{"sessionId", std::string(32, 'a')},
                       {"proof", std::string(64, 'b')},
                       {"tokenForReceiver", new_pairing_token()}};
    expect_problem(
        route(request("POST", "/wyndlace/v1/pair/finish", dump_json_compact(lost), false)), 400,
        kLanPairingSessionLostText);

    {
        auto state = lan_.state->lock();
        state->pairing_code.attempts_remaining = 0;
        state->pairing_sessions = LanPairingSessions{};
    }
    const LanHttpResponse closed = start();
    expect_problem(closed, 403, kLanPairingCodeClosedText);
    EXPECT_NE(closed.body.find("\"title\":\"Forbidden\""), std::string::npos);
    const LanHttpResponse info = route(request("GET", "/wyndlace/v1/info", {}, false));
    EXPECT_NE(info.body.find("\"pairingAvailable\":false"), std::string::npos) << info.body;
}

TEST_F(PeerRequestRouter, TheSenderIsTheFirstDeviceHeaderInAnyCase) {
    LanHttpRequest r = request("POST", "/wyndlace/v1/messages/m1/cancel");
    r.headers = {{"X-WYNDLACE-DEVICE", std::string(kSender)},
                 {"x-wyndlace-device", "someone-else"},
                 {"AUTHORIZATION", "Bearer " + std::string(kToken)}};
    EXPECT_EQ(route(r), lan_no_content_reply());
    r.headers = {{"X-Wyndlace-Device", "someone-else"},
                 {"X-Wyndlace-Device", std::string(kSender)},
                 {"Authorization", "Bearer " + std::string(kToken)}};
    expect_problem(route(r), 401, "设备尚未配对。");
    r.headers = {{"X-Wyndlace-Device", std::string(kSender)}, {"Authorization", "Bearer nope"}};
    expect_problem(route(r), 401, "设备令牌无效。");
    // A name that only begins like the header is another header.
    r.headers = {{"X-Wyndlace-Device-2", std::string(kSender)},
                 {"Authorization", "Bearer " + std::string(kToken)}};
    expect_problem(route(r), 401, "缺少设备身份。");
}

TEST_F(PeerRequestRouter, TextMessagesAreStoredAndBounded) {
    const LanHttpResponse sent =
        route(request("POST", "/wyndlace/v1/messages/text", dump_json_compact(message("t1"))));
    ASSERT_EQ(sent.status, 200) << sent.body;
    EXPECT_EQ(parse_json_strict(sent.body).value()["delivered"], true);
    EXPECT_TRUE(stored("t1").has_value());
    expect_problem(route(request("POST", "/wyndlace/v1/messages/text", std::string(1572865, ' '))),
                   400, "请求正文过大。");
    expect_problem(route(request("POST", "/wyndlace/v1/messages/text")), 400, "请求正文为空。");
    expect_problem(route(request("GET", "/wyndlace/v1/messages/text")), 404, "接口不存在。");
}

TEST_F(PeerRequestRouter, PrepareUploadAndCommitThroughLooseSlashes) {
    prepare_with_one_file("abc");
    const LanHttpResponse uploaded =
        route(request("PUT", "/wyndlace/v1/messages//abc/attachments/a1/", "data"));
    EXPECT_EQ(uploaded.status, 204);
    EXPECT_EQ(uploaded.content_type, "application/octet-stream");
    EXPECT_EQ(uploaded.body, "");
    const LanHttpResponse committed = route(request("POST", "/wyndlace/v1/messages/abc//commit/"));
    ASSERT_EQ(committed.status, 200) << committed.body;
    EXPECT_EQ(parse_json_strict(committed.body).value()["delivered"], true);
    EXPECT_TRUE(stored("abc").has_value());
}

TEST_F(PeerRequestRouter, ShapesIdsAndMethodsOfMessagePaths) {
    expect_problem(route(request("POST", "/wyndlace/v1/messages/m1/attachments/a1")), 404,
                   "接口不存在。");
    expect_problem(route(request("PUT", "/wyndlace/v1/messages/m1/commit")), 404, "接口不存在。");
    expect_problem(route(request("POST", "/wyndlace/v1/messages/")), 404, "接口不存在。");
    expect_problem(route(request("POST", "/wyndlace/v1/messages/m1/other")), 404, "接口不存在。");
    expect_problem(route(request("POST", "/wyndlace/v1/messages/m1/commit/x")), 404,
                   "接口不存在。");
    // Ids are checked before the method.
    expect_problem(
        route(request("GET", "/wyndlace/v1/messages/" + std::string(129, 'm') + "/commit")), 400,
        "标识符格式无效。");
    expect_problem(route(request("GET", "/wyndlace/v1/messages/a.b/cancel")), 400,
                   "标识符格式无效。");
    expect_problem(route(request("PUT", "/wyndlace/v1/messages/m1/attachments/a%2")), 400,
                   "标识符格式无效。");
    // A commit without a prepared message is the handler's refusal, not the router's.
    const LanHttpResponse early = route(request("POST", "/wyndlace/v1/messages/m9/commit"));
    EXPECT_EQ(early.status, 400) << early.body;
}

TEST_F(PeerRequestRouter, AStorageFailureIsInsufficientStorageWithoutItsPrefix) {
    prepare_with_one_file("m2");
    // The staging folder of the message cannot take a file: a file sits where it was.
    const std::filesystem::path staging = lan_share() / "Temp" / std::string(kSender) / "m2";
    ASSERT_TRUE(std::filesystem::is_directory(staging));
    std::filesystem::remove_all(staging);
    test::write_test_file(staging, "in the way");
    const LanHttpResponse failed =
        route(request("PUT", "/wyndlace/v1/messages/m2/attachments/a1", "data"));
    ASSERT_EQ(failed.status, 507) << failed.body;
    const Json problem = parse_json_strict(failed.body).value();
    EXPECT_EQ(problem["title"], "Insufficient Storage");
    const std::string detail = problem["detail"].get<std::string>();
    EXPECT_FALSE(detail.empty());
    EXPECT_FALSE(detail.starts_with("io:")) << detail;
}

TEST(PeerJsonBody, LimitsComeBeforeTheParser) {
    EXPECT_EQ(parse_lan_json_body("", 10).error(), "请求正文为空。");
    EXPECT_EQ(parse_lan_json_body("[1,2,3,4,5]", 10).error(), "请求正文过大。");
    EXPECT_EQ(parse_lan_json_body("[1,2,3,45]", 10).value(), Json::array({1, 2, 3, 45}));
    EXPECT_EQ(parse_lan_json_body(R"({"a":1,"a":2})", 100).value(), Json({{"a", 2}}));
}

}  // namespace
}  // namespace qm::http
