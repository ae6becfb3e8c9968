#pragma once
// The host's LAN state: this device's identity, the LAN settings, the current pairing code, the
// open pairing exchanges, the peer table and the receive-session store. One per host, shared behind
// the LAN state lock (SharedLanState); every operation that takes a LanState expects that lock to
// be held by its caller (or the state not to be shared yet, at start-up). The receive-session store
// has a lock of its own and is never locked while the LAN state lock is held.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/lan/identity/lan_identity.h"
#include "core/lan/identity/lan_identity_keeper.h"
#include "core/lan/peers/lan_discovered_peer.h"
#include "core/lan/peers/receive_sessions.h"
#include "core/lan/protocol/lan_pairing_code.h"
#include "core/lan/protocol/lan_pairing_sessions.h"
#include "core/lan/settings/lan_settings.h"
#include "core/util/guarded.h"
#include "core/util/wake_list.h"

namespace qm {

struct LanState {
    // This device's identity when it was given ready; read it through lan_identity().
    LocalLanIdentity identity;
    // Where the identity comes from when the start left it to its first use (see
    // core/lan/identity/lan_identity_keeper.h); null when `identity` holds it.
    std::shared_ptr<const LanIdentityKeeper> identity_keeper;
    LanSettings settings;
    // Notified after every change of `settings` that a running device follows (the listener's
    // port, sharing on or off); shared by copies of the state.
    std::shared_ptr<WakeList> settings_changed = std::make_shared<WakeList>();
    LanPairingCode pairing_code;
    // The pairing exchanges other PCs started and have not finished.
    LanPairingSessions pairing_sessions;
    // <data root>/LanShare/peers.json; its folder is the LanShare folder.
    std::filesystem::path peers_file;
    // Device id -> entry; ids compare byte for byte. The table owns its entries: whatever
    // hands one out hands out a copy.
    std::unordered_map<std::string, LanDiscoveredPeer> peers;
    // Devices not yet paired heard under an id that `peers` holds with another certificate. A
    // datagram proves no id, so unpaired devices are told apart by id and fingerprint together:
    // a stranger announcing a quiet device's id gets a row of its own here (or the real device
    // does, when the stranger came first) instead of hiding the other. Every id here has an
    // unpaired entry in `peers`; no id and fingerprint (letter case aside) occur twice across
    // both tables. A pairing makes its device the id's one entry.
    std::vector<LanDiscoveredPeer> same_id_peers;
    SharedReceiveSessionStore receive_sessions;
    // The kind of discovery datagram asked for the next send ("query"), taken by
    // next_discovery_datagram.
    std::optional<std::string> pending_discovery_kind;
};

using SharedLanState = std::shared_ptr<Guarded<LanState>>;

// This device's identity: the keeper's, loaded or made at this first use when it is not there
// yet (the caller then waits for it), else the one the state was given. A caller that holds the
// LAN state lock calls prepare_lan_identity before it takes the lock, so that no making happens
// under it.
inline const LocalLanIdentity& lan_identity(const LanState& state) {
    return state.identity_keeper ? state.identity_keeper->identity() : state.identity;
}

// Loads or makes the identity when it is not there yet (or waits for the thread making it), with
// the LAN state lock released meanwhile: a task about to read it under the lock calls this
// first, so that the making holds up no other user of the lock.
inline void prepare_lan_identity(Guarded<LanState>& state) {
    const std::shared_ptr<const LanIdentityKeeper> keeper = state.lock()->identity_keeper;
    if (keeper) {
        (void)keeper->identity();
    }
}

}  // namespace qm
