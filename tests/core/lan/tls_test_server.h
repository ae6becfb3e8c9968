#pragma once
// A small HTTPS server on 127.0.0.1 for the peer client's tests: it serves one connection at a
// time on its own thread with the certificate and key it is given, records each request it read
// and answers with the raw bytes a responder chooses, then ends the connection the way the
// responder asks (the TLS closing message, or a plain drop of the TCP connection). A request is
// recorded as soon as it has been read, before its reply is written.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/lan/identity/lan_identity.h"

namespace qm::test {

struct RecordedPeerRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received
    std::string body;
    bool complete = false;  // the whole announced body arrived
};

enum class ReplyEnd {
    CloseNotify,  // the TLS closing message, then the connection closes
    Drop,         // the TCP connection ends without a closing message
    Silent,       // nothing is answered; the server waits until the client goes away
    HoldOpen,     // the reply is written, then the server waits until the client goes away
};

struct ServerReply {
    std::string bytes;
    ReplyEnd end = ReplyEnd::CloseNotify;
};

using TestResponder = std::function<ServerReply(const RecordedPeerRequest&)>;

// A complete reply with a Content-Length.
ServerReply http_reply(int status, std::string_view reason, std::string_view body,
                       std::string_view content_type = "application/json; charset=utf-8");

struct TlsServerOptions {
    std::string certificate_der;
    std::string private_key_der;  // PKCS#8
    bool tls12_only = false;
    std::string bind_address = "127.0.0.1";  // or "::1"
};

// A server that presents the identity's certificate and key.
TlsServerOptions tls_server_options(const LocalLanIdentity& identity, bool tls12_only = false);

// A port on 127.0.0.1 whose connections the system completes but nobody ever accepts, reads or
// answers: a peer that hangs before the TLS handshake (a suspended or frozen device).
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    std::uint16_t port() const { return port_; }
    // "https://127.0.0.1:<port>".
    std::string base_url() const;
    // Waits until a client has connected (its connection waits, never accepted) or `bound`
    // has passed; whether one has.
    bool wait_for_connection(std::chrono::milliseconds bound);

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

class TlsTestServer {
public:
    TlsTestServer(TlsServerOptions options, TestResponder responder);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    std::uint16_t port() const { return port_; }

    // Blocks until `count` connections have ended (handshake failures included).
    void wait_for_connections(std::size_t count);
    std::vector<RecordedPeerRequest> requests();
    std::size_t handshake_failures();

private:
    struct Impl;
    void serve();

    std::unique_ptr<Impl> impl_;
    TestResponder responder_;
    std::string bind_address_;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RecordedPeerRequest> requests_;
    std::size_t connections_done_ = 0;
    std::size_t handshake_failures_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qm::test
