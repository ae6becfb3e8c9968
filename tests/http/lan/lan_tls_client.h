#pragma once
// A blocking TLS client for the LAN port's tests: plain sockets and OpenSSL, so that a test can
// choose what the client offers (versions, application protocols, a certificate of its own)
// and see exactly how the server ends the connection.

#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::test {

// How a read ended.
enum class ReadEnd {
    kData,         // bytes arrived
    kCloseNotify,  // the server's TLS close_notify
    kCut,          // the TCP stream ended (or was reset) without close_notify
    kTimedOut,     // nothing within the receive limit
};

struct TlsClientOptions {
    int max_version = 0;  // 0: the library's highest; TLS1_1_VERSION for an old client
    int min_version = 0;
    std::vector<std::string> alpn;  // offered application protocols
    bool present_certificate = false;
    std::chrono::milliseconds receive_limit{10'000};
};

class TlsTestClient {
public:
    // Connects to 127.0.0.1:port (no TLS yet); connected() tells whether it worked.
    TlsTestClient(std::uint16_t port, TlsClientOptions options = {});
    ~TlsTestClient();
    TlsTestClient(const TlsTestClient&) = delete;
    TlsTestClient& operator=(const TlsTestClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    // The client side of the handshake; false when it failed (or timed out).
    bool handshake();
    // The protocol the server selected ("" when none).
    std::string selected_alpn() const;
    int version() const;
    bool write(std::string_view bytes);
    // One read of at most 4096 bytes and how it ended.
    ReadEnd read(std::string& bytes);
    // After close_notify: whether the TCP stream then ends.
    bool tcp_stream_ends();
    // Plain bytes on the socket, before any TLS.
    bool write_plain(std::string_view bytes);
    // Plain read of whatever the server sends before it closes (empty when it sends nothing).
    std::optional<std::string> read_plain_until_close();
    void close();

private:
    int fd_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
};

}  // namespace qm::test
