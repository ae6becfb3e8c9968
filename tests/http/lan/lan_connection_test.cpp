#include "http/lan/peer/lan_connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/lan/identity/lan_identity.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/peers/peer_requests.h"
#include "core/util/json.h"
#include "http/lan/wire/lan_request_reader.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "tests/http/lan/lan_connection_fixture.h"
#include "tests/support/blank_host.h"
#include "tests/support/temp_folder.h"

namespace qm::http {
namespace {

using test::LanTestClient;
using test::WireReply;

// The peer handler of most tests: the request as the layer handed it, as JSON.
LanHttpResponse echo_request(const LanContext&, const LanHttpRequest& request,
                             std::optional<std::string_view> remote_address) {
    Json headers = Json::array();
    for (const LanHttpHeader& header : request.headers) {
        headers.push_back(Json::array({header.name, header.value}));
    }
    Json echo = Json::object();
    echo["method"] = request.method;
    echo["path"] = request.path;
    echo["query"] = request.query;
    echo["headers"] = std::move(headers);
    echo["body"] = request.body;
    echo["bodyComplete"] = request.body_complete;
    echo["keepAlive"] = request.keep_alive;
    echo["remote"] = remote_address ? Json(std::string(*remote_address)) : Json();
    return lan_json_response(echo);
}

Json echoed(const std::optional<WireReply>& reply) {
    EXPECT_TRUE(reply.has_value());
    if (!reply) {
        return Json();
    }
    EXPECT_EQ(reply->status_line(), "HTTP/1.1 200 OK");
    return parse_json(reply->body, DuplicateKeys::Reject).value_or(Json());
}

// Phone sync for the tests: the credentials "phone-1" / "Bearer good" pass; a path ending in
// "/fail" fails with 409; "/file" answers the file of the query; anything else is echoed.
class TestSyncEndpoints final : public LanSyncEndpoints {
public:
    Expected<void, std::string> verify_client(
        std::optional<std::string_view> device,
        std::optional<std::string_view> authorization) override {
        ++checks;
        if (!device) {
            return std::unexpected(std::string("Sync device header missing."));
        }
        if (*device != "phone-1" || authorization != "Bearer good") {
            return std::unexpected(std::string("Invalid sync credentials."));
        }
        return {};
    }
    boost::asio::awaitable<Expected<SyncReply, SyncFailure>> handle(
        LanHttpRequest request) override {
        ++handled;
        if (request.path.ends_with("/fail")) {
            co_return std::unexpected(SyncFailure{.status = 409, .message = "Nope."});
        }
        if (request.path.ends_with("/file")) {
            co_return SyncFileReply{.content_type = "image/png", .path = request.query};
        }
        Json echo = Json::object();
        echo["path"] = request.path;
        echo["body"] = request.body;
        co_return SyncJsonReply{.status = 200, .document = std::move(echo)};
    }
    std::atomic<int> checks{0};
    std::atomic<int> handled{0};
};

// Phone sync that refuses everything: every credential check with a text, and every request
// that needs none (the pairing) with 503.
class RefusingSyncEndpoints final : public LanSyncEndpoints {
public:
    Expected<void, std::string> verify_client(std::optional<std::string_view>,
                                              std::optional<std::string_view>) override {
        return std::unexpected(std::string("Clipboard sync is disabled."));
    }
    boost::asio::awaitable<Expected<SyncReply, SyncFailure>> handle(LanHttpRequest) override {
        co_return std::unexpected(SyncFailure{.status = 503, .message = "同步服务未启动。"});
    }
};

class LanConnection : public ::testing::Test {
protected:
    // A server with the given peer handler (the echo unless told) and request deadline.
    test::LanConnectionServer& server(
        LanPeerHandler handler = &echo_request,
        std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
        server_.emplace(
            host_, served_sync_ ? served_sync_ : sync_,
            LanConnectionOptions{.request_deadline = deadline, .peer_handler = std::move(handler)});
        return *server_;
    }
    LanTestClient client() { return LanTestClient(server_ ? server_->port() : server().port()); }

    // A refusal: the status line, the problem document, Connection close, then the end.
    void expect_refusal(std::string_view request, std::string_view status_line,
                        std::string_view problem) {
        LanTestClient c = client();
        c.send(request);
        const auto reply = c.reply();
        ASSERT_TRUE(reply.has_value()) << request;
        EXPECT_EQ(reply->status_line(), status_line) << request;
        EXPECT_EQ(reply->header("Connection"), "close") << request;
        EXPECT_EQ(reply->header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(reply->body, problem) << request;
        EXPECT_TRUE(c.closed()) << request;
    }

    LanContext host_;
    std::shared_ptr<TestSyncEndpoints> sync_ = std::make_shared<TestSyncEndpoints>();
    std::shared_ptr<LanSyncEndpoints> served_sync_;  // none: sync_
    std::optional<test::LanConnectionServer> server_;
};

TEST_F(LanConnection, HeadArrivingByteByByteIsAssembledAndKeptAlive) {
    server();
    LanTestClient c = client();
    for (const char byte : std::string_view("get /a%20b?x=%41 HTTP/1.1\r\nHost: h\r\n\r\n")) {
        c.send(std::string_view(&byte, 1));
    }
    const auto reply = c.reply();
    const Json echo = echoed(reply);
    EXPECT_EQ(echo["method"], "GET");
    EXPECT_EQ(echo["path"], "/a b");
    EXPECT_EQ(echo["query"], "x=%41");
    EXPECT_EQ(echo["remote"], "127.0.0.1");
    EXPECT_EQ(reply->head,
              "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
              "Content-Length: " +
                  std::to_string(reply->body.size()) +
                  "\r\nCache-Control: no-store\r\nConnection: keep-alive\r\n\r\n");
    // The connection stays for the next request.
    c.send("GET /b HTTP/1.1\r\n\r\n");
    EXPECT_EQ(echoed(c.reply())["path"], "/b");
}

TEST_F(LanConnection, PipelinedRequestsAreAnsweredInOrder) {
    server();
    LanTestClient c = client();
    c.send("POST /one HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /two HTTP/1.1\r\n\r\n");
    const Json first = echoed(c.reply());
    EXPECT_EQ(first["path"], "/one");
    EXPECT_EQ(first["body"], "abc");
    EXPECT_EQ(first["bodyComplete"], true);
    const Json second = echoed(c.reply());
    EXPECT_EQ(second["path"], "/two");
    EXPECT_EQ(second["body"], "");
}

TEST_F(LanConnection, HeadLimit) {
    server();
    // A head of exactly 65,536 bytes, its blank line included, is read.
    {
        const std::string start = "GET /big HTTP/1.1\r\nX-Pad: ";
        const std::string head = start + std::string(65536 - start.size() - 4, 'p') + "\r\n\r\n";
        ASSERT_EQ(head.size(), 65536U);
        LanTestClient c = client();
        c.send(head);
        EXPECT_EQ(echoed(c.reply())["path"], "/big");
    }
    // More than 65,536 bytes without a blank line are refused.
    expect_refusal("GET / HTTP/1.1\r\nX-Pad: " + std::string(70000, 'p'),
                   "HTTP/1.1 400 Bad Request",
                   R"({"status":400,"title":"Bad Request","detail":"HTTP 请求头过大。"})");
}

TEST_F(LanConnection, MalformedHeadsAreRefusedAndClosed) {
    server();
    const struct {
        std::string_view request;
        std::string_view detail;
    } cases[] = {
        {"\r\nGET / HTTP/1.1\r\n\r\n", "HTTP 请求行缺失。"},
        {"GET\r\n\r\n", "仅支持 HTTP/1.x 请求。"},
        {"GET / HTTP/2.0\r\n\r\n", "仅支持 HTTP/1.x 请求。"},
        {"GET / http/1.1\r\n\r\n", "仅支持 HTTP/1.x 请求。"},
        {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", "HTTP 请求头格式无效。"},
        {"GET / HTTP/1.1\r\n: value\r\n\r\n", "HTTP 请求头格式无效。"},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "不支持分块请求正文。"},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\ncontent-length: 5\r\n\r\nabcde",
         "Content-Length 无效。"},
        {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "Content-Length 无效。"},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
         "Content-Length 无效。"},
    };
    for (const auto& c : cases) {
        expect_refusal(c.request, "HTTP/1.1 400 Bad Request", lan_error_body_json(400, c.detail));
    }
}

TEST_F(LanConnection, RepeatedHeadersMergeAndFramingVariantsAreAccepted) {
    server();
    LanTestClient c = client();
    c.send(
        "PUT /x HTTP/1.1\r\nX-Tag:  one \r\nx-tag: two\r\nTransfer-Encoding: IDENTITY\r\n"
        "Content-Length:  +3 \r\n\r\nxyz");
    const Json echo = echoed(c.reply());
    EXPECT_EQ(echo["headers"][0], Json::array({"X-Tag", "one, two"}));
    EXPECT_EQ(echo["body"], "xyz");
}

TEST_F(LanConnection, KeepAliveFollowsTheVersionAndTheConnectionHeader) {
    server();
    for (std::string_view request : {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
                                     "GET / HTTP/1.1\r\nConnection: upgrade, CLOSE\r\n\r\n"}) {
        LanTestClient c = client();
        c.send(request);
        const auto reply = c.reply();
        EXPECT_EQ(echoed(reply)["keepAlive"], false);
        EXPECT_EQ(reply->header("Connection"), "close");
        EXPECT_TRUE(c.closed()) << request;
    }
}

TEST_F(LanConnection, BodyCutShortIsDispatchedThenClosed) {
    server();
    {
        LanTestClient c = client();
        c.send("POST /m HTTP/1.1\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'b'));
        c.half_close();
        const auto reply = c.reply();
        const Json echo = echoed(reply);
        EXPECT_EQ(echo["bodyComplete"], false);
        EXPECT_EQ(echo["body"], std::string(40, 'b'));
        EXPECT_EQ(reply->header("Connection"), "close");
        EXPECT_TRUE(c.closed());
    }
    {
        LanTestClient c = client();
        c.send(
            "POST /wyndlace/sync/v1/ack HTTP/1.1\r\nX-Wyndlace-Device: phone-1\r\n"
            "Authorization: Bearer good\r\nContent-Length: 100\r\n\r\n" +
            std::string(40, 'b'));
        c.half_close();
        const auto reply = c.reply();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->status_line(), "HTTP/1.1 400 Bad Request");
        EXPECT_EQ(reply->body, R"({"error":"请求正文不完整。"})");
        EXPECT_EQ(reply->header("Connection"), "close");
        EXPECT_TRUE(c.closed());
        EXPECT_EQ(sync_->handled, 0);
    }
}

TEST_F(LanConnection, DeadlineClosesASilentOrHalfSentRequestWithoutAReply) {
    server(&echo_request, std::chrono::milliseconds(200));
    {
        LanTestClient c = client();
        EXPECT_TRUE(c.closed());
    }
    {
        LanTestClient c = client();
        c.send("GET / HTTP/1.1\r\nHost:");
        EXPECT_TRUE(c.closed());
    }
    {
        LanTestClient c = client();
        c.send("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
        EXPECT_TRUE(c.closed());
    }
}

TEST_F(LanConnection, SyncSizeLimitsComeBeforeTheCredentialsAndTheBody) {
    server();
    expect_refusal(
        "GET /wyndlace/sync/v1/events HTTP/1.1\r\nContent-Length: 1\r\n\r\n",
        "HTTP/1.1 413 Internal Server Error",
        R"({"status":413,"title":"Internal Server Error","detail":"同步内容超过大小限制。"})");
    expect_refusal("POST /wyndlace/sync/v1/events HTTP/1.1\r\nContent-Length: 6307841\r\n\r\n",
                   "HTTP/1.1 413 Internal Server Error",
                   lan_error_body_json(413, "同步内容超过大小限制。"));
    EXPECT_EQ(sync_->checks, 0);
    // Exactly the limit passes: the request goes on to its credentials.
    expect_refusal("POST /wyndlace/sync/v1/events HTTP/1.1\r\nContent-Length: 6307840\r\n\r\n",
                   "HTTP/1.1 401 Unauthorized",
                   lan_error_body_json(401, "Sync device header missing."));
    EXPECT_EQ(sync_->checks, 1);
}

TEST_F(LanConnection, SyncCredentialsAreCheckedExceptForPairing) {
    server();
    {
        LanTestClient c = client();
        c.send("POST /wyndlace/sync/v1/pair HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
        const auto reply = c.reply();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->body, R"({"path":"/wyndlace/sync/v1/pair","body":"{}"})");
        EXPECT_EQ(reply->header("Connection"), "keep-alive");
        EXPECT_EQ(sync_->checks, 0);
    }
    expect_refusal(
        "GET /wyndlace/sync/v1/nothing-here HTTP/1.1\r\nX-Wyndlace-Device: phone-1\r\n"
        "Authorization: Bearer bad\r\n\r\n",
        "HTTP/1.1 401 Unauthorized", lan_error_body_json(401, "Invalid sync credentials."));
    {
        LanTestClient c = client();
        c.send(
            "POST /wyndlace/sync/v1/x/fail HTTP/1.1\r\nx-wyndlace-device: phone-1\r\n"
            "authorization: Bearer good\r\n\r\n");
        const auto reply = c.reply();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->status_line(), "HTTP/1.1 409 Internal Server Error");
        EXPECT_EQ(reply->body, R"({"error":"Nope."})");
        EXPECT_EQ(reply->header("Connection"), "keep-alive");
    }
    // One more version digit is a peer path: no credential check, the peer handler answers.
    {
        LanTestClient c = client();
        c.send("GET /wyndlace/sync/v10/events HTTP/1.1\r\n\r\n");
        EXPECT_EQ(echoed(c.reply())["path"], "/wyndlace/sync/v10/events");
    }
}

TEST_F(LanConnection, SyncFileRepliesStreamTheFile) {
    server();
    test::TempFolder folder;
    const std::string content(20000, 'z');
    test::write_test_file(folder / "a.png", content);
    test::write_test_file(folder / "empty.png", "");
    const auto ask = [](std::filesystem::path path) {
        return "GET /wyndlace/sync/v1/blob/file?" + path.string() +
               " HTTP/1.1\r\nX-Wyndlace-Device: phone-1\r\nAuthorization: Bearer good\r\n\r\n";
    };
    LanTestClient c = client();
    c.send(ask(folder / "a.png"));
    auto reply = c.reply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->head,
              "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 20000\r\n"
              "Cache-Control: no-store\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(reply->body, content);
    c.send(ask(folder / "empty.png"));
    reply = c.reply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->header("Content-Length"), "0");
    // A file that is not there ends the connection without a byte.
    c.send(ask(folder / "gone.png"));
    EXPECT_TRUE(c.closed());
}

TEST_F(LanConnection, RefusingPhoneSyncAnswersEverySyncRequestWithItsRefusal) {
    served_sync_ = std::make_shared<RefusingSyncEndpoints>();
    server();
    {
        LanTestClient c = client();
        c.send("POST /wyndlace/sync/v1/pair HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
        const auto reply = c.reply();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->status_line(), "HTTP/1.1 503 Internal Server Error");
        EXPECT_EQ(reply->body, R"({"error":"同步服务未启动。"})");
    }
    expect_refusal("GET /wyndlace/sync/v1/events HTTP/1.1\r\n\r\n", "HTTP/1.1 401 Unauthorized",
                   lan_error_body_json(401, "Clipboard sync is disabled."));
}

TEST_F(LanConnection, AFailedPeerWorkerAnswers500AndKeepsTheConnection) {
    server([](const LanContext&, const LanHttpRequest& request,
              std::optional<std::string_view>) -> LanHttpResponse {
        if (request.path == "/throw") {
            throw std::runtime_error("boom");
        }
        return lan_no_content_reply();
    });
    LanTestClient c = client();
    c.send("GET /throw HTTP/1.1\r\n\r\n");
    auto reply = c.reply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status_line(), "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(reply->body, lan_error_body_json(500, "接收请求处理失败。"));
    EXPECT_EQ(reply->header("Connection"), "keep-alive");
    c.send("GET /fine HTTP/1.1\r\n\r\n");
    reply = c.reply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->head,
              "HTTP/1.1 204 No Content\r\nContent-Type: application/octet-stream\r\n"
              "Content-Length: 0\r\nCache-Control: no-store\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(reply->body, "");
}

// An attachment upload's head, and the headers that sign it in as the paired "peer-1".
constexpr std::string_view kUploadHead = "PUT /wyndlace/v1/messages/m1/attachments/a1 HTTP/1.1\r\n";
constexpr std::string_view kSignedIn =
    "X-Wyndlace-Device: peer-1\r\nAuthorization: Bearer tok-1\r\n";

// A host with its store and LAN folders, as the upload handler works on them, and "peer-1"
// paired with the token "tok-1"; files of up to 4 MiB are accepted.
LanContext host_with_paired_peer(const test::TempFolder& folder) {
    const LanContext host = *test::make_lan_test_host(make_data_layout(folder / "data")).services->lan;
    auto lan = host.state->lock();
    lan->settings.max_incoming_file_size_bytes = 4 * 1024 * 1024;
    LanDiscoveredPeer peer;
    peer.device_id = "peer-1";
    peer.paired = true;
    peer.inbound_token_hash = lan_sha256_hex("tok-1");
    lan->peers.insert_or_assign("peer-1", std::move(peer));
    return host;
}

// "peer-1" prepares the message "m1" with one attachment "a1" of `size` bytes 'u'.
void prepare_upload(const LanContext& host, std::size_t size) {
    const Json attachment = {{"id", "a1"},
                             {"name", "big.bin"},
                             {"mimeType", "application/octet-stream"},
                             {"sizeBytes", size},
                             {"sha256", lan_sha256_hex(std::string(size, 'u'))}};
    const Json body = {{"id", "m1"},
                       {"senderDeviceId", "peer-1"},
                       {"createdAtUtc", format_rfc3339_utc(now_utc())},
                       {"attachments", Json::array({attachment})}};
    const auto prepared = prepare_lan_receive(*host.store, *host.state, "peer-1", body);
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
}

std::filesystem::path upload_staging(const test::TempFolder& folder) {
    return folder / "data" / "LanShare" / "Temp" / "peer-1" / "m1";
}

// The size of the one file being received in the staging folder, 0 while there is none.
std::uintmax_t receiving_size(const std::filesystem::path& staging) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(staging, error)) {
        if (entry.path().extension() == ".receiving") {
            return std::filesystem::file_size(entry.path(), error);
        }
    }
    return 0;
}

bool eventually(const std::function<bool()>& condition) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > bound) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

TEST_F(LanConnection, LargePeerBodiesComeOnlyAsUploadsOfAPairedDevice) {
    test::TempFolder folder;
    host_ = host_with_paired_peer(folder);
    server(nullptr);  // the program's own router
    const std::string upload(kUploadHead);
    const std::string signed_in(kSignedIn);
    // Refused from the head alone, before a body byte is read.
    expect_refusal("POST /wyndlace/v1/messages/text HTTP/1.1\r\n" + signed_in +
                       "Content-Length: 1572865\r\n\r\n",
                   "HTTP/1.1 400 Bad Request", lan_error_body_json(400, "请求正文过大。"));
    expect_refusal(upload + "Content-Length: 1572865\r\n\r\n", "HTTP/1.1 401 Unauthorized",
                   lan_error_body_json(401, "缺少设备身份。"));
    expect_refusal(upload +
                       "X-Wyndlace-Device: peer-1\r\nAuthorization: Bearer nope\r\n"
                       "Content-Length: 2000000\r\n\r\n",
                   "HTTP/1.1 401 Unauthorized", lan_error_body_json(401, "设备令牌无效。"));
    expect_refusal(upload + signed_in + "Content-Length: 4194305\r\n\r\n",
                   "HTTP/1.1 400 Bad Request", lan_error_body_json(400, "请求正文过大。"));
    // Nothing was prepared for it: its own refusal, still before the body.
    expect_refusal(upload + signed_in + "Content-Length: 4194304\r\n\r\n",
                   "HTTP/1.1 400 Bad Request",
                   lan_error_body_json(400, "接收会话不存在或已过期。请重新准备消息。"));
    // Up to the incoming-file limit a paired device's upload goes into its staging file.
    prepare_upload(host_, 4194304);
    LanTestClient c = client();
    c.send(upload + signed_in + "Content-Length: 4194304\r\n\r\n" + std::string(4194304, 'u'));
    const auto reply = c.reply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status_line(), "HTTP/1.1 204 No Content") << reply->body;
    EXPECT_EQ(reply->header("Connection"), "keep-alive");
    EXPECT_EQ(std::filesystem::file_size(upload_staging(folder) / "a1.part"), 4194304u);
    EXPECT_EQ(receiving_size(upload_staging(folder)), 0u);
}

// A small upload of a prepared message goes to disk the same way, and the request pipelined
// behind it on the connection is still answered.
TEST_F(LanConnection, AnUploadAndTheRequestBehindItAreBothAnswered) {
    test::TempFolder folder;
    host_ = host_with_paired_peer(folder);
    server(nullptr);
    prepare_upload(host_, 10);
    LanTestClient c = client();
    c.send(std::string(kUploadHead) + std::string(kSignedIn) + "Content-Length: 10\r\n\r\n" +
           std::string(10, 'u') + "GET /wyndlace/v1/info HTTP/1.1\r\n\r\n");
    const auto uploaded = c.reply();
    ASSERT_TRUE(uploaded.has_value());
    EXPECT_EQ(uploaded->status_line(), "HTTP/1.1 204 No Content") << uploaded->body;
    const auto info = c.reply();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->status_line(), "HTTP/1.1 200 OK");
    EXPECT_EQ(test::read_test_file(upload_staging(folder) / "a1.part"), std::string(10, 'u'));
}

// An upload whose body stops short is answered as incomplete and keeps nothing of it.
TEST_F(LanConnection, AnUploadCutShortLeavesNoFile) {
    test::TempFolder folder;
    host_ = host_with_paired_peer(folder);
    server(nullptr);
    prepare_upload(host_, 2 * 1024 * 1024);
    LanTestClient c = client();
    c.send(std::string(kUploadHead) + std::string(kSignedIn) + "Content-Length: 2097152\r\n\r\n" +
           std::string(1536 * 1024, 'u'));
    ASSERT_TRUE(eventually([&] { return receiving_size(upload_staging(folder)) > 0; }));
    c.half_close();
    const auto reply = c.reply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status_line(), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(reply->body, lan_error_body_json(400, "附件内容不完整。"));
    EXPECT_EQ(reply->header("Connection"), "close");
    EXPECT_TRUE(std::filesystem::is_empty(upload_staging(folder)));
}

// A large upload may take longer than the request deadline as long as it keeps arriving: each
// part that comes in gives the request the full deadline again. The client here is slow on
// purpose: its pauses are the input, shorter than the deadline but longer than it together.
TEST_F(LanConnection, AnUploadThatKeepsArrivingOutlastsTheRequestDeadline) {
    test::TempFolder folder;
    host_ = host_with_paired_peer(folder);
    constexpr auto kDeadline = std::chrono::milliseconds(400);
    server(nullptr, kDeadline);
    constexpr std::size_t kParts = 8;
    constexpr std::size_t kPart = 256 * 1024;
    prepare_upload(host_, kParts * kPart);
    LanTestClient c = client();
    c.send(std::string(kUploadHead) + std::string(kSignedIn) +
           "Content-Length: " + std::to_string(kParts * kPart) + "\r\n\r\n");
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t part = 0; part < kParts; ++part) {
        std::this_thread::sleep_for(kDeadline / 4);
        c.send(std::string(kPart, 'u'));
        if (part == kParts / 2) {
            // The body is on the disk while it is still arriving, not held until its end.
            EXPECT_TRUE(eventually(
                [&] { return receiving_size(upload_staging(folder)) >= kLanBodySinkPiece; }));
        }
    }
    ASSERT_GT(std::chrono::steady_clock::now() - started, kDeadline);
    const auto reply = c.reply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status_line(), "HTTP/1.1 204 No Content") << reply->body;
    EXPECT_EQ(reply->header("Connection"), "keep-alive");
    EXPECT_EQ(std::filesystem::file_size(upload_staging(folder) / "a1.part"), kParts * kPart);
}

TEST_F(LanConnection, TheProgramsRouterServesTheInfoRequest) {
    server(nullptr);
    LanTestClient c = client();
    c.send("GET /wyndlace/v1/info HTTP/1.1\r\n\r\n");
    const auto reply = c.reply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status_line(), "HTTP/1.1 200 OK");
    const auto info = parse_json(reply->body, DuplicateKeys::Reject);
    ASSERT_TRUE(info.has_value()) << reply->body;
    EXPECT_TRUE(info->is_object());
    EXPECT_TRUE(info->contains("pairingAvailable"));
}

}  // namespace
}  // namespace qm::http
