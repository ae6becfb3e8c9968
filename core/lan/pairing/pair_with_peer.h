#pragma once
// Pairing with another PC found by discovery: the user typed the six-digit code that PC shows;
// this side sends it with a token of its own over HTTPS pinned to the announced certificate,
// checks the answer and stores the peer as paired with the token it handed back. The LAN state
// lock is held only to copy the entry out and to store the outcome, never during the exchange.

#include <string>

#include "core/lan/peers/lan_state.h"
#include "core/util/expected.h"
#include "core/util/guarded.h"
#include "core/util/json.h"

namespace qm {

inline constexpr std::string_view kLanPeerNotDiscoveredText = "Peer not discovered. Scan first.";
inline constexpr std::string_view kLanPeerAddressUnreadableText = "无法解析对端地址。";
inline constexpr std::string_view kLanPairReplyMismatchText =
    "配对响应的设备身份或证书指纹不匹配。";

// lan.peer.pair: params {deviceId, pairingCode (else code)}; the result {deviceId, alias,
// baseUrl, certificateFingerprint, paired: true} from the entry as stored, or the first failure's
// text ("code is required.", "deviceId is required.", "Peer not discovered. Scan first.",
// "无法解析对端地址。", the client's, "局域网设备返回 ...", the token check's,
// "配对响应的设备身份或证书指纹不匹配。", or the store's).
Expected<Json, std::string> pair_lan_peer(Guarded<LanState>& lan, const Json& params);

}  // namespace qm
