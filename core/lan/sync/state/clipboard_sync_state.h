#pragma once
// The phone clipboard-sync state of the running host: this desktop's sync identity, the saved
// part (DurableState, kept in "state.json"), the runtime fields behind one lock, the channel on
// which captured events leave for the phones' long polls, and the lock of the media store. Built
// once at host start by load_clipboard_sync_state and kept for the life of the process; never
// reloaded from disk while running.
//
// Lock order where they nest: the sync-apply lock (HostCore::sync_apply_lock), this state's lock,
// then the store lock or the LAN state lock. The media lock guards nothing but the media store
// and is never taken while the state lock is held.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/data_layout.h"
#include "core/lan/identity/lan_identity_keeper.h"
#include "core/lan/sync/model/sync_event.h"
#include "core/lan/sync/model/sync_records.h"
#include "core/runtime/broadcast_channel.h"
#include "core/util/expected.h"
#include "core/util/guarded.h"

namespace qm {

// The channel holds the last 64 events; a subscriber further behind is told how many it missed.
inline constexpr std::size_t kSyncEventChannelCapacity = 64;

// The file name of the saved state, in the "ClipboardSync" folder of the data root.
inline constexpr std::string_view kClipboardSyncStateFileName = "state.json";
// The prefix of the last error when the saved state could not be understood.
inline constexpr std::string_view kSyncStateLoadErrorPrefix = "Cannot load sync state: ";

// The fields behind the state lock.
struct ClipboardSyncFields {
    DurableState durable;
    // The last failure of the sync (a load, a capture, an image); shown by the status.
    std::optional<std::string> last_error;
    // The clipboard sequence number of the last local change the capture handled.
    std::optional<std::uint32_t> last_captured_sequence;
    // Accepted phone events not finished yet, by event id.
    std::map<std::string, PendingSyncEvent> pending_events;
    // Raised by 1 by every settings update that changed enabled, receive_enabled or
    // send_enabled.
    std::uint64_t generation = 1;
    // Raised by 1 by every local capture past its first checks, every accepted phone event and
    // every switch change. Slow work outside the lock reads it with `generation`, and goes on
    // after taking the lock again only when both are unchanged.
    std::uint64_t acceptance_counter = 0;
};

struct ClipboardSyncState {
    ClipboardSyncState(std::string desktop, std::filesystem::path file, std::filesystem::path media,
                       ClipboardSyncFields initial);
    // This device's id taken from its LAN identity when first asked (the identity is loaded or
    // made then, see core/lan/identity/lan_identity_keeper.h).
    ClipboardSyncState(std::shared_ptr<const LanIdentityKeeper> desktop, std::filesystem::path file,
                       std::filesystem::path media, ClipboardSyncFields initial);
    ClipboardSyncState(const ClipboardSyncState&) = delete;
    ClipboardSyncState& operator=(const ClipboardSyncState&) = delete;

    // This device's LAN device id; the first call may wait for the LAN identity to be made.
    const std::string& desktop_id() const { return desktop_identity->identity().device_id; }
    // Where desktop_id() comes from; never null.
    const std::shared_ptr<const LanIdentityKeeper> desktop_identity;
    // <data root>/ClipboardSync/state.json; empty in a process without phone sync.
    const std::filesystem::path state_path;
    // <data root>/Image/Sync; not created until an image is stored.
    const std::filesystem::path media_dir;
    // The only sender is the capture; it sends under the state lock, so events leave in
    // local_sequence order. The channel closes when the state goes away.
    const runtime::BroadcastSender<SyncEvent> event_channel;
    // The state lock and what it guards.
    Guarded<ClipboardSyncFields> fields;
    // Serialises the media store (core/lan/sync/state/sync_media.h).
    std::mutex media_lock;
    // Equal to durable.enabled as loaded, then set by the settings update right after that
    // update was saved. Read without the lock; a reader that sees it set still checks
    // durable.enabled under the lock before it changes anything.
    std::atomic<bool> sync_active{false};
};

using SharedClipboardSyncState = std::shared_ptr<ClipboardSyncState>;

// <data root>/ClipboardSync/state.json.
std::filesystem::path clipboard_sync_state_path(const DataLayout& layout);
// The "Sync" folder inside the layout's image folder.
std::filesystem::path sync_media_folder(const DataLayout& layout);

// Loads the state; never fails. A missing file gives the defaults and no error; a file that
// cannot be read gives the defaults and the system's error text as the last error; a file that
// cannot be understood gives the defaults and "Cannot load sync state: " with the reason.
// Receipts saved as "accepted" load as "superseded" (their pending events died with the last
// run). Nothing is written back.
SharedClipboardSyncState load_clipboard_sync_state(std::string desktop_id,
                                                   std::filesystem::path state_path,
                                                   std::filesystem::path media_dir);
// The same, with this device's id read from its LAN identity at its first use.
SharedClipboardSyncState load_clipboard_sync_state(
    std::shared_ptr<const LanIdentityKeeper> desktop_identity, std::filesystem::path state_path,
    std::filesystem::path media_dir);

// The state of a process without phone sync: sync off, no paths; every save is refused with
// "Phone clipboard sync is not available in this process.".
SharedClipboardSyncState unavailable_clipboard_sync_state();

// Writes "state.json" (two-space indentation, keys in the file's order) through the shared
// configuration writer: the folder is made when missing, the file replaced whole through a
// temporary file. The caller holds the state lock. Nothing on success, else the error text.
Expected<void, std::string> serialize_sync_state(const std::filesystem::path& state_path,
                                                 const DurableState& durable);

// A deep copy of the durable part, taken before a change so that it can be put back when the
// save fails (memory and file never disagree after a failed save).
DurableState rebuild_sync_event_index(const DurableState& durable);

}  // namespace qm
