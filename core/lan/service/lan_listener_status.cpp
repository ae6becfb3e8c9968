/*
 * Copies the listener's port and TLS material out of the shared LAN state, and stores whether it
 * runs and what last failed. The readers return values of their own, so nothing refers into the
 * state once its lock is gone. The writers compare with what is stored before they announce
 * anything, so a listener may report the same condition repeatedly without flooding the event
 * queue.
 */
#include "core/lan/service/lan_listener_status.h"

#include <utility>

#include "core/lan/context/lan_context.h"
#include "core/lan/peers/lan_state.h"
#include "core/util/json.h"

namespace qm {

namespace {

constexpr std::string_view kPeersChangedEvent = "lan.peers.changed";

}  // namespace

std::optional<std::uint16_t> read_lan_listen_port(const LanContext& lan) {
    const auto lan_state = lan.state->lock();
    if (!lan_state->settings.enabled) {
        return std::nullopt;
    }
    return lan_state->settings.port;
}

std::optional<LanTlsMaterial> lan_tls_material(const LanContext& lan) {
    // The first run of sharing is where a new identity's key is made: outside the lock.
    prepare_lan_identity(*lan.state);
    const auto lan_state = lan.state->lock();
    const LocalLanIdentity& identity = lan_identity(*lan_state);
    if (identity.certificate_der.empty() || identity.private_key_der.empty()) {
        return std::nullopt;
    }
    return LanTlsMaterial{identity.certificate_der, identity.private_key_der};
}

void set_lan_listener_running(const LanContext& lan, bool running) {
    // The exchange stores the new value and yields the old one in a single step, so of two threads
    // reporting the same change just one goes on to queue the event.
    if (lan.listener_running->exchange(running) == running) {
        return;
    }
    Json payload = Json::object();
    payload["reason"] = "listener";
    payload["running"] = running;
    emit_lan_event(lan, std::string(kPeersChangedEvent), std::move(payload));
}

void record_lan_listener_error(const LanContext& lan, std::uint16_t port, std::string_view message) {
    {
        // Held until the slot below is written, so the settings cannot move to another port
        // between this test and the store.
        const auto lan_state = lan.state->lock();
        if (!lan_state->settings.enabled || lan_state->settings.port != port) {
            return;
        }
        LanListenerError wanted{port, message.empty()
                                          ? std::nullopt
                                          : std::optional<std::string>(std::string(message))};
        auto slot = lan.listener_error->lock();
        // "No text" is the same whatever port it was cleared for.
        const bool same = (!slot->error && !wanted.error) || *slot == wanted;
        if (same) {
            return;
        }
        *slot = std::move(wanted);
    }
    Json payload = Json::object();
    payload["reason"] = "listener";
    payload["port"] = port;
    payload["error"] = std::string(message);
    emit_lan_event(lan, std::string(kPeersChangedEvent), std::move(payload));
}

}  // namespace qm
