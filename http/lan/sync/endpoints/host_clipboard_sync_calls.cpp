#include "http/lan/sync/endpoints/host_clipboard_sync_calls.h"

#include <utility>

#include "core/lan/context/lan_context.h"
#include "core/lan/service/mobile_sync_status.h"
#include "core/lan/sync/checks/sync_acceptance.h"
#include "core/lan/sync/service/sync_clipboard_ledger.h"
#include "core/lan/sync/service/sync_event_apply.h"
#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/lan/sync/state/sync_media.h"
#include "core/util/operation_error.h"
#include "core/util/time.h"

namespace qm::http {

namespace {

class HostClipboardSyncCalls final : public ClipboardSyncCalls {
public:
    explicit HostClipboardSyncCalls(LanContext lan) : lan_(std::move(lan)) {}

    Expected<std::string, std::string> verify_client(
        std::optional<std::string_view> device_header,
        std::optional<std::string_view> authorization_header) override {
        const auto sync = host_clipboard_sync_state(lan_);
        if (!sync) {
            return std::unexpected(std::string(kSyncDisabledMessage));
        }
        const auto fields = sync->fields.lock();
        return authenticate_sync_request(*fields, device_header, authorization_header);
    }

    void touch_client(std::string_view device_id) override { touch_sync_client(lan_, device_id); }

    Expected<Json, std::string> pair_client(Json request, std::string source) override {
        return with_error_text(pair_mobile_client(lan_, request, source));
    }

    Expected<SyncAcceptAnswer, std::string> accept_event(
        std::optional<std::string_view> device_header,
        std::optional<std::string_view> authorization_header, SyncEvent event) override {
        auto outcome = accept_incoming_sync_event(lan_, std::move(event), device_header,
                                                  authorization_header);
        if (!outcome) {
            return std::unexpected(std::move(outcome.error()));
        }
        if (outcome->ack) {
            return SyncAcceptAnswer(std::move(*outcome->ack));
        }
        return SyncAcceptAnswer(AcceptedSyncEvent{
            .event_id = std::move(outcome->event_id),
            .kind = outcome->awaiting_image ? SyncEventKind::kImage : SyncEventKind::kText});
    }

    Expected<SyncApplyAnswer, std::string> apply_event(
        std::string_view event_id, std::optional<std::string> image_bytes) override {
        auto ack = apply_sync_event(lan_, event_id, std::move(image_bytes));
        if (!ack) {
            return std::unexpected(std::move(ack.error()));
        }
        // "accepted": in the history, the clipboard step still to come; anything else is the
        // event's last word.
        const bool final = ack->status != SyncAckStatus::kAccepted;
        return SyncApplyAnswer{.ack = std::move(*ack), .final = final};
    }

    Expected<SyncAck, std::string> apply_event_to_clipboard(std::string_view event_id) override {
        return qm::apply_sync_event_to_clipboard(lan_, event_id);
    }

    Expected<SyncAck, std::string> supersede_event(std::string_view event_id) override {
        return finish_sync_event_without_clipboard(lan_, event_id);
    }

    Expected<std::filesystem::path, std::string> find_media(std::string_view key) override {
        const auto sync = host_clipboard_sync_state(lan_);
        if (!sync) {
            return std::unexpected(std::string(kSyncDisabledMessage));
        }
        return find_sync_media(*sync, key);
    }

    Expected<bool, std::string> sending_enabled() override {
        return get_mobile_sync_status(lan_).send_enabled;
    }

private:
    LanContext lan_;
};

}  // namespace

void touch_sync_client(const LanContext& lan, std::string_view device_id) {
    const auto sync = host_clipboard_sync_state(lan);
    if (!sync) {
        return;
    }
    auto fields = sync->fields.lock();
    const auto client = fields->durable.clients.find(std::string(device_id));
    if (client != fields->durable.clients.end()) {
        client->second.last_seen = now_utc();
    }
}

std::shared_ptr<ClipboardSyncCalls> host_clipboard_sync_calls(const LanContext& lan) {
    return std::make_shared<HostClipboardSyncCalls>(lan);
}

}  // namespace qm::http
