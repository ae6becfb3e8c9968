#pragma once
// The LAN's own context: everything LAN sharing and phone sync touch, handed to them by the
// composition root instead of the whole host. Copies share every part; copy it freely into
// threads and tasks.
//
// Lock order: the sync-switch lock, then the LAN state lock, then the listener-error lock
// inside it; the sync-apply lock before the sync state's lock. The store lock is never taken
// while the LAN state lock is held, and the event sink takes no lock the LAN holds.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/store/shared_store.h"
#include "core/util/guarded.h"
#include "core/util/json.h"

namespace spdlog {
class logger;
}

namespace qm {

struct ClipboardSyncState;
struct DataLayout;
struct LanState;
class LanCancelFlags;
class LanEventSink;
class LanHostCalls;
class LanOutboxService;

// The LAN listener's last failure: the port it failed on and its text; no text when none.
struct LanListenerError {
    std::uint16_t port = 0;
    std::optional<std::string> error;
    bool operator==(const LanListenerError&) const = default;
};

struct LanContext {
    // A context of no LAN: a fresh LAN state (sharing off), an outbox that drops what it is
    // given, a phone-sync state whose saves are refused, no store, an empty data layout, no
    // log, a sink that drops events and host calls that are not available.
    LanContext();

    // This device's identity, the LAN settings, the pairing code, the peer table and the
    // receive-session store, behind the LAN state lock.
    std::shared_ptr<Guarded<LanState>> state;
    // The cancel flags of sent messages, behind their own lock.
    std::shared_ptr<LanCancelFlags> cancel_flags;
    // The outbox queue's sending end and the "lan-outbox" thread it feeds.
    std::shared_ptr<LanOutboxService> outbox;
    // Whether the LAN listener serves its port now, and the failure of its last run for a port
    // (its lock is taken only inside the LAN state lock).
    std::shared_ptr<std::atomic<bool>> listener_running;
    std::shared_ptr<Guarded<LanListenerError>> listener_error;
    // Held by a change of the phone-sync switches for its whole run, so that two changes never
    // interleave; taken before the LAN state lock.
    std::shared_ptr<std::mutex> sync_switch_lock;
    // The phone clipboard-sync state, and the sync-apply lock, taken before the sync state's
    // lock, that makes the applying of phone events run one at a time.
    std::shared_ptr<ClipboardSyncState> clipboard_sync;
    std::shared_ptr<std::mutex> sync_apply_lock;
    // The store behind its own lock, the data root's layout and the log.
    SharedStore store;
    std::shared_ptr<const DataLayout> layout;
    std::shared_ptr<spdlog::logger> log;
    // Where the LAN's change events go; it needs no host lock.
    std::shared_ptr<const LanEventSink> events;
    // What the LAN asks of the rest of the host.
    std::shared_ptr<const LanHostCalls> host;
};

// Emits one change event through the context's sink.
void emit_lan_event(const LanContext& lan, std::string name, Json payload);

}  // namespace qm
