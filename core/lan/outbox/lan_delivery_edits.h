#pragma once
// The outbox's work on stored LAN messages below the host: delivery ids, the retry delay, the
// due scan over the stored payloads, and the delivery edits, each of which reads the message,
// changes one delivery, derives the message status and writes the whole payload back under one
// hold of the store lock, so that edits of different deliveries of a message never undo each
// other.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/lan/model/lan_message.h"
#include "core/util/expected.h"
#include "core/util/guarded.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace qm {

struct StoreConnection;

// Seconds until the next attempt after a failed one: 5 s doubled per earlier attempt up to
// 300 s (attempt count 1 -> 5, 2 -> 10, ..., 6 -> 160, 7 and more -> 300); a missing count
// counts as 1.
std::int64_t lan_retry_delay_seconds(std::optional<std::int64_t> attempt_count);

// The ids of the outgoing deliveries that are "queued" or "failed" and due at `now`, earliest
// due first (a missing or unreadable "nextAttemptAtUtc" is due before every readable time; equal
// times keep the payloads' order), at most `limit` of them. Payloads that are not JSON are
// passed over.
std::vector<std::string> collect_due_lan_deliveries(std::span<const std::string> payloads,
                                                    Instant now, std::size_t limit);

// The earliest "nextAttemptAtUtc" after `now` among the outgoing deliveries that are "queued" or
// "failed": when the next of them comes due. None when no such delivery waits for a later time
// (a delivery without a readable time is due already).
std::optional<Instant> next_lan_delivery_attempt(std::span<const std::string> payloads,
                                                 Instant now);

// Puts every delivery left "sending" back to "queued" (lastError "上次发送被中断，已自动重试",
// nextAttemptAtUtc `now`) and derives the message status again; true when one changed.
bool requeue_interrupted_lan_deliveries(Json& message, Instant now);

// Changes a stored message in place. Returns false to write nothing.
using LanMessageChange = std::function<bool(Json& message)>;

// Reads the stored message, applies `change` and writes the payload back, all under one hold of
// the store lock, so that no other writer's change falls between the read and the write. The
// written message; none when `change` declined; the store's text when the row is missing or
// cannot be read or written, the JSON reader's when the payload does not parse.
Expected<std::optional<Json>, std::string> rewrite_lan_message(Guarded<StoreConnection>& store,
                                                               std::string_view message_id,
                                                               const LanMessageChange& change);

// Marks a stored message canceled: every delivery not "delivered" becomes "canceled" with
// lastError "已取消" and is never due again; the message status becomes "canceled" whatever its
// deliveries say. Fails as rewrite_lan_message does.
Expected<void, std::string> cancel_stored_lan_message(Guarded<StoreConnection>& store,
                                                      std::string_view message_id);

// Changes one delivery of a stored message in place. Returns false to write nothing.
using LanDeliveryChange = std::function<bool(Json& delivery)>;

// The delivery edit: under the store lock reads the message of the delivery id, finds the first
// delivery object with that id, applies `change`, derives the message status and writes the
// payload back. The edited message, or none when nothing was written (no ":", no row, not JSON,
// no such delivery, the change declined, the statement failed).
std::optional<Json> edit_lan_delivery(Guarded<StoreConnection>& store, std::string_view delivery_id,
                                      const LanDeliveryChange& change);

// The claim of a run: a "queued" or "failed" delivery becomes "sending" with attemptCount + 1
// and an empty lastError; none for any other status.
std::optional<Json> claim_lan_delivery(Guarded<StoreConnection>& store,
                                       std::string_view delivery_id);

// "delivered" at `received_at`, lastError "", no next attempt (nextAttemptAtUtc null),
// transferredBytes the total.
std::optional<Json> mark_lan_delivery_delivered(Guarded<StoreConnection>& store,
                                                std::string_view delivery_id, Instant received_at,
                                                std::int64_t total_bytes);

// "failed" with the error text and no next attempt (due never, as a canceled delivery): a
// refusal no retry of the message as sent can overcome.
std::optional<Json> mark_lan_delivery_failed_for_good(Guarded<StoreConnection>& store,
                                                      std::string_view delivery_id,
                                                      std::string_view error_text);

// Whether a stored delivery failed for good: "failed" and due never.
bool lan_delivery_failed_for_good(const Json& delivery);

// "failed" with the error text, due again `delay_seconds` from now.
std::optional<Json> mark_lan_delivery_failed(Guarded<StoreConnection>& store,
                                             std::string_view delivery_id,
                                             std::string_view error_text,
                                             std::int64_t delay_seconds);

// The first `count` Unicode characters of a text (all of it when shorter).
std::string first_characters(std::string_view text, std::size_t count);

}  // namespace qm
