#include "core/lan/sync/checks/sync_acceptance.h"

#include <algorithm>
#include <utility>

#include "core/lan/peers/peer_registry.h"
#include "core/lan/protocol/lan_protocol.h"
#include "core/lan/sync/checks/sync_event_checks.h"
#include "core/util/hash.h"

namespace qm {
namespace {

std::unexpected<std::string> refuse_upload(std::string_view message) {
    return std::unexpected(std::string(message));
}

SyncAcceptOutcome answered(const SyncEvent& event, SyncAck ack) {
    return SyncAcceptOutcome{.event_id = event.event_id, .ack = std::move(ack)};
}

// The highest sequence number seen from the device: its high-water mark or a pending event's.
std::uint64_t highest_seen_sequence(const ClipboardSyncFields& state, std::string_view device) {
    std::uint64_t highest = 0;
    if (const auto mark = state.durable.high_water.find(std::string(device));
        mark != state.durable.high_water.end()) {
        highest = mark->second;
    }
    for (const auto& [id, pending] : state.pending_events) {
        if (pending.event.origin_device_id == device) {
            highest = std::max(highest, pending.event.origin_seq);
        }
    }
    return highest;
}

}  // namespace

Expected<std::string, std::string> authenticate_sync_request(
    const ClipboardSyncFields& state, std::optional<std::string_view> device_header,
    std::optional<std::string_view> authorization) {
    if (!device_header) {
        return refuse_upload(kSyncDeviceHeaderMissingMessage);
    }
    if (!authorization || !authorization->starts_with(kSyncBearerPrefix)) {
        return refuse_upload(kSyncBearerMissingMessage);
    }
    const std::string_view token = authorization->substr(kSyncBearerPrefix.size());
    if (auto valid = validate_pairing_token(token); !valid) {
        return std::unexpected(std::move(valid).error());
    }
    if (!state.durable.enabled) {
        return refuse_upload(kSyncDisabledMessage);
    }
    const auto client = state.durable.clients.find(std::string(*device_header));
    if (client == state.durable.clients.end()) {
        return refuse_upload(kSyncClientNotPairedMessage);
    }
    if (!secure_text_equals(sha256_hex(token), client->second.token_hash)) {
        return refuse_upload(kSyncCredentialsMessage);
    }
    return std::string(*device_header);
}

Expected<SyncAcceptOutcome, std::string> accept_validated_sync_event(
    std::string_view desktop_id, ClipboardSyncFields& state, SyncEvent event,
    std::optional<std::string_view> device_header, std::optional<std::string_view> authorization,
    std::optional<std::uint32_t> clipboard_sequence, std::chrono::steady_clock::time_point now) {
    QM_ASSIGN_OR_RETURN(const std::string device,
                        authenticate_sync_request(state, device_header, authorization));
    if (device != event.origin_device_id) {
        return refuse_upload(kSyncOriginMismatchMessage);
    }
    std::optional<std::string> token_hash;
    if (const auto client = state.durable.clients.find(device);
        client != state.durable.clients.end()) {
        token_hash = client->second.token_hash;
    }
    if (!state.durable.enabled || !state.durable.receive_enabled) {
        return refuse_upload(kSyncReceiveDisabledMessage);
    }
    if (event.origin_device_id == desktop_id) {
        return answered(event, build_sync_ack(event.event_id, SyncAckStatus::kSuperseded));
    }

    // A re-sent event gets the answer it got the first time; a reused identity is refused.
    const auto receipt =
        std::find_if(state.durable.receipts.begin(), state.durable.receipts.end(),
                     [&](const SyncReceipt& r) { return r.event_id == event.event_id; });
    if (receipt != state.durable.receipts.end()) {
        if (receipt->event_hash != sync_event_hash(event)) {
            return refuse_upload(kSyncEventReusedMessage);
        }
        return answered(event, receipt->ack);
    }

    std::erase_if(state.pending_events, [&](const auto& entry) {
        return now - entry.second.accepted_at >= kSyncPendingLifetime;
    });

    if (const auto pending = state.pending_events.find(event.event_id);
        pending != state.pending_events.end()) {
        if (!(pending->second.event == event)) {
            return refuse_upload(kSyncEventReusedMessage);
        }
        if (pending->second.applied) {
            return answered(event, build_sync_ack(event.event_id, SyncAckStatus::kAccepted));
        }
        return SyncAcceptOutcome{.event_id = event.event_id,
                                 .awaiting_image = event.kind == SyncEventKind::kImage};
    }

    if (event.origin_seq <= highest_seen_sequence(state, event.origin_device_id)) {
        return answered(event, build_sync_ack(event.event_id, SyncAckStatus::kSuperseded));
    }
    if (state.pending_events.size() >= kMaxPendingSyncEvents) {
        return refuse_upload(kSyncTooManyPendingMessage);
    }

    state.acceptance_counter += 1;
    SyncAcceptOutcome outcome{.event_id = event.event_id,
                              .awaiting_image = event.kind == SyncEventKind::kImage};
    std::string key = event.event_id;
    state.pending_events.insert_or_assign(std::move(key),
                                          PendingSyncEvent{
                                              .event = std::move(event),
                                              .token_hash = std::move(token_hash),
                                              .clipboard_sequence = clipboard_sequence,
                                              .accepted_at = now,
                                              .generation = state.generation,
                                              .acceptance_number = state.acceptance_counter,
                                          });
    return outcome;
}

}  // namespace qm
