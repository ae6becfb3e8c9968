#pragma once
// A paired PC as the outbox meets it, for the delivery tests: the TLS test server with a fresh
// LAN identity's certificate (its fingerprint is what a pairing pins), serving one request per
// connection as the LAN protocol does. It records every request and answers each through the
// test's responder with a status and a JSON body (by default: 404 for everything).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/core/lan/tls_test_server.h"

namespace qm::test {

struct FakePeerRequest {
    std::string method;
    std::string target;
    std::string device;         // X-Wyndlace-Device
    std::string authorization;  // Authorization
    std::string content_type;
    std::string body;
};

struct FakePeerReply {
    int status = 404;
    std::string body;
};

class FakeLanPeer {
public:
    using Responder = std::function<FakePeerReply(const FakePeerRequest&)>;

    FakeLanPeer();
    ~FakeLanPeer();
    FakeLanPeer(const FakeLanPeer&) = delete;
    FakeLanPeer& operator=(const FakeLanPeer&) = delete;

    // The answer to every later request (called on the server's thread).
    void respond_with(Responder responder);
    // "https://127.0.0.1:<port>".
    std::string base_url() const;
    std::uint16_t port() const { return port_; }
    // The lower-case SHA-256 hex of the server certificate's DER form.
    const std::string& fingerprint() const { return fingerprint_; }
    // Every request answered so far, in order.
    std::vector<FakePeerRequest> requests() const;

private:
    ServerReply answer(const RecordedPeerRequest& request);

    std::string fingerprint_;
    mutable std::mutex mutex_;
    Responder responder_;
    // Last, so that its thread stops before the responder goes.
    std::unique_ptr<TlsTestServer> server_;
    std::uint16_t port_ = 0;
};

}  // namespace qm::test
