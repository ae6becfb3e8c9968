#pragma once
// A LAN state for the listener's tests and benchmark: a fresh identity of the given key, sharing
// off, the given port and alias. Throws when the identity cannot be made.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/lan/identity/lan_identity.h"
#include "core/lan/peers/lan_state.h"

namespace qm::test {

inline LanState lan_link_state(std::string_view device_id, std::uint16_t port,
                               LanKeyKind key = LanKeyKind::EcdsaP256, std::string alias = "Desk") {
    LanState state;
    auto identity = create_lan_identity(device_id, LanIdentityOptions{.key = key});
    if (!identity) {
        throw std::runtime_error("no LAN identity: " + identity.error());
    }
    state.identity = std::move(*identity);
    state.settings.enabled = false;
    state.settings.port = port;
    state.settings.device_alias = std::move(alias);
    return state;
}

}  // namespace qm::test
