/*
 * Plans and records the sending of LAN messages. The listing functions read stored payloads and
 * say which deliveries are due now and when the next one will be; a due delivery is then claimed,
 * which makes it "sending", and later marked delivered or failed. These edits go through
 * edit_lan_delivery and from there through rewrite_lan_message, which reads, changes and writes a
 * message under one store lock. The message status is derived anew with each such edit, while
 * canceling a message sets it directly.
 */
#include "core/lan/outbox/lan_delivery_edits.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/lan/protocol/lan_texts.h"
#include "core/model/tables/payload_tables.h"
#include "core/store/sqlite_statement.h"
#include "core/store/store_connection.h"
#include "core/store/store_error.h"
#include "core/store/store_execution.h"
#include "core/util/core_error.h"
#include "core/util/utf.h"

namespace qm {

namespace {

// The parameters are numbered, so the array passed with this statement holds the id first and the
// payload second, the reverse of their order in the text.
constexpr std::string_view kUpdatePayload = "UPDATE lan_message SET payload=?2 WHERE id=?1";

// A payload that does not parse gives none, and the listing functions then pass over that message.
// A repeated key is no error here; its last value counts.
std::optional<Json> parse_payload(std::string_view payload) {
    auto parsed = parse_json(payload, DuplicateKeys::KeepLast);
    if (!parsed) {
        return std::nullopt;
    }
    return std::move(*parsed);
}

// False when the key is missing or its value is no string, so callers need no checks of their own
// beyond knowing that they hold an object.
bool has_text(const Json& object, std::string_view key, std::string_view text) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() &&
           found->get_ref<const std::string&>() == text;
}

// Calls `visit` with each delivery of an outgoing message that waits to be sent (queued, or
// failed and to be tried again).
template <typename Visit>
void for_each_waiting_delivery(std::span<const std::string> payloads, Visit&& visit) {
    for (const std::string& payload : payloads) {
        const std::optional<Json> message = parse_payload(payload);
        if (!message || !message->is_object() || !has_text(*message, "direction", "outgoing")) {
            continue;
        }
        const auto deliveries = message->find("deliveries");
        if (deliveries == message->end() || !deliveries->is_array()) {
            continue;
        }
        for (const Json& delivery : *deliveries) {
            if (delivery.is_object() && (has_text(delivery, "status", "queued") ||
                                         has_text(delivery, "status", "failed"))) {
                visit(delivery);
            }
        }
    }
}

}  // namespace

// Doubles the wait with each attempt: counts 1, 2, 3 give 5, 10, 20 seconds and count 6 gives 160.
// Count 7 would give 5 << 6 = 320 and is cut to 300, as is every higher one. No count, zero or a
// negative one is treated as the first attempt.
std::int64_t lan_retry_delay_seconds(std::optional<std::int64_t> attempt_count) {
    // The exponent is the count less one, within 0..6 (computed without overflowing at the
    // ends of the range).
    const std::int64_t count = attempt_count.value_or(1);
    // Testing for 1 or less comes before the subtraction, which would overflow for the smallest
    // 64-bit value.
    const std::int64_t exponent = count <= 1 ? 0 : std::min<std::int64_t>(count - 1, 6);
    return std::min<std::int64_t>(5LL << exponent, 300);
}

// Gathers all due deliveries first and applies the limit after sorting, so the longest waiting
// ones are taken whichever message they belong to. With now at 100 and times 110, 100 and 90, the
// result is the ids of 90 and 100; a time equal to now is due.
std::vector<std::string> collect_due_lan_deliveries(std::span<const std::string> payloads,
                                                    Instant now, std::size_t limit) {
    struct Due {
        Instant at;
        std::string id;
    };
    std::vector<Due> due;
    for_each_waiting_delivery(payloads, [&](const Json& delivery) {
        // A time that does not read makes the delivery due before every readable one.
        Instant at = min_instant();
        at.seconds -= 1;
        if (const auto next = delivery.find("nextAttemptAtUtc");
            next != delivery.end() && next->is_string()) {
            if (auto read = parse_rfc3339(next->get_ref<const std::string&>())) {
                if (*read > now) {
                    return;
                }
                at = *read;
            }
        }
        // Without a text id the delivery could not be found again for an edit, so it is not
        // listed.
        if (const auto id = delivery.find("id"); id != delivery.end() && id->is_string()) {
            due.push_back({at, id->get<std::string>()});
        }
    });
    // Stable, so deliveries with the same time, such as those created together for one message,
    // keep the order of the payloads and of their arrays.
    std::ranges::stable_sort(due, {}, &Due::at);
    std::vector<std::string> ids;
    for (Due& entry : due) {
        if (ids.size() >= limit) {
            break;
        }
        ids.push_back(std::move(entry.id));
    }
    return ids;
}

// Finds the earliest time strictly after now, the counterpart to collect_due_lan_deliveries: what
// is due already, or has no readable time, is left to that function and does not count here. A
// delivery that failed for good still waits by its status, so the largest instant can be the
// answer when nothing earlier is planned.
std::optional<Instant> next_lan_delivery_attempt(std::span<const std::string> payloads,
                                                 Instant now) {
    std::optional<Instant> next;
    for_each_waiting_delivery(payloads, [&](const Json& delivery) {
        const auto at = delivery.find("nextAttemptAtUtc");
        if (at == delivery.end() || !at->is_string()) {
            return;
        }
        const auto read = parse_rfc3339(at->get_ref<const std::string&>());
        if (read && *read > now && (!next || *read < *next)) {
            next = *read;
        }
    });
    return next;
}

// Changes only the object passed in; the result tells the caller whether there is something to
// store. The time is set to now so that the delivery is due at once, and attemptCount stays, so
// the interrupted attempt still counts.
bool requeue_interrupted_lan_deliveries(Json& message, Instant now) {
    if (!message.is_object()) {
        return false;
    }
    const auto deliveries = message.find("deliveries");
    if (deliveries == message.end() || !deliveries->is_array()) {
        return false;
    }
    bool changed = false;
    for (Json& delivery : *deliveries) {
        if (delivery.is_object() && has_text(delivery, "status", "sending")) {
            delivery["status"] = "queued";
            delivery["lastError"] = lan_ui_text(lan_texts::kSendInterrupted);
            delivery["nextAttemptAtUtc"] = format_rfc3339_utc(now);
            changed = true;
        }
    }
    if (changed) {
        derive_lan_message_status(message);
    }
    return changed;
}

// Has three outcomes: an error text when reading, parsing or writing fails, an empty optional when
// `change` declines, and the message as stored when it was written.
Expected<std::optional<Json>, std::string> rewrite_lan_message(Guarded<StoreConnection>& store,
                                                               std::string_view message_id,
                                                               const LanMessageChange& change) {
    // Held until the function returns, so no other user of this guarded store can write between
    // the read and the update and have its change overwritten. `change` runs under this lock too,
    // so it must not lock the same store itself.
    auto connection = store.lock();
    Result<std::string> payload = select_lan_message_payload(*connection, message_id);
    if (!payload) {
        // A message that is gone (removed with the history meanwhile) is said in the user's
        // words; other store failures keep the store's text.
        if (payload.error() == to_core_error(store_no_rows_error()))
            return std::unexpected(lan_ui_text(lan_texts::kMessageGone));
        return std::unexpected(display_core_error(payload.error()));
    }
    Result<Json> message = parse_json(*payload, DuplicateKeys::KeepLast);
    if (!message) {
        return std::unexpected(display_core_error(message.error()));
    }
    // Whatever `change` did to the object before declining is dropped with this local copy, and
    // the row stays as it was.
    if (!change(*message)) {
        return std::optional<Json>();
    }
    const std::array<SqlValue, 2> params = {std::string(message_id), dump_json_compact(*message)};
    if (auto written = execute_store_statement(*connection, kUpdatePayload, params); !written) {
        return std::unexpected(display_store_error(written.error()));
    }
    return std::optional<Json>(std::move(*message));
}

// Stops every delivery that has not arrived yet, including one that is "sending" at the moment,
// and leaves delivered ones untouched. A message without a deliveries array is still marked
// canceled.
Expected<void, std::string> cancel_stored_lan_message(Guarded<StoreConnection>& store,
                                                      std::string_view message_id) {
    // Declining the change only says that nothing was written. This marker carries the reason out
    // of the callback, so that the missing id becomes an error and not a silent success.
    bool without_id = false;
    auto rewritten = rewrite_lan_message(store, message_id, [&without_id](Json& message) {
        // A payload without its text id is refused as saving a message refuses it.
        const auto id = message.is_object() ? message.find("id") : message.end();
        if (!message.is_object() || id == message.end() || !id->is_string()) {
            without_id = true;
            return false;
        }
        if (const auto deliveries = message.find("deliveries");
            deliveries != message.end() && deliveries->is_array()) {
            for (Json& delivery : *deliveries) {
                if (delivery.is_object() && !has_text(delivery, "status", "delivered")) {
                    delivery["status"] = "canceled";
                    delivery["lastError"] = kLanSendCanceled;
                    delivery["nextAttemptAtUtc"] = format_rfc3339_utc(max_instant());
                }
            }
        }
        // Set directly and not derived: one delivered and one canceled delivery would derive to
        // "partial", but the message as a whole is to read as canceled.
        message["status"] = "canceled";
        return true;
    });
    if (!rewritten) {
        return std::unexpected(std::move(rewritten.error()));
    }
    if (without_id) {
        return std::unexpected(std::string(kLanMessageIdMissing));
    }
    return {};
}

// The common path of the edits below. An id without a colon, a missing message or delivery, a
// store failure and a declined change all give none, so the caller learns only that nothing was
// stored.
std::optional<Json> edit_lan_delivery(Guarded<StoreConnection>& store, std::string_view delivery_id,
                                      const LanDeliveryChange& change) {
    const std::optional<LanDeliveryIdParts> parts = split_lan_delivery_id(delivery_id);
    if (!parts) {
        return std::nullopt;
    }
    auto edited = rewrite_lan_message(store, parts->message_id, [&](Json& message) {
        Json* delivery = find_lan_delivery(message, delivery_id);
        if (delivery == nullptr || !change(*delivery)) {
            return false;
        }
        // Must follow the change, since it reads the status word that the change has just set.
        derive_lan_message_status(message);
        return true;
    });
    // The outer test is for a failure, the inner one for a declined change; only past both is
    // there a message to take out.
    if (!edited || !*edited) {
        return std::nullopt;
    }
    return std::move(**edited);
}

// Takes a delivery for sending. The status test and the change to "sending" happen under one store
// lock, so of two callers with the same id only the first succeeds and the other gets none. The
// planned time is not looked at here; choosing what is due is up to collect_due_lan_deliveries.
std::optional<Json> claim_lan_delivery(Guarded<StoreConnection>& store,
                                       std::string_view delivery_id) {
    return edit_lan_delivery(store, delivery_id, [](Json& delivery) {
        if (!has_text(delivery, "status", "queued") && !has_text(delivery, "status", "failed")) {
            return false;
        }
        // A missing or unreadable count starts from 0, so the first claim stores 1. A count
        // already at the largest 64-bit value stays there instead of overflowing.
        std::int64_t attempts = 0;
        if (const auto count = delivery.find("attemptCount"); count != delivery.end()) {
            attempts = integer_in_range<std::int64_t>(*count).value_or(0);
        }
        delivery["attemptCount"] = attempts == INT64_MAX ? attempts : attempts + 1;
        delivery["status"] = "sending";
        delivery["lastError"] = "";
        return true;
    });
}

std::optional<Json> mark_lan_delivery_delivered(Guarded<StoreConnection>& store,
                                                std::string_view delivery_id, Instant received_at,
                                                std::int64_t total_bytes) {
    return edit_lan_delivery(store, delivery_id, [&](Json& delivery) {
        delivery["status"] = "delivered";
        delivery["deliveredAtUtc"] = format_rfc3339_utc(received_at);
        delivery["lastError"] = "";
        // A delivered delivery has no next attempt: null, not a time standing for never.
        delivery["nextAttemptAtUtc"] = nullptr;
        // Set to the full size, so the progress reads as complete whatever was last recorded.
        delivery["transferredBytes"] = total_bytes;
        return true;
    });
}

// Plans another try: "failed" still counts as waiting, so the delivery becomes due again once the
// delay has passed. The delay runs from the moment the failure is recorded, not from the start of
// the attempt.
std::optional<Json> mark_lan_delivery_failed(Guarded<StoreConnection>& store,
                                             std::string_view delivery_id,
                                             std::string_view error_text,
                                             std::int64_t delay_seconds) {
    return edit_lan_delivery(store, delivery_id, [&](Json& delivery) {
        Instant next = now_utc();
        next.seconds += delay_seconds;
        delivery["status"] = "failed";
        delivery["lastError"] = std::string(error_text);
        delivery["nextAttemptAtUtc"] = format_rfc3339_utc(next);
        return true;
    });
}

// Keeps the status "failed" but plans the next attempt at the largest instant, which is what holds
// the delivery back from collect_due_lan_deliveries. claim_lan_delivery looks at the status alone
// and would still take it.
std::optional<Json> mark_lan_delivery_failed_for_good(Guarded<StoreConnection>& store,
                                                      std::string_view delivery_id,
                                                      std::string_view error_text) {
    return edit_lan_delivery(store, delivery_id, [&](Json& delivery) {
        delivery["status"] = "failed";
        delivery["lastError"] = std::string(error_text);
        delivery["nextAttemptAtUtc"] = format_rfc3339_utc(max_instant());
        return true;
    });
}

// There is no status word of its own for this state, so it is recognized by the planned time. This
// relies on the largest instant coming back unchanged after being formatted and parsed; a failed
// delivery with any other time is still to be retried.
bool lan_delivery_failed_for_good(const Json& delivery) {
    if (!delivery.is_object() || !has_text(delivery, "status", "failed")) {
        return false;
    }
    const auto next = delivery.find("nextAttemptAtUtc");
    if (next == delivery.end() || !next->is_string()) {
        return false;
    }
    const auto read = parse_rfc3339(next->get_ref<const std::string&>());
    return read && *read == max_instant();
}

// Counts UTF-8 characters, not bytes, so a cut never splits a character of well-formed text. For
// "aéb" and a count of 2 the first round takes one byte and the second takes "é" with its
// continuation byte, giving "aé" in three bytes. Shorter text comes back whole, and a count of 0
// gives an empty one.
std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
        // Skip the continuation bytes of the character that starts here.
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            ++at;
        }
    }
    return std::string(text.substr(0, at));
}

}  // namespace qm
