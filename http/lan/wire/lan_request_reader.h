#pragma once
// Reading one request of a LAN connection: the head (at most 65,536 bytes buffered without its
// blank line), the framing checks, the phone-sync size and credential checks before any body
// byte, then a Content-Length body. Bytes beyond the request stay in the buffer for the next.

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/runtime/async_runtime.h"
#include "http/lan/wire/lan_byte_stream.h"
#include "http/lan/wire/lan_http_message.h"
#include "http/lan/wire/lan_sync_endpoints.h"

namespace qm::http {

inline constexpr std::size_t kLanHeadLimit = 65536;
inline constexpr std::size_t kLanHeadReadPiece = 1024;
inline constexpr std::size_t kLanBodyReadPiece = 8192;

// Nothing to answer: the stream ended or failed before a request was read.
struct LanNoRequest {};
// A request refused before its body: answered with the problem document, then closed.
struct LanRefusal {
    std::uint16_t status = 400;
    std::string message;
};
using LanReadOutcome = std::variant<LanHttpRequest, LanNoRequest, LanRefusal>;

// Bodies a peer (not phone-sync) request may declare without asking the peer side.
inline constexpr std::uint64_t kLanPeerBodyFreeSize = 1572864;
// A body that goes to a sink is handed over in pieces of at most this many bytes, so a
// connection holds no more of it than this at once, whatever the body's size.
inline constexpr std::size_t kLanBodySinkPiece = 1 << 20;

// What the peer side says of a request's head before its body is read.
struct LanPeerHeadVerdict {
    std::optional<LanRefusal> refusal;       // answered at once, the body never read
    std::shared_ptr<LanBodySink> body_sink;  // the body goes there instead of memory
    bool authenticated = false;              // the headers name a paired device and its token
};

// Asked on the blocking pool of a peer request that declares more than kLanPeerBodyFreeSize
// bytes or carries credentials, before any body byte is read. A body larger than that is only
// ever taken by a sink (an attachment upload of a paired device within its file limit).
using LanPeerHeadCheck = std::function<LanPeerHeadVerdict(const LanHttpRequest& head)>;

struct LanReadContext {
    LanByteStream& stream;
    std::string& buffer;  // lives as long as the connection
    runtime::AsyncRuntime& runtime;
    LanSyncEndpoints& sync;
    const LanPeerHeadCheck& peer_head_check;
    // Called after each piece of a body larger than kLanPeerBodyFreeSize arrives (empty: not
    // called): the connection gives a long upload time for as long as it keeps arriving.
    std::function<void()> body_progress;
};

boost::asio::awaitable<LanReadOutcome> read_lan_request(LanReadContext context);

}  // namespace qm::http
