#pragma once
// The LAN part of the host start: this device's identity, a first pairing code, the LAN state
// with its receive-session store, the paired devices and the LAN settings, and the start of the
// "lan-outbox" thread (after the cleaning of the outbox's copies); the phone-sync state.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/host/service/start/start_services.h"
#include "core/lan/context/lan_context.h"

namespace spdlog {
class logger;
}

namespace qm {

class ProcessMode;

class HostLanStart final : public LanStart {
public:
    // The identity's key is an ECDSA P-256 key in a headless process, else RSA 3072.
    // `computer_name_variable` is the raw COMPUTERNAME value (none when unset), which names the
    // certificate's host and, when the settings give no alias, the device.
    HostLanStart(std::shared_ptr<ProcessMode> process_mode,
                 std::optional<std::string> computer_name_variable);

    // The log (may be null) hears when the identity is loaded or made, and how long it took.
    HostLanStart(std::shared_ptr<ProcessMode> process_mode,
                 std::optional<std::string> computer_name_variable,
                 std::shared_ptr<spdlog::logger> log);

    std::shared_ptr<const LanIdentityKeeper> load_identity(const DataLayout& layout) const override;
    Expected<std::shared_ptr<Guarded<LanState>>, std::string> load_state(
        const DataLayout& layout, std::string_view device_name,
        std::shared_ptr<const LanIdentityKeeper> identity) const override;
    Expected<std::shared_ptr<ClipboardSyncState>, std::string> load_sync_state(
        const DataLayout& layout, Guarded<LanState>& lan_state) const override;
    std::shared_ptr<LanOutboxThread> start_outbox(const LanContext& lan,
                                                  LanOutboxReceiver receiver) const override;
    void start_identity_making(const LanContext& lan) const override;

private:
    std::shared_ptr<ProcessMode> process_mode_;
    std::optional<std::string> computer_name_;
    std::shared_ptr<spdlog::logger> log_;
};

}  // namespace qm
