#include "core/lan/service/lan_settings_methods.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/lan/context/lan_context.h"
#include "core/lan/context/lan_host_calls.h"
#include "core/lan/identity/lan_identity.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/peers/peer_registry.h"
#include "core/lan/protocol/lan_pairing_code.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/lan/settings/lan_settings.h"
#include "core/util/json_params.h"
#include "core/util/text.h"

namespace qm {

namespace {

// COMPUTERNAME as the alias rule reads it, from the host's operating system.
std::optional<std::string> host_computer_name(const LanContext& lan) {
    return lan_computer_name(lan.host->computer_name_variable());
}

// A port given as a non-negative JSON integer that no port can be: 0 or above 65535.
bool port_out_of_range(const Json& params) {
    const Json* port = json_member(params, "port");
    if (port == nullptr) {
        return false;
    }
    if (port->is_number_unsigned()) {
        const auto value = port->get<std::uint64_t>();
        return value == 0 || value > 65535;
    }
    if (port->is_number_integer()) {
        const auto value = port->get<std::int64_t>();
        return value == 0 || value > 65535;
    }
    return false;
}

// One member of a settings change and the JSON type it takes.
struct LanSettingMember {
    std::string_view key;
    bool (*takes)(const Json&);
    LanText refusal;
};

bool is_boolean(const Json& value) {
    return value.is_boolean();
}
bool is_text(const Json& value) {
    return value.is_string();
}
bool is_integer(const Json& value) {
    return value.is_number_integer();
}

constexpr LanSettingMember kLanSettingMembers[] = {
    {"enabled", &is_boolean, {"enabled 必须是 true 或 false。", "enabled must be true or false."}},
    {"deviceAlias", &is_text, {"deviceAlias 必须是文本。", "deviceAlias must be a text."}},
    {"inboxFolder", &is_text, {"inboxFolder 必须是文本。", "inboxFolder must be a text."}},
    {"maxIncomingFileSizeBytes",
     &is_integer,
     {"maxIncomingFileSizeBytes 必须是整数。", "maxIncomingFileSizeBytes must be an integer."}},
    {"maxParallelDeliveries",
     &is_integer,
     {"maxParallelDeliveries 必须是整数。", "maxParallelDeliveries must be an integer."}},
};

// Why a settings change is refused before anything changes, in the UI language: a member of
// another type than it takes, null aside (it would be passed over while the reply said the
// settings were saved), or a port that is no port (not an integer from 1 to 65535) or the one
// never taken.
std::optional<std::string> lan_settings_change_refusal(const Json& params) {
    if (!params.is_object()) {
        return std::nullopt;
    }
    for (const LanSettingMember& member : kLanSettingMembers) {
        // null stands for a member left as it is: the LAN page sends it for what the status
        // did not hold.
        const Json* value = json_member(params, member.key);
        if (value != nullptr && !value->is_null() && !member.takes(*value)) {
            return lan_ui_text(member.refusal);
        }
    }
    if (const Json* port = json_member(params, "port"); port != nullptr && !port->is_null()) {
        const auto number = integer_in_range<std::uint16_t>(*port);
        if (!number || *number == 0 || port_out_of_range(params)) {
            return lan_ui_text(lan_texts::kPortOutOfRange);
        }
        if (*number == kReservedLanPort) {
            return lan_ui_text({"端口 28766 保留给其他用途，不能使用。",
                                "The port 28766 is reserved and cannot be used."});
        }
    }
    return std::nullopt;
}

// Applies the members of a settings change that have their type; others leave their setting.
void apply_lan_settings_change(LanSettings& settings, const Json& params,
                               const std::optional<std::string>& computer_name) {
    if (const auto enabled = bool_member(params, "enabled")) {
        settings.enabled = *enabled;
    }
    if (const auto alias = string_member_view(params, "deviceAlias")) {
        settings.device_alias = normalize_device_alias(*alias, computer_name);
    }
    // Ports outside 1..65535 were refused before; 28766 is never taken.
    if (const auto port = integer_member<std::uint16_t>(params, "port");
        port && *port != kReservedLanPort) {
        settings.port = *port;
    }
    if (const auto inbox = string_member_view(params, "inboxFolder")) {
        settings.inbox_folder = std::string(trim_unicode(*inbox));
    }
    // Taken as given: normalize_lan_settings then reads a limit below 1 as the settings file's
    // reader does (2 GiB), where one byte would refuse nearly every file.
    if (const auto limit = integer_member<std::int64_t>(params, "maxIncomingFileSizeBytes")) {
        settings.max_incoming_file_size_bytes = *limit;
    }
    if (const auto parallel = integer_member<std::int64_t>(params, "maxParallelDeliveries")) {
        settings.max_parallel_deliveries = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(*parallel, kMinParallelDeliveries, kMaxParallelDeliveries));
    }
}

// The device id of a forget request: the item id, else "deviceId", each only as a non-empty
// string and exactly as sent.
std::optional<std::string> requested_device_id(const Json& params) {
    for (const std::string_view key : {"id", "itemId", "endId", "deviceId"}) {
        if (auto id = non_empty_string_member(params, key)) {
            return id;
        }
    }
    return std::nullopt;
}

}  // namespace

void announce_pairing_code_replaced(const LanContext& lan) {
    emit_lan_event(lan, "lan.peers.changed", Json{{"reason", "pairingCode"}});
}

void renew_spent_lan_pairing_code(const LanContext& lan) {
    if (renew_expired_pairing_code(lan.state->lock()->pairing_code)) {
        announce_pairing_code_replaced(lan);
    }
}

Json get_lan_status(const LanContext& lan) {
    const bool running = lan.listener_running && lan.listener_running->load();
    Json status;
    bool replaced = false;
    // The status names the device: its id is made, when it is not there yet, outside the lock.
    prepare_lan_identity(*lan.state);
    {
        auto lan_state = lan.state->lock();
        replaced = renew_expired_pairing_code(lan_state->pairing_code);
        status = lan_status_json(*lan_state, running);
        if (lan_state->settings.enabled && lan.listener_error) {
            // Lock order: the LAN state, then the listener-error slot.
            auto failure = lan.listener_error->lock();
            if (failure->error && failure->port == lan_state->settings.port) {
                status["error"] = *failure->error;
            }
        }
    }
    if (replaced) {
        announce_pairing_code_replaced(lan);
    }
    return status;
}

OperationResult<Json> update_lan_config(const LanContext& lan, const Json& params) {
    if (auto refusal = lan_settings_change_refusal(params)) {
        return std::unexpected(OperationError::invalid_params(std::move(*refusal)));
    }
    const std::optional<std::string> computer_name = host_computer_name(lan);
    bool sharing_changed = false;
    {
        auto lan_state = lan.state->lock();
        const LanSettings before = lan_state->settings;
        LanSettings changed = before;
        if (params.is_object()) {
            apply_lan_settings_change(changed, params, computer_name);
        }
        normalize_lan_settings(changed, computer_name);
        // The state only takes the settings once they are saved, so a failed save leaves it as
        // it was.
        if (auto saved = save_lan_settings(changed, lan_settings_path(lan_state->peers_file));
            !saved) {
            return std::unexpected(OperationError::failed(std::move(saved.error())));
        }
        lan_state->settings = changed;
        lan_state->settings_changed->notify();
        if ((changed.enabled != before.enabled || changed.port != before.port) &&
            lan.listener_error) {
            // A failure of the old configuration is no longer reported; its port stays.
            lan.listener_error->lock()->error.reset();
        }
        sharing_changed = changed.enabled != before.enabled ||
                          changed.max_parallel_deliveries != before.max_parallel_deliveries;
    }
    if (sharing_changed && lan.outbox) {
        // The outbox sleeps while sharing is off or its workers are all busy: it looks at the
        // stored deliveries again under the new settings (an empty id only wakes it).
        (void)lan.outbox->send(std::string());
    }
    return get_lan_status(lan);
}

Json refresh_lan_pairing_code(const LanContext& lan) {
    Json code;
    {
        auto lan_state = lan.state->lock();
        lan_state->pairing_code = create_pairing_code();
        code = pairing_code_json(lan_state->pairing_code);
    }
    announce_pairing_code_replaced(lan);
    return code;
}

OperationResult<Json> forget_lan_peer(const LanContext& lan, const Json& params) {
    const std::optional<std::string> device_id = requested_device_id(params);
    if (!device_id) {
        return std::unexpected(OperationError::invalid_params("deviceId is required."));
    }
    auto lan_state = lan.state->lock();
    auto kept = lan_state->peers;
    auto kept_same_id = lan_state->same_id_peers;
    // An unknown id still writes the list, as a removal would.
    const bool known = forget_peer(*lan_state, *device_id, now_utc());
    if (auto saved = save_paired_devices(*lan_state); !saved) {
        lan_state->peers = std::move(kept);
        lan_state->same_id_peers = std::move(kept_same_id);
        return std::unexpected(OperationError::failed(std::move(saved.error())));
    }
    return Json{{"ok", known}};
}

}  // namespace qm
