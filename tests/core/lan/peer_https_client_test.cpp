/*
 * Checks the HTTPS client that talks to a peer device: address and fingerprint checks, reply
 * parsing, certificate pinning, uploads, and the ways a request can end early. Most tests start a
 * local TLS server with a fixed responder, send one request pinned to the server's certificate,
 * then compare the client's result with what the server recorded. Cancel and quit flags reach the
 * client through a scope object on the sending thread, not through the request. Tests that read
 * the server's records first wait for the expected number of connections.
 */
#include "core/lan/client/peer_https_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/lan/client/delivery_cancel.h"
#include "core/lan/client/fingerprint_pin.h"
#include "core/lan/identity/lan_identity.h"
#include "core/lan/protocol/lan_addresses.h"
#include "core/util/text.h"
#include "tests/core/lan/tls_test_server.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::http_reply;
using test::RecordedPeerRequest;
using test::ReplyEnd;
using test::ServerReply;
using test::TlsServerOptions;
using test::TlsTestServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

// The identity is made on first use and then shared, so key generation is paid for once and the
// fingerprint stays the same across tests. If it cannot be made, the failure is recorded and an
// empty identity is returned.
const LocalLanIdentity& ecdsa_identity() {
    static const LocalLanIdentity identity = [] {
        auto made =
            create_lan_identity("peerdevice01", LanIdentityOptions{.key = LanKeyKind::EcdsaP256});
        EXPECT_TRUE(made.has_value());
        return made.value_or(LocalLanIdentity{});
    }();
    return identity;
}

// A second key and certificate, needed where a pin must be well formed yet belong to another
// device.
const LocalLanIdentity& other_identity() {
    static const LocalLanIdentity identity = [] {
        auto made =
            create_lan_identity("otherdevice02", LanIdentityOptions{.key = LanKeyKind::EcdsaP256});
        EXPECT_TRUE(made.has_value());
        return made.value_or(LocalLanIdentity{});
    }();
    return identity;
}

// Fills in a complete POST with an empty body; tests then change only the fields they are about.
// The fingerprint is passed in so that a test can pin something other than the server's
// certificate.
PeerRequest request_to(const TlsTestServer& server, std::string fingerprint) {
    PeerRequest request;
    request.host = "127.0.0.1";
    request.port = server.port();
    request.method = "POST";
    request.path = "/wyndlace/v1/messages/text";
    request.pinned_fingerprint = std::move(fingerprint);
    // The body holds either text or a PeerFileBody, so the string alternative is chosen
    // explicitly.
    request.body = std::string();
    request.content_type = "application/octet-stream";
    return request;
}

// The reply is captured by value because the responder is called long after this function has
// returned.
test::TestResponder always(ServerReply reply) {
    return [reply](const RecordedPeerRequest&) { return reply; };
}

// A port on 127.0.0.1 that nothing listens on.
std::uint16_t closed_port() {
    // Port 0 lets the system pick a free port. The acceptor closes on return, so the number comes
    // from a real bind but nobody listens there any more.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(
        io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

TEST(PeerEndpointTest, AddressAndFingerprintChecks) {
    const std::string fingerprint(64, 'a');
    struct Case {
        std::string base_url;
        std::string fingerprint;
        std::optional<std::string> error;
    };
    // A path after the port is accepted, and so is a plus sign before it, but the scheme must be
    // lower case. Port 65536 is one above the highest possible port. A fingerprint has to be
    // exactly 64 hexadecimal digits in either case, so 63, 65 and a trailing "g" all fail.
    const std::vector<Case> cases = {
        {"https://192.168.1.20:29766", fingerprint, std::nullopt},
        {"https://192.168.1.20:29766/ignored/path", fingerprint, std::nullopt},
        {"https://[fe80::1]:29766", fingerprint, std::nullopt},
        {"https://host.local:+29766", fingerprint, std::nullopt},
        {"https://192.168.1.20:29766", std::string(64, 'F'), std::nullopt},
        {"   ", fingerprint, lan_ui_text(kLanEmptyPeerAddressText)},
        {"", fingerprint, lan_ui_text(kLanEmptyPeerAddressText)},
        // No port means 443, which is refused like a written 443.
        {"https://192.168.1.20", fingerprint, std::string(kPeerBaseUrlInvalid)},
        {"https://192.168.1.20:443", fingerprint, std::string(kPeerBaseUrlInvalid)},
        {"HTTPS://192.168.1.20:29766", fingerprint, std::string(kPeerBaseUrlInvalid)},
        {"http://192.168.1.20:29766", fingerprint, std::string(kPeerBaseUrlInvalid)},
        {"https://192.168.1.20:65536", fingerprint, std::string(kPeerBaseUrlInvalid)},
        {"https://192.168.1.20:-1", fingerprint, std::string(kPeerBaseUrlInvalid)},
        {"https://[fe80::1]", fingerprint, std::string(kPeerBaseUrlInvalid)},
        {"https://192.168.1.20:29766", std::string(63, 'a'),
         lan_ui_text(kLanInvalidFingerprintText)},
        {"https://192.168.1.20:29766", std::string(63, 'a') + "g",
         lan_ui_text(kLanInvalidFingerprintText)},
        {"https://192.168.1.20:29766", std::string(65, 'a'),
         lan_ui_text(kLanInvalidFingerprintText)},
    };
    for (const auto& c : cases) {
        const auto checked = validate_peer_endpoint(c.base_url, c.fingerprint);
        // A case without an error text expects success; the others must fail with exactly that
        // text, so a refusal for the wrong reason is noticed.
        if (c.error) {
            ASSERT_FALSE(checked.has_value()) << c.base_url;
            EXPECT_EQ(checked.error(), *c.error) << c.base_url;
        } else {
            EXPECT_TRUE(checked.has_value()) << c.base_url << ": " << checked.error();
        }
    }
}

TEST(PeerEndpointTest, DnsNamesTheTlsLayerAccepts) {
    // Underscores and one trailing dot are accepted.
    for (const std::string_view name : {"peer", "peer-2.local", "my_pc.lan", "host.local."}) {
        EXPECT_TRUE(is_valid_peer_dns_name(name)) << name;
    }
    // Hyphens at either end, empty labels, spaces, letters outside ASCII, all-numeric names and an
    // attached port are refused.
    for (const std::string_view name :
         {"", ".", "-peer", "peer-", "a..b", "bad name", "ü.local", "1.2.3", "host:80"}) {
        EXPECT_FALSE(is_valid_peer_dns_name(name)) << name;
    }
    // A single label may have 63 characters at most, the DNS limit, so this pair sits on both
    // sides of it.
    EXPECT_TRUE(is_valid_peer_dns_name(std::string(63, 'a')));
    EXPECT_FALSE(is_valid_peer_dns_name(std::string(64, 'a')));
}

TEST(PeerResponseTest, CompleteWhenTheHeadAndTheAnnouncedBodyArrived) {
    struct Case {
        std::string_view received;
        bool complete;
    };
    // Without a readable Content-Length the blank line alone completes the reply, as with the 204.
    // With one, at least that many bytes must follow: "abc" is short of 4, while "abcd" and
    // "abcdef" are both enough. Header names match in any case, and spaces or a plus sign around
    // the number are accepted.
    const std::vector<Case> cases = {
        {"", false},
        {"HTT", false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", false},
        {"HTTP/1.1 204 No Content\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabc", false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd", true},
        {"HTTP/1.1 200 OK\r\ncontent-LENGTH:  +4 \r\n\r\nabcd", true},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcdef", true},
        // An unreadable value is skipped; the next readable line counts.
        {"HTTP/1.1 200 OK\r\nContent-Length: four\r\nContent-Length: 3\r\n\r\nab", false},
        {"HTTP/1.1 200 OK\r\nContent-Length: four\r\n\r\n", true},
        // The first readable line wins over a later one.
        {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 9\r\n\r\na", true},
        // Lines may end in a bare line feed.
        {"HTTP/1.1 200 OK\nContent-Length: 3\n\r\n\r\nab", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(peer_response_complete(c.received), c.complete) << c.received;
    }
}

TEST(PeerResponseTest, StatusIsTheSecondTokenAndTheBodyIsMadeValidText) {
    struct Case {
        std::string_view received;
        std::uint16_t status;
        std::string body;
    };
    // Several spaces before the status still count as one gap. A status that is missing, not a
    // number or too big for 16 bits, such as 70000, becomes 0 and is not an error. The stray byte
    // 0xFF is replaced by U+FFFD, which is EF BF BD in UTF-8. The literals are split before "B"
    // because a hex escape would otherwise take the B as another digit.
    const std::vector<Case> cases = {
        {"HTTP/1.1 200 OK\r\n\r\n{}", 200, "{}"},
        {"HTTP/1.1   404   Not Found\r\nX: y\r\n\r\n", 404, ""},
        {"HTTP/1.1 abc Odd\r\n\r\nbody", 0, "body"},
        {"HTTP/1.1\r\n\r\n", 0, ""},
        {"HTTP/1.1 70000 Big\r\n\r\n", 0, ""},
        {"HTTP/1.1 200 OK\r\n\r\nA\xff"
         "B",
         200,
         "A\xEF\xBF\xBD"
         "B"},
    };
    for (const auto& c : cases) {
        const auto response = parse_peer_response(c.received);
        ASSERT_TRUE(response.has_value()) << c.received;
        EXPECT_EQ(response->status, c.status) << c.received;
        EXPECT_EQ(response->body, c.body) << c.received;
    }
    // The head never reaches its blank line, so there is no response to return, not even the
    // status that was already readable.
    const auto incomplete = parse_peer_response("HTTP/1.1 200 OK\r\n");
    ASSERT_FALSE(incomplete.has_value());
    EXPECT_EQ(incomplete.error(), lan_ui_text(kLanIncompleteResponseText));
}

TEST(FingerprintPinTest, ComparesTheCertificateDigestWithoutRegardToCase) {
    const auto& identity = ecdsa_identity();
    // The pin takes the certificate as a string of raw bytes, while the identity keeps it in
    // another container.
    const std::string der =
        std::string(identity.certificate_der.begin(), identity.certificate_der.end());
    const std::string upper = ascii_upper(identity.fingerprint);
    EXPECT_TRUE(FingerprintPin(identity.fingerprint).accepts_certificate_der(der));
    EXPECT_TRUE(FingerprintPin(upper).accepts_certificate_der(der));
    EXPECT_FALSE(FingerprintPin(other_identity().fingerprint).accepts_certificate_der(der));
    // An empty pin matches no certificate; it does not mean that pinning is off.
    EXPECT_FALSE(FingerprintPin("").accepts_certificate_der(der));
}

// The parameter tells whether the server is limited to TLS 1.2, so each test of this suite runs
// once per protocol version.
class PeerHttpsClientTest : public ::testing::TestWithParam<bool> {};

TEST_P(PeerHttpsClientTest, SendsTheHeadAndBodyAndReadsTheReply) {
    const bool tls12_only = GetParam();
    TlsTestServer server(test::tls_server_options(ecdsa_identity(), tls12_only),
                         always(http_reply(200, "OK", R"({"accepted":true})")));
    const PeerHeaderList headers = {{"X-Wyndlace-Device", "abc123"},
                                    {"Authorization", "Bearer token"}};
    const auto reply =
        post_json_to_peer("127.0.0.1", server.port(), "/wyndlace/v1/messages/text",
                          ecdsa_identity().fingerprint, Json{{"text", "héllo"}, {"n", 1}}, headers);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, (Json{{"accepted", true}}));

    // The reply can reach the client before the server has finished with the connection, so the
    // records are read only after this wait.
    server.wait_for_connections(1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/wyndlace/v1/messages/text");
    // The keys keep the order in which they were given, and the accented letter is sent as two
    // UTF-8 bytes. Content-Length below is this string's size and so counts bytes, not characters.
    const std::string body = R"({"text":"héllo","n":1})";
    EXPECT_EQ(requests[0].body, body);
    // ElementsAre fixes the whole list and its order: the client's own four headers come first,
    // then the caller's in the order given. An extra or missing header fails the test.
    EXPECT_THAT(requests[0].headers,
                ElementsAre(Pair("Host", "127.0.0.1:" + std::to_string(server.port())),
                            Pair("Content-Type", "application/json; charset=utf-8"),
                            Pair("Content-Length", std::to_string(body.size())),
                            Pair("Connection", "close"), Pair("X-Wyndlace-Device", "abc123"),
                            Pair("Authorization", "Bearer token")));
}

INSTANTIATE_TEST_SUITE_P(TlsVersions, PeerHttpsClientTest, ::testing::Values(false, true),
                         [](const auto& param_info) {
                             // Turns the parameter into a readable ending for the test name.
                             return param_info.param ? "Tls12" : "Tls13";
                         });

TEST(PeerHttpsClientPinTest, AnotherCertificateFailsTheHandshakeBeforeAnythingIsSent) {
    for (const bool tls12_only : {false, true}) {
        TlsTestServer server(test::tls_server_options(ecdsa_identity(), tls12_only),
                             always(http_reply(200, "OK", "{}")));
        // The pin is a valid fingerprint, only of another identity, so it passes the format check
        // and the refusal has to come from the handshake.
        const auto reply = post_json_to_peer("127.0.0.1", server.port(), "/wyndlace/v1/pair",
                                             other_identity().fingerprint, Json{{"a", 1}}, {});
        ASSERT_FALSE(reply.has_value());
        EXPECT_THAT(reply.error(), HasSubstr("certificate verify failed"));
        server.wait_for_connections(1);
        // No request was recorded, so the headers and body were never handed to a device with the
        // wrong certificate. The failure count of 1 shows that the connection did get as far as
        // the handshake.
        EXPECT_TRUE(server.requests().empty());
        EXPECT_EQ(server.handshake_failures(), 1u);
    }
}

TEST(PeerHttpsClientPinTest, UpperCasePinIsTheSameFingerprint) {
    TlsTestServer server(test::tls_server_options(ecdsa_identity()),
                         always(http_reply(200, "OK", "{}")));
    // The upper-case form has to pass both the format check and the comparison with the server's
    // certificate digest.
    const std::string upper = ascii_upper(ecdsa_identity().fingerprint);
    const auto reply =
        get_json_from_peer("127.0.0.1", server.port(), "/wyndlace/v1/info", upper, {});
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(*reply, Json::object());
}

TEST(PeerHttpsClientPinTest, AnRsaCertificateWorksWithBothVersions) {
    // One identity is made outside the loop and used by both servers, so the protocol version is
    // the only thing that differs.
    const auto rsa = create_lan_identity("rsadevice03", LanIdentityOptions{});
    ASSERT_TRUE(rsa.has_value()) << rsa.error();
    for (const bool tls12_only : {false, true}) {
        TlsTestServer server(test::tls_server_options(*rsa, tls12_only),
                             always(http_reply(200, "OK", R"({"ok":1})")));
        const auto reply = get_json_from_peer("127.0.0.1", server.port(), "/wyndlace/v1/info",
                                              rsa->fingerprint, {});
        ASSERT_TRUE(reply.has_value()) << reply.error();
        EXPECT_EQ(*reply, (Json{{"ok", 1}}));
    }
}

TEST(PeerHttpsClientReplyTest, RepliesOfEveryShape) {
    // The refusal text expected below is the English one, so the language is fixed for the whole
    // test. It is set before the table is built because the table also looks up a UI text.
    const test::ScopedProcessLanguage english(UiLanguageCode::English);
    struct Case {
        std::string name;
        ServerReply reply;
        // post_empty_to_peer's result: a JSON value or an error text containing this.
        std::optional<Json> json;
        // Used only when json is empty.
        std::string error_part;
    };
    // A successful empty body becomes {"ok": true}, and text that is not JSON is wrapped under
    // "raw". An unreadable status becomes 0 and therefore counts as below 400. A body shorter than
    // announced is still used if the TLS connection was closed properly, so "ab" is accepted out
    // of 10 announced bytes. The same bytes followed by a dropped connection are an error, because
    // the end cannot be told from a cut.
    const std::vector<Case> cases = {
        // Complete at the blank line: the client does not wait for the connection to end.
        {"no content, no length, left open",
         ServerReply{.bytes = "HTTP/1.1 204 No Content\r\n\r\n", .end = ReplyEnd::HoldOpen},
         Json{{"ok", true}}, ""},
        {"whole body, left open",
         ServerReply{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n{\"a\":1}",
                     .end = ReplyEnd::HoldOpen},
         Json{{"a", 1}}, ""},
        {"text that is not JSON", http_reply(200, "OK", "plain words", "text/plain"),
         Json{{"raw", "plain words"}}, ""},
        {"status that is not a number counts as below 400",
         ServerReply{.bytes = "HTTP/1.1 xyz Odd\r\nContent-Length: 2\r\n\r\n[]"}, Json::array(),
         ""},
        {"a refusal", http_reply(403, "Forbidden", R"({"detail":"no"})"), std::nullopt,
         "The device refused the request (403)."},
        {"short body, closed properly",
         ServerReply{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n\"ab\""}, Json("ab"),
         ""},
        {"short body, dropped",
         ServerReply{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n\"ab\"",
                     .end = ReplyEnd::Drop},
         std::nullopt, "stream truncated"},
        {"no blank line, closed properly",
         ServerReply{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n"}, std::nullopt,
         lan_ui_text(kLanIncompleteResponseText)},
    };
    for (const auto& c : cases) {
        // Each case gets its own server, so a connection left open by one cannot affect the next.
        TlsTestServer server(test::tls_server_options(ecdsa_identity()), always(c.reply));
        // The time-out only turns a client that waits too long into a failure instead of a hang.
        const auto reply =
            post_empty_to_peer("127.0.0.1", server.port(), "/x/commit",
                               ecdsa_identity().fingerprint, {}, std::chrono::seconds(20));
        if (c.json) {
            ASSERT_TRUE(reply.has_value()) << c.name << ": " << reply.error();
            EXPECT_EQ(*reply, *c.json) << c.name;
        } else {
            ASSERT_FALSE(reply.has_value()) << c.name;
            EXPECT_THAT(reply.error(), HasSubstr(c.error_part)) << c.name;
        }
    }
}

TEST(PeerHttpsClientReplyTest, PostJsonHandsBackAFailureStatusWithItsBody) {
    TlsTestServer server(test::tls_server_options(ecdsa_identity()),
                         always(http_reply(400, "Bad Request", R"({"detail":"bad"})")));
    // A status of 400 is a successful result here, with status and body for the caller to judge.
    // post_empty_to_peer differs: it turns the 403 in the table above into an error text.
    const auto reply = post_json_to_peer("127.0.0.1", server.port(), "/p",
                                         ecdsa_identity().fingerprint, Json::object(), {});
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(reply->status, 400);
    EXPECT_EQ(reply->body, (Json{{"detail", "bad"}}));
}

TEST(PeerHttpsClientReplyTest, GetSendsAnEmptyBodyAndAnIpv6HostInBrackets) {
    TlsServerOptions options = test::tls_server_options(ecdsa_identity());
    options.bind_address = "::1";
    std::unique_ptr<TlsTestServer> server;
    // The server is built inside the try so that a machine without an IPv6 loopback skips the test
    // instead of failing it. The pointer lets it outlive that block.
    try {
        server = std::make_unique<TlsTestServer>(options, always(http_reply(200, "OK", "{}")));
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
    }
    const auto reply = get_json_from_peer("::1", server->port(), "/wyndlace/v1/info",
                                          ecdsa_identity().fingerprint, {});
    ASSERT_TRUE(reply.has_value()) << reply.error();
    server->wait_for_connections(1);
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].body, "");
    // The brackets keep the address's colons apart from the one before the port. The GET still
    // announces a length of 0 and a content type.
    EXPECT_THAT(requests[0].headers,
                ElementsAre(Pair("Host", "[::1]:" + std::to_string(server->port())),
                            Pair("Content-Type", "application/octet-stream"),
                            Pair("Content-Length", "0"), Pair("Connection", "close")));
}

TEST(PeerHttpsClientFailureTest, AddressesThatCannotBeReached) {
    // The failure texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    PeerRequest request;
    request.method = "GET";
    request.path = "/";
    // Well formed but belonging to no certificate, which is enough because no request in this test
    // gets as far as a handshake.
    request.pinned_fingerprint = std::string(64, 'a');
    request.body = std::string();

    // An empty host is no name the TLS layer takes; nothing is tried.
    request.host = "";
    request.port = 29766;
    auto reply = send_peer_request(request);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), lan_ui_text(kLanInvalidDnsNameText));

    request.host = "bad name";
    reply = send_peer_request(request);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), lan_ui_text(kLanInvalidDnsNameText));

    // A refused connection reports the system's text.
    request.host = "127.0.0.1";
    request.port = closed_port();
    reply = send_peer_request(request);
    ASSERT_FALSE(reply.has_value());
    EXPECT_THAT(reply.error(), HasSubstr("Connection refused"));

    // A line break in a header would start another header: refused before anything is sent.
    request.headers = {{"Authorization", "Bearer a\r\nX-Other: b"}};
    reply = send_peer_request(request);
    ASSERT_FALSE(reply.has_value());
    EXPECT_NE(reply.error().find("请求头"), std::string::npos) << reply.error();
}

// A caller's deadline ends the request in whatever step it waits: a device that never starts
// the handshake, and one that takes the request and never answers.
TEST(PeerHttpsClientFailureTest, ADeadlineEndsTheRequestWhereverItWaits) {
    // Accepts no handshake, so the client is stuck right after connecting. The second server
    // completes the handshake and reads the request but stays silent, which moves the wait to the
    // reply.
    test::SilentListener before_handshake;
    TlsTestServer after_request(test::tls_server_options(ecdsa_identity()),
                                always(ServerReply{.end = ReplyEnd::Silent}));
    // The deadline is a point in time, so it is computed anew for each port; one shared value
    // would already have passed for the second.
    for (const std::uint16_t port : {before_handshake.port(), after_request.port()}) {
        const auto reply = post_json_to_peer(
            "127.0.0.1", port, "/wyndlace/v1/pair", ecdsa_identity().fingerprint, Json::object(),
            {}, std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
        ASSERT_FALSE(reply.has_value()) << port;
        EXPECT_THAT(reply.error(), HasSubstr("timed out")) << port;
    }
}

// A cancel or a quit raised while the request waits for a reply ends it at once with its own
// text (without them the wait would run into its bound and fail "timed out").
TEST(PeerHttpsClientFailureTest, ACancelOrAStopEndsAWaitingRequest) {
    for (const bool stop : {false, true}) {
        TlsTestServer server(test::tls_server_options(ecdsa_identity()),
                             always(ServerReply{.end = ReplyEnd::Silent}));
        // Both flags exist in both rounds and only one is raised, so the text shows which of them
        // the client noticed.
        const LanCancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
        const LanCancelFlag quit = std::make_shared<std::atomic<bool>>(false);
        std::thread raiser([&] {
            // A recorded request means that the client has finished sending and is waiting for the
            // reply, which is the state under test. Raising the flag earlier would end the request
            // in another step.
            while (server.requests().empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            (stop ? quit : cancel)->store(true);
        });
        // Made on the thread that sends, since the flags apply to that thread's requests only. It
        // must exist before the call and live until the call returns.
        CurrentDeliveryCancelScope scope(cancel, quit);
        const auto reply = send_peer_request(request_to(server, ecdsa_identity().fingerprint));
        // Joined before the assertions, because a failing ASSERT returns at once and destroying a
        // thread that is still joinable ends the process.
        raiser.join();
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error(), stop ? kLanDeliveryStoppedText : kLanDeliveryCanceledText);
    }
}

// The same for a device that hangs before the handshake, the flag raised as the connection is
// made: the handshake, which begins after it, ends at once too instead of waiting for ever.
TEST(PeerHttpsClientFailureTest, ACancelOrAStopRaisedAsTheConnectionIsMadeEndsTheRequest) {
    for (const bool stop : {false, true}) {
        test::SilentListener hung;
        const LanCancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
        const LanCancelFlag quit = std::make_shared<std::atomic<bool>>(false);
        std::thread raiser([&] {
            // The flag goes up as soon as the connection is seen, so it may be raised just before
            // the client begins its handshake wait. The client must notice a flag that is already
            // up as well as one raised during the wait. The 60 seconds only bound the listener's
            // wait.
            EXPECT_TRUE(hung.wait_for_connection(std::chrono::seconds(60)));
            (stop ? quit : cancel)->store(true);
        });
        CurrentDeliveryCancelScope scope(cancel, quit);
        // No deadline is passed, so the raised flag is what has to end this call.
        const auto reply = post_json_to_peer("127.0.0.1", hung.port(), "/wyndlace/v1/pair",
                                             ecdsa_identity().fingerprint, Json::object(), {});
        raiser.join();
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error(), stop ? kLanDeliveryStoppedText : kLanDeliveryCanceledText);
    }
}

TEST(PeerHttpsClientFailureTest, ATimeOutEndsAWaitForAReplyThatNeverComes) {
    TlsTestServer server(test::tls_server_options(ecdsa_identity()),
                         always(ServerReply{.end = ReplyEnd::Silent}));
    PeerRequest request = request_to(server, ecdsa_identity().fingerprint);
    // Given as a duration on the request, unlike the deadline of post_json_to_peer, which is a
    // point in time.
    request.timeout = std::chrono::milliseconds(200);
    const auto reply = send_peer_request(request);
    ASSERT_FALSE(reply.has_value());
    EXPECT_THAT(reply.error(), HasSubstr("timed out"));
}

class PeerUploadTest : public ::testing::Test {
protected:
    // Writes a file of exactly the given size that repeats the alphabet, so its start is known to
    // be "abc". Each call replaces the file of the one before.
    std::filesystem::path write_file(std::size_t size) {
        const auto path = folder_.path() / "upload.bin";
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>('a' + i % 26);
        }
        // The stream is a temporary that closes at the end of the statement, so the bytes are on
        // file before the path is handed to the client.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    test::TempFolder folder_;
};

TEST_F(PeerUploadTest, AFileIsStreamedInChunksWithProgress) {
    // Two full chunks and a rest of 123 bytes make three sends, the last one short.
    const std::size_t size = 2 * kPeerUploadChunkBytes + 123;
    const auto path = write_file(size);
    TlsTestServer server(test::tls_server_options(ecdsa_identity()),
                         always(ServerReply{.bytes = "HTTP/1.1 204 No Content\r\n\r\n"}));
    PeerRequest request = request_to(server, ecdsa_identity().fingerprint);
    request.method = "PUT";
    request.path = "/wyndlace/v1/messages/m1/attachments/a1";
    request.body = PeerFileBody{path};
    request.content_type = "image/png";
    std::vector<std::uint64_t> progress;
    request.progress = [&](std::uint64_t total) { progress.push_back(total); };

    const auto reply = send_peer_request(request);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(reply->status, 204);
    EXPECT_EQ(reply->body, "");
    // Progress reports the running total and not the size of each chunk. It is called once per
    // chunk, and the last call equals the file size.
    EXPECT_THAT(progress, ElementsAre(kPeerUploadChunkBytes, 2 * kPeerUploadChunkBytes, size));

    server.wait_for_connections(1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].complete);
    // The size is compared in full and the content by its first three letters.
    EXPECT_EQ(requests[0].body.size(), size);
    EXPECT_EQ(requests[0].body.substr(0, 3), "abc");
    EXPECT_THAT(requests[0].headers, ::testing::Contains(Pair("Content-Type", "image/png")));
}

TEST_F(PeerUploadTest, CancellingTheDeliveryStopsTheUploadBeforeTheNextChunk) {
    // Large enough that seven chunks are still unsent when the flag goes up after the first.
    const std::size_t size = 8 * kPeerUploadChunkBytes;
    const auto path = write_file(size);
    TlsTestServer server(test::tls_server_options(ecdsa_identity()),
                         always(ServerReply{.bytes = "HTTP/1.1 204 No Content\r\n\r\n"}));
    const LanCancelFlag flag = std::make_shared<std::atomic<bool>>(false);
    // Only a cancel flag is given here; the quit flag is left out.
    CurrentDeliveryCancelScope scope(flag);
    PeerRequest request = request_to(server, ecdsa_identity().fingerprint);
    request.method = "PUT";
    request.body = PeerFileBody{path};
    std::vector<std::uint64_t> progress;
    request.progress = [&](std::uint64_t total) {
        progress.push_back(total);
        flag->store(true);  // the cancel method, while the first chunk is on its way
    };

    const auto reply = send_peer_request(request);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), kLanDeliveryCanceledText);
    // A single report shows that the flag is checked between chunks: the second chunk was neither
    // sent nor counted.
    EXPECT_THAT(progress, ElementsAre(kPeerUploadChunkBytes));

    server.wait_for_connections(1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The server got the head and part of the body but not the announced length, so it records the
    // request as incomplete. A canceled upload therefore cannot pass for a finished one.
    EXPECT_FALSE(requests[0].complete);
    EXPECT_LT(requests[0].body.size(), size);
}

TEST_F(PeerUploadTest, AFileThatCannotBeReadFailsBeforeConnecting) {
    TlsTestServer server(test::tls_server_options(ecdsa_identity()),
                         always(http_reply(200, "OK", "{}")));
    PeerRequest request = request_to(server, ecdsa_identity().fingerprint);
    request.body = PeerFileBody{folder_.path() / "missing.bin"};
    const auto reply = send_peer_request(request);
    ASSERT_FALSE(reply.has_value());
    // The system's own text for the missing file is passed on.
    EXPECT_THAT(reply.error(), HasSubstr("No such file or directory"));

    // The next request is the server's first connection.
    request.body = std::string("x");
    ASSERT_TRUE(send_peer_request(request).has_value());
    // Exactly one request and no failed handshake are recorded in the end. Had the first call
    // connected before it looked at the file, it would have left a trace here.
    server.wait_for_connections(1);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.handshake_failures(), 0u);
}

TEST(DeliveryCancelTest, ACanceledDeliveryMakesNoRequestAndOtherThreadsAreNotAffected) {
    TlsTestServer server(test::tls_server_options(ecdsa_identity()),
                         always(http_reply(200, "OK", "{}")));
    // Raised from the start, so the request must be refused before it connects and not only once
    // it waits.
    const LanCancelFlag flag = std::make_shared<std::atomic<bool>>(true);
    PeerRequest request = request_to(server, ecdsa_identity().fingerprint);
    {
        CurrentDeliveryCancelScope scope(flag);
        EXPECT_EQ(check_delivery_canceled().error(), kLanDeliveryCanceledText);
        const auto reply = send_peer_request(request);
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error(), kLanDeliveryCanceledText);

        // Another thread's requests are not this delivery's.
        std::optional<Expected<PeerResponse, std::string>> other;
        // The thread runs while the scope is still active here, so a slot shared by all threads
        // would make this request fail too. Joining at once makes the result ready to read and
        // keeps request from being used by two threads together.
        std::thread([&] { other = send_peer_request(request); }).join();
        ASSERT_TRUE(other->has_value()) << other->error();
    }
    // The scope emptied the slot.
    EXPECT_TRUE(check_delivery_canceled().has_value());
    ASSERT_TRUE(send_peer_request(request).has_value());
    // The two connections are the other thread's and the one after the scope ended. The canceled
    // call made none, or the count of requests would not fit.
    server.wait_for_connections(2);
    EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace qm
