/*
 * Identifies the caller of a peer request by its headers, then opens or drops that caller's
 * receive session. The device id returned by the first step is the sender id that the other two
 * expect, so authentication has to come first.
 */
#include "core/lan/peers/peer_requests.h"

#include <utility>

#include "core/lan/peers/peer_registry.h"
#include "core/lan/peers/receive_sessions.h"
#include "core/model/tables/payload_tables.h"

namespace qm {

Expected<std::string, std::string> authenticate_peer_request(
    Guarded<LanState>& lan, std::optional<std::string_view> device_header,
    std::optional<std::string_view> authorization_header) {
    if (!device_header || device_header->empty()) {
        return std::unexpected(std::string("缺少设备身份。"));
    }
    {
        auto state = lan.lock();
        if (auto allowed = authenticate_peer(*state, *device_header, authorization_header);
            !allowed) {
            return std::unexpected(std::move(allowed.error()));
        }
    }
    // An owned copy, so the result does not depend on how long the header text lives.
    return std::string(*device_header);
}

Expected<Json, std::string> prepare_lan_receive(Guarded<StoreConnection>& store,
                                                Guarded<LanState>& lan,
                                                std::string_view sender_device_id,
                                                const Json& body) {
    // Parsed before any lock is taken, so a malformed body never reaches the store.
    auto request = parse_lan_prepare_request(body);
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    bool already_stored = false;
    {
        auto connection = store.lock();
        auto counted = count_lan_message(*connection, request->id);
        if (!counted) {
            return std::unexpected(display_core_error(counted.error()));
        }
        // Carried as a plain value into open_receive_session, which runs after the store lock is
        // released.
        already_stored = *counted;
    }
    SharedReceiveSessionStore sessions;
    std::int64_t max_size = 0;
    {
        auto state = lan.lock();
        // Copying the shared pointer keeps the session store alive once the LAN state lock is
        // released.
        sessions = state->receive_sessions;
        max_size = state->settings.max_incoming_file_size_bytes;
    }
    if (!sessions) {
        // Only a LAN state that start-up has not finished lacks its session store.
        return std::unexpected(
            std::string("LAN receive sessions are not available in this process."));
    }
    auto open = sessions->lock();
    return open_receive_session(*open, *request, sender_device_id, already_stored, max_size);
}

void cancel_lan_receive(Guarded<LanState>& lan, std::string_view device_id,
                        std::string_view message_id) {
    SharedReceiveSessionStore sessions;
    {
        auto state = lan.lock();
        sessions = state->receive_sessions;
    }
    // Without a session store there is nothing to cancel.
    if (!sessions) {
        return;
    }
    auto open = sessions->lock();
    cancel_receive_session(*open, device_id, message_id);
}

}  // namespace qm
