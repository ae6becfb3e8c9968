// Remote step icons: which addresses are accepted, how a redirect's Location resolves, the
// Content-Length rule, and downloads from a scripted loopback server: redirect chains and their
// limit, statuses, declared and received body caps, the header limit, the time budget, gzip,
// the request's own headers, and TLS that is checked.

#include "core/shell/remote_icons/remote_icons.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <thread>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/link_finder/url_parser.h"
#include "tests/support/scripted_http_server.h"

namespace qm::remote_icon_tests {
namespace {

using namespace std::chrono_literals;
using test::http_response;
using test::ScriptedHttpServer;
using test::ScriptedResponse;

// Copies byte for byte, so a downloaded body can be compared with the text that was served.
std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Compresses the whole text in one call into a buffer made large enough beforehand, then cuts the
// buffer to the bytes written.
std::string gzip_of(std::string_view text) {
    z_stream stream{};
    // A window argument of 31 is 15 for the largest window plus 16, which makes zlib write a gzip
    // header and trailer instead of its own.
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY),
              Z_OK);
    // The bound is asked after the setup so that it accounts for the chosen settings; the 32 extra
    // bytes are slack.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 32, '\0');
    // zlib's input pointer is not const by default, but deflate just reads through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // The end-of-stream result confirms that all the output fitted; a buffer too small would
    // return a different code.
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The declared length is taken from the body, so the two agree. Cases that need a wrong or missing
// length build their response directly.
std::string ok_with(std::string_view body) {
    return http_response(
        "200 OK", {"Content-Type: image/png", "Content-Length: " + std::to_string(body.size())},
        body);
}

// The zero length marks the body as empty, so a client does not have to wait for the connection to
// close before it follows the redirect.
std::string redirect_to(std::string_view status, std::string_view location) {
    return http_response(status, {"Location: " + std::string(location), "Content-Length: 0"});
}

// A loopback TLS server with a self-signed certificate for 127.0.0.1: it takes one connection,
// tries the handshake and records whether it completed and whether any request bytes came.
class SelfSignedTlsServer {
public:
    // Sets up in order of need: key, certificate, TLS context, listening socket, port, and the
    // thread last because it uses the context and the socket at once.
    SelfSignedTlsServer() {
        key_ = EVP_EC_gen("P-256");
        cert_ = X509_new();
        // X.509 versions count from zero, so 2 means version 3.
        X509_set_version(cert_, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
        // The validity runs from a minute ago to an hour ahead, so the dates give the client no
        // ground for refusing.
        X509_gmtime_adj(X509_getm_notBefore(cert_), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert_), 3600);
        X509_set_pubkey(cert_, key_);
        X509_NAME* name = X509_get_subject_name(cert_);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same name and the certificate is signed with its own key, so
        // no authority stands behind it.
        X509_set_issuer_name(cert_, name);
        // Signing comes after the fields are filled in because the signature covers them. The call
        // returns the signature's size, hence the check for more than zero.
        EXPECT_GT(X509_sign(cert_, key_, EVP_sha256()), 0);
        context_ = SSL_CTX_new(TLS_server_method());
        EXPECT_EQ(SSL_CTX_use_certificate(context_, cert_), 1);
        EXPECT_EQ(SSL_CTX_use_PrivateKey(context_, key_), 1);
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port stays 0, which lets the system choose a free one; getsockname below reads back
        // which it was.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 4), 0);
        socklen_t length = sizeof address;
        EXPECT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port_ = ntohs(address.sin_port);
        // Connections are already queued by the listening socket, so a client may connect before
        // this thread reaches its accept.
        thread_ = std::thread([this] { serve_one(); });
    }
    ~SelfSignedTlsServer() {
        ::shutdown(listener_, SHUT_RDWR);  // ends a wait for a connection that never came
        // The thread must be finished before the context, certificate and key are freed, since a
        // handshake in progress still uses them.
        thread_.join();
        ::close(listener_);
        SSL_CTX_free(context_);
        X509_free(cert_);
        EVP_PKEY_free(key_);
    }
    std::uint16_t port() const { return port_; }
    // The flags are written on the server thread and read by the test, so they are atomic.
    bool handshake_done() const { return handshake_done_.load(); }
    bool request_seen() const { return request_seen_.load(); }

private:
    void serve_one() {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // The destructor's shutdown makes the accept fail, and the thread then ends without
        // touching TLS.
        if (client < 0)
            return;
        SSL* ssl = SSL_new(context_);
        SSL_set_fd(ssl, client);
        // The result is 1 only for a completed handshake; a client that breaks off gives 0 or a
        // negative value.
        if (SSL_accept(ssl) == 1) {
            handshake_done_ = true;
            char buffer[256];
            // One decrypted byte is enough to count as a request; its text does not matter here.
            if (SSL_read(ssl, buffer, sizeof buffer) > 0)
                request_seen_ = true;
        }
        // Freeing the TLS object does not close a descriptor set with SSL_set_fd, so the socket is
        // closed separately.
        SSL_free(ssl);
        ::close(client);
    }

    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> handshake_done_{false};
    std::atomic<bool> request_seen_{false};
    std::thread thread_;
};

// ---- addresses -------------------------------------------------------------------------------

struct UrlCase {
    std::string text;
    std::optional<std::string> href;  // the accepted URL, or none
    std::string error;                // else the failure text
};

// The URL a case accepts, or the failure it names.
template <typename Url>
void expect_url_case(const Url& url, const UrlCase& c) {
    // A failed assertion returns from this helper alone, so the calling loop still goes on to its
    // next case.
    if (c.href) {
        ASSERT_TRUE(url.has_value()) << url.error();
        // Compares the normalised form, so a case can show lowered hosts and escaped blanks.
        EXPECT_EQ(serialize_url(*url), *c.href);
    } else {
        ASSERT_FALSE(url.has_value());
        EXPECT_EQ(url.error(), c.error);
    }
}

TEST(RemoteIconUrl, AcceptsWebAddressesOnlyWithoutCredentials) {
    // An address starting with "//" takes https, and a password without a user name already counts
    // as credentials. The explicit length 22 keeps the NUL in the text: 20 characters of address,
    // the NUL and one letter. Without it the string would end at the NUL and be accepted.
    const std::vector<UrlCase> cases = {
        {"https://example.com/a.png", "https://example.com/a.png", ""},
        {"  http://Example.COM:8080/a b.png?x=1#frag  ",
         "http://example.com:8080/a%20b.png?x=1#frag", ""},
        {"//cdn.example.com/i.svg", "https://cdn.example.com/i.svg", ""},
        {"HTTPS://example.com/", "https://example.com/", ""},
        {"ftp://example.com/a.png", std::nullopt, "Remote icons require an HTTP or HTTPS URL"},
        {"mailto:someone@example.com", std::nullopt, "Remote icons require an HTTP or HTTPS URL"},
        {"file:///tmp/a.png", std::nullopt, "Remote icons require an HTTP or HTTPS URL"},
        {"https://user@example.com/a.png", std::nullopt,
         "Remote icon URL credentials are unsupported"},
        {"https://:secret@example.com/a.png", std::nullopt,
         "Remote icon URL credentials are unsupported"},
        {"example.com/a.png", std::nullopt, "Invalid remote icon URL"},
        {"https://", std::nullopt, "Invalid remote icon URL"},
        {"http://exa mple.com/", std::nullopt, "Invalid remote icon URL"},
        {std::string("https://example.com/\0a", 22), std::nullopt, "Invalid remote icon URL"},
        {"", std::nullopt, "Invalid remote icon URL"},
    };
    for (const UrlCase& c : cases) {
        // Names the case in a failure message, because the checks sit in a shared helper.
        SCOPED_TRACE(c.text);
        expect_url_case(parse_remote_icon_url(c.text), c);
    }
}

TEST(RemoteIconUrl, LengthLimitCountsTheTrimmedText) {
    const std::string base = "https://example.com/";
    // The base has 20 characters, so 16364 letters fill it up to exactly 16384, the longest
    // accepted.
    const std::string longest = base + std::string(16384 - base.size(), 'a');
    EXPECT_TRUE(parse_remote_icon_url(longest).has_value());
    // The blanks and the newline bring the raw text over the limit, but they are removed before
    // counting.
    EXPECT_TRUE(parse_remote_icon_url("  " + longest + "\n").has_value());
    // One more letter makes 16385 and is refused with the general text, not one about length.
    const auto too_long = parse_remote_icon_url(longest + "a");
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error(), "Invalid remote icon URL");
}

TEST(RemoteIconRedirect, ResolvesLocationsAgainstTheCurrentUrl) {
    // The current URL has a query and a fragment so the cases can show what a location replaces:
    // "b.png" drops both, "?v=3" keeps the path.
    const auto current = parse_remote_icon_url("https://example.com/icons/set/a.png?v=2#top");
    ASSERT_TRUE(current.has_value());
    // "https:same.png" has the current scheme but no slashes, so it resolves as a relative path. A
    // wrong scheme or credentials keep the address texts, while blank, broken or overlong
    // locations get the redirect text. The last case has 16385 characters, one past the limit. A
    // change from https to http is accepted.
    const std::vector<UrlCase> cases = {
        {"b.png", "https://example.com/icons/set/b.png", ""},
        {"../up.png", "https://example.com/icons/up.png", ""},
        {"/root.png", "https://example.com/root.png", ""},
        {"//other.example/x.png", "https://other.example/x.png", ""},
        {"?v=3", "https://example.com/icons/set/a.png?v=3", ""},
        {"http://plain.example/p.png", "http://plain.example/p.png", ""},
        {"https:same.png", "https://example.com/icons/set/same.png", ""},
        {"  c.png  ", "https://example.com/icons/set/c.png", ""},
        {"ftp://example.com/x.png", std::nullopt, "Remote icons require an HTTP or HTTPS URL"},
        {"https://u:p@example.com/", std::nullopt, "Remote icon URL credentials are unsupported"},
        {"   ", std::nullopt, "Invalid remote icon redirect"},
        {std::string("a\0b", 3), std::nullopt, "Invalid remote icon redirect"},
        {"http://[::1/", std::nullopt, "Invalid remote icon redirect"},
        {"/" + std::string(16384, 'a'), std::nullopt, "Invalid remote icon redirect"},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.text);
        expect_url_case(resolve_remote_icon_redirect(*current, c.text), c);
    }
}

TEST(RemoteIconContentLength, DigitsAfterAnOptionalPlusWithin64Bits) {
    // 18446744073709551615 is the largest 64-bit value; one more is refused instead of wrapping
    // round to 0. Blanks are trimmed at the ends but not allowed between digits, and a single plus
    // is the only sign accepted.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {"123", 123},
        {"+123", 123},
        {" 42 ", 42},
        {"0", 0},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"12a", std::nullopt},
        {"-1", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"1 2", std::nullopt},
        {"++1", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        const auto parsed = parse_remote_icon_content_length(text);
        if (value) {
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(*parsed, *value);
        } else {
            ASSERT_FALSE(parsed.has_value());
            EXPECT_EQ(parsed.error(), "Invalid remote icon Content-Length");
        }
    }
}

TEST(RemoteIconBudget, NoTimeLeftIsTheDeadline) {
    // Started 16 seconds ago with 15 allowed, so the time left would be minus one second, which is
    // reported as the deadline.
    const RemoteIconBudget spent{std::chrono::steady_clock::now() - 16s, 15s};
    const auto left = remote_icon_time_left(spent);
    ASSERT_FALSE(left.has_value());
    EXPECT_EQ(left.error(), "Remote icon download deadline exceeded");
    const RemoteIconBudget fresh{std::chrono::steady_clock::now(), 15s};
    ASSERT_TRUE(remote_icon_time_left(fresh).has_value());
    // Each call reads the clock again, so the remainder can be compared with an upper bound but
    // not with an exact value.
    EXPECT_LE(*remote_icon_time_left(fresh), 15s);
}

// ---- downloads -------------------------------------------------------------------------------

TEST(RemoteIconFetch, ReturnsTheBodyAndSendsTheIconRequestHeaders) {
    ScriptedHttpServer server;
    // The route has the query but no fragment, since a fragment stays with the client and is not
    // part of the request.
    server.on("/icon.png?size=2", ok_with("PNGBYTES"));
    const auto body = fetch_remote_icon(server.url("/icon.png?size=2#part"));
    ASSERT_TRUE(body.has_value()) << body.error();
    EXPECT_EQ(text_of(*body), "PNGBYTES");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& head = requests[0];
    EXPECT_TRUE(head.starts_with("GET /icon.png?size=2 HTTP/1.1\r\n")) << head;
    // The line break in front ties the match to the start of a header line, so the same words
    // inside another value would not count.
    EXPECT_NE(head.find("\r\nUser-Agent: StowLark/StepIcon"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nAccept: image/*"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nAccept-Encoding: gzip, deflate"), std::string::npos) << head;
    EXPECT_EQ(head.find("#part"), std::string::npos) << head;
}

TEST(RemoteIconFetch, FollowsFourRedirectsAndRefusesTheFifth) {
    ScriptedHttpServer server;
    // /chain/N redirects to /chain/N-1 by every followed status; /chain/0 is the icon.
    const char* statuses[] = {"301 Moved", "302 Found", "303 See Other", "307 Temporary",
                              "308 Permanent"};
    // Entry n answers with status n-1 of the list, so /chain/1 sends 301 and /chain/5 sends 308.
    for (int n = 1; n <= 5; ++n)
        server.on("/chain/" + std::to_string(n),
                  redirect_to(statuses[n - 1], server.url("/chain/" + std::to_string(n - 1))));
    server.on("/chain/0", ok_with("END"));

    const auto four = fetch_remote_icon(server.url("/chain/4"));
    ASSERT_TRUE(four.has_value()) << four.error();
    EXPECT_EQ(text_of(*four), "END");
    // Four redirects from /chain/4 down to /chain/1 and then the icon make five requests.
    EXPECT_EQ(server.requests().size(), 5u);

    const auto five = fetch_remote_icon(server.url("/chain/5"));
    ASSERT_FALSE(five.has_value());
    EXPECT_EQ(five.error(), "Remote icon redirect limit exceeded");
    // The second fetch asks for /chain/5 down to /chain/1, five more requests. The answer of
    // /chain/1 would be the fifth redirect, and the fetch stops there.
    EXPECT_EQ(server.requests().size(), 10u);  // the icon itself was never asked for
}

// One scripted answer for /icon and what the fetch makes of it: a body, which may be empty, or the
// exact failure text.
struct FetchCase {
    std::string name;
    ScriptedResponse response;
    std::optional<std::string> body;  // the body returned, or none
    std::string error;                // else the failure text
};

TEST(RemoteIconFetch, AnswersOfOneResponse) {
    // 8 MiB is 8388608 bytes, so this body is one byte too long.
    const std::string over_cap(8388609, 'x');
    // A 204 is a success with an empty body, while a 304 is a failure although it lies in the 300
    // range. The two large bodies are sent without a length, so the cap has to be applied to the
    // bytes as they arrive: 8388608 pass, 8388609 do not.
    const std::vector<FetchCase> cases = {
        {"relative location", {redirect_to("302 Found", "target.png"), false}, "TARGET", ""},
        {"redirect without location",
         {http_response("302 Found", {"Content-Length: 0"}), false},
         std::nullopt,
         "Remote icon redirect has no Location"},
        {"redirect elsewhere than the web",
         {redirect_to("301 Moved", "ftp://127.0.0.1/x"), false},
         std::nullopt,
         "Remote icons require an HTTP or HTTPS URL"},
        {"not found",
         {http_response("404 Not Found", {"Content-Length: 3"}, "nop"), false},
         std::nullopt,
         "Remote icon HTTP 404"},
        {"not modified",
         {http_response("304 Not Modified", {}), false},
         std::nullopt,
         "Remote icon HTTP 304"},
        {"server error",
         {http_response("500 Oops", {"Content-Length: 0"}), false},
         std::nullopt,
         "Remote icon HTTP 500"},
        {"no content", {http_response("204 No Content", {}), false}, "", ""},
        {"plus length",
         {http_response("200 OK", {"Content-Length: +6"}, "SIXSIX"), false},
         "SIXSIX",
         ""},
        {"length with a letter",
         {http_response("200 OK", {"Content-Length: 12a"}, "twelve bytes"), false},
         std::nullopt,
         "Invalid remote icon Content-Length"},
        {"negative length",
         {http_response("200 OK", {"Content-Length: -1"}, "x"), false},
         std::nullopt,
         "Invalid remote icon Content-Length"},
        // The headers alone: a client that read on would wait for the body until its deadline.
        {"declared too large",
         {http_response("200 OK", {"Content-Length: 8388609"}), true},
         std::nullopt,
         "Remote icon exceeds 8 MiB"},
        {"received too large",
         {http_response("200 OK", {"Connection: close"}, over_cap), false},
         std::nullopt,
         "Remote icon exceeds 8 MiB"},
        {"exactly the cap",
         {http_response("200 OK", {"Connection: close"}, std::string(8388608, 'y')), false},
         std::string(8388608, 'y'),
         ""},
        {"gzip",
         {http_response("200 OK",
                        {"Content-Encoding: gzip",
                         "Content-Length: " + std::to_string(gzip_of("<svg>icon</svg>").size())},
                        gzip_of("<svg>icon</svg>")),
          false},
         "<svg>icon</svg>",
         ""},
        {"headers past the limit",
         {http_response("200 OK", {"X-Padding: " + std::string(65536, 'p'), "Content-Length: 1"},
                        "x"),
          false},
         std::nullopt,
         "Remote icon response header exceeds limit"},
        {"stalls after the headers",
         {http_response("200 OK", {"Content-Length: 100"}, "partial"), true},
         std::nullopt,
         "Remote icon download deadline exceeded"},
    };
    for (const FetchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case keeps a held connection or an earlier route from reaching the
        // next one.
        ScriptedHttpServer server;
        server.on("/icon", c.response);
        // Present in every case but asked for in just one: the relative location "target.png"
        // resolved against /icon.
        server.on("/target.png", ok_with("TARGET"));
        // A short budget stands for the 15 s one: only the stalling case reaches it.
        const auto body = fetch_remote_icon(server.url("/icon"), 1500ms);
        // An empty expected body still counts as a body, so the 204 case takes this branch.
        if (c.body) {
            ASSERT_TRUE(body.has_value()) << body.error();
            EXPECT_EQ(text_of(*body), *c.body);
        } else {
            ASSERT_FALSE(body.has_value());
            EXPECT_EQ(body.error(), c.error);
        }
    }
}

TEST(RemoteIconFetch, ConnectionRefusedIsAConnectFailure) {
    std::string url;
    {
        ScriptedHttpServer server;
        // The port has to be read while the server exists; the text outlives the server and then
        // names a port where nothing listens.
        url = server.url("/icon");
    }  // the port is closed again
    const auto body = fetch_remote_icon(url);
    ASSERT_FALSE(body.has_value());
    // Just the prefix is compared, because the rest is the reason given for the failed connection.
    EXPECT_TRUE(body.error().starts_with("Remote icon connect: ")) << body.error();
}

TEST(RemoteIconFetch, ProtocolRelativeAddressesGoOverTls) {
    ScriptedHttpServer server;
    server.on("/icon", ok_with("PLAIN"));
    // The plain server cannot answer a TLS handshake: the icon is not taken from it in clear.
    const auto body = fetch_remote_icon("//127.0.0.1:" + std::to_string(server.port()) + "/icon");
    ASSERT_FALSE(body.has_value());
    EXPECT_TRUE(body.error().starts_with("Remote icon send request: ")) << body.error();
    // Exactly one entry, the handshake marker: the client spoke TLS first and did not try again in
    // clear text.
    EXPECT_EQ(server.requests(),
              std::vector<std::string>{std::string(ScriptedHttpServer::kTlsHandshake)});
}

TEST(RemoteIconFetch, CertificatesAreCheckedAgainstTheSystemStore) {
    SelfSignedTlsServer server;
    const auto body =
        fetch_remote_icon("https://127.0.0.1:" + std::to_string(server.port()) + "/icon.png");
    ASSERT_FALSE(body.has_value());
    EXPECT_TRUE(body.error().starts_with("Remote icon send request: ")) << body.error();
    // The prefix alone is the same as for a server without TLS; the word "certificate" shows that
    // the verification was what failed.
    EXPECT_NE(body.error().find("certificate"), std::string::npos) << body.error();
    // The client refused the certificate: the handshake never completed, no request was sent.
    EXPECT_FALSE(server.handshake_done());
    // The request path would have been sent after the handshake, so an unread request means that
    // not even the address reached this server.
    EXPECT_FALSE(server.request_seen());
}

}  // namespace
}  // namespace qm::remote_icon_tests
