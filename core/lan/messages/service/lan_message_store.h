#pragma once
// Stored LAN messages on the host: writing a message row, reading one back, and what a delivery
// run records as it goes (progress, changes), each announced with "lan.share.changed".
// The store lock and the HostState lock are never held together: the store is locked for one
// read or one read-change-write, the HostState lock only while an event is queued.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/lan/context/lan_context.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

inline constexpr std::string_view kLanShareChangedEvent = "lan.share.changed";
// Progress is written back once it grew by this much since the last write (or reached the
// run's total).
inline constexpr std::int64_t kLanProgressWriteStep = 1048576;

// Inserts the message's row (conversation_id from its "conversationId" when that is a string,
// else "all"; created_at now) or, when a row with its id exists, rewrites only its payload.
// Fails with "LAN message id missing" when the message is not an object with a string "id",
// and with the store error's text ("sqlite: ...") when the store fails.
Expected<void, std::string> save_lan_message(const LanContext& lan, const Json& message);

// The stored message with that id, parsed; none when there is no row, the store fails or the
// text is not JSON.
std::optional<Json> load_lan_message_json(const LanContext& lan, std::string_view message_id);

// One delivery run's progress state.
struct LanDeliveryProgress {
    std::int64_t total = 0;            // the run's total attachment bytes
    std::int64_t last_persisted = -1;  // the count last written back
    LanContext lan;
    std::string delivery_id;
};

// Records that `transferred` attachment bytes of the run are sent: when that is the run's total
// (floored at 0) or at least 1 MiB above the last written count, writes it as the delivery's
// transferredBytes (re-deriving the message status) and queues {"deliveryId", "transferred"};
// otherwise does nothing. A missing row, payload or delivery and store errors only skip the
// write.
void record_lan_delivery_progress(LanDeliveryProgress& progress, std::int64_t transferred);

// Queues {"deliveryId", "messageId", "conversationId", "message"} with the stored message (null
// when there is none; conversationId "all" when the message has no such key).
void publish_lan_delivery_change(const LanContext& lan, std::string_view delivery_id,
                                 std::string_view message_id);

// Takes the HostState lock and queues "lan.share.changed" with the payload (the payload
// builders are in core/lan/model/lan_message.h).
void emit_lan_share_changed(const LanContext& lan, Json payload);

}  // namespace qm
