#pragma once
// The LAN status and the settings methods: the status line of the LAN page, the settings change,
// a new pairing code and forgetting a known device. Each runs on the calling thread under the LAN
// state lock (and, inside it, the listener-error slot's lock); none starts or stops the listener,
// which follows the settings on its own. A pairing code replaced by any of them is announced
// once the LAN state lock is released, so the page never keeps showing a code that is gone.

#include <string_view>

#include "core/lan/context/lan_context.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

// The failure of a port outside 1..65535 given as a non-negative integer.
inline constexpr std::string_view kLanPortOutOfRange = "端口必须在 1 到 65535 之间。";

// "lan.peers.changed" {"reason": "pairingCode"}: the current pairing code was replaced.
void announce_pairing_code_replaced(const LanContext& lan);

// Replaces an expired pairing code and announces it (the periodic round's part).
void renew_spent_lan_pairing_code(const LanContext& lan);

// lan.status.get: the status object (lan_status_json) with `running` from the listener's flag
// and `error` the failure the listener recorded for the configured port while sharing is on,
// else "". A spent pairing code is replaced (and announced) first, so the status never shows
// one. Never fails.
Json get_lan_status(const LanContext& lan);

// lan.config.update: params any of {enabled, deviceAlias, port, inboxFolder,
// maxIncomingFileSizeBytes, maxParallelDeliveries}; a member of another type is left alone, a
// port of 28766 is not taken. The settings are normalised and saved whatever was sent, and a
// change of `enabled` or `port` clears the listener's recorded failure. Answers the status after
// the change. Fails with kLanPortOutOfRange (before anything changes) or with the save's text,
// in which case the LAN state is as it was.
OperationResult<Json> update_lan_config(const LanContext& lan, const Json& params);

// lan.pairingCode.refresh: replaces the pairing code by a new one (the old one stops pairing at
// once), announces it and answers it as {code, expiresAtUtc, attemptsRemaining}. Nothing is
// saved.
Json refresh_lan_pairing_code(const LanContext& lan);

// lan.peer.forget: the device id is the first non-empty string of "id", "itemId", "endId", else
// "deviceId" ("deviceId is required." when none); forgets that device (forget_peer: one still
// heard stays as a discovered, unpaired row, so that it can be paired again at once) and saves
// the paired devices; {"ok": true} when there was one, else {"ok": false}.
// A failed save puts the peer table back and fails with the save's text.
OperationResult<Json> forget_lan_peer(const LanContext& lan, const Json& params);

}  // namespace qm
