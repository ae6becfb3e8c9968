#include "core/lan/context/lan_context.h"

#include <utility>

#include "core/config/data_layout.h"
#include "core/config/ui_language/unavailable.h"
#include "core/lan/context/lan_host_calls.h"
#include "core/lan/context/lan_outbox_service.h"
#include "core/lan/outbox/lan_cancel_flags.h"
#include "core/lan/peers/lan_state.h"
#include "core/lan/sync/state/clipboard_sync_state.h"

namespace qm {

LanContext::LanContext()
    : state(std::make_shared<Guarded<LanState>>()),
      cancel_flags(std::make_shared<LanCancelFlags>()),
      outbox(std::make_shared<LanOutboxService>()),
      listener_running(std::make_shared<std::atomic<bool>>(false)),
      listener_error(std::make_shared<Guarded<LanListenerError>>()),
      sync_switch_lock(std::make_shared<std::mutex>()),
      clipboard_sync(unavailable_clipboard_sync_state()),
      sync_apply_lock(std::make_shared<std::mutex>()),
      layout(std::make_shared<const DataLayout>()),
      events(std::make_shared<const DroppingLanEventSink>()),
      host(std::make_shared<const UnavailableLanHostCalls>()) {}

void emit_lan_event(const LanContext& lan, std::string name, Json payload) {
    lan.events->emit(std::move(name), std::move(payload));
}

LanHostCalls::~LanHostCalls() = default;

std::optional<std::string> UnavailableLanHostCalls::computer_name_variable() const {
    return std::nullopt;
}

std::optional<std::uint32_t> UnavailableLanHostCalls::clipboard_sequence() const {
    return std::nullopt;
}

void UnavailableLanHostCalls::clip_added(const ClipRecord& /*record*/) const {}

Expected<SyncAck, std::string> UnavailableLanHostCalls::write_sync_event_to_clipboard(
    const std::shared_ptr<ClipboardSyncState>& /*sync*/, std::string_view /*event_id*/) const {
    return std::unexpected(operation_unavailable_message("Phone clipboard sync"));
}

LanEventSink::~LanEventSink() = default;

void DroppingLanEventSink::emit(std::string /*name*/, Json /*payload*/) const {}

}  // namespace qm
