// The request layer behind the LAN port's TLS connections, as the listener serves them.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/lan/identity/lan_identity.h"
#include "core/lan/peers/lan_state.h"
#include "core/runtime/async_runtime.h"
#include "core/util/json.h"
#include "http/lan/listener/lan_tls.h"
#include "http/lan/peer/lan_connection.h"
#include "http/lan/sync/endpoints/mobile_sync_endpoints.h"
#include "tests/http/lan/lan_tls_client.h"
#include "tests/support/blank_host.h"

namespace qm::http {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// The client makes blocking calls on the test's own thread while the server side runs as a
// coroutine on the runtime, so neither waits for the other to be scheduled. Just one connection is
// accepted.
TEST(LanRequestLayerOverTls, AnInfoRequestIsAnsweredAndTheConnectionClosedInOrder) {
    LanContext host;
    LanState state;
    auto identity =
        create_lan_identity("0123456789abcdef0123456789abcdef", {.key = LanKeyKind::EcdsaP256});
    ASSERT_TRUE(identity.has_value());
    state.identity = std::move(*identity);
    // Built while `state` still holds the identity: it is moved into `host` right after.
    auto tls = make_lan_tls_context(state.identity.certificate_der, state.identity.private_key_der);
    ASSERT_TRUE(tls.has_value());
    host.state = std::make_shared<Guarded<LanState>>(std::move(state));

    auto runtime = std::move(runtime::AsyncRuntime::start().value());
    // Port 0 lets the system choose. The socket listens from here on, so the client can connect
    // before the coroutine reaches its accept.
    tcp::acceptor acceptor(runtime->io_context(),
                           tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    const std::uint16_t port = acceptor.local_endpoint().port();
    auto& rt = *runtime;
    // The phone-sync endpoints the listener's runs serve.
    const std::shared_ptr<LanSyncEndpoints> sync = start_mobile_sync_endpoints(host, rt);
    // `acceptor` and `rt` are borrowed and must outlive the coroutine; the rest is held by copy.
    auto accept_one = [&acceptor, &rt, host, sync, context = *tls]() -> asio::awaitable<void> {
        auto stream = std::make_shared<LanTlsStream>(
            co_await acceptor.async_accept(asio::use_awaitable), *context);
        // Named, as GCC 12 destroys a coroutine argument made from a temporary twice.
        LanConnectionParts parts{.tls = context,
                                 .lan = host,
                                 .remote_address = "127.0.0.1",
                                 .serve = lan_request_layer(rt, sync)};
        co_await serve_lan_tls_connection(stream, std::move(parts));
    };
    rt.spawn(std::move(accept_one));

    test::TlsTestClient client(port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.handshake());
    // The loop below stops when a read brings no data, so the request asks for the close.
    ASSERT_TRUE(client.write("GET /wyndlace/v1/info HTTP/1.1\r\nConnection: close\r\n\r\n"));
    std::string received;
    test::ReadEnd end;
    // A response may come in several reads, and each read replaces its argument, hence the fresh
    // `piece`.
    do {
        std::string piece;
        end = client.read(piece);
        received += piece;
    } while (end == test::ReadEnd::kData);
    // A bare end of the TCP stream would give `kCut`, and a server that stays open `kTimedOut`.
    EXPECT_EQ(end, test::ReadEnd::kCloseNotify);
    const std::size_t head_end = received.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << received;
    EXPECT_TRUE(
        received.starts_with("HTTP/1.1 200 OK\r\nContent-Type: application/json; "
                             "charset=utf-8\r\nContent-Length: "))
        << received;
    // The blank line in the needle makes this the last header.
    EXPECT_NE(received.find("\r\nConnection: close\r\n\r\n"), std::string::npos);
    // The 4 skips the blank line's "\r\n\r\n"; the body is all that came before the close.
    const auto info = parse_json(received.substr(head_end + 4), DuplicateKeys::Reject);
    ASSERT_TRUE(info.has_value()) << received;
    EXPECT_EQ((*info)["deviceId"], "0123456789abcdef0123456789abcdef");
    runtime->shutdown();
}

}  // namespace
}  // namespace qm::http
