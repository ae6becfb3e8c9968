#pragma once
// What one tick of the history window learned from the host's UI events: the events that
// arrived since the last tick folded into one batch, so that a burst of changes costs one list
// reload. Also the hand-over of the events from the thread that waits for them to the UI thread
// (HostEventInbox). Pure records and functions; no UI.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/runtime/service/host_event_bridge.h"
#include "core/util/json.h"
#include "ui/lists/history_query.h"

namespace qm {

using DeltaIds = std::unordered_set<std::string>;

// The host events of one tick. An id set that is none means "anything may have changed" and
// stays none for the rest of the tick.
struct HostEventBatch {
    bool clip_touched = false;
    std::optional<DeltaIds> clip_ids = DeltaIds{};
    bool favorites_touched = false;
    std::optional<DeltaIds> favorite_ids = DeltaIds{};
    bool clip_config_changed = false;
    bool native_settings_changed = false;
    bool foreground_changed = false;
    bool presets_changed = false;
    std::unordered_map<std::string, Json> lan_events;  // the latest payload of each LAN event
    std::optional<std::string> service_error;          // the last service error, compact JSON

    // Whether any event touched the batch.
    bool empty() const;
};

// The ids of a "delta" payload: the `field` array's elements, then the "ids" array's, each a
// string or an object with a string "id". None unless the payload is an object with "op"
// "delta" and both arrays, or when any element yields no string id.
std::optional<DeltaIds> read_delta_ids(const Json& payload, std::string_view field);

// Folds one event into the batch by the event table (clip, favorites, configuration, settings,
// foreground, presets, service error, LAN; any other name containing "clip" or "Clip" touches
// every clip; the rest changes nothing).
void add_host_event(HostEventBatch& batch, std::string_view name, const Json& payload);

// The receiver fell behind: everything may have changed (both lists, the configuration, the
// presets) and the LAN page refreshes its peers.
void add_lagged_receiver(HostEventBatch& batch);

// Whether the active process preset lists the foreground marker, so that a foreground change
// changes what the list shows.
bool active_preset_follows_foreground(std::span<const ProcessPreset> presets,
                                      const std::optional<std::string>& active_preset_id);

// Whether a cached row content keyed `key` must be rebuilt for the changed ids (none: all).
bool row_content_changed(const std::optional<DeltaIds>& ids, std::string_view key);

// At most this many events wait between two ticks; beyond it the oldest are dropped and the
// next tick refreshes everything, as after a lagging receiver.
inline constexpr std::size_t kHostEventInboxLimit = 1024;

// The events on their way from the waiting thread to the UI thread. Thread-safe; its lock is
// only ever held for a push or a take and never while anything else is called.
class HostEventInbox {
public:
    // Queues one result of the receiver. Returns true when the queue was empty before (the UI
    // needs a wake).
    bool push(runtime::RecvResult<runtime::UiEvent> result);
    // Folds every waiting result into the batch, in arrival order (a lag or an overflow by the
    // lag rule); a closed channel is noted. Returns how many results were taken.
    std::size_t drain_into(HostEventBatch& batch);
    // Whether the channel reported closed.
    bool closed() const;

private:
    mutable std::mutex mutex_;
    std::deque<runtime::RecvResult<runtime::UiEvent>> pending_;
    bool overflowed_ = false;
    bool closed_ = false;
};

}  // namespace qm
