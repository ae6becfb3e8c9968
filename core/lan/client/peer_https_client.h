#pragma once
// The client side of the LAN peer protocol: HTTP/1.1 over TLS 1.2 or 1.3, straight on a TCP
// connection, one request per connection ("Connection: close"), the peer trusted only through
// the pinned fingerprint of its certificate (FingerprintPin). Every call blocks its thread for
// the whole exchange and holds no lock; callers copy what they need out of the LAN state first.
// Every step is bounded, so a peer that accepts and never answers, or vanishes half-way, ends
// the call: the connection and the handshake within 10 s each, a write or read that moves no
// byte within 15 s, the first byte of the reply within 30 s of the request's end.
// Failures are texts: the client's own (Chinese, as below) or the system's and the TLS layer's.
// A reply status of 400 or more is no failure of send_peer_request or post_json_to_peer.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/lan/protocol/lan_texts.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The client's own failures, in the UI language when they are made (lan_ui_text).
inline constexpr LanText kLanNoPeerAddressText = lan_texts::kPeerUnreachable;
inline constexpr LanText kLanInvalidDnsNameText = lan_texts::kInvalidDnsName;
inline constexpr LanText kLanIncompleteResponseText = lan_texts::kIncompleteResponse;
inline constexpr LanText kLanResponseTooLargeText = lan_texts::kPeerReplyTooLarge;
inline constexpr LanText kLanEmptyPeerAddressText = lan_texts::kEmptyPeerAddress;
inline constexpr LanText kLanInvalidFingerprintText = lan_texts::kInvalidFingerprint;

// The most bytes of a reply the client keeps; peers answer with small JSON objects.
inline constexpr std::size_t kPeerResponseMaxBytes = 16 * 1024 * 1024;
// File bodies are streamed through one buffer of this size; replies are read in 8 KiB steps.
inline constexpr std::size_t kPeerUploadChunkBytes = 1024 * 1024;
inline constexpr std::size_t kPeerResponseReadBytes = 8192;

// A request body: bytes held in memory (possibly none) or a file streamed from disk, whose
// length is the size the file system reports when the request starts.
struct PeerFileBody {
    std::filesystem::path path;
};
using PeerRequestBody = std::variant<std::string, PeerFileBody>;

// Headers written after the fixed ones, in order.
using PeerHeaderList = std::vector<std::pair<std::string, std::string>>;

// The bounds every request keeps (PeerRequest::timeout may shorten them, its deadline end the
// whole request earlier).
inline constexpr std::chrono::seconds kPeerConnectTimeout{10};
inline constexpr std::chrono::seconds kPeerHandshakeTimeout{10};
inline constexpr std::chrono::seconds kPeerIdleTimeout{15};
inline constexpr std::chrono::seconds kPeerReplyWaitTimeout{30};

// The instant by which a whole request (or a run of them) must be over.
using PeerDeadline = std::chrono::steady_clock::time_point;

// Receives the running total of body bytes written, after each chunk of a file body.
using PeerProgressCallback = std::function<void(std::uint64_t bytes_written)>;

struct PeerRequest {
    std::string host;  // IPv4, DNS name or IPv6 (without brackets)
    std::uint16_t port = 0;
    std::string method;
    std::string path;
    std::string pinned_fingerprint;
    PeerRequestBody body;
    std::string content_type;
    PeerHeaderList headers;
    // Shortens the bounds above: the connection attempt to each address, the handshake and
    // every later read and write each end within it.
    std::optional<std::chrono::milliseconds> timeout;
    // Ends the whole request, wherever it is, at this instant.
    std::optional<PeerDeadline> deadline;
    PeerProgressCallback progress;
};

struct PeerResponse {
    std::uint16_t status = 0;  // 0 when the status line has no readable code
    std::string body;          // the bytes after the head, invalid UTF-8 replaced
};

// A reply of post_json_to_peer: the status and the body as JSON (a body that is not JSON is
// the object {"raw": body text}).
struct PeerJsonReply {
    std::uint16_t status = 0;
    Json body;
};

// Checks a peer's base address and fingerprint before they are stored or used:
// "局域网设备地址不能为空。", "局域网设备地址必须是带端口的 HTTPS 地址。" (no https address
// with a port, or port 443, written or implied: kPeerBaseUrlInvalid), "设备证书指纹无效。" (not 64
// hex digits).
Expected<void, std::string> validate_peer_endpoint(std::string_view base_url,
                                                   std::string_view fingerprint);

// Whether the host may be given to the TLS layer as a DNS name (labels of letters, digits, "-"
// and "_", at most 63 bytes each and 253 in all, no label beginning or ending with "-", an
// optional final dot, a last label that is not all digits).
bool is_valid_peer_dns_name(std::string_view host);

// One request, in this order: the cancel check of the calling thread's delivery ("已取消"),
// the file body's size, the TLS set-up (server name from the host: "invalid dns name" when it
// is neither an IP address nor a DNS name), the resolver's addresses tried in order
// ("无法连接局域网设备。" when there is none; else the last attempt's error), the handshake and
// head, the body (a file in 1 MiB chunks, each after a cancel check, the progress callback after
// each), the reply read until complete; a step past its bound fails with the system's
// "timed out" text and a cancel or stop raised while a step waits ends it at once
// (peer_response_complete), then split into status and body ("incomplete HTTP response" without a
// blank line after the head).
Expected<PeerResponse, std::string> send_peer_request(const PeerRequest& request);

// POST of a JSON value (compact UTF-8, "application/json; charset=utf-8") with the standing
// bounds, and ended at `deadline` when one is given (a caller with a run of requests that must
// end in time passes the run's one deadline to each).
Expected<PeerJsonReply, std::string> post_json_to_peer(
    std::string_view host, std::uint16_t port, std::string_view path,
    std::string_view pinned_fingerprint, const Json& body, const PeerHeaderList& headers,
    std::optional<PeerDeadline> deadline = std::nullopt);

// GET with an empty body and a 2-second time-out; a status of 400 or more fails with
// describe_peer_http_status_text. The reply as JSON, else {"raw": body text}.
Expected<Json, std::string> get_json_from_peer(std::string_view host, std::uint16_t port,
                                               std::string_view path,
                                               std::string_view pinned_fingerprint,
                                               const PeerHeaderList& headers);

// POST with an empty body and the caller's time-out; a status of 400 or more fails as for
// get_json_from_peer. An empty reply body gives {"ok": true}, else the body as JSON, else
// {"raw": body text}.
Expected<Json, std::string> post_empty_to_peer(std::string_view host, std::uint16_t port,
                                               std::string_view path,
                                               std::string_view pinned_fingerprint,
                                               const PeerHeaderList& headers,
                                               std::optional<std::chrono::milliseconds> timeout);

// Whether the received bytes hold a whole reply: a head ended by a blank line and, when the head
// has a readable Content-Length (the first such line counts), at least that many bytes after
// it.
bool peer_response_complete(std::string_view received);

// The status and body of a complete reply ("incomplete HTTP response" without a blank line).
Expected<PeerResponse, std::string> parse_peer_response(std::string_view received);

}  // namespace qm
