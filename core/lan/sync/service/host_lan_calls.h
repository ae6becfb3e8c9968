#pragma once
// What the LAN asks of the host, on the host: the computer name and the clipboard's change
// counter from the desktop, a phone's clip raised as "clipChanged" with a retention run asked
// for, and the phone event's clipboard write through the host's guarded clipboard writer. The
// composition root installs it in the host's LAN context.

#include <memory>

#include "core/host/host_handle.h"
#include "core/lan/context/lan_host_calls.h"

namespace qm {

struct HostServices;

class HostLanCalls final : public LanHostCalls {
public:
    // Keeps the host without its services and the services weakly (they hold the context that
    // holds this object).
    HostLanCalls(const HostCore& host, std::weak_ptr<const HostServices> services);

    std::optional<std::string> computer_name_variable() const override;
    std::optional<std::uint32_t> clipboard_sequence() const override;
    void clip_added(const ClipRecord& record) const override;
    Expected<SyncAck, std::string> write_sync_event_to_clipboard(
        const std::shared_ptr<ClipboardSyncState>& sync, std::string_view event_id) const override;

private:
    HostCore host_;
    std::weak_ptr<const HostServices> services_;
};

}  // namespace qm
