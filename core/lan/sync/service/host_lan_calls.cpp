#include "core/lan/sync/service/host_lan_calls.h"

#include <span>
#include <utility>

#include "core/clipboard/write/service/host_clipboard_writer.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/process_mode.h"
#include "core/lan/sync/service/sync_clipboard_ledger.h"
#include "platform/api/clipboard.h"
#include "platform/api/platform.h"
#include "platform/api/system_info.h"

namespace qm {

HostLanCalls::HostLanCalls(const HostCore& host, std::weak_ptr<const HostServices> services)
    : host_(host_with_services(host, {})), services_(std::move(services)) {}

std::optional<std::string> HostLanCalls::computer_name_variable() const {
    if (!host_.platform || !host_.platform->system) {
        return std::nullopt;
    }
    return host_.platform->system->environment_variable("COMPUTERNAME");
}

std::optional<std::uint32_t> HostLanCalls::clipboard_sequence() const {
    const bool headless = host_.process_mode && host_.process_mode->is_headless_mode();
    if (headless || !host_.platform || !host_.platform->clipboard) {
        return std::nullopt;
    }
    return host_.platform->clipboard->sequence_number();
}

void HostLanCalls::clip_added(const ClipRecord& record) const {
    emit_clip_changed(*host_.state, std::span(&record, 1));
    host_.state->lock()->retention_cleanup_due = true;
    wake_maintenance(host_);
}

Expected<SyncAck, std::string> HostLanCalls::write_sync_event_to_clipboard(
    const std::shared_ptr<ClipboardSyncState>& sync, std::string_view event_id) const {
    const HostCore host = host_with_services(host_, services_);
    ClipboardSyncLedger ledger(sync);
    const ItemPayloadContext context = host_item_payload_context(host);
    return apply_sync_event_to_clipboard(ledger, host_clipboard_writer(host),
                                         clipboard_write_lock(host), event_id, context.conversions);
}

}  // namespace qm
