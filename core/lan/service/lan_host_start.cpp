/*
 * Builds the LAN part of the host in steps that feed each other. The identity keeper from
 * load_identity goes into the state made by load_state, and load_sync_state takes it from there
 * under the state's lock. start_identity_making comes after these, since it reads both the sharing
 * setting and the sync flag to decide whether a key is needed. Results are kept by the caller;
 * this object holds only the process mode, the computer name and the log.
 */
#include "core/lan/service/lan_host_start.h"

#include <chrono>
#include <utility>

#include <spdlog/logger.h>

#include "core/host/process_mode.h"
#include "core/lan/context/lan_context.h"
#include "core/lan/identity/lan_identity.h"
#include "core/lan/peers/peer_registry.h"
#include "core/lan/peers/receive_sessions.h"
#include "core/lan/protocol/lan_pairing_code.h"
#include "core/lan/service/lan_outbox.h"
#include "core/lan/settings/lan_settings.h"
#include "core/lan/sync/state/clipboard_sync_state.h"

namespace qm {

namespace {

std::filesystem::path lan_share_folder(const DataLayout& layout) {
    return layout.root / "LanShare";
}

}  // namespace

HostLanStart::HostLanStart(std::shared_ptr<ProcessMode> process_mode,
                           std::optional<std::string> computer_name_variable)
    : HostLanStart(std::move(process_mode), std::move(computer_name_variable), nullptr) {}

HostLanStart::HostLanStart(std::shared_ptr<ProcessMode> process_mode,
                           std::optional<std::string> computer_name_variable,
                           std::shared_ptr<spdlog::logger> log)
    : process_mode_(std::move(process_mode)),
      computer_name_(lan_computer_name(computer_name_variable)),
      log_(std::move(log)) {}

std::shared_ptr<const LanIdentityKeeper> HostLanStart::load_identity(
    const DataLayout& layout) const {
    // A null process mode counts as not headless.
    const bool headless = process_mode_ && process_mode_->is_headless_mode();
    // No key that could be made leaves the identity empty: the process runs without one.
    LanIdentityKeeper::Ready said;
    // Without a log `said` stays an empty function. The callback captures its own shared pointer
    // to the logger, so it does not depend on this object's lifetime.
    if (log_) {
        said = [log = log_](std::chrono::milliseconds took) {
            log->info("LAN identity loaded took_ms={}", took.count());
        };
    }
    return std::make_shared<const LanIdentityKeeper>(
        lan_share_folder(layout) / kLanIdentityFileName,
        LanIdentityOptions{.key = lan_key_kind(headless), .computer_name = computer_name_},
        std::move(said));
}

Expected<std::shared_ptr<Guarded<LanState>>, std::string> HostLanStart::load_state(
    const DataLayout& layout, std::string_view device_name,
    std::shared_ptr<const LanIdentityKeeper> identity) const {
    const std::filesystem::path share = lan_share_folder(layout);
    LanState state;
    state.identity_keeper = std::move(identity);
    // Defaults go in first, because load_lan_settings below works on this same object in place.
    state.settings = default_lan_settings(layout, std::string(device_name));
    state.pairing_code = create_pairing_code();
    // Must be set before the loads below: the path of the settings file is derived from it.
    state.peers_file = share / "peers.json";
    // Staging is cleared before the new session store is made over the same folder; the other way
    // round, the clearing could hit files of a live session.
    clear_receive_staging(share);
    state.receive_sessions = new_receive_session_store(share);
    load_paired_devices(state);
    load_lan_settings(state.settings, lan_settings_path(state.peers_file), computer_name_);
    return std::make_shared<Guarded<LanState>>(std::move(state));
}

Expected<std::shared_ptr<ClipboardSyncState>, std::string> HostLanStart::load_sync_state(
    const DataLayout& layout, Guarded<LanState>& lan_state) const {
    // Held to the end of the function, so that the test of `enabled`, the save and the assignment
    // form one step for other users of the state.
    auto access = lan_state.lock();
    // The sync state reads the device id from the identity when it first needs it.
    std::shared_ptr<const LanIdentityKeeper> identity =
        access->identity_keeper
            ? access->identity_keeper
            : std::make_shared<const LanIdentityKeeper>(access->identity);
    SharedClipboardSyncState sync = load_clipboard_sync_state(
        std::move(identity), clipboard_sync_state_path(layout), sync_media_folder(layout));
    if (sync->sync_active.load() && !access->settings.enabled) {
        // The phone endpoints are served by the LAN listener, which runs only while LAN
        // sharing is on.
        LanSettings settings = access->settings;
        // The change is made on a copy and reaches the shared state only once it is on disk. If
        // saving fails, the settings in memory stay as they were and the error is returned.
        settings.enabled = true;
        auto saved = save_lan_settings(settings, lan_settings_path(access->peers_file));
        if (!saved) {
            return std::unexpected(std::move(saved.error()));
        }
        access->settings = std::move(settings);
    }
    return sync;
}

std::shared_ptr<LanOutboxThread> HostLanStart::start_outbox(const LanContext& lan,
                                                            LanOutboxReceiver receiver) const {
    // Before the thread, and before the loopback API serves: nothing can be staging now.
    clean_lan_outbox_at_start(lan);
    return start_lan_outbox(lan, std::move(receiver));
}

void HostLanStart::start_identity_making(const LanContext& lan) const {
    if (!lan.state) {
        return;
    }
    // Only the decision and the copy of the pointer need the lock. The block ends before
    // make_in_background() is called, so key making never starts with the LAN state locked.
    std::shared_ptr<const LanIdentityKeeper> keeper;
    {
        auto state = lan.state->lock();
        // Phone sync switched sharing on when it loaded; both are asked all the same.
        const bool sync_on = lan.clipboard_sync && lan.clipboard_sync->sync_active.load();
        // With sharing and phone sync both off no key is made now; one of the two being on is
        // enough to go on.
        if (!state->settings.enabled && !sync_on) {
            return;
        }
        keeper = state->identity_keeper;
    }
    if (keeper) {
        keeper->make_in_background();
    }
}

}  // namespace qm
