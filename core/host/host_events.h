#pragma once
// Host events: what host operations queue for the windows and the event stream instead of
// calling them. The host service drains the queue and broadcasts each event; every push wakes
// the publisher that waits on the queue's wake signal, so an event leaves as soon as it is
// queued rather than on the next tick.
//
// Lock order: the publishing lock, then the HostState lock, then the queue lock. The clipboard
// monitor holds a copy of the queue and takes only the queue lock. Code running inside a
// low-level hook callback never waits for the queue: a busy queue drops its event.

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/clip_record.h"
#include "core/util/guarded.h"
#include "core/util/json.h"
#include "core/util/wake_signal.h"

namespace qm {

struct HostCore;
struct HostState;
class LanEventSink;

struct HostEvent {
    std::string name;  // "clipChanged", ...
    Json payload;
    bool operator==(const HostEvent&) const = default;
};

// The queue: events in arrival order behind its own lock, the signal that tells its publisher
// something arrived, and the publishing lock that keeps concurrent publishers' batches in queue
// order.
class HostEventQueue {
public:
    using Events = Guarded<std::vector<HostEvent>>;

    // The queued events; waits for the queue lock.
    Events::Access lock() { return events_.lock(); }
    // The queued events when the queue lock is free at once.
    std::optional<Events::Access> try_lock() { return events_.try_lock(); }

    // Notified after every push; the publisher takes it before it drains.
    const WakeSignal& wake() const { return wake_; }

    // Held by a publisher from its drain until its last event is sent: a publisher that drains
    // later sends later, so events leave in queue order whoever publishes them.
    std::unique_lock<std::mutex> publishing() { return std::unique_lock(publishing_); }

private:
    Events events_;
    WakeSignal wake_;
    std::mutex publishing_;
};

// Appends one event and wakes the queue's publisher. Inside a hook callback
// (hook_callback_depth above zero) the queue lock is tried once and the event dropped when it
// is busy; elsewhere the lock is waited for. Callers that hold the HostState lock, and the
// clipboard monitor, push directly.
void push_host_event(HostEventQueue& queue, std::string name, Json payload);

// The LAN's event sink over a host's queue: every event is pushed straight to the queue, with
// no HostState lock taken (as the clipboard monitor does).
std::shared_ptr<const LanEventSink> queue_lan_event_sink(std::shared_ptr<HostEventQueue> queue);

// Takes the HostState lock and pushes the event to the state's queue.
void emit_host_event(Guarded<HostState>& state, std::string name, Json payload);

// Builds the "clipChanged" payload before any lock is taken, then emits it.
void emit_clip_changed(Guarded<HostState>& state, std::span<const ClipRecord> changed,
                       std::span<const std::string> removed_ids = {});

// Builds the "favoritesChanged" payload (its "upsertIds" are the changed ids) before any lock
// is taken, then emits it.
void emit_favorites_changed(Guarded<HostState>& state, std::span<const std::string> upsert_ids,
                            std::span<const std::string> removed_ids = {});

// Moves every queued event out in queue order and leaves the queue empty (keeping its room).
// Takes the HostState (and so is called with the HostState lock held); waits for the queue lock.
std::vector<HostEvent> drain_host_events(HostState& state);

// Makes the clipboard monitor ignore clipboard changes for the next second: moves the state's
// capture-suppression instant (under the HostState lock) and the process-wide capture deadline
// (the installed suppress_capture_until, after the lock is released) to now plus 1 s.
void suppress_clipboard_capture(const HostCore& host);

}  // namespace qm
