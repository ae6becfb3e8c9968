#pragma once
// Pairing with another PC found by discovery: the user typed the six-digit code that PC shows.
// This side proves it knows the code without sending it (the SRP exchange of
// peer_pairing_endpoints.h), over HTTPS pinned to the certificate the PC announced, and pairs
// only when the PC's own confirmation proves that it holds the code too and computed with that
// same certificate. The LAN state lock is held only to copy the entry out and to store the
// outcome, never during the exchange; the whole exchange ends within 15 seconds.

#include <chrono>
#include <string>
#include <string_view>

#include "core/lan/peers/lan_state.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/util/expected.h"
#include "core/util/guarded.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

// The pairing's own failures, in the UI language when they are made (lan_ui_text).
inline constexpr LanText kLanPeerNotDiscoveredText = lan_texts::kPeerNotDiscovered;
inline constexpr LanText kLanPeerAddressUnreadableText = lan_texts::kPeerAddressUnreadable;
inline constexpr LanText kLanPairReplyMismatchText = lan_texts::kPairingIdentityMismatch;

// How long the exchange of lan.peer.pair may take in all, so that the call answers within 15 s;
// each request gets what is left of it and ends at it wherever it waits.
inline constexpr std::chrono::seconds kLanPairDeadline{14};

// lan.peer.pair: params {deviceId, pairingCode (else code), certificateFingerprint (optional:
// which of the rows of that id)}; the result {deviceId, alias, baseUrl, certificateFingerprint,
// paired: true} from the entry as stored, or the first failure's text: "code is required.",
// "deviceId is required.", "Peer not discovered. Scan first.", an id more than one device
// announces without a fingerprint (in the UI language), "无法解析对端地址。", the client's, a refused or unconfirmed code ("配对码无效或已过
// 期。" in the UI language), an older device that cannot pair this way (in the UI language), the
// token check's, "配对响应的设备身份或证书指纹不匹配。", or the store's. An older device is never
// sent the code.
Expected<Json, std::string> pair_lan_peer(Guarded<LanState>& lan, const Json& params);

// pair_lan_peer with the kind of its failure, for callers that report by kind (the method
// router): a missing code or device id, an id of several devices without a fingerprint and a
// code the other PC refused or did not confirm are the request's (InvalidParams), a device id that names no discovered PC NotFound, the rest
// (the network, the other PC, the store) Failed.
OperationResult<Json> pair_lan_peer_operation(Guarded<LanState>& lan, const Json& params);

}  // namespace qm
