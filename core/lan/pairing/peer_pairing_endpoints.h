#pragma once
// What another PC sees first on the LAN port: the unauthenticated description of this device
// and the receiving side of pairing by six-digit code. Pairing is a two-step exchange that
// proves the code without sending it: the requester starts it with its identity and its SRP
// public value, this device answers with a salt and its own public value made from the current
// code, and the requester finishes it with a confirmation bound to both certificates. Only a
// right confirmation pairs; a wrong one counts as a wrong try of the requester's address. The
// older single request that carried the code in the clear is refused.
//
// The LAN listener's router reads the request, calls these with the parsed body, and turns the
// result into its reply (pairing_refusal_status), then announces a replaced code once the LAN
// state lock is released.

#include <optional>
#include <string>
#include <string_view>

#include "core/lan/peers/lan_state.h"
#include "core/util/expected.h"
#include "core/util/guarded.h"
#include "core/util/json.h"

namespace qm {

inline constexpr std::string_view kLanPairingCodeRefusedText = "配对码无效或已过期。";
// The refusals that tell a requester it was not its code that failed (the protocol's texts;
// the requester says each in its own words, lan_peer_refusal_meaning):
// the code took all the wrong tries it allows and pairs nobody until it is replaced (403);
inline constexpr std::string_view kLanPairingCodeClosedText =
    "该配对码错误尝试过多，已停用；请在此设备上换一个新配对码。";
// the requester's address tried too often and must wait (429);
inline constexpr std::string_view kLanPairingTooFastText = "配对尝试过于频繁，请稍后再试。";
// every place for an exchange is taken (429);
inline constexpr std::string_view kLanPairingBusyText = "正在进行的配对过多，请稍后再试。";
// the exchange to finish is unknown or has expired (400).
inline constexpr std::string_view kLanPairingSessionLostText = "配对会话已失效，请重新配对。";
inline constexpr std::string_view kLanEmptyAliasText = "设备名称不能为空。";
// The wire text of the older exchange's refusal (426), and its English for the UI.
inline constexpr std::string_view kLanPeerTooOldText =
    "对方设备的版本过旧，无法安全配对，请先更新。";
inline constexpr std::string_view kLanPeerTooOldEnglishText =
    "The other device runs an older version that cannot pair safely; update it first.";

// A pairing step's reply (or its failure text) and whether the current code was replaced, or
// closed by the wrong try that took its last one, while it was handled (to be announced).
struct PeerPairingOutcome {
    Expected<Json, std::string> reply;
    bool code_replaced = false;
};

// The status a pairing step's refusal text is answered with: 403 for a refused or closed code,
// 429 for an address that must wait and for a full table, 400 for anything else.
int pairing_refusal_status(std::string_view text);

// GET /wyndlace/v1/info: this device's announce packet as a JSON object; `pairingAvailable`
// while the current code is unexpired and has attempts left. Reads the LAN state under its
// lock; never fails.
Json handle_peer_info(Guarded<LanState>& lan);

// POST /wyndlace/v1/pair/start {deviceId, alias, baseUrl, certificateFingerprint, srpA}: checks
// the requester's identity, alias, address, fingerprint and public value (first failure wins),
// replaces an expired code, refuses a closed code, an address that must wait or starts too
// often and a start the full table has no place for (all before any arithmetic), and opens a
// session (30 s, used once) answered {sessionId, salt, srpB}.
PeerPairingOutcome handle_peer_pair_start(Guarded<LanState>& lan, const Json& body,
                                          std::optional<std::string_view> remote_address);

// POST /wyndlace/v1/pair/finish {sessionId, proof, tokenForReceiver}: takes the session and
// checks the confirmation against this device's own id and fingerprint. A wrong one counts
// against the session's address; a right one for a code that is still current spends the
// code, records the requester as paired (saving the peers file) and answers {deviceId, alias,
// baseUrl, certificateFingerprint, tokenForRequester, proof}. A wrong confirmation or a code
// replaced meanwhile are refused "配对码无效或已过期。", a code closed meanwhile with its own
// text, an address that must wait meanwhile as such (its try not counted), and an unknown or
// expired session as lost.
PeerPairingOutcome handle_peer_pair_finish(Guarded<LanState>& lan, const Json& body);

}  // namespace qm
