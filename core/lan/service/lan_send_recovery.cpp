#include "core/lan/service/lan_send_recovery.h"

#include <optional>
#include <string>
#include <vector>

#include "core/lan/context/lan_context.h"
#include "core/lan/outbox/lan_delivery_edits.h"
#include "core/model/tables/payload_tables.h"
#include "core/store/store_connection.h"

namespace qm {

namespace {

std::vector<std::string> interrupted_message_ids(const std::vector<std::string>& payloads) {
    std::vector<std::string> ids;
    const Instant now = now_utc();
    for (const std::string& payload : payloads) {
        auto parsed = parse_json(payload, DuplicateKeys::KeepLast);
        if (!parsed || !parsed->is_object()) {
            continue;
        }
        const auto id = parsed->find("id");
        if (id != parsed->end() && id->is_string() &&
            requeue_interrupted_lan_deliveries(*parsed, now)) {
            ids.push_back(id->get<std::string>());
        }
    }
    return ids;
}

}  // namespace

void recover_interrupted_lan_sends(const LanContext& lan) {
    const SharedStore store = lan.store;
    if (!store) {
        return;
    }
    Result<std::vector<std::string>> payloads = [&] {
        auto connection = store->lock();
        return select_table_payloads(*connection, "lan_message");
    }();
    if (!payloads) {
        return;
    }
    // Each message is read again and rewritten under one hold of the store lock, so that a
    // change another thread made since the first read (a cancel, a mark-as-read) is kept.
    for (const std::string& id : interrupted_message_ids(*payloads)) {
        (void)rewrite_lan_message(*store, id, [](Json& message) {
            return requeue_interrupted_lan_deliveries(message, now_utc());
        });
    }
}

}  // namespace qm
