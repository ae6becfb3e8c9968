#pragma once
// The peer endpoints of the LAN port (everything but phone sync): this device's description and
// pairing, open to anyone; the text message, the prepare, the upload of one attachment, the
// commit and the cancel of a message, for a paired device that names itself with
// X-Wyndlace-Device and its "Bearer " token. Every outcome is a reply: failures are problem
// documents (400, 401, 403 for a refused pairing code, 404 "接口不存在。", 507 for a storage
// failure of a handler, whose "io:" prefix is dropped).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/lan/context/lan_context.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "http/lan/wire/lan_http_message.h"
#include "http/lan/wire/lan_request_reader.h"

namespace qm::http {

inline constexpr std::size_t kPeerPairBodyLimit = 65536;
inline constexpr std::size_t kPeerMessageBodyLimit = 1572864;
inline constexpr std::string_view kPeerEmptyBodyText = "请求正文为空。";
inline constexpr std::string_view kPeerBodyTooLargeText = "请求正文过大。";
inline constexpr std::string_view kPeerUnknownEndpointText = "接口不存在。";

// One JSON document of at most `limit` bytes: "请求正文为空。", "请求正文过大。" (checked before
// any parsing), or the reader's message with the line and column of the fault.
Expected<Json, std::string> parse_lan_json_body(std::string_view body, std::size_t limit);

// Serves one peer request on the calling (blocking) thread. The remote address reaches only the
// pairing endpoint.
LanHttpResponse route_lan_peer_request(const LanContext& lan, const LanHttpRequest& request,
                                       std::optional<std::string_view> remote_address);

// The peer side's word on a request's head, asked by the request layer before it reads the
// body: whether the headers authenticate a paired device; for an attachment upload (PUT) of an
// authenticated sender whose session expects it, the sink that writes the body into the
// staging file as it arrives. A body over 1,572,864 bytes (the largest JSON body an endpoint
// reads) is only taken that way, within the configured incoming-file limit: otherwise it is
// refused before it is read (401 with the authentication's text for a sender that did not
// prove itself, the upload's own refusal, else 400 "请求正文过大。"). Takes the LAN state lock,
// then the receive sessions' lock.
LanPeerHeadVerdict check_peer_head(const LanContext& lan, const LanHttpRequest& head);

}  // namespace qm::http
