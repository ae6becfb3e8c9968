#include "core/lan/service/mobile_sync_status.h"

#include <chrono>
#include <mutex>
#include <utility>

#include "core/lan/context/lan_context.h"
#include "core/lan/identity/lan_identity.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/protocol/lan_pairing_code.h"
#include "core/lan/service/lan_settings_methods.h"
#include "core/lan/sync/checks/sync_event_checks.h"
#include "core/lan/sync/model/sync_records.h"
#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/lan/sync/state/sync_receipts.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "core/util/time.h"

namespace qm {
namespace {

// Names of more than 64 characters are cut to their first 64 (characters, not bytes).
constexpr std::size_t kMaxSyncClientNameCharacters = 64;
constexpr std::string_view kDefaultSyncClientName = "Android";

// The name a phone gave: trimmed and cut to 64 characters; "Android" when it gave none.
std::string sync_client_name(const Json& request) {
    const Json* name = json_member(request, "name");
    if (name == nullptr || !name->is_string()) {
        return std::string(kDefaultSyncClientName);
    }
    return std::string(first_scalars(trim_unicode(name->get_ref<const std::string&>()),
                                     kMaxSyncClientNameCharacters));
}

Json sync_capabilities() {
    return Json::array({"text", "image"});
}

}  // namespace

Json sync_client_json(const SyncClient& client) {
    return Json{
        {"id", client.device_id},
        {"deviceId", client.device_id},
        {"name", client.name},
        {"lastSeen", client.last_seen ? Json(format_rfc3339_utc(*client.last_seen)) : Json()},
        {"role", "client"},
        {"capabilities", sync_capabilities()},
    };
}

Json clipboard_sync_settings_json(const ClipboardSyncSettings& status) {
    Json clients = Json::array();
    for (const Json& client : status.clients) {
        clients.push_back(client);
    }
    return Json{
        {"version", status.version},
        {"desktopId", status.desktop_id},
        {"enabled", status.enabled},
        {"receiveEnabled", status.receive_enabled},
        {"sendEnabled", status.send_enabled},
        {"clients", std::move(clients)},
        {"error", status.error ? Json(*status.error) : Json()},
        {"limits",
         Json{
             {"maxTextBytes", kSyncStatusMaxTextBytes},
             {"maxImageBytes", kSyncStatusMaxImageBytes},
             {"maxImagePixels", kSyncStatusMaxImagePixels},
             {"maxMediaCacheBytes", kSyncStatusMaxMediaCacheBytes},
         }},
        {"listenerRunning", status.listener_running},
    };
}

ClipboardSyncSettings get_mobile_sync_status(const LanContext& lan) {
    ClipboardSyncSettings status;
    // Before the lock: the first call may wait for the LAN identity to be made.
    status.desktop_id = lan.clipboard_sync->desktop_id();
    {
        auto sync = lan.clipboard_sync->fields.lock();
        status.enabled = sync->durable.enabled;
        status.receive_enabled = sync->durable.receive_enabled;
        status.send_enabled = sync->durable.send_enabled;
        std::vector<const SyncClient*> clients;
        for (const auto& [id, client] : sync->durable.clients) {
            clients.push_back(&client);
        }
        std::ranges::stable_sort(clients, {},
                                 [](const SyncClient* client) { return client->device_id; });
        for (const SyncClient* client : clients) {
            status.clients.push_back(sync_client_json(*client));
        }
        status.error = sync->last_error;
    }
    status.listener_running = lan.listener_running && lan.listener_running->load();
    if (status.enabled) {
        const Json lan_state = get_lan_status(lan);
        // The LAN status always has an "error" text; only a failure (a text that is not empty)
        // stands in for the state's own error, which an empty text would hide.
        if (const Json* error = json_member(lan_state, "error");
            error != nullptr && error->is_string() &&
            !error->get_ref<const std::string&>().empty()) {
            status.error = error->get<std::string>();
        }
    }
    return status;
}

void announce_mobile_sync_status(const LanContext& lan) {
    Json status = clipboard_sync_settings_json(get_mobile_sync_status(lan));
    emit_lan_event(lan, std::string(kClipboardSyncChangedEvent), std::move(status));
}

Expected<void, std::string> consume_pair_code(const LanContext& lan, std::string_view code,
                                              std::string_view source) {
    PairingCodeVerdict verdict;
    {
        auto lan_state = lan.state->lock();
        verdict = verify_pairing_code(lan_state->pairing_code, code, source);
    }
    if (verdict.replaced) {
        announce_pairing_code_replaced(lan);
    }
    if (!verdict.accepted) {
        return std::unexpected(std::string(kSyncPairCodeRefused));
    }
    return {};
}

OperationResult<Json> pair_mobile_client(const LanContext& lan, const Json& request,
                                         std::string_view source) {
    const auto fail = [](std::string_view text) {
        return std::unexpected(OperationError::failed(std::string(text)));
    };
    const Json* device_member = json_member(request, "deviceId");
    if (device_member == nullptr || !device_member->is_string()) {
        return fail(kSyncDeviceIdMissing);
    }
    const std::string device_id = device_member->get<std::string>();
    if (!is_valid_sync_identifier(device_id)) {
        return fail(kSyncIdentifierInvalid);
    }
    const std::string& desktop_id = lan.clipboard_sync->desktop_id();
    if (device_id == desktop_id) {
        return fail(kSyncPairWithSelf);
    }
    const Json* code = json_member(request, "pairCode");
    if (code == nullptr) {
        code = json_member(request, "code");
    }
    if (code == nullptr || !code->is_string()) {
        return fail(kSyncPairCodeMissing);
    }
    std::string name = sync_client_name(request);

    // The token's random bytes come from the system; a process that cannot get them ends
    // rather than hand out a guessable token.
    std::string token;
    {
        auto sync = lan.clipboard_sync->fields.lock();
        if (sync->durable.clients.size() >= kMaxSyncClients &&
            !sync->durable.clients.contains(device_id)) {
            return fail(kSyncTooManyClients);
        }
        if (auto consumed = consume_pair_code(lan, code->get_ref<const std::string&>(), source);
            !consumed) {
            return fail(consumed.error());
        }
        token = new_pairing_token();
        DurableState kept = rebuild_sync_event_index(sync->durable);
        auto kept_pending = sync->pending_events;

        SyncClient client;
        client.device_id = device_id;
        client.name = std::move(name);
        client.token_hash = sha256_hex(token);
        client.last_seen = now_utc();
        sync->durable.clients.insert_or_assign(device_id, std::move(client));
        release_device_pending_events(*sync, device_id);
        if (auto saved = serialize_sync_state(lan.clipboard_sync->state_path, sync->durable);
            !saved) {
            sync->durable = std::move(kept);
            sync->pending_events = std::move(kept_pending);
            return fail(saved.error());
        }
    }
    announce_mobile_sync_status(lan);
    return Json{
        {"version", 1},
        {"desktopId", desktop_id},
        {"token", std::move(token)},
        {"capabilities", sync_capabilities()},
    };
}

OperationResult<ClipboardSyncSettings> update_mobile_sync_config(const LanContext& lan,
                                                                 const Json& params) {
    const std::lock_guard update(*lan.sync_switch_lock);
    constexpr std::string_view kSwitches[] = {"enabled", "receiveEnabled", "sendEnabled"};
    std::optional<bool> given[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const Json* member = params.is_object() ? json_member(params, kSwitches[i]) : nullptr;
        if (member == nullptr) {
            continue;
        }
        if (!member->is_boolean()) {
            return std::unexpected(
                OperationError::invalid_params(std::string(kSwitches[i]) + " must be a boolean."));
        }
        given[i] = member->get<bool>();
    }

    bool turn_on = false;
    if (given[0]) {
        turn_on = *given[0];
    } else {
        turn_on = lan.clipboard_sync->fields.lock()->durable.enabled;
    }
    if (turn_on) {
        if (auto switched = update_lan_config(lan, Json{{"enabled", true}}); !switched) {
            return std::unexpected(std::move(switched.error()));
        }
    }

    {
        auto sync = lan.clipboard_sync->fields.lock();
        DurableState kept = rebuild_sync_event_index(sync->durable);
        if (given[0]) {
            sync->durable.enabled = *given[0];
        }
        if (given[1]) {
            sync->durable.receive_enabled = *given[1];
        }
        if (given[2]) {
            sync->durable.send_enabled = *given[2];
        }
        if (auto saved = serialize_sync_state(lan.clipboard_sync->state_path, sync->durable);
            !saved) {
            sync->durable = std::move(kept);
            return std::unexpected(OperationError::failed(std::move(saved.error())));
        }
        if (kept.enabled != sync->durable.enabled ||
            kept.receive_enabled != sync->durable.receive_enabled ||
            kept.send_enabled != sync->durable.send_enabled) {
            ++sync->generation;
            ++sync->acceptance_counter;
        }
        sync->last_error.reset();
        lan.clipboard_sync->sync_active.store(sync->durable.enabled);
    }

    ClipboardSyncSettings status = get_mobile_sync_status(lan);
    emit_lan_event(lan, std::string(kClipboardSyncChangedEvent),
                    clipboard_sync_settings_json(status));
    return status;
}

OperationResult<void> forget_mobile_sync_client(const LanContext& lan, std::string_view device_id) {
    {
        auto sync = lan.clipboard_sync->fields.lock();
        DurableState kept = rebuild_sync_event_index(sync->durable);
        auto kept_pending = sync->pending_events;
        if (const auto found = sync->durable.clients.find(std::string(device_id));
            found != sync->durable.clients.end()) {
            sync->durable.clients.erase(found);
        }
        release_device_pending_events(*sync, device_id);
        if (auto saved = serialize_sync_state(lan.clipboard_sync->state_path, sync->durable);
            !saved) {
            sync->durable = std::move(kept);
            sync->pending_events = std::move(kept_pending);
            return std::unexpected(OperationError::failed(std::move(saved.error())));
        }
    }
    announce_mobile_sync_status(lan);
    return {};
}

}  // namespace qm
