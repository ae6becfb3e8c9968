#pragma once
// What another PC sees first on the LAN port: the unauthenticated description of this device
// and the receiving side of pairing by six-digit code. The LAN listener's router reads the
// request, calls these with the parsed body, and turns the result into its reply (a refused
// code, "配对码无效或已过期。", answers 403; any other text 400).

#include <optional>
#include <string>
#include <string_view>

#include "core/lan/peers/lan_state.h"
#include "core/util/expected.h"
#include "core/util/guarded.h"
#include "core/util/json.h"

namespace qm {

inline constexpr std::string_view kLanPairingCodeRefusedText = "配对码无效或已过期。";
inline constexpr std::string_view kLanEmptyAliasText = "设备名称不能为空。";

// GET /wyndlace/v1/info: this device's announce packet as a JSON object; `pairingAvailable`
// while the current code is unexpired and has attempts left. Reads the LAN state under its
// lock; never fails.
Json handle_peer_info(Guarded<LanState>& lan);

// POST /wyndlace/v1/pair: checks the requester's identity, alias, address, fingerprint, token
// and code (first failure wins), rebuilds its base address from the connection's remote
// address, then, holding the LAN state lock to the end, spends the code, records the requester
// as paired (saving the peers file) and answers with this device's identity and a new token
// for the requester. A wrong code uses up one attempt and changes nothing else.
Expected<Json, std::string> handle_peer_pair(Guarded<LanState>& lan, const Json& body,
                                             std::optional<std::string_view> remote_address);

}  // namespace qm
