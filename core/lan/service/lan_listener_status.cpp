#include "core/lan/service/lan_listener_status.h"

#include <utility>

#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/lan/peers/lan_state.h"
#include "core/util/json.h"

namespace qm {

namespace {

constexpr std::string_view kPeersChangedEvent = "lan.peers.changed";

}  // namespace

std::optional<std::uint16_t> read_lan_listen_port(const HostCore& host) {
    const auto lan = host.lan->lock();
    if (!lan->settings.enabled) {
        return std::nullopt;
    }
    return lan->settings.port;
}

std::optional<LanTlsMaterial> lan_tls_material(const HostCore& host) {
    const auto lan = host.lan->lock();
    if (lan->identity.certificate_der.empty() || lan->identity.private_key_der.empty()) {
        return std::nullopt;
    }
    return LanTlsMaterial{lan->identity.certificate_der, lan->identity.private_key_der};
}

void set_lan_listener_running(const HostCore& host, bool running) {
    if (host.lan_listener_running->exchange(running) == running) {
        return;
    }
    Json payload = Json::object();
    payload["reason"] = "listener";
    payload["running"] = running;
    emit_host_event(*host.state, std::string(kPeersChangedEvent), std::move(payload));
}

void record_lan_listener_error(const HostCore& host, std::uint16_t port, std::string_view message) {
    {
        const auto lan = host.lan->lock();
        if (!lan->settings.enabled || lan->settings.port != port) {
            return;
        }
        LanListenerError wanted{port, message.empty()
                                          ? std::nullopt
                                          : std::optional<std::string>(std::string(message))};
        auto slot = host.lan_listener_error->lock();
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
    emit_host_event(*host.state, std::string(kPeersChangedEvent), std::move(payload));
}

}  // namespace qm
