#pragma once
// Host events: what host operations queue for the windows and the event stream instead of
// calling them. The host service drains the queue and broadcasts each event.
//
// Lock order: the HostState lock, then the queue lock. The clipboard monitor holds a copy of
// the queue and takes only the queue lock. Code running inside a low-level hook callback never
// waits for the queue: a busy queue drops its event.

#include <span>
#include <string>
#include <vector>

#include "core/model/clip_record.h"
#include "core/util/guarded.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;
struct HostState;

struct HostEvent {
    std::string name;  // "clipChanged", ...
    Json payload;
    bool operator==(const HostEvent&) const = default;
};

// The queue: events in arrival order behind its own lock.
using HostEventQueue = Guarded<std::vector<HostEvent>>;

// Appends one event. Inside a hook callback (hook_callback_depth above zero) the queue lock is
// tried once and the event dropped when it is busy; elsewhere the lock is waited for. Callers
// that hold the HostState lock, and the clipboard monitor, push directly.
void push_host_event(HostEventQueue& queue, std::string name, Json payload);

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
