/*
 * Reads and writes LAN messages as compact JSON text in the store and queues a change event as a
 * delivery moves on. Progress goes through a threshold first, then into the delivery inside the
 * stored message, then out as an event. Every function that touches the store takes its lock
 * itself and lets go of it before an event is queued, so callers must not already hold that lock.
 */
#include "core/lan/messages/service/lan_message_store.h"

#include <array>
#include <limits>
#include <utility>

#include "core/lan/context/lan_context.h"
#include "core/lan/model/lan_message.h"
#include "core/model/tables/payload_tables.h"
#include "core/store/store_execution.h"

namespace qm {

namespace {

constexpr std::string_view kUpdatePayload = "UPDATE lan_message SET payload=?2 WHERE id=?1";

StoreResult<std::uint64_t> update_payload(StoreConnection& store, std::string_view id,
                                          std::string payload) {
    const std::array<SqlValue, 2> params{SqlValue(std::string(id)), SqlValue(std::move(payload))};
    return execute_store_statement(store, kUpdatePayload, params);
}

// Returns a - b, clamped to the int64 range. Subtraction can only overflow upwards when b is
// negative, so the sign of b picks the limit: the largest int64 minus -1 stays at the largest
// int64.
std::int64_t saturating_difference(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return difference;
}

// Writes the delivery's transferredBytes into the stored message; nothing when the row, the
// payload or the delivery is missing or the store fails.
void store_progress(const LanContext& lan, const std::string& message_id,
                    std::string_view delivery_id, std::int64_t transferred) {
    // Held until the function returns, so no other holder of the lock can change the payload
    // between this read and the write below, which replaces the whole text.
    auto store = lan.store->lock();
    auto payload = select_lan_message_payload(*store, message_id);
    if (!payload) {
        return;
    }
    auto message = parse_json(*payload, DuplicateKeys::KeepLast);
    if (!message) {
        return;
    }
    // Points into the parsed message, so setting the field through it changes the document that is
    // dumped below.
    Json* delivery = find_lan_delivery(*message, delivery_id);
    if (delivery == nullptr) {
        return;
    }
    (*delivery)["transferredBytes"] = transferred;
    // Must follow the new byte count and precede the dump, or the stored status would lag behind
    // the delivery.
    derive_lan_message_status(*message);
    (void)update_payload(*store, message_id, dump_json_compact(*message));
}

}  // namespace

Expected<void, std::string> save_lan_message(const LanContext& lan, const Json& message) {
    if (!message.is_object()) {
        return std::unexpected(std::string(kLanMessageIdMissing));
    }
    const auto id = message.find("id");
    if (id == message.end() || !id->is_string()) {
        return std::unexpected(std::string(kLanMessageIdMissing));
    }
    const auto& message_id = id->get_ref<const std::string&>();
    const auto conversation = message.find("conversationId");
    const std::string conversation_id = conversation != message.end() && conversation->is_string()
                                            ? conversation->get<std::string>()
                                            : std::string(kLanAllConversation);

    // One lock spans the count and the write, so two saves of the same new id cannot both see no
    // row and both insert.
    auto store = lan.store->lock();
    const auto exists = count_lan_message(*store, message_id);
    if (!exists) {
        return std::unexpected(display_core_error(exists.error()));
    }
    std::string payload = dump_json_compact(message);
    if (*exists) {
        const auto updated = update_payload(*store, message_id, std::move(payload));
        if (!updated) {
            return std::unexpected(display_core_error(to_core_error(updated.error())));
        }
        return {};
    }
    const auto inserted = insert_lan_message_row(*store, message_id, conversation_id, payload);
    if (!inserted) {
        return std::unexpected(display_core_error(inserted.error()));
    }
    return {};
}

std::optional<Json> load_lan_message_json(const LanContext& lan, std::string_view message_id) {
    std::string payload;
    {
        // The inner scope releases the store before the text is parsed.
        auto store = lan.store->lock();
        auto selected = select_lan_message_payload(*store, message_id);
        if (!selected) {
            return std::nullopt;
        }
        payload = std::move(*selected);
    }
    auto message = parse_json(payload, DuplicateKeys::KeepLast);
    if (!message) {
        return std::nullopt;
    }
    return std::move(*message);
}

void record_lan_delivery_progress(LanDeliveryProgress& progress, std::int64_t transferred) {
    const std::int64_t total = std::max<std::int64_t>(progress.total, 0);
    const std::int64_t step = saturating_difference(transferred, progress.last_persisted);
    // With a total of 3000000 and nothing written yet (-1), 1048574 gives a step of 1048575 and is
    // skipped, while 1048575 gives 1048576 and is written. The final 3000000 passes by equality,
    // however small its step.
    if (transferred != total && step < kLanProgressWriteStep) {
        return;
    }
    // Moves on even if the write below fails, so a failed write is not retried before the next
    // step or the total.
    progress.last_persisted = transferred;
    // An id that does not split skips only the store; the event is still queued.
    if (const auto parts = split_lan_delivery_id(progress.delivery_id)) {
        store_progress(progress.lan, parts->message_id, progress.delivery_id, transferred);
    }
    emit_lan_share_changed(progress.lan,
                           lan_delivery_progress_payload(progress.delivery_id, transferred));
}

void publish_lan_delivery_change(const LanContext& lan, std::string_view delivery_id,
                                 std::string_view message_id) {
    // The message is loaded while the arguments are built, so the store lock is already released
    // when the event is queued.
    emit_lan_share_changed(lan,
                           lan_delivery_change_payload(delivery_id, message_id,
                                                       load_lan_message_json(lan, message_id)));
}

void emit_lan_share_changed(const LanContext& lan, Json payload) {
    emit_lan_event(lan, std::string(kLanShareChangedEvent), std::move(payload));
}

}  // namespace qm
