#pragma once
// The TLS side of the LAN port: the server configuration of one listener run (TLS 1.3 and 1.2,
// this device's one certificate and its PKCS#8 key, no client certificate, no application
// protocols) and the task of one accepted connection: the handshake within its limit, the
// request layer on the decrypted stream, then close_notify, the flush and the end of the TCP
// stream. A connection that fails anywhere is dropped without a word.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "core/lan/context/lan_context.h"
#include "core/util/expected.h"

namespace qm::http {

// An I/O-style failure of the listener: what kind it is and its text.
struct LanIoError {
    enum class Kind {
        kSystem,       // a socket call failed; the text is the system's
        kInvalidData,  // the TLS library refused the certificate or the key
        kOther,        // a blocking job failed, or the identity is missing
    };
    Kind kind = Kind::kOther;
    std::string message;
    bool operator==(const LanIoError&) const = default;
};

using LanTlsStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

// How far a connection has come. Until it carries a request that a paired device or phone
// authenticated, a connection is served with a short request deadline and may be cut for a newer
// one, so that strangers cannot hold the port; after that it keeps the full deadline and its
// place.
class LanConnectionStanding {
public:
    virtual ~LanConnectionStanding() = default;
    // The connection carried an authenticated request.
    virtual void authenticated() = 0;
    virtual bool is_authenticated() const = 0;
};

// What serves a connection once its handshake is done (the request layer): it reads and
// writes the stream for as long as it keeps the connection, and returns; closing is the
// caller's.
using LanConnectionServer = std::function<boost::asio::awaitable<void>(
    LanTlsStream& stream, LanContext lan, std::string remote_address,
    std::shared_ptr<LanConnectionStanding> standing)>;

// No request layer in this program: logs that at debug level and gives the connection up
// without reading it (the peer then sees close_notify and the end of the stream).
LanConnectionServer unavailable_lan_connection_server();

// A handshake takes a round trip or two: a client still silent after this is not a device that
// means to talk.
inline constexpr std::chrono::seconds kLanHandshakeLimit{5};
// A peer that takes none of our close_notify is let go after this.
inline constexpr std::chrono::seconds kLanCloseLimit{30};

// "LAN TLS identity missing": the text of a run whose identity has no certificate or key.
inline constexpr std::string_view kLanTlsIdentityMissing = "LAN TLS identity missing";

// The server configuration of one run, or the TLS library's text (kind invalid data) when it
// cannot read the key or the key does not match the certificate.
Expected<std::shared_ptr<boost::asio::ssl::context>, LanIoError> make_lan_tls_context(
    std::span<const std::uint8_t> certificate_der, std::span<const std::uint8_t> private_key_der);

// What a connection task is given besides its socket.
struct LanConnectionParts {
    std::shared_ptr<boost::asio::ssl::context> tls;
    LanContext lan;
    std::string remote_address;
    LanConnectionServer serve;
    std::shared_ptr<LanConnectionStanding> standing;
    std::chrono::steady_clock::duration handshake_limit = kLanHandshakeLimit;
};

// One connection: the handshake (failure or the deadline: the socket is closed, nothing else),
// `serve` on the stream, then the graceful close (close_notify, flush, TCP send shutdown,
// every failure ignored). The stream is the caller's so that it can be cut: closing its lowest
// layer ends the task at its next wait, without close_notify.
boost::asio::awaitable<void> serve_lan_tls_connection(std::shared_ptr<LanTlsStream> stream,
                                                      LanConnectionParts parts);

}  // namespace qm::http
