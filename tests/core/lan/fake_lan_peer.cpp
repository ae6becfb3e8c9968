/*
 * Runs a TLS server on the loopback address and answers its requests through a replaceable
 * function. The constructor makes a fresh P-256 identity, keeps its fingerprint and the server's
 * port, and gives the server a callback into answer(), which reduces the recorded request to a few
 * fields and runs the current responder. The mutex guards the responder, since the callback and
 * respond_with() can run on different threads.
 */
#include "tests/core/lan/fake_lan_peer.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/status.hpp>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/lan/identity/lan_identity.h"

namespace qm::test {
namespace {

namespace http = boost::beast::http;

// The first value of the header `name` (matched without regard to case), or "".
std::string header(const RecordedPeerRequest& request, std::string_view name) {
    // A missing header and one with an empty value both come back as an empty string.
    for (const auto& [field, value] : request.headers) {
        if (boost::beast::iequals(field, name)) {
            return value;
        }
    }
    return {};
}

FakePeerRequest seen(const RecordedPeerRequest& request) {
    return FakePeerRequest{
        .method = request.method,
        .target = request.target,
        .device = header(request, "X-Wyndlace-Device"),
        .authorization = header(request, "Authorization"),
        .content_type = header(request, "Content-Type"),
        .body = request.body,
    };
}

LocalLanIdentity peer_identity() {
    auto identity = create_lan_identity(new_lan_device_id(), {.key = LanKeyKind::EcdsaP256});
    if (!identity) {
        throw std::runtime_error("the fake peer cannot make its certificate: " + identity.error());
    }
    return std::move(*identity);
}

}  // namespace

// The default responder is in place before the server is made, because a request can reach
// answer() as soon as the server runs.
FakeLanPeer::FakeLanPeer() : responder_([](const FakePeerRequest&) { return FakePeerReply{}; }) {
    const LocalLanIdentity identity = peer_identity();
    fingerprint_ = identity.fingerprint;
    server_ = std::make_unique<TlsTestServer>(
        tls_server_options(identity),
        [this](const RecordedPeerRequest& request) { return answer(request); });
    port_ = server_->port();
}

FakeLanPeer::~FakeLanPeer() = default;

ServerReply FakeLanPeer::answer(const RecordedPeerRequest& request) {
    Responder responder;
    {
        // The responder is copied under the lock and called after its release, so a responder may
        // itself call respond_with() without a deadlock.
        std::lock_guard lock(mutex_);
        responder = responder_;
    }
    const FakePeerReply reply = responder(seen(request));
    return http_reply(reply.status, http::obsolete_reason(static_cast<http::status>(reply.status)),
                      reply.body);
}

void FakeLanPeer::respond_with(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

std::string FakeLanPeer::base_url() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

std::vector<FakePeerRequest> FakeLanPeer::requests() const {
    std::vector<FakePeerRequest> answered;
    for (const RecordedPeerRequest& request : server_->requests()) {
        if (!request.complete) {
            continue;  // cut off before its body arrived: never answered
        }
        answered.push_back(seen(request));
    }
    return answered;
}

}  // namespace qm::test
